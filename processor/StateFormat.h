#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <memory>

namespace corvane::state
{
// The framework's binary envelope for XML: "VC2!", the little-endian text length,
// the text, a zero byte. Returns the document element, or null when the bytes are not
// an envelope, the text is not valid UTF-8 or not a plain document (no DOCTYPE, no
// entity declarations, nesting within maxDepth, character references only to
// characters that can be written back), or the XML does not parse.
std::unique_ptr<juce::XmlElement> readEnvelope (const void* data, int sizeInBytes);

inline constexpr int maxDepth = 64;

// Strict UTF-8: no overlong forms, surrogates or values above U+10FFFF.
bool isValidUtf8 (const char* text) noexcept;

// The framework's reading of a text as a number (its leading decimal number, 0 when
// there is none), saturating instead of overflowing.
int64_t leadingInteger (const juce::var& value) noexcept;
int leadingInt (const juce::var& value) noexcept;
// The framework's reading of a text as a boolean: a non-zero leading number, "true" or
// "yes".
bool textToBool (const juce::var& value);

// Every 0-9, a-f, A-F as one hexadecimal digit, all other characters skipped.
uint64_t hexDigitsValue (const juce::String& text) noexcept;
// Lower-case digits without prefix or leading zeros.
juce::String toHexDigits (uint64_t value);

// Removes the "value" of every "PARAM" child whose value is not a finite float, so
// that the parameter falls back to its default when the tree is applied.
void dropNonFiniteValues (juce::ValueTree& parameterTree);
} // namespace corvane::state
