#pragma once

#include <juce_core/juce_core.h>

namespace corvane::group
{
// Writes text as UTF-8 into out (capacity bytes including the terminating zero),
// cutting only between whole characters. Returns the number of bytes written before
// the zero.
int copyUtf8Whole (const juce::String& text, char* out, int capacity) noexcept;

// The length of the longest start of a zero-terminated UTF-8 text that has at most
// maxBytes bytes and ends between whole characters.
int wholeUtf8Length (const char* text, int maxBytes) noexcept;
} // namespace corvane::group
