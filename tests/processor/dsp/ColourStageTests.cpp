// The colour stage alone, on plain buffers.
#include "processor/dsp/ColourStage.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace
{
constexpr double rate = 48000.0;

// Takes x by value, so the caller's input stays intact for comparison. The stage does keep its
// state, so a second call on the same channel carries on where the first ended.
Samples coloured (ColourStage& stage, Samples x, float drive, int channel = 0)
{
    for (auto& v : x)
        v = stage.processSample (channel, v, drive);
    return x;
}

// Ends with a reset, so each test starts from the same state that a later reset() is expected to
// restore.
ColourStage preparedStage (const ChannelVariation& v, double sampleRate = rate)
{
    ColourStage stage;
    stage.prepare (sampleRate, 2);
    stage.setVariation (v);
    stage.reset();
    return stage;
}

// Levels of the second and third harmonic of a 40 Hz tone after one second of settling.
struct Products
{
    double second, third;
};

// Renders two seconds and measures the second one. One second holds whole periods of 40, 80 and
// 120 Hz at any of the rates used, so the strong fundamental does not leak into the readings. The
// levels are linear; callers divide them before converting to dB.
Products productsOf (const ChannelVariation& v, float drive, double sampleRate = rate)
{
    auto stage = preparedStage (v, sampleRate);
    const int n = (int) sampleRate * 2;
    const auto out = coloured (stage, sineSamples (n, 40.0, sampleRate, 0.5f), drive);
    const int start = (int) sampleRate, length = (int) sampleRate; // 40 whole periods
    return { toneLevel (out, start, length, 80.0, sampleRate), toneLevel (out, start, length, 120.0, sampleRate) };
}
} // namespace

// The match has to be exact and not just close, because a strip with Tone at 0 is required to pass
// its input bit for bit.
TEST (ColourStage, NoDrivePassesTheInputBitForBit)
{
    auto stage = preparedStage (busColourVariation);
    const auto input = noiseSamples (4096, 0.9f);
    EXPECT_EQ (firstDifference (input, coloured (stage, input, 0.0f)), -1);
}

TEST (ColourStage, ProductsGrowWithDriveAndTheBiasSetsEvenAgainstOdd)
{
    // Starting from zero makes the lowest drive prove that it adds products at all.
    double lastTotal = 0.0;
    for (float drive : { 0.25f, 0.5f, 1.0f, 2.0f })
    {
        const auto p = productsOf (busColourVariation, drive);
        const double total = p.second + p.third;
        EXPECT_GT (total, lastTotal) << drive;
        lastTotal = total;
    }

    // The two variations differ in their third value alone: 1 puts the second harmonic more than
    // ten times above the third, and 0 turns that round.
    const auto even = productsOf ({ 55.0f, 1.0f, 1.0f, 0.0f }, 1.0f);
    EXPECT_GT (even.second, 10.0 * even.third);

    const auto odd = productsOf ({ 55.0f, 1.0f, 0.0f, 0.0f }, 1.0f);
    EXPECT_GT (odd.third, 10.0 * odd.second);
}

TEST (ColourStage, ProductLevelsHardlyDependOnTheSampleRate)
{
    const auto at48 = productsOf (busColourVariation, 1.0f, 48000.0);

    for (double sampleRate : { 44100.0, 96000.0 })
    {
        const auto p = productsOf (busColourVariation, 1.0f, sampleRate);
        EXPECT_NEAR (toDb (p.second / at48.second), 0.0, 0.5) << sampleRate;
        EXPECT_NEAR (toDb (p.third / at48.third), 0.0, 0.5) << sampleRate;
    }
}

TEST (ColourStage, ResetForgetsEverythingAFreshStageWouldNotKnow)
{
    const auto input = noiseSamples (2048, 0.7f, 5);
    auto fresh = preparedStage (channelVariations[3]);
    const auto expected = coloured (fresh, input, 1.5f);

    auto used = preparedStage (channelVariations[3]);
    // The output is dropped; this loud, harder driven tone is there to move the state far from
    // that of a fresh stage.
    coloured (used, sineSamples (5000, 60.0, rate, 1.0f), 2.0f);
    used.reset();
    EXPECT_EQ (firstDifference (expected, coloured (used, input, 1.5f)), -1);
}

#if defined(__SSE2__)
TEST (ColourStage, BothChannelsInLanesEqualEachChannelAloneBitForBit)
{
    const auto left = noiseSamples (3000, 0.8f, 1), right = noiseSamples (3000, 0.8f, 2);
    // Running all of the left before the right is fine, because each channel index has its own
    // state in the stage.
    auto single = preparedStage (channelVariations[7]);
    const auto expectedL = coloured (single, left, 1.2f, 0);
    const auto expectedR = coloured (single, right, 1.2f, 1);

    auto paired = preparedStage (channelVariations[7]);
    Samples outL (left.size()), outR (right.size());
    // The loop works on this gathered copy of both channels' state, not on the stage itself. It
    // must be written back with storePairState() afterwards, or later processSample() calls would
    // resume from the old state.
    auto state = paired.pairState();
    for (size_t i = 0; i < left.size(); ++i)
    {
        const auto y = paired.processPair (state, StereoLanes::of (left[i], right[i]), 1.2f);
        outL[i] = y.left();
        outR[i] = y.right();
    }
    paired.storePairState (state);

    EXPECT_EQ (firstDifference (expectedL, outL), -1);
    EXPECT_EQ (firstDifference (expectedR, outR), -1);

    // The scattered state carries on exactly where the single-channel one is.
    const auto more = noiseSamples (500, 0.5f, 9);
    EXPECT_EQ (firstDifference (coloured (single, more, 1.2f, 1), coloured (paired, more, 1.2f, 1)), -1);
}
#endif
