// The Space stage alone, on plain buffers.
#include "processor/dsp/LaneSets.h"
#include "processor/dsp/SpaceStage.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace
{
// The samples are taken by value, so the caller's input stays intact for later comparison, while
// the stage keeps its filter state for `channel` from one call to the next.
Samples spaced (SpaceStage& stage, Samples x, float amount, int channel = 0)
{
    for (auto& v : x)
        v = stage.processSample (channel, v, amount);
    return x;
}

SpaceStage preparedStage (double sampleRate, const SpaceFactors& factors = {})
{
    SpaceStage stage;
    stage.prepare (sampleRate, 2);
    stage.setFactors (factors);
    return stage;
}

// Level of harmonic `k` of a tone at hz, relative to the tone, after half a second.
double harmonicDb (double hz, int k, double sampleRate, const SpaceFactors& factors = {})
{
    // Each measurement gets its own stage, so no filter state carries over from one tone to the
    // next.
    auto stage = preparedStage (sampleRate, factors);
    const int n = (int) sampleRate;
    const auto out = spaced (stage, sineSamples (n, hz, sampleRate, 0.5f), 1.0f);
    // The first half second is left out so that the filters have settled. At 44.1 kHz the
    // remaining 22050 samples hold 50 whole cycles of a 100 Hz tone.
    const int start = n / 2, length = n / 2;
    return toDb (toneLevel (out, start, length, k * hz, sampleRate) / toneLevel (out, start, length, hz, sampleRate));
}
} // namespace

TEST (SpaceStage, AtZeroItPassesTheInputBitForBitWhileItsFiltersRun)
{
    auto stage = preparedStage (48000.0);
    const auto input = noiseSamples (4096, 1.0f);
    EXPECT_EQ (firstDifference (input, spaced (stage, input, 0.0f)), -1);

    // The filters kept tracking: switching on now gives what a stage that was always on
    // gives from here on, apart from the DC blocker's memory of the products.
    auto alwaysOn = preparedStage (48000.0);
    // Only the state this leaves in the stage matters, so the output is dropped.
    spaced (alwaysOn, input, 1.0f);
    const auto next = noiseSamples (4096, 0.5f, 3);
    const auto a = spaced (stage, next, 1.0f), b = spaced (alwaysOn, next, 1.0f);
    // Only the second half is compared, and by level instead of by sample, because the two DC
    // blockers start from different memories and need time to converge.
    EXPECT_NEAR (rmsOf (a, 2048, 2048), rmsOf (b, 2048, 2048), 1e-3);
}

TEST (SpaceStage, LowsGiveEvenProductsAndTheMidBandOddOnes)
{
    for (double sampleRate : { 44100.0, 96000.0 })
    {
        const double lowEven = harmonicDb (100.0, 2, sampleRate), lowOdd = harmonicDb (100.0, 3, sampleRate);
        // The floor comes first: without it, the 10 dB margin below could be met by two harmonics
        // that are both practically absent.
        EXPECT_GT (lowEven, -60.0) << sampleRate;
        EXPECT_GT (lowEven, lowOdd + 10.0) << sampleRate;

        const double midEven = harmonicDb (2000.0, 2, sampleRate), midOdd = harmonicDb (2000.0, 3, sampleRate);
        EXPECT_GT (midOdd, -60.0) << sampleRate;
        EXPECT_GT (midOdd, midEven + 10.0) << sampleRate;
    }
}

TEST (SpaceStage, SeedFactorsScaleTheProducts)
{
    SpaceFactors loud;
    loud.lowWeight = loud.highWeight = 1.25f;
    SpaceFactors quiet;
    quiet.lowWeight = quiet.highWeight = 0.75f;

    // The weights act linearly on the products, so going from 0.75 to 1.25 raises the harmonic by
    // a factor of 1.667, about 4.4 dB. The 100 Hz tone checks the low weight, the 2 kHz tone the
    // high one.
    EXPECT_NEAR (harmonicDb (100.0, 2, 48000.0, loud) - harmonicDb (100.0, 2, 48000.0, quiet), toDb (1.25 / 0.75), 0.2);
    EXPECT_NEAR (harmonicDb (2000.0, 3, 48000.0, loud) - harmonicDb (2000.0, 3, 48000.0, quiet), toDb (1.25 / 0.75), 0.2);
}

TEST (SpaceStage, FactorsOfASeedAreFixedAndWithinTheirRanges)
{
    const SpaceFactors defaults;
    // Seed 0 stands for the default factors, so a stage given them behaves like one whose factors
    // were left at their defaults.
    const auto zero = deriveSpaceFactors (0);
    EXPECT_EQ (zero.lowWeight, defaults.lowWeight);
    EXPECT_EQ (zero.highShape, defaults.highShape);

    // The largest 64-bit value is included to check that the scaling stays in range at the top
    // end.
    for (uint64_t seed : { 1ull, 2ull, 0x9E3779B97F4A7C15ull, ~0ull })
    {
        const auto f = deriveSpaceFactors (seed), again = deriveSpaceFactors (seed);
        EXPECT_EQ (f.lowWeight, again.lowWeight);
        EXPECT_EQ (f.highShape, again.highShape);
        for (float weight : { f.lowWeight, f.highWeight })
        {
            EXPECT_GE (weight, 0.75f) << seed;
            EXPECT_LE (weight, 1.25f) << seed;
        }
        for (float shape : { f.lowShape, f.highShape })
        {
            EXPECT_GE (shape, 0.0f) << seed;
            // The shape range excludes 1 while the weight range includes both of its ends.
            EXPECT_LT (shape, 1.0f) << seed;
        }
    }
}

TEST (SpaceStage, PrepareForgetsTheFilterStates)
{
    const auto input = noiseSamples (3000, 0.8f, 2);
    auto fresh = preparedStage (96000.0);
    const auto expected = spaced (fresh, input, 0.7f);

    auto used = preparedStage (48000.0);
    // Loud lows at another rate fill the filters of channel 0, the channel that both compared runs
    // use. Anything left over after `prepare` would break the exact match.
    spaced (used, sineSamples (5000, 80.0, 48000.0, 1.0f), 1.0f);
    used.prepare (96000.0, 2);
    EXPECT_EQ (firstDifference (expected, spaced (used, input, 0.7f)), -1);
}

#if defined(__SSE2__)
TEST (SpaceStage, BothChannelsInLanesEqualEachChannelAloneBitForBit)
{
    const auto left = noiseSamples (3000, 0.8f, 1), right = noiseSamples (3000, 0.8f, 2);
    auto single = preparedStage (48000.0, deriveSpaceFactors (7));
    // The same seed gives both stages the same factors, so only the way the samples are processed
    // differs.
    auto paired = preparedStage (48000.0, deriveSpaceFactors (7));
    const auto expectedL = spaced (single, left, 0.8f, 0);
    // The single stage has already run the whole left signal by now, so this also relies on
    // channel 1 having state of its own.
    const auto expectedR = spaced (single, right, 0.8f, 1);

    // The state of both channels is fetched once and then carried through the loop by the caller;
    // fetching it again for each sample would defeat that.
    auto state = paired.pairState();
    for (size_t i = 0; i < left.size(); ++i)
    {
        const auto y = paired.processPair (state, StereoLanes::of (left[i], right[i]), 0.8f);
        // Stops at the first mismatch, since one differing sample feeds the filters and would make
        // many of the following ones fail as well.
        ASSERT_EQ (y.left(), expectedL[i]) << i;
        ASSERT_EQ (y.right(), expectedR[i]) << i;
    }
}

namespace
{
struct SwitchedRun
{
    Samples left, right;
    LinearRamp amount;
};

// Space on, switched off mid-chunk, left off for a few chunks (the DC blocker keeps
// decaying toward silence), then on again, in chunks of 300 as the Bus would run them;
// `runner` takes each chunk both channels at once or channel by channel.
template <typename Runner>
SwitchedRun switchedOffAndOn (Runner&& runner)
{
    auto stage = preparedStage (48000.0, deriveSpaceFactors (11));
    const auto inL = noiseSamples (6000, 0.9f, 4), inR = noiseSamples (6000, 0.9f, 5);
    SwitchedRun r { Samples (inL.size()), Samples (inR.size()), {} };
    r.amount.setStepTime (0.002, 48000.0);
    r.amount.value = 0.0f;

    constexpr int chunk = 300;
    // 6000 is a multiple of 300, so every chunk is full and no shorter last chunk has to be
    // handled.
    for (int start = 0; start < (int) inL.size(); start += chunk)
    {
        // On for the chunks starting at 0 to 1200, off for the six starting at 1500 to 3000, and
        // on again from 3300. The `||` binds tighter than `?:`, so the two comparisons together
        // form the condition.
        r.amount.target = start < 1500 || start >= 3300 ? 0.9f : 0.0f;
        const ChunkChannels c { inL.data() + start, inR.data() + start, r.left.data() + start, r.right.data() + start };
        runner (
            c,
            [&] (auto lanes, LinearRamp& amount) {
                // Built again for each chunk and lane set, so the filter state has to be back in
                // `stage` by the time this object is gone, or the next chunk would not continue
                // from it.
                typename decltype (lanes)::template Pass<SpaceStage> addHarmonics { stage, lanes };
                forEachSample (
                    chunk, [&] (int i, float a) { lanes.put (i, addHarmonics (lanes.get (i), a)); }, amount);
            },
            r.amount);
    }
    return r;
}
} // namespace

TEST (SpaceStage, SwitchedOffAndOnInLanesEqualsEachChannelAloneBitForBit)
{
    const auto perChannel = switchedOffAndOn ([] (auto&&... args) { forEachChannel (args...); });
    const auto lanes = switchedOffAndOn ([] (auto&&... args) { forEachLaneSet (args...); });

    EXPECT_EQ (firstDifference (perChannel.left, lanes.left), -1);
    EXPECT_EQ (firstDifference (perChannel.right, lanes.right), -1);
    EXPECT_EQ (perChannel.amount.value, lanes.amount.value);
    // Exact equality holds because the ramp lands on its target itself: the last 2700 samples,
    // about 56 ms, are ample time for it to get there.
    EXPECT_EQ (perChannel.amount.value, 0.9f) << "the run ends switched on";
}
#endif
