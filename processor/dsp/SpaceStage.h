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

    float processSample (int channel, float x, float amount) noexcept { return run (filters[channel], x, amount); }

#if defined(__SSE2__)
    struct PairState
    {
        BasicBiquad<StereoLanes> lowSplit[3], highSplit[3], highLimit[2];
        BasicOnePole<StereoLanes> dc;
    };

    PairState pairState() const noexcept
    {
        const auto& l = filters[0];
        const auto& r = filters[1];
        PairState p;
        for (int i = 0; i < 3; ++i)
        {
            p.lowSplit[i] = pairOf (l.lowSplit[i], r.lowSplit[i]);
            p.highSplit[i] = pairOf (l.highSplit[i], r.highSplit[i]);
        }
        for (int i = 0; i < 2; ++i)
            p.highLimit[i] = pairOf (l.highLimit[i], r.highLimit[i]);
        p.dc = pairOf (l.dc, r.dc);
        return p;
    }

    void storePairState (const PairState& p) noexcept
    {
        auto& l = filters[0];
        auto& r = filters[1];
        for (int i = 0; i < 3; ++i)
        {
            unpair (p.lowSplit[i], l.lowSplit[i], r.lowSplit[i]);
            unpair (p.highSplit[i], l.highSplit[i], r.highSplit[i]);
        }
        for (int i = 0; i < 2; ++i)
            unpair (p.highLimit[i], l.highLimit[i], r.highLimit[i]);
        unpair (p.dc, l.dc, r.dc);
    }

    StereoLanes processPair (PairState& p, StereoLanes x, float amount) const noexcept { return run (p, x, amount); }
#endif

private:
    template <typename T, typename FilterSet>
    T run (FilterSet& f, T x, float amount) const noexcept
    {
        T lo = x;
        for (auto& b : f.lowSplit)
            lo = b.process (lo);

        T band = x;
        for (auto& b : f.highSplit)
            band = b.process (band);
        for (auto& b : f.highLimit)
            band = b.process (band);

        if (amount <= offAmount)
        {
            f.dc.lowPass (T {});
            return x;
        }

        const T p = lowDrive * lo;
        const T e1 = p * softClipCurve (p);
        const float k = maxSquaredShare * factors.lowShape;
        const T e = k * e1 * e1 + (1.0f - k) * e1;
        const T even = e - f.dc.lowPass (e);

        const T h = bandDrive * band;
        const T strong = softClipCurve (strongDrive * h) - strongDrive * h;
        const T plain = softClipCurve (h) - h;
        const float m = maxStrongShare * factors.highShape;
        const T odd = strong * strongLevel * m + plain * (1.0f - m);

        return x + amount * (odd * factors.highWeight * oddLevel + even * factors.lowWeight * evenLevel);
    }

    struct Filters
    {
        Biquad lowSplit[3], highSplit[3], highLimit[2];
        OnePole dc;
    };

    // How hard each band meets the curve, how the seed's shapes blend the products, and
    // how loud the products are at Space 100 %.
    static constexpr float offAmount = 1e-6f;
    static constexpr float lowDrive = 2.2f, maxSquaredShare = 0.35f;
    static constexpr float bandDrive = 2.6f, strongDrive = 1.7f, strongLevel = 0.35f, maxStrongShare = 0.5f;
    static constexpr float oddLevel = 0.03f, evenLevel = 0.02f;

    double sampleRate = 48000.0;
    int channels = 2;
    SpaceFactors factors;
    Filters filters[2];
};
} // namespace corvane
