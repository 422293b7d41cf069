#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{
// The four EQ bands and the four section switches, indexed 0..3 (the editor uses the
// same tables). Indices outside 0..3 are clamped.
inline constexpr const char* eqBandWords[4]     = { "low", "lowmid", "highmid", "air" };
inline constexpr const char* eqBandNames[4]     = { "EQ Low 45 Hz", "EQ Low Mids 550 Hz", "EQ High Mids 3 kHz", "EQ Air 22 kHz" };
inline constexpr const char* sectionWords[4]    = { "eq", "push", "space", "width" };
inline constexpr const char* sectionNames[4]    = { "EQ On", "Push On", "Space On", "Width On" };

juce::String eqBandId (int band);
juce::String sectionToggleId (int section);
} // namespace corvane
