// The Width stage alone, on plain buffers.
#include "processor/dsp/WidthStage.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace
{
struct Stereo
{
    Samples left, right;
};

LinearRamp steadyRamp (float width)
{
    LinearRamp ramp;
    ramp.target = width;
    // The jump has to follow the target, as it copies the ramp onto it. The width is then constant
    // from the first sample.
    ramp.jumpToTarget();
    return ramp;
}

void widen (WidthStage& stage, Stereo& s, float width, int chunk = 512)
{
    // One ramp serves the whole signal, so a chunk continues from where the previous one left it.
    auto ramp = steadyRamp (width);
    for (int start = 0; start < (int) s.left.size(); start += chunk)
    {
        // The last chunk takes what is left: 5000 samples make nine chunks of 512 and one of 392.
        const int count = std::min (chunk, (int) s.left.size() - start);
        stage.process (s.left.data() + start, s.right.data() + start, count, ramp);
    }
}

WidthStage preparedStage (double sampleRate)
{
    WidthStage stage;
    stage.prepare (sampleRate);
    return stage;
}

// Only side: left = x, right = -x.
Stereo sideOnly (const Samples& x)
{
    // With right equal to -left the mid part cancels, so a gain measured on one channel is the
    // side gain.
    Stereo s { x, x };
    for (auto& v : s.right)
        v = -v;
    return s;
}

// Side gain in dB over the last half of a steady side tone.
double steadySideGainDb (double hz, float width, double sampleRate)
{
    auto stage = preparedStage (sampleRate);
    // Six seconds are run and only the last one is measured, which gives the level tracking five
    // seconds to settle.
    const int n = (int) (sampleRate * 6.0);
    const auto input = sineSamples (n, hz, sampleRate, 0.3f);
    auto s = sideOnly (input);
    widen (stage, s, width);
    const int length = (int) sampleRate;
    return toDb (rmsOf (s.left, n - length, length) / rmsOf (input, n - length, length));
}
} // namespace

TEST (WidthStage, AtZeroTheSamplesPassBitForBit)
{
    auto stage = preparedStage (48000.0);
    Stereo s { noiseSamples (5000, 0.9f, 1), noiseSamples (5000, 0.9f, 2) };
    // `widen` works in place, so the input is copied first.
    const auto input = s;
    widen (stage, s, 0.0f);
    EXPECT_EQ (firstDifference (input.left, s.left), -1);
    EXPECT_EQ (firstDifference (input.right, s.right), -1);
}

TEST (WidthStage, AMonoSignalStaysExactlyAsItIs)
{
    auto stage = preparedStage (48000.0);
    const auto x = noiseSamples (5000, 0.9f, 4);
    // Equal channels have no side signal, so even full width has nothing to raise, and the result
    // must be exact, not just close.
    Stereo s { x, x };
    widen (stage, s, 1.0f);
    EXPECT_EQ (firstDifference (x, s.left), -1);
    EXPECT_EQ (firstDifference (x, s.right), -1);
}

TEST (WidthStage, SteadySideAbove130HzRisesBy30PercentAtFullWidthAndTheLowsStay)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        EXPECT_NEAR (steadySideGainDb (1000.0, 1.0f, sampleRate), toDb (1.3), 0.15) << sampleRate;
        // The gain grows linearly with width as 1 + 0.3 * width: half width gives 1.15, about 1.2
        // dB, and full width 1.3, about 2.3 dB.
        EXPECT_NEAR (steadySideGainDb (1000.0, 0.5f, sampleRate), toDb (1.15), 0.15) << sampleRate;
        EXPECT_NEAR (steadySideGainDb (30.0, 1.0f, sampleRate), 0.0, 0.3) << sampleRate;
    }
}

TEST (WidthStage, ASideBurstAfterQuietIsLiftedAboveTheSteadyGain)
{
    const double sampleRate = 48000.0;
    auto stage = preparedStage (sampleRate);
    const int quiet = (int) (3.0 * sampleRate), burst = (int) (0.1 * sampleRate);

    auto x = sineSamples (quiet + burst, 3000.0, sampleRate, 0.01f);
    // The tone rises from 0.01 to 0.3 after three quiet seconds. Scaling one continuous sine keeps
    // its phase, so only the level jumps.
    for (int i = quiet; i < quiet + burst; ++i)
        x[(size_t) i] *= 30.0f;

    const auto input = x;
    auto s = sideOnly (x);
    widen (stage, s, 1.0f);

    // Only the second half of the burst is measured, 50 ms from 50 ms after its start, so the
    // onset itself does not count.
    const int start = quiet + burst / 2, length = burst / 2;
    const double gain = toDb (rmsOf (s.left, start, length) / rmsOf (input, start, length));
    EXPECT_GT (gain, toDb (1.3) + 0.5);
    // The steady gain is about 2.3 dB, so the burst has to land between about 2.8 and 4.4 dB: the
    // extra lift is present but limited to 2 dB, with 0.1 dB of tolerance.
    EXPECT_LT (gain, toDb (1.3) + 2.0 + 0.1);
}

TEST (WidthStage, PrepareForgetsTheBandLevels)
{
    const double sampleRate = 44100.0;
    Stereo input { noiseSamples (8000, 0.5f, 1), noiseSamples (8000, 0.5f, 2) };

    auto fresh = preparedStage (sampleRate);
    auto expected = input;
    widen (fresh, expected, 0.8f);

    auto used = preparedStage (96000.0);
    // A loud tone that is all side drives the band levels up at a different sample rate, so levels
    // kept through `prepare` would change the gain of the run that follows.
    auto loud = sideOnly (sineSamples (20000, 2000.0, 96000.0, 1.0f));
    widen (used, loud, 1.0f);
    used.prepare (sampleRate);

    auto again = input;
    widen (used, again, 0.8f);
    EXPECT_EQ (firstDifference (expected.left, again.left), -1);
    EXPECT_EQ (firstDifference (expected.right, again.right), -1);
}
