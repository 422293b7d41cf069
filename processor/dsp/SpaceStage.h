/*
 * Adds harmonics to a sample: the input is split into lows and a mid band, each is driven into a
 * soft-clip curve, and the weighted products are added to the untouched input. One channel goes
 * through processSample() on its own filter set. With SSE2 both channels can run together:
 * pairState() copies the states out, processPair() advances the copy and storePairState() writes
 * it back. The two routes must stay arithmetically identical, so a change to one belongs in the
 * other too.
 */
#pragma once

#include "processor/dsp/DspPrimitives.h"

#include <cstdint>

namespace corvane
{
// Weights scale the loudness of each band's products, shapes from 0 to 1 blend two kinds of
// product within a band.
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
    // Designs the filters at once, so the stage has usable coefficients before the first
    // prepare().
    SpaceStage() noexcept { prepare (48000.0, 2); }

    void prepare (double sampleRate, int numChannels) noexcept;
    void setFactors (const SpaceFactors& f) noexcept { factors = f; }
    const SpaceFactors& getFactors() const noexcept { return factors; }

    // The channel indexes the filter sets directly and must be 0 or 1.
    float processSample (int channel, float x, float amount) noexcept { return run (filters[channel], x, amount); }

#if defined(__SSE2__)
    // Both channels at once. The low and the high split of both channels share one
    // register (left and right low in the low lanes, left and right high above them), and
    // so do the curves of the low products and the plain curve of the high ones.
    struct PairState
    {
        LaneBiquad split[3];
        BasicBiquad<StereoLanes> highLimit[2];
        BasicOnePole<StereoLanes> dc;
    };

    // The copy does not follow the stage: until storePairState() has run, the stage's own filters
    // hold the old states.
    PairState pairState() const noexcept
    {
        const auto& l = filters[0];
        const auto& r = filters[1];
        PairState p;
        for (int i = 0; i < 3; ++i)
        {
            const auto& lo = l.lowSplit[i];
            const auto& hi = l.highSplit[i];
            // Coefficients come from the left channel alone, as prepare() gives both channels the
            // same ones. Each fills two lanes, low split first, then high split.
            auto lanes = [&] (float BiquadCoefficients::*c) { return StereoLanes::of (lo.c.*c, lo.c.*c, hi.c.*c, hi.c.*c); };
            p.split[i] = { lanes (&BiquadCoefficients::b0), lanes (&BiquadCoefficients::b1), lanes (&BiquadCoefficients::b2),
                           lanes (&BiquadCoefficients::a1), lanes (&BiquadCoefficients::a2),
                           StereoLanes::of (lo.s1, r.lowSplit[i].s1, hi.s1, r.highSplit[i].s1),
                           StereoLanes::of (lo.s2, r.lowSplit[i].s2, hi.s2, r.highSplit[i].s2) };
        }
        for (int i = 0; i < 2; ++i)
            p.highLimit[i] = pairOf (l.highLimit[i], r.highLimit[i]);
        p.dc = pairOf (l.dc, r.dc);
        return p;
    }

    // Only states go back, in the lane order pairState() packed: left low, right low, left high,
    // right high.
    void storePairState (const PairState& p) noexcept
    {
        auto& l = filters[0];
        auto& r = filters[1];
        for (int i = 0; i < 3; ++i)
        {
            float s1[4], s2[4];
            p.split[i].s1.store (s1);
            p.split[i].s2.store (s2);
            l.lowSplit[i].s1 = s1[0];
            r.lowSplit[i].s1 = s1[1];
            l.highSplit[i].s1 = s1[2];
            r.highSplit[i].s1 = s1[3];
            l.lowSplit[i].s2 = s2[0];
            r.lowSplit[i].s2 = s2[1];
            l.highSplit[i].s2 = s2[2];
            r.highSplit[i].s2 = s2[3];
        }
        for (int i = 0; i < 2; ++i)
            unpair (p.highLimit[i], l.highLimit[i], r.highLimit[i]);
        unpair (p.dc, l.dc, r.dc);
    }

    // Operation for operation what run() does on each channel.
    StereoLanes processPair (PairState& p, StereoLanes x, float amount) const noexcept
    {
        // The input is doubled into the upper lanes, so one biquad pass filters lows below and
        // highs above.
        StereoLanes split = x.withUpperPair (x);
        for (auto& b : p.split)
            split = b.process (split);

        // The upper lanes still hold the high split here. They are carried along as leftovers, and
        // only the two low lanes of the result count.
        const StereoLanes lo = split;
        StereoLanes band = split.upperPair();
        for (auto& b : p.highLimit)
            band = b.process (band);

        if (amount <= offAmount)
        {
            p.dc.lowPass (StereoLanes {});
            return x;
        }

        const StereoLanes pl = lowDrive * lo;
        const StereoLanes h = bandDrive * band;
        // One curve evaluation serves both bands: the low products read the low pair, the plain
        // high curve the upper pair.
        const StereoLanes curves = softClipCurve (pl.withUpperPair (h));

        const StereoLanes e1 = pl * curves;
        const float k = maxSquaredShare * factors.lowShape;
        const StereoLanes e = k * e1 * e1 + (1.0f - k) * e1;
        const StereoLanes even = e - p.dc.lowPass (e);

        const StereoLanes strong = softClipCurve (strongDrive * h) - strongDrive * h;
        const StereoLanes plain = curves.upperPair() - h;
        const float m = maxStrongShare * factors.highShape;
        const StereoLanes odd = strong * strongLevel * m + plain * (1.0f - m);

        return x + amount * (odd * factors.highWeight * oddLevel + even * factors.lowWeight * evenLevel);
    }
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

        // The splits have already run by now, so their states are current when Space comes up
        // again. The DC follower is fed zero to let its old average decay instead of freezing, and
        // the input is returned unchanged.
        if (amount <= offAmount)
        {
            f.dc.lowPass (T {});
            return x;
        }

        const T p = lowDrive * lo;
        const T e1 = p * softClipCurve (p);
        // The shape sets how much of the squared product replaces the plain one. At the default
        // 0.5, k is 0.175, so an e1 of 0.4 gives 0.175 x 0.16 + 0.825 x 0.4 = 0.358.
        const float k = maxSquaredShare * factors.lowShape;
        const T e = k * e1 * e1 + (1.0f - k) * e1;
        // A signal times its own curve has a constant part; subtracting the slow average removes
        // it from the output.
        const T even = e - f.dc.lowPass (e);

        const T h = bandDrive * band;
        // Taking the driven input off again leaves only the curve's departure from a straight
        // line.
        const T strong = softClipCurve (strongDrive * h) - strongDrive * h;
        const T plain = softClipCurve (h) - h;
        // At the default shape m is 0.25, so the strong product enters at 0.35 x 0.25 = 0.0875 and
        // the plain one at 0.75.
        const float m = maxStrongShare * factors.highShape;
        const T odd = strong * strongLevel * m + plain * (1.0f - m);

        return x + amount * (odd * factors.highWeight * oddLevel + even * factors.lowWeight * evenLevel);
    }

    // One channel's complete filter memory; the coefficients are held beside the states in each
    // filter.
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
