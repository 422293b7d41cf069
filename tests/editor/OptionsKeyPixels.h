#pragma once

#include <juce_graphics/juce_graphics.h>

namespace editor_test
{
// 8-bit luma of a pixel (Rec. 601 weights).
inline float luma (juce::Colour c) { return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue(); }

inline float meanLuma (const juce::Image& image, juce::Rectangle<int> area)
{
    float sum = 0.0f;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x, ++n)
            sum += luma (image.getPixelAt (x, y));
    return n > 0 ? sum / static_cast<float> (n) : 0.0f;
}

// The Options key's three pits (design x W - 32, W - 24, W - 16 at y 24, scale 1): the mean
// luma of their cores less that of the header ground above and below them.
inline float pitContrast (const juce::Image& desk, int designWidth)
{
    float pits = 0.0f;
    for (int dx : { 32, 24, 16 })
        pits += meanLuma (desk, { designWidth - dx - 1, 23, 3, 3 });
    pits /= 3.0f;
    const float ground = (meanLuma (desk, { designWidth - 40, 14, 32, 4 }) + meanLuma (desk, { designWidth - 40, 31, 32, 4 })) / 2.0f;
    return pits - ground;
}
} // namespace editor_test
