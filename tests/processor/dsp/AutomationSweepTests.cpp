// A host's automation and device changes, tried on every rate and block size: each case
// renders every test signal while all parameters move between blocks, switches role and
// group between segments, is re-prepared part-way, and ends on a silence as long as the
// longest tail. Every output sample must be finite, within the bound and not subnormal.
// A failure names its seed; CORVANE_SWEEP_SEED=<base seed> with the same test replays it.
#include "AutomationSweepRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>

using namespace corvane::test;
using Role = CorvaneSummingAudioProcessor::Role;

namespace
{
struct Setting
{
    double rate;
    BlockPlan plan;
};

std::string describe (const Setting& s)
{
    char text[80];
    std::snprintf (text, sizeof (text), "%.0f Hz, blocks of %d prepared for %d", s.rate, s.plan.block, s.plan.prepared);
    return text;
}

// A rate and block plan of the grid other than `own`.
Setting otherSetting (juce::Random& random, const Setting& own)
{
    for (;;)
    {
        const Setting s { sweepRates[random.nextInt ((int) std::size (sweepRates))],
                          sweepBlocks[random.nextInt ((int) std::size (sweepBlocks))] };

        if (s.rate != own.rate || s.plan.block != own.plan.block || s.plan.prepared != own.plan.prepared)
            return s;
    }
}

int blocksFor (double seconds, const Setting& s)
{
    const int blocks = (int) std::ceil (seconds * s.rate / s.plan.block);
    return juce::jmax (minimumBlocksPerSegment, blocks);
}

// One processor of its own group, driven like a host would.
class SweepRun
{
public:
    SweepRun (bool bus, int numChannels, uint64_t seed)
        : random ((juce::int64) seed), processor (group.add()), automation (processor, random), channels (numChannels)
    {
        processor.setMode (bus ? Role::busRole : Role::channelRole);
    }

    void prepareFor (const Setting& s)
    {
        processor.releaseResources();
        prepare (processor, s.rate, s.plan.prepared, channels);
        setting = s;
        io.setSize (channels, s.plan.block);
    }

    // Every signal in random order, then silence; the role and the group may change
    // between segments.
    bool playRound()
    {
        std::vector<SignalKind> kinds (std::begin (signalKinds), std::end (signalKinds) - 1);
        std::shuffle (kinds.begin(), kinds.end(), std::default_random_engine ((unsigned) random.nextInt()));
        kinds.push_back (SignalKind::silence);

        for (auto kind : kinds)
        {
            if (random.nextInt (100) < 35)
                processor.setMode (processor.getMode() == Role::busRole ? Role::channelRole : Role::busRole);

            if (random.nextInt (100) < 35)
                processor.setBusIndex (1 + random.nextInt (corvane::group::maxGroups));

            if (! play (kind, blocksFor (segmentSeconds, setting), true))
                return false;
        }

        return true;
    }

    // The longest tail of silence and a segment after it, with the parameters held.
    bool playTail() { return play (SignalKind::silence, blocksFor (longestTailSeconds + segmentSeconds, setting), false); }

    const std::string& getFault() const noexcept { return fault; }
    float getPeak() const noexcept { return checker.getPeak(); }

private:
    bool play (SignalKind kind, int blocks, bool automate)
    {
        TestSignal signal (kind, setting.rate, blocks * setting.plan.block, random);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            if (automate)
                automation.step();

            signal.fill (io, setting.plan.block);
            processor.processBlock (io, midi);

            if (! checker.check (io, setting.plan.block, outputBoundFor (processor.getMode())))
            {
                fault = std::string (signalName (kind)) + (automate ? "" : " (tail)") + ", block " + std::to_string (b)
                        + ", " + (processor.getMode() == Role::busRole ? "Bus" : "Channel") + " in group "
                        + std::to_string (processor.getBusNumber()) + ", " + describe (setting) + ": " + checker.getFault();
                return false;
            }
        }

        return true;
    }

    juce::Random random;
    ProcessorGroup group;
    CorvaneSummingAudioProcessor& processor;
    RandomAutomation automation;
    OutputChecker checker;
    juce::AudioBuffer<float> io;
    Setting setting {};
    int channels;
    std::string fault;
};

struct GridPoint
{
    bool bus;
    int channels;
    int rateIndex;
};

std::vector<GridPoint> grid()
{
    std::vector<GridPoint> points;

    for (bool bus : { false, true })
        for (int channels : { 1, 2 })
            for (int r = 0; r < (int) std::size (sweepRates); ++r)
                points.push_back ({ bus, channels, r });

    return points;
}

std::string gridName (const testing::TestParamInfo<GridPoint>& info)
{
    return std::string (info.param.bus ? "Bus" : "Channel") + (info.param.channels == 1 ? "Mono" : "Stereo")
           + std::to_string ((int) sweepRates[info.param.rateIndex]);
}

class AutomationSweep : public testing::TestWithParam<GridPoint>
{};
} // namespace

// Per block plan: a first round at another rate and block plan, the re-prepare to this
// one, a second round, the tail.
TEST_P (AutomationSweep, EveryBlockSizeStaysFiniteBoundedAndFreeOfSubnormals)
{
    const auto point = GetParam();
    const auto base = sweepBaseSeed();

    for (int b = 0; b < (int) std::size (sweepBlocks); ++b)
    {
        const Setting own { sweepRates[point.rateIndex], sweepBlocks[b] };
        const auto coordinates = (uint64_t) ((point.bus ? 1 : 0) | (point.channels << 1) | (point.rateIndex << 3) | (b << 8));
        const auto seed = caseSeed (base, coordinates);

        SweepRun run (point.bus, point.channels, seed);
        juce::Random first ((juce::int64) seed ^ 1);
        const bool ok = [&] {
            run.prepareFor (otherSetting (first, own));
            if (! run.playRound())
                return false;
            run.prepareFor (own);
            return run.playRound() && run.playTail();
        }();

        char seedText[96];
        std::snprintf (seedText, sizeof (seedText), "case seed 0x%016" PRIx64 ", base seed 0x%016" PRIx64, seed, base);
        ASSERT_TRUE (ok) << describe (own) << ", " << seedText << ": " << run.getFault()
                         << "\n(replay: CORVANE_SWEEP_SEED=0x" << std::hex << base << " with this test)";
    }
}

INSTANTIATE_TEST_SUITE_P (Grid, AutomationSweep, testing::ValuesIn (grid()), gridName);

// The design's own worst case, deterministic: every gain at its top (Flood on, the
// group's Bus at full All Saturation) on full-scale squares, in phase and in opposite
// polarity, stays inside the role's bound.
TEST (AutomationSweepBound, EveryGainAtItsTopStaysInsideTheRoleBound)
{
    constexpr double squareHz[] { 60.0, 240.0, 380.0, 1000.0 };
    constexpr int blockSize = 512;

    for (int role : { Role::channelRole, Role::busRole })
        for (double rate : { 8000.0, 48000.0, 192000.0 })
            for (double hz : squareHz)
                for (float rightSign : { 1.0f, -1.0f })
                {
                    ProcessorGroup group;
                    juce::Random unused;
                    auto& groupBus = group.add();
                    groupBus.setMode (Role::busRole);
                    RandomAutomation (groupBus, unused).everyGainAtItsTop();
                    prepare (groupBus, rate, blockSize);
                    juce::AudioBuffer<float> quiet (2, blockSize);
                    quiet.clear();
                    juce::MidiBuffer midi;
                    groupBus.processBlock (quiet, midi);

                    auto& p = group.add();
                    p.setMode (role);
                    RandomAutomation (p, unused).everyGainAtItsTop();
                    prepare (p, rate, blockSize);

                    const auto input = makeSignal (2, (int) (rate * 0.25), [&] (int c, int i) {
                        const float s = std::fmod (i * hz / rate, 1.0) < 0.5 ? 1.0f : -1.0f;
                        return c == 1 ? rightSign * s : s;
                    });
                    const auto output = rendered (p, input, blockSize);
                    float peak = 0.0f;

                    for (int c = 0; c < 2; ++c)
                        peak = juce::jmax (peak, output.getMagnitude (c, 0, output.getNumSamples()));

                    EXPECT_LE (peak, outputBoundFor (role)) << (role == Role::busRole ? "Bus, " : "Channel, ") << rate << " Hz, "
                                                            << hz << " Hz square, right side " << rightSign;
                }
}
