#pragma once

#include "processor/dsp/DspPrimitives.h"

namespace corvane
{
// One of the per-lane colour flavours of a Channel.
struct ChannelVariation
{
    float lowHz; // low corner the curve sees the signal through
    float drive; // drive factor
    float bias;  // balance between even and odd products
    float tilt;  // tilt of the products around 700 Hz, -1..+1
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

    float processSample (int channel, float x, float drive) noexcept { return run (filters[channel], x, drive); }

#if defined(__SSE2__)
    // Both channels at once: gather the states, run, scatter them back.
    struct PairState
    {
        BasicOnePole<StereoLanes> low, tilt, air, dc;
    };

    PairState pairState() const noexcept
    {
        const auto& l = filters[0];
        const auto& r = filters[1];
        return { pairOf (l.low, r.low), pairOf (l.tilt, r.tilt), pairOf (l.air, r.air), pairOf (l.dc, r.dc) };
    }

    void storePairState (const PairState& p) noexcept
    {
        auto& l = filters[0];
        auto& r = filters[1];
        unpair (p.low, l.low, r.low);
        unpair (p.tilt, l.tilt, r.tilt);
        unpair (p.air, l.air, r.air);
        unpair (p.dc, l.dc, r.dc);
    }

    StereoLanes processPair (PairState& p, StereoLanes x, float drive) const noexcept { return run (p, x, drive); }
#endif

private:
    template <typename T, typename FilterSet>
    T run (FilterSet& f, T x, float drive) const noexcept
    {
        const T low = f.low.lowPass (x);
        T p {};

        if (drive > offDrive)
        {
            const T o = low * drive * driveScale;
            const T s = softClipCurve (o);
            p = ((s - o) * oddWeight + o * s * evenWeight) / drive;
        }

        const T q = f.tilt.lowPass (p);
        const T t = p * highGain + q * gainDifference;
        const T a = f.air.lowPass (t);
        const T d = f.dc.lowPass (a);
        return x + (a - d);
    }

    struct Filters
    {
        OnePole low, tilt, air, dc;
    };

    static constexpr float offDrive = 1e-6f; // below it, no products at all

    double sampleRate = 48000.0;
    int channels = 2;
    float driveScale = 3.0f, evenWeight = 0.0f, oddWeight = 0.0f;
    float highGain = 1.0f, gainDifference = 0.0f;
    ChannelVariation variation = startColourVariation;
    Filters filters[2];
};
} // namespace corvane
