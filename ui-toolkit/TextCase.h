#pragma once

#include <juce_core/juce_core.h>

namespace moskin7::ui::detail
{
// Wide-character classification through a C.UTF-8 locale object, so that letters beyond
// ASCII count (glibc's C locale knows ASCII only). Characters outside the basic
// multilingual plane are neither letters nor digits.
bool isLetter (juce::juce_wchar c) noexcept;
bool isDigit (juce::juce_wchar c) noexcept;
bool isLowerCaseLetter (juce::juce_wchar c) noexcept;

// The text in lower case by the C.UTF-8 rules (the counterpart of toUpperText).
juce::String toLowerText (const juce::String& text);
} // namespace moskin7::ui::detail
