#pragma once

#include "processor/dsp/DspPrimitives.h"

#include <cstdint>

namespace corvane
{
struct SpaceFactors
{
    float lowWeight = 1.0f;
    float highWeight = 1.0f;
    float lowShape = 0.5f;
    float highShape = 0.5f;
};

// The factors of an instance's seed; seed 0 gives the defaults.
SpaceFactors deriveSpaceFactors (uint64_t seed) noexcept;

// Split-band harmonics: even products from the lows, odd products from a mid band.
class SpaceStage
{
public:
    SpaceStage() noexcept { prepare (48000.0, 2); }

    void prepare (double sampleRate, int numChannels) noexcept;
    void setFactors (const SpaceFactors& f) noexcept { factors = f; }
    const SpaceFactors& getFactors() const noexcept { return factors; }

    float processSample (int channel, float x, float amount) noexcept
    {
        auto& f = filters[channel];
        float lo = x;
        for (auto& b : f.lowSplit)
            lo = b.process (lo);

        float band = x;
        for (auto& b : f.highSplit)
            band = b.process (band);
        for (auto& b : f.highLimit)
            band = b.process (band);

        if (amount <= 1e-6f)
        {
            f.dc.lowPass (0.0f);
            return x;
        }

        const float p = 2.2f * lo;
        const float e1 = p * softClipCurve (p);
        const float k = 0.35f * factors.lowShape;
        const float e = k * e1 * e1 + (1.0f - k) * e1;
        const float even = e - f.dc.lowPass (e);

        const float h = 2.6f * band;
        const float strong = softClipCurve (1.7f * h) - 1.7f * h;
        const float plain = softClipCurve (h) - h;
        const float m = 0.5f * factors.highShape;
        const float odd = strong * 0.35f * m + plain * (1.0f - m);

        return x + amount * (odd * factors.highWeight * 0.03f + even * factors.lowWeight * 0.02f);
    }

private:
    struct Filters
    {
        Biquad lowSplit[3], highSplit[3], highLimit[2];
        OnePole dc;
    };

    double sampleRate = 48000.0;
    int channels = 2;
    SpaceFactors factors;
    Filters filters[2];
};
} // namespace corvane
