#pragma once

#include <juce_core/juce_core.h>

namespace moskin7::ui::detail
{
// Wide-character classification and case through a C.UTF-8 locale object, so that
// letters beyond ASCII count (glibc's C locale knows ASCII only). Characters outside
// the basic multilingual plane are neither letters nor digits and keep their case.
bool isLetter (juce::juce_wchar c) noexcept;
bool isDigit (juce::juce_wchar c) noexcept;
bool isLowerCaseLetter (juce::juce_wchar c) noexcept;
juce::juce_wchar toUpperCase (juce::juce_wchar c) noexcept;
juce::String toUpperCase (const juce::String& text);
juce::String toLowerCase (const juce::String& text);
} // namespace moskin7::ui::detail
