// The Push stage alone, on plain buffers.
#include "processor/dsp/PushStage.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace
{
constexpr int chunk = 512;

struct Run
{
    // `pushed` processes these in place, so after a run they hold the output and the input has to
    // be generated again for a comparison.
    Samples left, right;
    // Read after the last chunk: positive when the stage turns the signal down, negative when it
    // turns it up.
    float reading;
};

// Runs `seconds` of a stereo sine through a prepared stage in chunks, Push at `amount`.
Run pushed (PushStage& stage, double sampleRate, float amount, bool flood, float amplitude, double seconds)
{
    const int n = (int) (seconds * sampleRate);
    // Both channels get the same sine, so any difference between them afterwards comes from the
    // stage.
    Run r { sineSamples (n, 200.0, sampleRate, amplitude), sineSamples (n, 200.0, sampleRate, amplitude), 0.0f };

    for (int start = 0; start < n; start += chunk)
    {
        // The last chunk may be short: 3 s at 44.1 kHz is 132300 samples, which is 258 full chunks
        // and one of 204.
        const int count = std::min (chunk, n - start);
        // A stage that has just been prepared reports itself unset, so the run starts at `amount`
        // directly instead of from whatever value the stage held before.
        if (stage.isUnset())
            stage.jumpTo (amount);
        // `beginChunk` comes before `process` and is given the same sample count, so the two calls
        // have to stay paired.
        stage.beginChunk (amount, flood, count);
        stage.process (r.left.data() + start, r.right.data() + start, count);
    }

    r.reading = stage.getGainChangeReading();
    return r;
}

PushStage preparedStage (double sampleRate)
{
    PushStage stage;
    stage.prepare (sampleRate);
    return stage;
}

// Gain of the last half second of a run, in dB.
double settledGainDb (const Run& r, double sampleRate, float amplitude)
{
    // The run must last at least half a second, otherwise `start` goes negative.
    const int length = (int) (sampleRate / 2);
    const int start = (int) r.left.size() - length;
    // A sine's RMS is its amplitude over the square root of 2, so an untouched signal gives a
    // ratio of 1, which is 0 dB.
    return toDb (rmsOf (r.left, start, length) / (amplitude / std::sqrt (2.0)));
}
} // namespace

TEST (PushStage, AtZeroItLeavesTheSamplesAloneAndReadsNothing)
{
    auto stage = preparedStage (48000.0);
    const auto run = pushed (stage, 48000.0, 0.0f, false, 0.9f, 0.5);
    EXPECT_EQ (firstDifference (run.left, sineSamples ((int) run.left.size(), 200.0, 48000.0, 0.9f)), -1);
    EXPECT_EQ (run.reading, 0.0f);
}

TEST (PushStage, SteadyCompressionMatchesItsReadingAndStaysBelow3Decibels)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        auto stage = preparedStage (sampleRate);
        const auto run = pushed (stage, sampleRate, 1.0f, false, 0.7f, 3.0);
        EXPECT_GT (run.reading, 1.0f) << sampleRate;
        EXPECT_LT (run.reading, 3.0f) << sampleRate;
        // The signs are opposite: a reading of 2 has to show up as a measured gain of -2 dB, to
        // within 0.1 dB.
        EXPECT_NEAR (settledGainDb (run, sampleRate, 0.7f), -run.reading, 0.1) << sampleRate;
        EXPECT_EQ (firstDifference (run.left, run.right), -1) << "the channels are linked";
    }
}

TEST (PushStage, LouderInputAndMorePushCompressMore)
{
    // Starting at -1 lets the quietest tone read 0, and the comparison in the loop accepts equal
    // readings because several quiet tones may all read 0. The check after the loop then makes
    // sure that the loudest tone was compressed.
    float last = -1.0f;
    for (float amplitude : { 0.05f, 0.2f, 0.5f, 1.0f })
    {
        auto stage = preparedStage (48000.0);
        const float reading = pushed (stage, 48000.0, 0.6f, false, amplitude, 3.0).reading;
        EXPECT_GE (reading, last) << amplitude;
        last = reading;
    }
    EXPECT_GT (last, 0.0f);

    last = -1.0f;
    for (float amount : { 0.2f, 0.5f, 1.0f })
    {
        auto stage = preparedStage (48000.0);
        const float reading = pushed (stage, 48000.0, amount, false, 0.5f, 3.0).reading;
        // Strictly greater here: at this level each step in Push has to add compression, so equal
        // readings fail.
        EXPECT_GT (reading, last) << amount;
        last = reading;
    }
}

TEST (PushStage, FloodTurnsTheSameGainChangeIntoExpansion)
{
    auto compressing = preparedStage (48000.0);
    auto expanding = preparedStage (48000.0);
    const auto down = pushed (compressing, 48000.0, 1.0f, false, 0.7f, 3.0);
    const auto up = pushed (expanding, 48000.0, 1.0f, true, 0.7f, 3.0);

    EXPECT_NEAR (up.reading, -down.reading, 0.01f);
    // With flood on the reading is negative, so the negated value is a positive gain and the tone
    // comes out louder.
    EXPECT_NEAR (settledGainDb (up, 48000.0, 0.7f), -up.reading, 0.1);
}

TEST (PushStage, PrepareStartsOverAsAFreshStage)
{
    auto used = preparedStage (48000.0);
    // A loud run with flood on, at another sample rate, leaves as much behind in the stage as
    // possible, so that anything `prepare` keeps shows up in the comparison below.
    pushed (used, 48000.0, 1.0f, true, 1.0f, 1.0);
    used.prepare (44100.0);
    EXPECT_TRUE (used.isUnset());
    EXPECT_EQ (used.getGainChangeReading(), 0.0f);

    auto fresh = preparedStage (44100.0);
    const auto a = pushed (used, 44100.0, 0.8f, false, 0.6f, 1.0);
    const auto b = pushed (fresh, 44100.0, 0.8f, false, 0.6f, 1.0);
    EXPECT_EQ (firstDifference (a.left, b.left), -1);
    EXPECT_EQ (a.reading, b.reading);
}

TEST (PushStage, MonoFollowsTheSameCurveAsALinkedStereoPair)
{
    auto stereo = preparedStage (48000.0);
    const auto pair = pushed (stereo, 48000.0, 0.9f, false, 0.6f, 1.0);

    auto mono = preparedStage (48000.0);
    // The same sine that `pushed` gives each channel of the pair. As the pair's channels are
    // equal, linking them must give the same gain as one channel alone; a level summed over both
    // would not.
    auto samples = sineSamples ((int) pair.left.size(), 200.0, 48000.0, 0.6f);
    for (int start = 0; start < (int) samples.size(); start += chunk)
    {
        const int count = std::min (chunk, (int) samples.size() - start);
        if (mono.isUnset())
            mono.jumpTo (0.9f);
        mono.beginChunk (0.9f, false, count);
        // A null right channel selects mono. The calls before it follow the order used in
        // `pushed`, so the channel count is the only difference between the two runs.
        mono.process (samples.data() + start, nullptr, count);
    }

    EXPECT_EQ (firstDifference (pair.left, samples), -1);
    EXPECT_EQ (mono.getGainChangeReading(), pair.reading);
}
