#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane
{
// The accent of each role: the Bus desk's orange, the Channel desk's red (also the Bus
// desk's warning colour).
inline constexpr juce::uint32 busAccentArgb = 0xffffa033;
inline constexpr juce::uint32 channelAccentArgb = 0xffff6a3a;

// Role 1 is the Bus, every other role the Channel.
juce::Colour roleAccent (int role) noexcept;

// The lighter colour that goes with an accent: each of red, green and blue raised to
// 255 - (255 - c) x 0.7407407 in single precision, truncated; the accent's alpha.
juce::Colour secondColourFor (juce::Colour accent) noexcept;
} // namespace corvane
