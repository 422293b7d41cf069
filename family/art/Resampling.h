#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace ostrel::family::art
{
// How a light is added onto art (16 bytes); `whiteMix` and `washOut` are used clamped to 0..1.
struct LightStyle
{
    juce::uint32 colour = 0;
    float gain = 0.0f;
    float whiteMix = 0.0f;
    float washOut = 1.0f;
};

// The cache-key text of a light style: "|" colour in lower-case hex, then ":" and each of
// gain, white mix and wash-out times 1000, rounded.
juce::String styleKey (const LightStyle& style);

// sRGB <-> linear tables for the light work.
struct ColourTables
{
    float toLinear[256];
    std::uint8_t toSrgb[16384];

    std::uint8_t linearToByte (float v) const noexcept
    {
        return toSrgb[juce::jlimit (0, 16383, static_cast<int> (v * 16383.0f + 0.5f))];
    }
};

ColourTables makeColourTables();

// The resampling plan of one axis.
struct AxisWeights
{
    int taps = 0;
    std::vector<int> first;     // per output: its first source pixel, in source space
    std::vector<float> weights; // outputs x taps
};

juce::Image makeImage (juce::Image::PixelFormat format, int width, int height);
juce::Image cropToArgb (const juce::Image& source, juce::Rectangle<int> rect);

AxisWeights lanczosWeights (double start, int count, double scale);

// Lanczos-3 from a source (origin in source pixels) into an area of a destination (origin
// and area in destination pixels), on stored 8-bit premultiplied values. The area is
// clipped to the destination and written back. A scale that is zero, negative or not
// finite draws nothing and leaves the area empty. `bandLimit` 0 splits large jobs by the
// built-in estimate; above 0 it asks for exactly that many bands (at most the row count).
void resampleImage (const juce::Image& source, juce::Point<int> sourceOrigin,
                    juce::Image& destination, juce::Point<int> destinationOrigin,
                    juce::Rectangle<int>& area, double scaleX, double scaleY, int bandLimit = 0);

struct ResamplePlan;
// One band of output rows [rowBegin, rowEnd) of a resample.
void resampleRows (const ResamplePlan& plan, int rowBegin, int rowEnd);

void addLight (const ColourTables& tables, const juce::Image& light, juce::Point<int> lightOrigin,
               juce::Image& destination, juce::Point<int> destinationOrigin, int width, int height,
               const LightStyle& style);

struct TintSetup
{
    float n[3];       // colour channels (blue, green, red) over the largest one
    float saturation; // of the tint
    float floor;      // saturation floor from the wash-out
};

// Pulls a brightened pixel (unpremultiplied blue, green, red) back toward the tint's hue.
void restoreTint (std::uint8_t* bgr, float lightAmount, float brightestBefore, const TintSetup& tint);
} // namespace ostrel::family::art
