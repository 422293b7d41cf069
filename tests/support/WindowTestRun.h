#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace corvane::test
{
inline constexpr const char* windowChildVariable = "CORVANE_WINDOW_TEST_CHILD";
inline constexpr const char* screenVariable = "CORVANE_WINDOW_TEST_SCREEN";

inline bool isWindowChild() { return std::getenv (windowChildVariable) != nullptr; }

// The screen size the child runs on.
inline juce::Point<int> childScreen()
{
    const auto text = juce::String::fromUTF8 (std::getenv (screenVariable));
    return { text.upToFirstOccurrenceOf ("x", false, false).getIntValue(), text.fromFirstOccurrenceOf ("x", false, false).getIntValue() };
}

// Runs the child scenarios matching the filter under a fresh Xvfb of the given size;
// the child's output is shown when it fails.
void runOnScreen (int width, int height, const juce::String& filter);
} // namespace corvane::test
