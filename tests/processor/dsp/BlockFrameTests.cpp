/*
 * Tests what a processor must keep to around its sound processing: exact pass-through, silence,
 * the bypass crossfade, bad input, odd block and channel counts, meters and floating-point state.
 * Most tests add a processor to a fresh group, set its parameters, prepare it and then render a
 * test signal, often once as Channel and once as Bus. The order matters: values set before
 * preparing are in force from the first sample, while a bypass changed after audio has run fades
 * in. rendered() leaves its input intact for comparison; render() overwrites the buffer it is
 * given.
 */
#include "DspTestRig.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cstring>

using namespace corvane::test;

namespace
{
struct RoleCase
{
    const char* name;
    bool bus;
};

constexpr RoleCase roles[] { { "Channel", false }, { "Bus", true } };

void makeNeutral (CorvaneSummingAudioProcessor& p, bool bus)
{
    if (bus)
        makeNeutralBus (p);
    else
        makeNeutralChannel (p);
}
} // namespace

// Exact equality, with -1 standing for no difference, so a stage that only adds rounding error
// fails here.
TEST (BlockFrame, NeutralSettingsPassEverySampleUnchanged)
{
    for (const auto& role : roles)
        for (double rate : testRates)
            for (int channels : { 1, 2 })
            {
                ProcessorGroup group;
                auto& p = group.add();
                makeNeutral (p, role.bus);
                prepare (p, rate, 256, channels);

                const auto input = makeNoise (channels, 3000, 0.9f);
                const auto output = rendered (p, input, 256);
                EXPECT_EQ (firstDifference (input, output), -1) << role.name << " " << rate << " Hz, " << channels << " ch";
            }
}

TEST (BlockFrame, SilenceInGivesExactSilenceOutAtAnySettings)
{
    for (const auto& role : roles)
        for (bool flood : { false, true })
        {
            ProcessorGroup group;
            auto& p = group.add();
            makeEverythingOn (p, role.bus);
            setParameter (p, "flood", flood ? 1.0f : 0.0f);
            prepare (p, 48000.0, 512);

            // One second of zeros must come back as zeros, so a stage that adds noise or an offset
            // of its own fails even at inaudible levels.
            juce::AudioBuffer<float> silence (2, 48000);
            silence.clear();
            const auto output = rendered (p, silence, 512);
            EXPECT_EQ (firstDifference (silence, output), -1) << role.name;
        }
}

TEST (BlockFrame, BypassCrossfadesLinearlyOver12Milliseconds)
{
    for (const auto& role : roles)
        for (double rate : testRates)
        {
            ProcessorGroup group;
            auto& p = group.add();
            makeNeutral (p, role.bus);
            // A plain gain of 2 makes processed and dry tell apart.
            setParameter (p, role.bus ? "busout" : "trim", 6.0f);
            prepare (p, rate, 512);

            const auto input = makeSignal (2, (int) rate / 10, [] (int, int) { return 0.25f; });
            auto first = makeSignal (2, 512, [] (int, int) { return 0.25f; });
            render (p, first, 512);
            const float processed = first.getSample (0, 511);
            // 6 dB is a factor of 1.995, so the constant 0.25 comes out near 0.499; this also
            // shows that the gain has settled before the fade is measured.
            EXPECT_GT (processed, 0.49f);

            setParameter (p, "bypass", 1.0f);
            const auto out = rendered (p, input, 512);
            // At 48 kHz the fade takes 576 samples; at 44.1 kHz 529.2, rounded up to 530. The step
            // uses the unrounded length.
            const int fadeLength = (int) std::ceil (0.012 * rate);
            const float step = (float) (1.0 / (0.012 * rate));

            // The first sample has already moved one step. At 48 kHz, i = 287 gives position 0.5
            // and about 0.374, midway between processed and dry. The last fade sample is left out,
            // because rounding up can carry the position past 1.
            for (int i = 0; i < fadeLength - 1; ++i)
            {
                const float position = (float) (i + 1) * step;
                EXPECT_NEAR (out.getSample (0, i), 0.25f + (1.0f - position) * (processed - 0.25f), 2e-4f) << role.name << " " << rate << " at " << i;
            }

            for (int i = fadeLength; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (1, i), 0.25f) << role.name << " " << rate << " at " << i;
        }
}

TEST (BlockFrame, FirstBlockAfterPrepareStartsWithoutFade)
{
    for (const auto& role : roles)
        for (bool bypassed : { false, true })
        {
            ProcessorGroup group;
            auto& p = group.add();
            makeNeutral (p, role.bus);
            setParameter (p, role.bus ? "busout" : "trim", 6.0f);
            setParameter (p, "bypass", bypassed ? 1.0f : 0.0f);
            prepare (p, 48000.0, 256);

            // Sample 0 already has to carry the full gain or the full bypass, about 0.499 or 0.25;
            // a smoother that started from another value after prepare would show there.
            const auto out = rendered (p, makeSignal (2, 256, [] (int, int) { return 0.25f; }), 256);
            const float expected = bypassed ? 0.25f : 0.25f * std::pow (10.0f, 6.0f / 20.0f);
            EXPECT_NEAR (out.getSample (0, 0), expected, 1e-6f) << role.name;
            EXPECT_NEAR (out.getSample (0, 255), expected, 1e-6f) << role.name;
        }
}

TEST (BlockFrame, NonFiniteInputNeverReachesTheOutputAndBypassKeepsHugeFiniteInput)
{
    const float bad[] { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -3.0e38f, 1.0e6f, -1.0e6f };
    constexpr int half = 12000;
    const int fadeLength = (int) std::ceil (0.012 * 48000.0);

    for (const auto& role : roles)
        for (float bypass : { 0.0f, 1.0f })
        {
            ProcessorGroup group;
            auto& p = group.add();
            makeEverythingOn (p, role.bus);
            setParameter (p, "flood", 1.0f);
            prepare (p, 48000.0, 128);

            juce::Random random (7);
            auto input = makeNoise (2, 2 * half, 0.5f);
            for (int i = 0; i < input.getNumSamples(); i += 37)
                input.setSample (random.nextInt (2), i, bad[random.nextInt ((int) std::size (bad))]);
            const juce::AudioBuffer<float> original (input);

            // The first half runs one way; the bypass then moves so the crossfade sees it too.
            juce::AudioBuffer<float> firstHalf (input.getArrayOfWritePointers(), 2, 0, half);
            // Both halves refer to the input's memory without copying it, so rendering them
            // overwrites the input in place; that is why the original was copied first.
            juce::AudioBuffer<float> secondHalf (input.getArrayOfWritePointers(), 2, half, half);
            // Set after prepare but before any audio. The checks below start at sample 0 with no
            // allowance for a fade, so the first block has to adopt this value at once.
            setParameter (p, "bypass", bypass);
            render (p, firstHalf, 128);
            setParameter (p, "bypass", 1.0f - bypass);
            render (p, secondHalf, 128);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < input.getNumSamples(); ++i)
                {
                    const float in = original.getSample (c, i);
                    const float out = input.getSample (c, i);
                    ASSERT_TRUE (std::isfinite (out)) << role.name << " at " << i;

                    const bool fading = i >= half && i < half + fadeLength;
                    const bool bypassed = (i < half ? bypass : 1.0f - bypass) == 1.0f;
                    if (fading)
                        continue;
                    // Bypassed output equals finite input exactly, even -3.0e38, and is zero where
                    // the input was not finite. Processed output has to stay below 16 whatever
                    // came in.
                    if (bypassed)
                        ASSERT_EQ (out, std::isfinite (in) ? in : 0.0f) << role.name << " at " << i;
                    else
                        ASSERT_LT (std::abs (out), 16.0f) << role.name << " " << in << " at " << i;
                }

            EXPECT_TRUE (std::isfinite (p.ownSlot().peakL.load()));
            EXPECT_TRUE (std::isfinite (p.busCorrelation.load()));
        }
}

TEST (BlockFrame, SettledBypassPassesFiniteInputBitForBit)
{
    // Extremes that arithmetic would disturb: a gain could overflow the largest values, flushing
    // would lose 1.0e-40, and the sign of -0.0 is lost in a sum with 0.0.
    const float values[] { 2.0e6f, -3.0e7f, 1.0e30f, -3.0e38f, std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(), 1.0e-40f, -0.0f, 0.5f, -1.0e6f,
                           std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    constexpr int length = (int) std::size (values);

    for (const auto& role : roles)
        for (int channels : { 1, 2 })
        {
            ProcessorGroup group;
            auto& p = group.add();
            makeEverythingOn (p, role.bus);
            prepare (p, 48000.0, 256, channels);

            // Processed first, then the bypass fades in over a whole block before the test block.
            auto processed = makeNoise (channels, 1024, 0.5f);
            render (p, processed, 256);
            setParameter (p, "bypass", 1.0f);
            // 1024 samples outlast the 576 of the fade at 48 kHz, which ends inside the third
            // block of 256, so the test block meets a settled bypass.
            auto fade = makeNoise (channels, 1024, 0.5f);
            render (p, fade, 256);

            // An offset of 5 gives the channels different values at the same index: at 0 the left
            // has 2.0e6 and the right the lowest float.
            auto block = makeSignal (channels, length, [&] (int c, int i) { return values[(i + 5 * c) % length]; });
            const juce::AudioBuffer<float> original (block);
            render (p, block, 256);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < length; ++i)
                {
                    const float in = original.getSample (c, i);
                    const float expected = std::isfinite (in) ? in : 0.0f;
                    const float out = block.getSample (c, i);
                    // Compares bits, since == holds -0.0 and 0.0 to be equal.
                    EXPECT_EQ (std::memcmp (&out, &expected, sizeof (float)), 0)
                        << role.name << ", " << channels << " ch, " << in << " came out as " << out;
                }
        }
}

TEST (BlockFrame, InfinityBecomesZeroAtItsPositionOnBothSidesOfTheCrossfade)
{
    for (float bypass : { 0.0f, 1.0f })
    {
        ProcessorGroup group;
        auto& p = group.add();
        makeNeutralChannel (p);
        setParameter (p, "bypass", bypass);
        prepare (p, 48000.0, 64);

        // Settings are neutral, so both paths should return 0.5. Sample 11 shows that the infinity
        // left no trace after its own position.
        auto buffer = makeSignal (2, 64, [] (int, int) { return 0.5f; });
        buffer.setSample (0, 10, std::numeric_limits<float>::infinity());
        render (p, buffer, 64);
        EXPECT_EQ (buffer.getSample (0, 10), 0.0f);
        EXPECT_EQ (buffer.getSample (0, 11), 0.5f);
    }
}

TEST (BlockFrame, LongBlockEqualsProcessingItInPreparedLengthPieces)
{
    for (const auto& role : roles)
    {
        ProcessorGroup group;
        auto& p = group.add();
        makeEverythingOn (p, role.bus);
        setParameter (p, "trim", -3.0f);

        // The same instance twice (one lane, one seed), prepared afresh each time.
        const auto input = makeNoise (2, 1000, 0.7f);
        // 1000 samples are 15 pieces of 64 and one of 40. Preparing again must clear the audio
        // state, or the second run would start from the tail of the first.
        prepare (p, 48000.0, 64);
        auto whole = rendered (p, input, 1000);
        // Read before the second run, which publishes peaks of its own.
        const float wholePeak = p.ownSlot().peakL.load();
        prepare (p, 48000.0, 64);
        auto pieces = rendered (p, input, 64);
        EXPECT_EQ (firstDifference (whole, pieces), -1) << role.name;

        // The peaks of a long block cover all its sub-blocks, not just the last.
        float peak = 0.0f;
        for (int i = 0; i < 1000; ++i)
            peak = std::max (peak, std::abs (whole.getSample (0, i)));
        EXPECT_EQ (wholePeak, peak) << role.name;
    }
}

TEST (BlockFrame, MonoLayoutProcessesOneChannelAndPublishesEqualPeaks)
{
    for (const auto& role : roles)
    {
        ProcessorGroup group;
        auto& p = group.add();
        makeEverythingOn (p, role.bus);
        prepare (p, 48000.0, 512, 1);

        auto buffer = makeSine (1, 4800, 440.0, 48000.0, 0.5f);
        render (p, buffer, 512);
        // Guards the comparisons below: silence would make both peaks equal too. The input's own
        // level is about 0.354.
        EXPECT_GT (rms (buffer, 0, 0, 4800), 0.05);
        EXPECT_EQ (p.ownSlot().peakL.load(), p.ownSlot().peakR.load());

        if (role.bus)
        {
            EXPECT_EQ (p.busInputPeakL.load(), p.busInputPeakR.load());
            EXPECT_FLOAT_EQ (p.busCorrelation.load(), 1.0f);
        }
    }
}

TEST (BlockFrame, ChannelsBeyondThePreparedCountAreLeftAlone)
{
    ProcessorGroup group;
    auto& p = group.add();
    makeEverythingOn (p, false);
    prepare (p, 48000.0, 256, 1);

    // A host that hands a mono-prepared instance three channels.
    const auto input = makeNoise (3, 256, 0.5f);
    auto buffer = input;
    render (p, buffer, 256);
    for (int c = 1; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));
}

TEST (BlockFrame, EveryDeviceSampleRateGivesFiniteOutput)
{
    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (const auto& role : roles)
        {
            ProcessorGroup group;
            auto& p = group.add();
            makeEverythingOn (p, role.bus);
            prepare (p, rate, 512);

            // Full-scale noise with spikes of 50 on the left, 34 dB over full scale. The limit of
            // 1000 is 20 times the spike, so it catches a runaway rather than judging levels.
            auto buffer = makeNoise (2, (int) (rate / 4), 1.0f);
            for (int i = 0; i < buffer.getNumSamples(); i += 1000)
                buffer.setSample (0, i, 50.0f);
            render (p, buffer, 512);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)) && std::abs (buffer.getSample (c, i)) < 1000.0f)
                        << role.name << " " << rate << " Hz at " << i;
        }
}

TEST (BlockFrame, UnpreparedOrBadlyPreparedProcessorPassesTheBlockUntouched)
{
    for (double rate : { -1.0, 0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        ProcessorGroup group;
        auto& p = group.add();
        makeEverythingOn (p, false);
        // -1 marks the case that is never prepared; it is not passed on. NaN differs from -1, so
        // it does reach prepareToPlay, as do 0 and infinity.
        if (rate != -1.0)
            p.prepareToPlay (rate, 512);

        const auto input = makeNoise (2, 512, 0.5f);
        EXPECT_EQ (firstDifference (input, rendered (p, input, 512)), -1) << rate;
        EXPECT_EQ (p.ownSlot().peakL.load(), 0.0f);
    }
}

TEST (BlockFrame, EmptyBlockTouchesNoMeter)
{
    ProcessorGroup group;
    auto& p = group.add();
    prepare (p, 48000.0, 512);
    // A marker value: a block that published the peak of zero samples would overwrite it.
    p.ownSlot().peakL.store (0.123f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    EXPECT_EQ (p.ownSlot().peakL.load(), 0.123f);
}

TEST (BlockFrame, FloatingPointControlRegisterIsRestoredAfterTheBlock)
{
    for (const auto& role : roles)
    {
        ProcessorGroup group;
        auto& p = group.add();
        makeEverythingOn (p, role.bus);
        prepare (p, 48000.0, 512);

        const auto saved = _mm_getcsr();
        // The x86 default with exceptions masked, the same with flush-to-zero and
        // denormals-are-zero both on, and with denormals-are-zero alone. Restoring a fixed default
        // instead of the caller's own value would fail on the last two.
        for (unsigned int csr : { 0x1F80u, 0x9FC0u, 0x1F80u | 0x0040u })
        {
            _mm_setcsr (csr);
            auto buffer = makeNoise (2, 1024, 0.5f);
            juce::MidiBuffer midi;
            p.processBlock (buffer, midi);
            const auto after = _mm_getcsr();
            // Put back before the expectation so that the rest of the test run keeps its usual
            // float handling, whatever the result.
            _mm_setcsr (saved);
            // Exception flags (the low six bits) may be raised by the block; the control bits may not change.
            EXPECT_EQ (after & ~0x3Fu, csr & ~0x3Fu) << role.name << std::hex << " " << csr;
        }
    }
}

TEST (BlockFrame, DenormalsAreFlushedDuringTheBlock)
{
    ProcessorGroup group;
    auto& p = group.add();
    makeEverythingOn (p, true);
    prepare (p, 48000.0, 512);

    auto signal = makeNoise (2, 48000, 0.5f);
    render (p, signal, 512);
    // Five seconds of silence let filters decay through the subnormal range, where a state that is
    // not flushed could show up as subnormal output.
    juce::AudioBuffer<float> tail (2, 48000 * 5);
    tail.clear();
    render (p, tail, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < tail.getNumSamples(); ++i)
            ASSERT_FALSE (std::fpclassify (tail.getSample (c, i)) == FP_SUBNORMAL) << i;

    // Inside the block subnormal input reads as zero.
    ProcessorGroup other;
    auto& neutral = other.add();
    makeNeutralChannel (neutral);
    prepare (neutral, 48000.0, 64);
    // 1.0e-40 lies below the smallest normal float, about 1.18e-38. Neutral settings otherwise
    // pass samples unchanged, so a zero at the output comes from flushing; settled bypass, by
    // contrast, has to keep this value.
    auto subnormal = makeSignal (2, 64, [] (int, int) { return 1.0e-40f; });
    render (neutral, subnormal, 64);
    EXPECT_EQ (subnormal.getSample (0, 63), 0.0f);
}
