#pragma once

#include "updates/UpdateInfo.h"

namespace ostrel::updates
{
// Reading the update endpoint's answer and comparing versions. Pure functions, callable
// from any thread.

// The deepest nesting of arrays and objects an answer may have.
constexpr int maxResponseNesting = 32;

// Turns the answer's bytes into text; false when they are not valid UTF-8. `cutAtLimit`
// says the bytes are only the first part of a longer answer, so a character cut off at the
// end is dropped rather than failing the check.
bool decodeResponseBody (const juce::MemoryBlock& bytes, bool cutAtLimit, juce::String& text);

// The offered version, page and download of a JSON answer, with product and current version
// as given and checkedAtMs 0. A body that is not a JSON object, or nests deeper than
// maxResponseNesting (the framework's parser recurses once per level), leaves the latest
// version empty, which fails the check. Only JSON strings and numbers count as texts.
UpdateInfo parseUpdateResponse (const juce::String& body, const juce::String& product, const juce::String& currentVersion);

// True when `offered` is a newer version than `running`: dot-separated parts compared in
// turn, as numbers when both are all digits, else by their bytes; a missing part is "0".
// An empty version is never newer.
bool isNewerVersion (const juce::String& offered, const juce::String& running);

// Strict UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool isValidUtf8 (const void* data, size_t size) noexcept;

// The nesting depth of the first JSON value in `text`, followed only until that value
// closes, and stopped as soon as it exceeds `limit`.
int jsonNestingDepth (const juce::String& text, int limit) noexcept;
} // namespace ostrel::updates
