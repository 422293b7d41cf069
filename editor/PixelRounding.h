#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace corvane
{
// Nearest integer, halves to even: how every desk rectangle and knob size is rounded.
inline int roundHalfEven (float x) noexcept { return static_cast<int> (std::nearbyint (x)); }

// Nearest integer, halves away from zero: where the desks centre texts.
inline int roundHalfAway (float x) noexcept { return static_cast<int> (std::lround (x)); }

// A fraction as an alpha byte: 0 at or below 0, 255 at or above 1, else rounded half to even.
inline juce::uint8 alphaFromFraction (float fraction) noexcept
{
    if (fraction <= 0.0f)
        return 0;
    if (fraction >= 1.0f)
        return 255;
    return static_cast<juce::uint8> (roundHalfEven (fraction * 255.0f));
}
} // namespace corvane
