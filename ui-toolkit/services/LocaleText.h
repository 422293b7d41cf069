#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace moskin7::ui
{
// Text rules that must not follow the process locale: glibc's "C" locale only knows
// ASCII, and the user's locale may use a decimal comma. setlocale is never called.

// The whole text as a number in the classic form (strtod in the "C" locale); none on
// trailing text, a range error, infinity or NaN.
std::optional<double> parseClassicNumber (const juce::String& text);

// A number in the classic form at the start of UTF-8 text, and how many bytes it took;
// none when nothing was read, on a range error, infinity or NaN.
struct LeadingNumber
{
    double value = 0.0;
    size_t length = 0;
};
std::optional<LeadingNumber> parseClassicNumberStart (const std::string& utf8);

// The leading decimal integer of a text (white space, an optional "+" or "-", ASCII digits),
// clamped to [lowest, highest]; 0 when the text has none. Any number of digits is read
// without overflow.
std::int64_t leadingDecimalInteger (const juce::String& text, std::int64_t lowest, std::int64_t highest) noexcept;

// Case of one character and of a text by the C.UTF-8 rules.
juce::juce_wchar toUpperChar (juce::juce_wchar c) noexcept;
juce::juce_wchar toLowerChar (juce::juce_wchar c) noexcept;
juce::String toUpperText (const juce::String& text);
juce::String toLowerText (const juce::String& text);

// Classification by the C.UTF-8 rules, so letters beyond ASCII count.
bool isLetter (juce::juce_wchar c) noexcept;
bool isDigit (juce::juce_wchar c) noexcept;
bool isLowerCaseLetter (juce::juce_wchar c) noexcept;
} // namespace moskin7::ui
