#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{
// The id of EQ band 0..3 (low to air) and of section switch 0..3 (EQ, Push, Space,
// Width), from the parameter table. Indices outside 0..3 are clamped.
juce::String eqBandId (int band);
juce::String sectionToggleId (int section);
} // namespace corvane
