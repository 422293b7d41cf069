// The Bus EQ alone, on plain buffers.
#include "processor/dsp/BusEq.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace
{
using Gains = float[BusEq::numBands];

// Glides the EQ to `target` for `seconds` in chunks of `chunk` samples.
void glide (BusEq& eq, const Gains& target, double seconds, double sampleRate, int chunk = 512, bool on = true)
{
    // Only beginChunk is called, so the gains move without any audio. Whole chunks are used, so
    // the time rounds up: 0.01 s at 48 kHz is 480 samples and becomes one chunk of 512.
    for (int done = 0; done < (int) (seconds * sampleRate); done += chunk)
        eq.beginChunk (target, on, chunk);
}

// Gain in dB of the settled EQ for a sine at hz.
double responseDb (const Gains& target, double hz, double sampleRate)
{
    BusEq eq;
    eq.prepare (sampleRate, 2);
    // A second is more than thirty of the 30 ms time constants, so the gains are settled before
    // the first sample is filtered.
    glide (eq, target, 1.0, sampleRate);

    const int n = (int) sampleRate;
    const auto input = sineSamples (n, hz, sampleRate, 0.25f);
    auto out = input;
    for (auto& x : out)
        x = eq.processSample (0, x);
    // The first half second is left out because the filters start from empty states and need time
    // to ring in.
    const int start = n / 2, length = n / 2;
    return toDb (rmsOf (out, start, length) / rmsOf (input, start, length));
}
} // namespace

TEST (BusEq, FlatGainsLeaveTheEqInactive)
{
    BusEq eq;
    eq.prepare (48000.0, 2);
    const Gains flat {};
    eq.beginChunk (flat, true, 512);
    EXPECT_FALSE (eq.isActive());

    // Below a hundredth of a decibel counts as flat too.
    const Gains tiny { 0.009f, -0.009f, 0.0f, 0.005f };
    // The glide lets the smoothed gains reach these small targets, so the EQ is not inactive
    // merely because it has barely started to move.
    glide (eq, tiny, 1.0, 48000.0);
    EXPECT_FALSE (eq.isActive());
}

TEST (BusEq, EachBandBoostsAtItsFrequencyAndLeavesTheOthersAlone)
{
    struct Case
    {
        // Band 0 to 3, with a frequency where the full 6 dB is expected and one where the band
        // should do nothing.
        int band;
        double at, away;
    };
    // The air shelf is measured near Nyquist, well above its corner at any rate.
    const Case cases[] = { { 0, 10.0, 3000.0 }, { 1, 550.0, 10000.0 }, { 2, 3000.0, 100.0 }, { 3, 0.0, 100.0 } };

    for (double sampleRate : { 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            Gains target {};
            target[c.band] = 6.0f;
            // The 0.0 in the table is replaced here, giving 23040 Hz at 48 kHz and 46080 Hz at 96
            // kHz.
            const double at = c.band == 3 ? 0.48 * sampleRate : c.at;
            EXPECT_NEAR (responseDb (target, at, sampleRate), 6.0, 0.5) << c.band << " at " << sampleRate;
            EXPECT_NEAR (responseDb (target, c.away, sampleRate), 0.0, 0.5) << c.band << " at " << sampleRate;
        }
}

TEST (BusEq, TargetsAreClampedToTheControlRange)
{
    BusEq eq;
    eq.prepare (48000.0, 2);
    // Each target lies outside plus or minus 6 dB, two on either side, so both limits are reached.
    const Gains far { 20.0f, -20.0f, 7.0f, -100.0f };
    glide (eq, far, 2.0, 48000.0);
    EXPECT_FLOAT_EQ (eq.getSmoothedGainDb (0), 6.0f);
    EXPECT_FLOAT_EQ (eq.getSmoothedGainDb (1), -6.0f);
    EXPECT_FLOAT_EQ (eq.getSmoothedGainDb (2), 6.0f);
    EXPECT_FLOAT_EQ (eq.getSmoothedGainDb (3), -6.0f);
}

TEST (BusEq, GainsGlideWithA30MillisecondTimeConstantWhateverTheChunkLength)
{
    const Gains target { 6.0f, 0.0f, 0.0f, 0.0f };

    for (double sampleRate : { 44100.0, 96000.0 })
        for (int chunk : { 64, 512, 2048 })
        {
            BusEq eq;
            eq.prepare (sampleRate, 2);
            // Long chunks make the rounding coarse: at 44.1 kHz, 1323 / 2048 rounds to one chunk,
            // which lasts 46 ms instead of 30. The expected value therefore uses the elapsed time,
            // here about 4.7 dB of the 6.
            const int chunks = (int) std::lround (0.03 * sampleRate / chunk);
            for (int i = 0; i < chunks; ++i)
                eq.beginChunk (target, true, chunk);

            // One time constant: about 63 % of the way (the chunk count rounds the time).
            const double elapsed = (double) chunks * chunk / sampleRate;
            const double expected = 6.0 * (1.0 - std::exp (-elapsed / 0.03));
            EXPECT_NEAR (eq.getSmoothedGainDb (0), expected, 0.05) << sampleRate << " Hz, chunk " << chunk;
        }
}

TEST (BusEq, SwitchingOffGlidesEveryBandBackToFlat)
{
    BusEq eq;
    eq.prepare (48000.0, 2);
    const Gains boost { 3.0f, -2.0f, 4.0f, 5.0f };
    glide (eq, boost, 1.0, 48000.0);
    // Without this the later inactive check would pass even if the EQ had not been on.
    ASSERT_TRUE (eq.isActive());

    // One chunk of 10.7 ms leaves about 70 % of each gain, so band 3 should still be near 3.5 dB
    // and the EQ must keep running.
    glide (eq, boost, 0.01, 48000.0, 512, false);
    EXPECT_TRUE (eq.isActive());
    EXPECT_GT (eq.getSmoothedGainDb (3), 0.0f);

    glide (eq, boost, 1.0, 48000.0, 512, false);
    EXPECT_FALSE (eq.isActive());
    // The comparison is exact on purpose: exponential decay alone would still leave a tiny
    // remainder after a second, so the gains have to land on zero.
    for (int b = 0; b < BusEq::numBands; ++b)
        EXPECT_EQ (eq.getSmoothedGainDb (b), 0.0f) << b;
}

TEST (BusEq, PrepareForgetsTheGainsAndTheFilterStates)
{
    const Gains boost { 6.0f, 6.0f, 6.0f, 6.0f };
    BusEq eq;
    eq.prepare (48000.0, 2);
    glide (eq, boost, 1.0, 48000.0);
    // The noise fills the filter states, so that a prepare which kept them would show up in the
    // comparison below.
    for (auto x : noiseSamples (1000, 1.0f))
        eq.processSample (0, x);

    eq.prepare (44100.0, 2);
    EXPECT_FALSE (eq.isActive());
    for (int b = 0; b < BusEq::numBands; ++b)
        EXPECT_EQ (eq.getSmoothedGainDb (b), 0.0f) << b;

    // An instance with no past is the reference. Both get the same glide and the same noise, so
    // any difference can only come from something that survived the second prepare.
    BusEq fresh;
    fresh.prepare (44100.0, 2);
    glide (eq, boost, 0.2, 44100.0);
    glide (fresh, boost, 0.2, 44100.0);
    for (auto x : noiseSamples (1000, 0.5f, 4))
        ASSERT_EQ (eq.processSample (0, x), fresh.processSample (0, x));
}

#if defined(__SSE2__)
TEST (BusEq, BothChannelsInLanesEqualEachChannelAloneBitForBit)
{
    const Gains boost { 2.0f, -3.0f, 4.0f, 1.5f };
    BusEq single, paired;
    for (auto* eq : { &single, &paired })
    {
        eq->prepare (48000.0, 2);
        glide (*eq, boost, 0.5, 48000.0);
    }

    const auto left = noiseSamples (2000, 0.8f, 1), right = noiseSamples (2000, 0.8f, 2);
    // The state is taken after the glide, when the gains have settled, and carries the filter
    // memory of both channels from one processPair call to the next.
    auto state = paired.pairState();
    for (size_t i = 0; i < left.size(); ++i)
    {
        const auto y = BusEq::processPair (state, StereoLanes::of (left[i], right[i]));
        // The lane version may not differ from the scalar one even in rounding, and the two
        // channels carry separate noise signals so that a mix-up of lanes would be seen.
        ASSERT_EQ (y.left(), single.processSample (0, left[i])) << i;
        ASSERT_EQ (y.right(), single.processSample (1, right[i])) << i;
    }
}
#endif
