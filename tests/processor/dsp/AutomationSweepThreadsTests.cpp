// Tests whose suite names end in "Threads" run in the ThreadSanitizer build as well.
//
// A group of four processors in one process under random automation on the audio
// thread, while a desk thread renames Channels, moves their trims through the registry
// and reads the group's roster, as the Bus and Channel desks do every frame.
#include "AutomationSweepRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <thread>

using namespace corvane::test;
using corvane::group::RosterEntry;
using Role = CorvaneSummingAudioProcessor::Role;

namespace
{
constexpr int numChannelStrips = 3;
constexpr int roundsPerRun = 8;
// Keeps the run short under ThreadSanitizer at the smallest block sizes.
constexpr int maxBlocksPerSegment = 120;
// Outside the values the grid test builds (at most 3133), so for the same base this test gets a
// seed of its own.
constexpr uint64_t threadsCaseCoordinates = 0x7412ead5;

// Multi-byte UTF-8, a slash and an empty name are among the cases.
const char* const deskNames[] { "Kick", "Snare", "Overheads L/R", "Bass DI", "Voc \xc3\xa9t\xc3\xa9", "" };

struct Strip
{
    CorvaneSummingAudioProcessor* processor;
    std::unique_ptr<RandomAutomation> automation;
    OutputChecker checker;
    juce::AudioBuffer<float> io;
};
} // namespace

// The test's own thread plays the audio thread: it prepares, automates and processes while the
// desk keeps going, even during a re-prepare. The seed fixes the numbers both threads draw, not
// how their work interleaves.
TEST (AutomationSweepThreads, BusAndThreeChannelsStayBoundedWhileADeskRenamesMovesTrimsAndReadsRosters)
{
    const auto base = sweepBaseSeed();
    const auto seed = caseSeed (base, threadsCaseCoordinates);
    juce::Random random ((juce::int64) seed);

    ProcessorGroup group;
    auto& registry = *group.registry;
    std::vector<Strip> strips;

    // Index 0 is the Bus and 1 to 3 are Channels, which the later picks of 1 + nextInt rely on.
    // The vector is complete before the desk thread starts and does not grow after that, so both
    // threads may index it.
    for (int i = 0; i < 1 + numChannelStrips; ++i)
    {
        auto& p = group.add();
        p.setMode (i == 0 ? Role::busRole : Role::channelRole);
        strips.push_back ({ &p, std::make_unique<RandomAutomation> (p, random), {}, {} });
    }

    auto& bus = *strips[0].processor;
    std::atomic<bool> stop { false };
    std::atomic<int> rosterFaults { 0 }, rosterFrames { 0 };

    std::thread desk ([&] {
        // A separate generator, because juce::Random is not thread-safe and the other one belongs
        // to the audio side.
        juce::Random deskRandom ((juce::int64) (seed ^ 2));
        std::vector<RosterEntry> roster;

        // At least a few frames, however quickly the audio side finishes.
        while (! stop.load() || rosterFrames.load() < 10)
        {
            auto& target = *strips[(size_t) (1 + deskRandom.nextInt (numChannelStrips))].processor;
            const auto handle = registry.getHandle (target.getSlotIndex());
            registry.renameInstance (handle, deskNames[deskRandom.nextInt ((int) std::size (deskNames))]);

            float trim = 0.0f;
            const auto lease = registry.acquireTrimLease (handle, trim);

            // A zero lease is treated as none granted; the moves are skipped and the roster is
            // still read.
            if (lease.lease != 0)
            {
                // Values run from -12 to just under +12 dB, the range the roster check below
                // allows.
                for (int k = 0; k < 3; ++k)
                    registry.sendTrim (lease, deskRandom.nextFloat() * 24.0f - 12.0f);

                registry.releaseLease (lease);
            }

            bus.snapshotGroupRoster (roster);
            ++rosterFrames;

            // Written as a negated range test so that NaN, which fails these comparisons, counts
            // as a fault.
            for (const auto& entry : roster)
                if (! (entry.level >= 0.0f && entry.level <= 1.0f && entry.trimDb >= -12.0f && entry.trimDb <= 12.0f))
                    ++rosterFaults;
        }
    });

    std::string fault;
    juce::MidiBuffer midi;

    for (int round = 0; round < roundsPerRun && fault.empty(); ++round)
    {
        // Re-prepared part-way, as after a device change: every instance alike.
        const double rate = sweepRates[random.nextInt ((int) std::size (sweepRates))];
        const auto plan = sweepBlocks[random.nextInt ((int) std::size (sweepBlocks))];
        const int channels = random.nextBool() ? 2 : 1;

        for (auto& s : strips)
        {
            s.processor->releaseResources();
            prepare (*s.processor, rate, plan.prepared, channels);
            // The buffer has the host's block length, which for the 1000/256 plan exceeds the
            // prepared one.
            s.io.setSize (channels, plan.block);
        }

        for (auto kind : signalKinds)
        {
            // A Channel may leave for another group and come back.
            auto& mover = *strips[(size_t) (1 + random.nextInt (numChannelStrips))].processor;
            mover.setBusIndex (random.nextInt (100) < 25 ? 2 : 1);

            // At 192 kHz and blocks of 1 the segment would take 5760 blocks and is cut to 120; at
            // 8 kHz and blocks of 4096 one block would do and 4 are played.
            const int blocks = juce::jlimit (minimumBlocksPerSegment, maxBlocksPerSegment,
                                             (int) std::ceil (segmentSeconds * rate / plan.block));
            std::vector<std::unique_ptr<TestSignal>> signals;

            for (size_t i = 0; i < strips.size(); ++i)
                signals.push_back (std::make_unique<TestSignal> (kind, rate, blocks * plan.block, random));

            for (int b = 0; b < blocks && fault.empty(); ++b)
            {
                if (random.nextInt (100) < 10)
                {
                    auto& soloist = *strips[(size_t) (1 + random.nextInt (numChannelStrips))].processor;
                    soloist.setSoloed (! soloist.isSoloed());
                }

                // Strip 0, the Bus, goes first in each block; the first fault ends both loops.
                for (size_t i = 0; i < strips.size() && fault.empty(); ++i)
                {
                    auto& s = strips[i];
                    s.automation->step();
                    signals[i]->fill (s.io, plan.block);
                    s.processor->processBlock (s.io, midi);

                    if (! s.checker.check (s.io, plan.block, outputBoundFor (s.processor->getMode())))
                        fault = std::string (i == 0 ? "Bus" : "Channel ") + (i == 0 ? "" : std::to_string (i)) + ", "
                                + signalName (kind) + ", " + std::to_string ((int) rate) + " Hz, blocks of "
                                + std::to_string (plan.block) + ": " + s.checker.getFault();
                }
            }
        }
    }

    // Reached after a fault too, since the loops end by their conditions instead of returning:
    // destroying a thread that was not joined would terminate the program. The join also comes
    // before the final checks, so the desk's counts are complete.
    stop = true;
    desk.join();

    char seedText[96];
    std::snprintf (seedText, sizeof (seedText), "case seed 0x%016" PRIx64 ", base seed 0x%016" PRIx64, seed, base);
    EXPECT_TRUE (fault.empty()) << seedText << ": " << fault;
    EXPECT_EQ (rosterFaults.load(), 0) << seedText;
}
