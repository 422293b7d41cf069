#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane
{
// The blend of a and b at t (clamped to 0..1) in hue (the shorter way round the circle),
// saturation, brightness and alpha.
juce::Colour mixColourHsb (juce::Colour a, juce::Colour b, float t);

// mixColourHsb with its saturation dipped towards the middle of the blend: full at both
// ends, 0.15 of it half-way.
juce::Colour mixColourHsbDipped (juce::Colour a, juce::Colour b, float t);
} // namespace corvane
