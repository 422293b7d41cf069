#pragma once

#include "processor/dsp/DspPrimitives.h"

namespace corvane
{
// One of the per-lane colour flavours of a Channel.
struct ChannelVariation
{
    float lowHz;  // low corner the curve sees the signal through
    float drive;  // drive factor
    float bias;   // balance between even and odd products
    float tilt;   // tilt of the products around 700 Hz, -1..+1
};

inline constexpr int numChannelVariations = 32;
extern const ChannelVariation channelVariations[numChannelVariations];

inline constexpr ChannelVariation busColourVariation { 55.0f, 1.0f, 0.62f, 0.0f };
inline constexpr ChannelVariation startColourVariation { 55.0f, 1.0f, 0.65f, 0.0f };

// Saturates the signal as seen through a low-pass and adds the shaped, tilted and
// band-limited products to the untouched signal.
class ColourStage
{
public:
    ColourStage() noexcept { setVariation (startColourVariation); }

    void prepare (double sampleRate, int numChannels) noexcept;
    void setVariation (const ChannelVariation& v) noexcept;
    const ChannelVariation& getVariation() const noexcept { return variation; }
    void reset() noexcept;

    float processSample (int channel, float x, float drive) noexcept
    {
        auto& f = filters[channel];
        const float low = f.low.lowPass (x);
        float p = 0.0f;

        if (drive > 1e-6f)
        {
            const float o = low * drive * driveScale;
            const float s = softClipCurve (o);
            p = ((s - o) * oddWeight + o * s * evenWeight) / drive;
        }

        const float q = f.tilt.lowPass (p);
        const float t = p * highGain + q * gainDifference;
        const float a = f.air.lowPass (t);
        const float d = f.dc.lowPass (a);
        return x + (a - d);
    }

private:
    struct Filters
    {
        OnePole low, tilt, air, dc;
    };

    double sampleRate = 48000.0;
    int channels = 2;
    float driveScale = 3.0f, evenWeight = 0.0f, oddWeight = 0.0f;
    float highGain = 1.0f, gainDifference = 0.0f;
    ChannelVariation variation = startColourVariation;
    Filters filters[2];
};
} // namespace corvane
