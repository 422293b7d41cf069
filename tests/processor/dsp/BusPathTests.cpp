/*
 * Renders known signals through a processor set up as a Bus and compares the result with
 * closed-form curves, a second instance or the input itself. The usual path is to add a processor
 * to a group, make it neutral, set the parameters under test, prepare it and render. Parameters
 * set before prepare are in force from the first sample, while those changed afterwards glide, so
 * the order decides what a test measures. Filters, detectors and ramps carry over between renders
 * of one processor, and several tests use a first render to settle them before the change they
 * check.
 */
#include "DspTestRig.h"

#include "processor/dsp/BusPath.h"

#include <gtest/gtest.h>

#include <complex>

using namespace corvane::test;

namespace
{
// Cookbook magnitude responses in double, independent of the float designs.
struct Cookbook
{
    // The coefficients are not normalised by a0; magnitudeDb divides the two polynomials, so a
    // common factor cancels.
    double b0, b1, b2, a0, a1, a2;

    double magnitudeDb (double hz, double rate) const
    {
        // z here is the one-sample delay on the unit circle, hence the negative angle, and it
        // multiplies b1 and a1 directly.
        const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate);
        const auto h = (b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z);
        return toDb (std::abs (h));
    }

    static Cookbook peaking (double f0, double q, double gainDb, double rate)
    {
        // A is the square root of the linear gain, because the peak is A over 1/A at the centre.
        // For 6 dB, A is 1.4125 and A squared is 1.995, which is 6 dB again.
        const double A = std::pow (10.0, gainDb / 40.0), w = 2.0 * juce::MathConstants<double>::pi * f0 / rate;
        const double alpha = std::sin (w) / (2.0 * q);
        return { 1 + alpha * A, -2 * std::cos (w), 1 - alpha * A, 1 + alpha / A, -2 * std::cos (w), 1 - alpha / A };
    }

    static Cookbook shelf (bool high, double f0, double gainDb, double rate)
    {
        const double A = std::pow (10.0, gainDb / 40.0), w = 2.0 * juce::MathConstants<double>::pi * f0 / rate;
        // This works out as sqrt (2 A) sin (w), the cookbook's shelf slope of 1. It gives half the
        // gain in dB at the corner.
        const double c = std::cos (w), beta = 2.0 * std::sqrt (A) * std::sin (w) / 2.0 * std::sqrt (2.0);
        // The low and high shelves differ only in the sign of some terms, so one sign factor
        // serves both.
        const double s = high ? -1.0 : 1.0;
        return { A * ((A + 1) - s * (A - 1) * c + beta), s * 2 * A * ((A - 1) - s * (A + 1) * c), A * ((A + 1) - s * (A - 1) * c - beta),
                 (A + 1) + s * (A - 1) * c + beta, -s * 2 * ((A - 1) + s * (A + 1) * c), (A + 1) + s * (A - 1) * c - beta };
    }
};

// Steady-state gain of a Bus with only the EQ on, for a sine at hz.
double busEqGainDb (const char* band, float gainDb, double hz, double rate)
{
    ProcessorGroup group;
    auto& p = group.add();
    makeNeutralBus (p);
    setParameter (p, band, gainDb);
    prepare (p, rate, 512);

    const auto input = makeSine (2, (int) (rate * 0.7), hz, rate, 0.25f);
    const auto out = rendered (p, input, 512);
    // Of the 0.7 s rendered only the last 0.2 s is measured, after the filters have had half a
    // second to settle. At 20 Hz, the lowest tone used, this window still holds four whole cycles.
    const int window = (int) (rate * 0.2);
    const int start = input.getNumSamples() - window;
    return toDb (rms (out, 0, start, window) / rms (input, 0, start, window));
}

juce::AudioBuffer<float> constant (int samples, float value)
{
    // A constant has an RMS equal to its level, so 0.1 reads as -20 dB with no ripple, and
    // dividing one output sample by the level gives the gain at that moment.
    return makeSignal (2, samples, [value] (int, int) { return value; });
}
} // namespace

TEST (BusPath, EqBandsHaveTheirShapesAtAndAroundTheirFrequencies)
{
    struct Case
    {
        const char* band;
        float gainDb;
        double hz;
    };

    // The tones sit on, beside and far from each centre, with boosts, cuts and smaller gains, so a
    // wrong frequency, width or sign would show in at least one of them.
    const Case cases[] {
        { "eq_low", 6.0f, 45.0 },
        { "eq_low", 6.0f, 20.0 },
        { "eq_low", -6.0f, 45.0 },
        { "eq_low", 6.0f, 200.0 },
        { "eq_lowmid", 6.0f, 550.0 },
        { "eq_lowmid", 6.0f, 275.0 },
        { "eq_lowmid", 6.0f, 1100.0 },
        { "eq_lowmid", 2.0f, 550.0 },
        { "eq_lowmid", 2.0f, 1100.0 },
        { "eq_lowmid", -4.0f, 300.0 },
        { "eq_highmid", 6.0f, 3000.0 },
        { "eq_highmid", 6.0f, 1500.0 },
        { "eq_highmid", -6.0f, 6000.0 },
        { "eq_highmid", 1.0f, 6000.0 },
        { "eq_air", 6.0f, 8000.0 },
        { "eq_air", -6.0f, 15000.0 },
    };

    for (const auto& c : cases)
    {
        const double rate = 48000.0;
        // a is 1 at the full 6 dB and sets the Q of the bells. For the low mid, 6 dB gives 0.55
        // while 2 dB gives (0.333 x 0.45 + 0.55) x 0.55, about 0.385, a wider bell.
        const double g = c.gainDb, a = std::abs (g) / 6.0;
        Cookbook expected {};
        if (juce::String (c.band) == "eq_low")
            expected = Cookbook::shelf (false, 45.0, g, rate);
        else if (juce::String (c.band) == "eq_lowmid")
            expected = Cookbook::peaking (550.0, (a * 0.45 + 0.55) * 0.55, g, rate);
        else if (juce::String (c.band) == "eq_highmid")
            expected = Cookbook::peaking (3000.0, (0.55 + a * 0.45) * 0.6, g, rate);
        else
            expected = Cookbook::shelf (true, 21600.0, g, rate);

        EXPECT_NEAR (busEqGainDb (c.band, c.gainDb, c.hz, rate), expected.magnitudeDb (c.hz, rate), 0.03)
            << c.band << " " << c.gainDb << " dB at " << c.hz << " Hz";
    }
}

TEST (BusPath, BellsNarrowAsTheirGainGrows)
{
    // An octave above the centre, relative to the centre: the wider low-gain bell keeps more of its gain.
    const double narrow = busEqGainDb ("eq_lowmid", 6.0f, 1100.0, 48000.0) / busEqGainDb ("eq_lowmid", 6.0f, 550.0, 48000.0);
    // At 1.5 dB the Q falls to about 0.36, against 0.55 at 6 dB. Dividing by the gain at the
    // centre makes bells of different height comparable.
    const double wide = busEqGainDb ("eq_lowmid", 1.5f, 1100.0, 48000.0) / busEqGainDb ("eq_lowmid", 1.5f, 550.0, 48000.0);
    EXPECT_LT (narrow, wide);
    EXPECT_NEAR (busEqGainDb ("eq_lowmid", 6.0f, 550.0, 48000.0), 6.0, 0.03);
    EXPECT_NEAR (busEqGainDb ("eq_highmid", -6.0f, 3000.0, 48000.0), -6.0, 0.03);
}

// The corner is the lower of 22 kHz and 0.45 times the rate: 44100 gives 19845 and 48000 gives
// 21600, while 96000 would give 43200 and is held at 22000.
TEST (BusPath, AirShelfCornerIsBelow22kHzAtLowRates)
{
    // A shelf gives half its gain at its corner.
    for (auto [rate, corner] : { std::pair { 44100.0, 19845.0 }, { 48000.0, 21600.0 }, { 96000.0, 22000.0 } })
        EXPECT_NEAR (busEqGainDb ("eq_air", 6.0f, corner, rate), 3.0, 0.05) << rate;
}

TEST (BusPath, EqOnOffFadesOutThenPassesExactly)
{
    ProcessorGroup group;
    auto& p = group.add();
    makeNeutralBus (p);
    setParameter (p, "eq_low", 6.0f);
    // This band hardly touches a 40 Hz tone, but it has to fade out as well before the tail can
    // match exactly.
    setParameter (p, "eq_highmid", -6.0f);
    prepare (p, 48000.0, 480);

    const auto warm = makeSine (2, 48000, 40.0, 48000.0, 0.25f);
    rendered (p, warm, 480);
    setParameter (p, "eq_on", 0.0f);

    // Continue the same sine so the level comparison is steady.
    const auto input = makeSignal (2, 96000, [] (int, int i) { return 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 40.0 * (i + 48000) / 48000.0); });
    const auto out = rendered (p, input, 480);

    // The windows are one and two whole cycles of 40 Hz, 25 and 50 ms, so the phase does not bias
    // the levels. The EQ must still lift the first, and lift the second by less but not by
    // nothing, which rules out a hard switch.
    const double early = toDb (rms (out, 0, 0, 1200) / rms (input, 0, 0, 1200));
    const double mid = toDb (rms (out, 0, 1200, 2400) / rms (input, 0, 1200, 2400));
    EXPECT_GT (early, 1.0);
    EXPECT_LT (mid, early);
    EXPECT_GT (mid, 0.2);

    // These buffers refer to the last second of the existing ones and copy nothing, so they must
    // not outlive them. The const_cast is there because the constructor takes writable pointers;
    // the comparison only reads.
    juce::AudioBuffer<float> tailIn (const_cast<float* const*> (input.getArrayOfReadPointers()), 2, 48000, 48000);
    juce::AudioBuffer<float> tailOut (const_cast<float* const*> (out.getArrayOfReadPointers()), 2, 48000, 48000);
    EXPECT_EQ (firstDifference (tailIn, tailOut), -1);
}

TEST (BusPath, EqGainBelowAHundredthOfADecibelKeepsTheEqOff)
{
    corvane::BusPath bus;
    bus.prepare (48000.0, 2, 512);
    corvane::BusSettings s;
    // With allsat at 0 the small EQ gains are what is under test, and exact equality can be asked
    // of the output.
    s.allsat = 0.0f;
    s.eqDb[0] = 0.005f;
    s.eqDb[3] = -0.009f;

    const auto input = makeNoise (2, 4096, 0.5f);
    auto out = input;
    for (int start = 0; start < 4096; start += 512)
    {
        // process works in place, so the pointers step through the output buffer in blocks of the
        // prepared length.
        float* ch[2] { out.getWritePointer (0, start), out.getWritePointer (1, start) };
        bus.process (ch, 2, 512, s);
    }
    EXPECT_EQ (firstDifference (input, out), -1);
}

TEST (BusPath, PushCompressesAndFloodExpandsByTheSameSteadyAmount)
{
    // That is about 2.79 dB. The tanh holds the gain change below 3 dB however loud the input is.
    const float expected = 3.0f * std::tanh (5.0f / 3.0f); // -20 dB RMS at Push 100 %: x = 10, wants 5 dB

    for (bool flood : { false, true })
    {
        ProcessorGroup group;
        auto& p = group.add();
        makeNeutralBus (p);
        setParameter (p, "push", 100.0f);
        setParameter (p, "flood", flood ? 1.0f : 0.0f);
        prepare (p, 48000.0, 512);

        auto out = rendered (p, constant (48000 * 4, 0.1f), 512);
        // Only the last sample is read, after four seconds in which the detector has settled.
        const double gainDb = toDb (out.getSample (1, out.getNumSamples() - 1) / 0.1f);
        EXPECT_NEAR (gainDb, flood ? expected : -expected, 0.01) << flood;
        // The meter counts reduction as positive, so its sign is opposite to the gain and
        // expansion reads negative.
        EXPECT_NEAR (p.ownSlot().gainReductionDb.load(), flood ? -expected : expected, 0.01);
    }
}

// Levels every 0.7 dB through the knee, the 2:1 slope and the saturation, so the
// detector's mean squares fall on both halves of many binades (a fault in one half of
// the logarithm moves every other reading).
TEST (BusPath, PushHoldsItsCurveOnSteadyTonesAtEveryLevel)
{
    for (float push : { 50.0f, 100.0f })
    {
        // Push moves the level against a threshold at 0 dB: x = RMS level + 30 dB x Push.
        const double liftDb = 30.0 * push / 100.0;
        // Whatever the Push, the lifted level runs from -6 to about 14 dB; at 50 % the tones
        // themselves start at -21 dB, at 100 % at -36 dB.
        for (double meanSquareDb = -6.0 - liftDb; meanSquareDb <= 14.0 - liftDb; meanSquareDb += 0.7)
        {
            const double gainDb = steadyToneGainDb (
                [&] (CorvaneSummingAudioProcessor& p) {
                    makeNeutralBus (p);
                    setParameter (p, "push", push);
                },
                meanSquareDb);
            // The knee first gives the wanted reduction and the tanh then bounds it. A lifted
            // level near 14 dB wants about 7 dB and gets 3 tanh (7 / 3), about 2.94 dB.
            const double expected = 3.0 * std::tanh (softKneeReductionDb (meanSquareDb + liftDb, 2.0, 6.0) / 3.0);
            EXPECT_NEAR (-gainDb, expected, 0.1) << "Push " << push << " %, mean square " << meanSquareDb << " dB";
        }
    }
}

TEST (BusPath, PushLeavesQuietSignalsAndIsSilentWhenOff)
{
    struct Case
    {
        float push;
        bool on;
        float level;
    };

    // Push 50 % at -30 dB RMS: below the knee. Push Off and 0 % at any level.
    for (const auto& c : { Case { 50.0f, true, std::pow (10.0f, -1.5f) }, Case { 100.0f, false, 0.5f }, Case { 0.0f, true, 0.5f } })
    {
        ProcessorGroup group;
        auto& p = group.add();
        makeNeutralBus (p);
        setParameter (p, "push", c.push);
        setParameter (p, "push_on", c.on ? 1.0f : 0.0f);
        prepare (p, 48000.0, 512);

        auto out = rendered (p, constant (48000 * 2, c.level), 512);
        // The tolerance scales with the level, so the quiet case is held to the same relative
        // error as the loud ones.
        EXPECT_NEAR (out.getSample (0, out.getNumSamples() - 1), c.level, c.level * 1e-4f) << c.push;
        EXPECT_NEAR (p.ownSlot().gainReductionDb.load(), 0.0f, 1e-4f);
    }
}

TEST (BusPath, FloodGlidesFromCompressionToExpansionIn120Milliseconds)
{
    const double rate = 48000.0;
    const float gc = 3.0f * std::tanh (5.0f / 3.0f);

    ProcessorGroup group;
    auto& p = group.add();
    makeNeutralBus (p);
    setParameter (p, "push", 100.0f);
    prepare (p, rate, 480);
    // Four seconds bring the compression to its full steady value, so what moves afterwards is the
    // glide alone.
    rendered (p, constant (48000 * 4, 0.1f), 480);

    setParameter (p, "flood", 1.0f);
    const auto out = rendered (p, constant (48000 / 5, 0.1f), 480);
    // The sample before the given time is read because the first sample after the switch has
    // already taken one step.
    auto gainAt = [&] (double seconds) { return toDb (out.getSample (0, (int) (seconds * rate) - 1) / 0.1f); };

    // The position runs linearly from -1 to 1 and multiplies the gain in dB. A quarter of the way
    // it is -0.5, half way it is 0 and the Bus passes its input at unity.
    EXPECT_NEAR (gainAt (0.03), -gc * 0.5, 0.02);
    EXPECT_NEAR (gainAt (0.06), 0.0, 0.02);
    EXPECT_NEAR (gainAt (0.09), gc * 0.5, 0.02);
    EXPECT_NEAR (gainAt (0.12), gc, 0.02);
    EXPECT_NEAR (gainAt (0.19), gc, 0.02);
}

// Every sample of the glide, both ways, in host blocks that are and are not multiples of
// four and longer than the stage's pieces: a position held for a piece of samples steps
// the gain in a staircase a listener hears as a zipper.
TEST (BusPath, FloodGlidesSampleBySample)
{
    struct Case
    {
        double rate;
        int block;
    };
    // The steady gain in dB, reached in full at either end of the glide with opposite sign.
    const float gc = 3.0f * std::tanh (5.0f / 3.0f); // -20 dB RMS at Push 100 %

    for (const auto& c : { Case { 48000.0, 480 }, Case { 48000.0, 333 }, Case { 44100.0, 4096 }, Case { 96000.0, 100 } })
        for (bool on : { true, false })
        {
            ProcessorGroup group;
            auto& p = group.add();
            makeNeutralBus (p);
            setParameter (p, "push", 100.0f);
            setParameter (p, "flood", on ? 0.0f : 1.0f);
            prepare (p, c.rate, c.block);
            rendered (p, constant ((int) c.rate * 3, 0.1f), c.block);

            // The change comes after three settled seconds and before the next render, so sample 0
            // below is the first one of the glide.
            setParameter (p, "flood", on ? 1.0f : 0.0f);
            const auto out = rendered (p, constant ((int) (c.rate * 0.15), 0.1f), c.block);
            // At 48 kHz the full travel of 2 takes 5760 samples, so one sample moves the gain by
            // 2.79 x 2 / 5760, about 0.001 dB. The 0.003 dB allowed below is worth only about
            // three samples of movement.
            const double step = 2.0 / (0.12 * c.rate), from = on ? -1.0 : 1.0, direction = on ? 1.0 : -1.0;
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                // The minimum stops the travel after 120 ms; the 30 ms that remain check that the
                // gain stays at its end value.
                const double position = from + direction * std::min ((i + 1) * step, 2.0);
                ASSERT_NEAR (toDb (out.getSample (0, i) / 0.1f), gc * position, 0.003)
                    << c.rate << " Hz, blocks of " << c.block << ", Flood " << (on ? "on" : "off") << ", sample " << i;
            }
        }
}

TEST (BusPath, WidthLiftsTheSideOfAnOppositePolaritySignal)
{
    ProcessorGroup group;
    auto& p = group.add();
    makeNeutralBus (p);
    setParameter (p, "width", 100.0f);
    prepare (p, 48000.0, 512);

    // L = -R: all side; after the slow band powers have caught up only the static 1.3 remains.
    const auto input = makeSignal (2, 48000 * 8, [] (int c, int i) { return (c == 0 ? 0.3f : -0.3f) * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0); });
    const auto out = rendered (p, input, 512);
    const int window = 48000 / 2;
    const int start = input.getNumSamples() - window;
    // With no mid signal the output is the input times the side gain, so the ratio reads it
    // directly: 1.3 is about 2.28 dB.
    EXPECT_NEAR (toDb (rms (out, 0, start, window) / rms (input, 0, start, window)), toDb (1.3), 0.05);
    EXPECT_NEAR (p.busCorrelation.load(), -1.0f, 1e-4f);
}

TEST (BusPath, WidthLeavesAMonoSignalOnAStereoBusUnchanged)
{
    ProcessorGroup group;
    auto& p = group.add();
    makeNeutralBus (p);
    setParameter (p, "width", 100.0f);
    prepare (p, 48000.0, 512);

    // One noise channel is copied to both sides, which makes L - R exactly zero. Scaling the side
    // then changes nothing, and the result can be compared bit for bit.
    const auto mono = makeNoise (1, 24000, 0.5f);
    auto input = makeSignal (2, 24000, [&] (int, int i) { return mono.getSample (0, i); });
    EXPECT_EQ (firstDifference (input, rendered (p, input, 512)), -1);
    EXPECT_NEAR (p.busCorrelation.load(), 1.0f, 1e-6f);
}

TEST (BusPath, WidthBoostsABandWhoseSideEnergyJumps)
{
    ProcessorGroup group;
    auto& p = group.add();
    makeNeutralBus (p);
    setParameter (p, "width", 100.0f);
    prepare (p, 48000.0, 512);

    // A long quiet side tone, then 10 dB louder: the band lifts beyond the static 1.3.
    auto side = [] (float amplitude) { return [amplitude] (int c, int i) { return (c == 0 ? amplitude : -amplitude) * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0); }; };
    rendered (p, makeSignal (2, 48000 * 8, side (0.05f)), 512);
    // The factor is the square root of 10, so the side amplitude rises from 0.05 to about 0.158.
    // The quiet tone ended on a whole cycle, so the join has no phase jump.
    const auto loud = makeSignal (2, 48000 / 5, side (0.05f * std::pow (10.0f, 0.5f)));
    const auto out = rendered (p, loud, 512);
    // Only the second 100 ms are measured, leaving out the start of the jump. The static 2.28 dB
    // is subtracted, so what remains is the extra lift of the band.
    const double liftDb = toDb (rms (out, 0, 4800, 4800) / rms (loud, 0, 4800, 4800)) - toDb (1.3);
    EXPECT_GT (liftDb, 0.5);
    EXPECT_LE (liftDb, 2.05);
}

TEST (BusPath, SpaceFactorsComeFromTheInstanceSeed)
{
    // Seed 0 is the neutral case, with both weights at 1 and both shapes in the middle.
    const auto zero = corvane::deriveSpaceFactors (0);
    EXPECT_EQ (zero.lowWeight, 1.0f);
    EXPECT_EQ (zero.highWeight, 1.0f);
    EXPECT_EQ (zero.lowShape, 0.5f);
    EXPECT_EQ (zero.highShape, 0.5f);

    ProcessorGroup group;
    auto& a = group.add();
    auto& b = group.add();
    // The comparison of the two outputs at the end depends on the seeds being different.
    ASSERT_NE (a.getSpaceSeed(), b.getSpaceSeed());

    const auto input = makeNoise (2, 9600, 0.8f);
    juce::AudioBuffer<float> out[2];
    int index = 0;

    for (auto* p : { &a, &b })
    {
        makeNeutralBus (*p);
        setParameter (*p, "space", 100.0f);
        prepare (*p, 48000.0, 480);
        out[index] = rendered (*p, input, 480);

        // The same seed's factors on a plain Bus path give the same audio.
        const auto f = corvane::deriveSpaceFactors (p->getSpaceSeed());
        EXPECT_EQ (p->getBusDsp().getSpaceFactors().lowWeight, f.lowWeight);
        EXPECT_GE (f.lowWeight, 0.75f);
        EXPECT_LE (f.highWeight, 1.25f);

        corvane::BusPath plain;
        plain.prepare (48000.0, 2, 480);
        plain.setSpaceFactors (f);
        // The plain path has to match the processor's settings: allsat off and Space at 1, which
        // is the parameter's 100 %. It also uses the same block length, so both see identical
        // calls.
        corvane::BusSettings s;
        s.allsat = 0.0f;
        s.space = 1.0f;
        auto reference = input;
        for (int start = 0; start < reference.getNumSamples(); start += 480)
        {
            float* ch[2] { reference.getWritePointer (0, start), reference.getWritePointer (1, start) };
            plain.process (ch, 2, 480, s);
        }
        EXPECT_EQ (firstDifference (reference, out[index]), -1);
        ++index;
    }

    // Different seeds must be audible in the samples, and Space must change the input at all, or
    // the matches above would prove little.
    EXPECT_NE (firstDifference (out[0], out[1]), -1);
    EXPECT_NE (firstDifference (out[0], input), -1);
}

TEST (BusPath, MixZeroPassesTheCleanedInputExactly)
{
    ProcessorGroup group;
    auto& p = group.add();
    // The stages are left on so that they do alter the wet signal; exact equality then shows that
    // none of it leaks into the output at Mix 0.
    makeEverythingOn (p, true);
    // Bus Output acts after the mix and scales the dry signal too, so it has to be at 0 dB for an
    // exact match.
    setParameter (p, "busout", 0.0f);
    setParameter (p, "mix", 0.0f);
    setParameter (p, "flood", 1.0f);
    prepare (p, 48000.0, 512);

    const auto input = makeNoise (2, 48000, 0.9f);
    EXPECT_EQ (firstDifference (input, rendered (p, input, 512)), -1);
}

TEST (BusPath, BusOutputAndMixMoveThroughLinearRamps)
{
    for (double rate : testRates)
    {
        ProcessorGroup group;
        auto& p = group.add();
        auto& reference = group.add();

        for (auto* bus : { &p, &reference })
        {
            makeEverythingOn (*bus, true);
            setParameter (*bus, "busout", 0.0f);
            setParameter (*bus, "space", 0.0f); // the two instances have different space seeds
            prepare (*bus, rate, 512);
        }

        // The same first block puts both instances in the same state before their Mix settings
        // part.
        const auto first = makeNoise (2, 512, 0.5f, 3);
        rendered (p, first, 512);
        rendered (reference, first, 512);

        // Mix falls from 1 to 0: out = dry + m (wet - dry), with wet from the reference
        // (the mix changes nothing upstream).
        setParameter (p, "mix", 0.0f);
        const auto input = makeNoise (2, (int) (rate * 0.05), 0.5f, 4);
        const auto out = rendered (p, input, 512);
        const auto wet = rendered (reference, input, 512);
        // A full unit of Mix takes 15 ms, 720 samples at 48 kHz, so the 50 ms input covers the
        // ramp and a stretch at its end.
        const float mixStep = (float) (1.0 / (0.015 * rate));

        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const float dry = input.getSample (0, i), w = wet.getSample (0, i);
            const float expectedMix = std::max (1.0f - (float) (i + 1) * mixStep, 0.0f);
            // Where wet and dry nearly agree the division would magnify rounding errors, so those
            // samples are skipped.
            if (std::abs (w - dry) > 0.05f)
            {
                ASSERT_NEAR ((out.getSample (0, i) - dry) / (w - dry), expectedMix, 2e-3f) << rate << " at " << i;
            }
        }

        // Bus Output falls from 0 to -12 dB at 1 unit of gain per 20 ms; mix is 0 now.
        setParameter (p, "busout", -12.0f);
        const auto quiet = rendered (p, input, 512);
        // The ramp is linear in gain and not in dB. From 1 to 0.251 is 0.749 units, so -12 dB is
        // reached after about 15 ms.
        const float gainStep = (float) (1.0 / (0.02 * rate));
        const float to = std::pow (10.0f, -12.0f / 20.0f);

        for (int i = 0; i < input.getNumSamples(); ++i)
            if (std::abs (input.getSample (1, i)) > 0.01f)
            {
                // i + 1 is used because the first sample already takes a step, and the maximum
                // holds the gain once it reaches the target.
                ASSERT_NEAR (quiet.getSample (1, i) / input.getSample (1, i), std::max (1.0f - (float) (i + 1) * gainStep, to), 1e-4f) << rate << " at " << i;
            }

        EXPECT_FLOAT_EQ (p.ownSlot().levelDb.load(), -12.0f);
    }
}

TEST (BusPath, MetersReportInputPeaksAndSaturationDrive)
{
    ProcessorGroup group;
    auto& p = group.add();
    makeNeutralBus (p);
    setParameter (p, "allsat", 150.0f);
    setParameter (p, "busout", -6.0f);
    prepare (p, 48000.0, 256);

    // One spike per channel in a single block makes the peaks unambiguous, and the negative left
    // one checks that the meter takes the magnitude.
    auto input = makeSignal (2, 256, [] (int c, int i) { return i == 100 ? (c == 0 ? -0.7f : 0.4f) : 0.0f; });
    render (p, input, 256);
    EXPECT_FLOAT_EQ (p.busInputPeakL.load(), 0.7f);
    EXPECT_FLOAT_EQ (p.busInputPeakR.load(), 0.4f);
    // The reported drive is the setting over 200, so 150 reads 0.75.
    EXPECT_FLOAT_EQ (p.ownSlot().tone.load(), 0.75f);
    EXPECT_EQ (p.ownSlot().mute.load(), 0);
    // The output peak is measured after Bus Output, 0.7 x 0.501 or about 0.35. The wide tolerance
    // leaves room for what the saturation does to the spike.
    EXPECT_NEAR (p.ownSlot().peakL.load(), 0.7f * std::pow (10.0f, -6.0f / 20.0f), 0.02f);
}
