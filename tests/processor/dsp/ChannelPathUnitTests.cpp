// The Channel strip alone, on plain buffers and settings records (the processor-level
// behaviour is in ChannelPathTests.cpp).
#include "processor/dsp/ChannelPath.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace
{
constexpr int block = 256;

// Tone is the one default that changes the signal (0.25), so it alone needs clearing; trim, comp
// and mute already default to no effect.
ChannelSettings neutral()
{
    ChannelSettings s;
    s.tone = 0.0f;
    return s;
}

// Both buffers must exist and be equally long even for a mono strip, because run() steps by the
// left one's size and forms pointers into both.
struct Stereo
{
    Samples left, right;
};

// Processes both channels (or only the left, for a mono strip) in blocks.
void run (ChannelPath& path, Stereo& s, const ChannelSettings& settings, int channels = 2)
{
    // The last block may be shorter: 3000 samples make eleven blocks of 256 and one of 184.
    for (int start = 0; start < (int) s.left.size(); start += block)
    {
        const int len = std::min (block, (int) s.left.size() - start);
        float* data[2] = { s.left.data() + start, s.right.data() + start };
        path.process (data, channels, len, settings);
    }
}

ChannelPath preparedPath (double sampleRate, int channels = 2)
{
    ChannelPath path;
    path.prepare (sampleRate, channels);
    return path;
}

Stereo sine (double seconds, double sampleRate, float amplitude)
{
    const auto x = sineSamples ((int) (seconds * sampleRate), 300.0, sampleRate, amplitude);
    return { x, x };
}
} // namespace

TEST (ChannelPathUnit, DefaultsAreTheControlsDefaults)
{
    const ChannelSettings s;
    EXPECT_FLOAT_EQ (s.tone, 0.25f);
    EXPECT_FALSE (s.muted);
    EXPECT_EQ (s.trimDb, 0.0f);
    EXPECT_EQ (s.comp, 0.0f);
}

TEST (ChannelPathUnit, NeutralSettingsPassBothChannelsBitForBit)
{
    for (double sampleRate : { 44100.0, 96000.0 })
    {
        auto path = preparedPath (sampleRate);
        // Different seeds per channel, so swapped or mixed channels would show up as a difference.
        Stereo s { noiseSamples (3000, 1.0f, 1), noiseSamples (3000, 1.0f, 2) };
        const auto input = s;
        run (path, s, neutral());
        EXPECT_EQ (firstDifference (input.left, s.left), -1) << sampleRate;
        EXPECT_EQ (firstDifference (input.right, s.right), -1) << sampleRate;
        EXPECT_EQ (path.getPublishedGainChange(), 0.0f);
    }
}

TEST (ChannelPathUnit, TrimAndMuteReachTheirGainsAndTheTrimIsClamped)
{
    struct Case
    {
        const char* name;
        float trimDb;
        bool muted, soloSilenced;
        double gain;
    };
    // The limit of -12 dB leaves a gain of 0.251 where -30 dB would give 0.032. The solo case
    // carries a trim of +3 dB to show that the silence wins over it.
    const Case cases[] = {
        { "trim +6", 6.0f, false, false, std::pow (10.0, 6.0 / 20.0) },
        { "trim -30 clamps to -12", -30.0f, false, false, std::pow (10.0, -12.0 / 20.0) },
        { "muted", 0.0f, true, false, 0.0 },
        { "silenced by a solo elsewhere", 3.0f, false, true, 0.0 },
    };

    for (const auto& c : cases)
    {
        auto path = preparedPath (48000.0);
        auto s = sine (0.5, 48000.0, 0.5f);
        const auto input = s.left;
        auto settings = neutral();
        run (path, s, settings); // the first block sets the ramps at once; change after it
        s = sine (0.5, 48000.0, 0.5f);
        settings.trimDb = c.trimDb;
        settings.muted = c.muted;
        settings.soloSilenced = c.soloSilenced;
        run (path, s, settings);

        // 12000 samples hold 75 whole periods of 300 Hz at 48 kHz, so the RMS does not depend on
        // the phase.
        const int start = 12000, length = 12000; // past the 20 ms ramps
        EXPECT_NEAR (rmsOf (s.left, start, length), c.gain * rmsOf (input, start, length), 1e-4) << c.name;
    }
}

TEST (ChannelPathUnit, CompressorSettlesOnItsPublishedGainChangeAtAnyRate)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        auto path = preparedPath (sampleRate);
        auto settings = neutral();
        settings.comp = 1.0f;
        // A 0.8 sine has a mean square of 0.32, about -5 dB. On the curve checked at processor
        // level, full compression wants 9 dB there and saturates near 5.4 dB, between the two
        // bounds below.
        auto s = sine (3.0, sampleRate, 0.8f);
        const auto input = s.left;
        run (path, s, settings);

        const float change = path.getPublishedGainChange();
        EXPECT_GT (change, 3.0f) << sampleRate;
        EXPECT_LE (change, 6.0f) << sampleRate;

        // The last half second of three, when the compressor has settled. The published change is
        // positive for a reduction, so the measured gain must equal its negative.
        const int length = (int) sampleRate / 2, start = (int) input.size() - length;
        EXPECT_NEAR (toDb (rmsOf (s.left, start, length) / rmsOf (input, start, length)), -change, 0.1) << sampleRate;
    }
}

TEST (ChannelPathUnit, MonoStripEqualsTheLeftOfAStereoStripWithEqualChannels)
{
    ChannelSettings settings;
    settings.tone = 0.8f;
    settings.comp = 0.6f;
    settings.trimDb = -2.0f;

    auto stereoPath = preparedPath (48000.0, 2);
    auto monoPath = preparedPath (48000.0, 1);
    // Both strips need the same variation, since a different one would colour the same input
    // differently.
    for (auto* p : { &stereoPath, &monoPath })
        p->setVariation (channelVariations[11]);

    const auto x = noiseSamples (6000, 0.7f, 8);
    // With equal channels the mean square over two equals that of one, so both compressors must
    // take the same gain. The mono strip's right buffer is filled with x so that a stray write to
    // it can be seen.
    Stereo both { x, x }, one { x, x };
    run (stereoPath, both, settings, 2);
    run (monoPath, one, settings, 1);

    EXPECT_EQ (firstDifference (both.left, one.left), -1);
    EXPECT_EQ (firstDifference (x, one.right), -1) << "a mono strip leaves the second buffer alone";
    EXPECT_EQ (stereoPath.getPublishedGainChange(), monoPath.getPublishedGainChange());
}

TEST (ChannelPathUnit, PrepareStartsOverAsAFreshStrip)
{
    ChannelSettings settings;
    settings.tone = 1.0f;
    settings.comp = 1.0f;
    settings.trimDb = 4.0f;

    auto used = preparedPath (48000.0);
    auto loud = sine (1.0, 48000.0, 1.0f);
    // Leaves the compressor reducing, the colour stage with a history and the trim at its target,
    // so that prepare() has something to clear.
    run (used, loud, settings);
    used.prepare (96000.0, 2);
    EXPECT_EQ (used.getPublishedGainChange(), 0.0f);

    // Compared at the new rate: a coefficient still set for 48 kHz would show here just as
    // leftover state would.
    auto fresh = preparedPath (96000.0);
    Stereo a { noiseSamples (4000, 0.5f, 1), noiseSamples (4000, 0.5f, 2) };
    auto b = a;
    run (used, a, settings);
    run (fresh, b, settings);
    EXPECT_EQ (firstDifference (a.left, b.left), -1);
    EXPECT_EQ (firstDifference (a.right, b.right), -1);
}
