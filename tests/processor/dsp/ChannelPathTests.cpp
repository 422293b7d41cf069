/*
 * Runs whole processors inside a ProcessorGroup and compares their output with gains worked out by
 * hand: the mute and trim ramps, the compressor curve, and the colour that depends on a slot's
 * lane. Each test adds a processor, makes it neutral, sets what it studies and prepares it before
 * rendering. A parameter set before the first block is in force from its first sample, so a ramp
 * shows only when the change follows a rendered block. Several tests also read the processor's
 * slot, where the mute, level and gain reduction are published.
 */
#include "DspTestRig.h"

#include "processor/dsp/ColourStage.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
juce::AudioBuffer<float> constant (int samples, float value, int channels = 2)
{
    return makeSignal (channels, samples, [value] (int, int) { return value; });
}

// Renders one settled block, applies `change`, then renders `seconds` of a constant
// 0.25 and returns that.
juce::AudioBuffer<float> renderAfterChange (CorvaneSummingAudioProcessor& p, double rate, const std::function<void()>& change, double seconds = 0.05)
{
    // This block has to come before the change: the first block after preparing sets the gains at
    // once, so without it there would be no ramp to measure.
    auto settle = constant (512, 0.25f);
    render (p, settle, 512);
    change();
    return rendered (p, constant ((int) (rate * seconds), 0.25f), 512);
}
} // namespace

TEST (ChannelPath, MuteGateFadesLinearlyOver10MillisecondsAndBack)
{
    for (double rate : testRates)
    {
        ProcessorGroup group;
        auto& p = group.add();
        makeNeutralChannel (p);
        prepare (p, rate, 512);

        // At 48 kHz the step is 1/480 and the fade 480 samples long. Sample 0 has already moved by
        // one step, hence the i + 1 below. Samples 479 and 480 are left unchecked, because
        // rounding in the summed steps can end the fade a sample early or late.
        const float step = (float) (1.0 / (0.01 * rate));
        const int fade = (int) std::ceil (0.01 * rate);

        auto down = renderAfterChange (p, rate, [&] { setParameter (p, "mute", 1.0f); });
        for (int i = 0; i < fade - 1; ++i)
            ASSERT_NEAR (down.getSample (0, i), 0.25f * (1.0f - (float) (i + 1) * step), 1e-5f) << rate << " at " << i;
        for (int i = fade + 1; i < down.getNumSamples(); ++i)
            ASSERT_EQ (down.getSample (1, i), 0.0f) << rate << " at " << i;
        EXPECT_EQ (p.ownSlot().mute.load(), 1);

        // The 50 ms rendered above outlast the 10 ms fade, so the way back starts from exactly
        // zero.
        setParameter (p, "mute", 0.0f);
        auto up = rendered (p, constant ((int) (rate * 0.05), 0.25f), 512);
        for (int i = 0; i < fade - 1; ++i)
            ASSERT_NEAR (up.getSample (0, i), 0.25f * (float) (i + 1) * step, 1e-5f) << rate << " at " << i;
        EXPECT_EQ (up.getSample (0, up.getNumSamples() - 1), 0.25f);
    }
}

TEST (ChannelPath, TrimAppliesItsGainThroughA20MillisecondRamp)
{
    for (double rate : testRates)
    {
        ProcessorGroup group;
        auto& p = group.add();
        makeNeutralChannel (p);
        setParameter (p, "trim", -12.0f);
        prepare (p, rate, 512);

        const float from = std::pow (10.0f, -12.0f / 20.0f), to = std::pow (10.0f, 12.0f / 20.0f);
        // The step is a slope, not a share of the distance: 20 ms cover a gain change of 1.0. From
        // 0.251 (-12 dB) to 3.981 (+12 dB) is 3.73, which takes about 75 ms, so 0.2 s are rendered
        // to see the plateau as well.
        const float step = (float) (1.0 / (0.02 * rate));
        auto out = renderAfterChange (
            p, rate, [&] { setParameter (p, "trim", 12.0f); }, 0.2);

        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const float expectedGain = std::min (from + (float) (i + 1) * step, to);
            ASSERT_NEAR (out.getSample (0, i) / 0.25f, expectedGain, 1e-4f * expectedGain) << rate << " at " << i;
        }

        EXPECT_FLOAT_EQ (p.ownSlot().levelDb.load(), 12.0f);
    }
}

TEST (ChannelPath, CompressorSettlesOnItsSteadyStateGainChange)
{
    struct Case
    {
        float comp;
        float meanSquareDb;
        float expectedDb;
    };

    // Above the knee the reduction wanted is a third of the excess, from the 1.5:1 slope: -5 dB
    // lies 27 dB over -32 dB, giving 9 dB. Right at the threshold the 6 dB knee gives (1/3) * 3 *
    // 3 / 12 = 0.25 dB. The tanh then bends both towards a limit of 6 dB.
    const Case cases[] {
        { 100.0f, -5.0f, 6.0f * std::tanh (9.0f / 6.0f) },  // threshold -32 dB: wants 9 dB, saturates at ~5.43
        { 50.0f, -20.0f, 6.0f * std::tanh (0.25f / 6.0f) }, // threshold -20 dB: inside the knee
        { 100.0f, -45.0f, 0.0f },                           // below the knee
        { 0.0f, -1.0f, 0.0f },                              // off at any level
    };

    for (const auto& c : cases)
        for (int channels : { 1, 2 })
        {
            ProcessorGroup group;
            auto& p = group.add();
            makeNeutralChannel (p);
            setParameter (p, "comp", c.comp);
            prepare (p, 48000.0, 512, channels);

            // A constant's mean square is its value squared, so dividing by 20 gives the right
            // level: -20 dB becomes 0.1, whose square is 0.01.
            const float level = std::pow (10.0f, c.meanSquareDb / 20.0f);
            auto out = rendered (p, constant (48000 * 2, level, channels), 512);
            // Negated because the slot publishes a reduction as a positive number. Just the last
            // sample is read, after two seconds of settling.
            const float appliedDb = (float) -toDb (out.getSample (0, out.getNumSamples() - 1) / level);
            EXPECT_NEAR (appliedDb, c.expectedDb, 0.01f) << c.comp << " % at " << c.meanSquareDb << " dB, " << channels << " ch";
            EXPECT_NEAR (p.ownSlot().gainReductionDb.load(), c.expectedDb, 0.01f);
        }
}

TEST (ChannelPath, CompressorNeverTakesMoreThan6Decibels)
{
    ProcessorGroup group;
    auto& p = group.add();
    makeNeutralChannel (p);
    setParameter (p, "comp", 100.0f);
    prepare (p, 48000.0, 512);

    // The mean square is +100 dB, 132 dB over the threshold, so the slope alone would ask for 44
    // dB.
    auto out = rendered (p, constant (48000, 100000.0f), 512);
    EXPECT_LE (p.ownSlot().gainReductionDb.load(), 6.0f);
    EXPECT_GE (out.getSample (0, 47999), 100000.0f * std::pow (10.0f, -6.0f / 20.0f) * 0.9999f);
}

// Levels every 0.7 dB through the knee, the 1.5:1 slope and the saturation, so the
// detector's mean squares fall on both halves of many binades (a fault in one half of
// the logarithm moves every other reading).
TEST (ChannelPath, CompressorHoldsItsCurveOnSteadyTonesAtEveryLevel)
{
    for (float comp : { 50.0f, 100.0f })
    {
        const double thresholdDb = -8.0 - 24.0 * comp / 100.0;
        // Starts 3 dB below the lower edge of the knee, where no reduction is expected.
        for (double meanSquareDb = thresholdDb - 6.0; meanSquareDb <= 0.0; meanSquareDb += 0.7)
        {
            const double gainDb = steadyToneGainDb (
                [&] (CorvaneSummingAudioProcessor& p) {
                    makeNeutralChannel (p);
                    setParameter (p, "comp", comp);
                },
                meanSquareDb);
            const double expected = 6.0 * std::tanh (softKneeReductionDb (meanSquareDb - thresholdDb, 1.5, 6.0) / 6.0);
            EXPECT_NEAR (-gainDb, expected, 0.1) << "Comp " << comp << " %, mean square " << meanSquareDb << " dB";
        }
    }
}

TEST (ChannelPath, ToneAddsColourThatFollowsTheLaneVariation)
{
    ProcessorGroup group;
    auto& a = group.add();
    auto& b = group.add();
    auto& c = group.add();

    for (auto* p : { &a, &b, &c })
    {
        makeNeutralChannel (*p);
        setParameter (*p, "tone", 100.0f);
    }

    group.registry->setSlotLane (a.getSlotIndex(), 3);
    group.registry->setSlotLane (b.getSlotIndex(), 3);
    group.registry->setSlotLane (c.getSlotIndex(), 17);

    const auto input = makeSine (2, 9600, 100.0, 48000.0, 0.8f);
    juce::AudioBuffer<float> out[3];
    int index = 0;
    for (auto* p : { &a, &b, &c })
    {
        prepare (*p, 48000.0, 512);
        out[index++] = rendered (*p, input, 512);
    }

    // Shows that the colour is there at all; otherwise the equality of a and b below would prove
    // nothing.
    EXPECT_NE (firstDifference (out[0], input), -1);
    EXPECT_EQ (firstDifference (out[0], out[1]), -1);
    EXPECT_NE (firstDifference (out[0], out[2]), -1);

    // Moving to another lane switches the variation at the next block.
    group.registry->setSlotLane (c.getSlotIndex(), 3);
    // Preparing again starts c without the history of its first render, as a started, so the exact
    // match depends on the variation alone.
    c.prepareToPlay (48000.0, 512);
    EXPECT_EQ (firstDifference (rendered (c, input, 512), out[0]), -1);
}
