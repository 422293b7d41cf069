// Counts heap allocations and lock calls made by the audio block. Its own binary: the
// counter replaces the global allocator and interposes the pthread locking calls.
#include "support/AllocationCounter.h"
#include "support/ProcessorFactory.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

namespace
{
using corvane::test::ScopedAllocationCount;

void set (CorvaneSummingAudioProcessor& p, const corvane::params::Facts& facts, float value)
{
    corvane::test::setParameter (p, facts, value);
}

void everythingOn (CorvaneSummingAudioProcessor& p)
{
    using namespace corvane::params;
    // Pushes these controls far enough for their processing to take part in the counted blocks.
    // The switches bypass, mute, flood and eqOn are left to the test, which flips them between
    // blocks.
    for (auto [facts, value] : { std::pair { &tone, 100.0f }, { &comp, 100.0f }, { &trim, 6.0f }, { &allsat, 200.0f }, { &eqLow, 6.0f }, { &eqLowMid, -4.0f }, { &eqHighMid, 3.0f }, { &eqAir, 6.0f }, { &push, 100.0f }, { &width, 100.0f }, { &space, 100.0f }, { &mix, 70.0f }, { &busout, -3.0f } })
        set (p, *facts, value);
}

void fillNoise (juce::AudioBuffer<float>& b, juce::Random& random)
{
    // Centred on zero, between -0.5 and 0.5, so the blocks carry real signal rather than silence.
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, random.nextFloat() - 0.5f);
}
} // namespace

TEST (RealtimeSafety, CountersSeeAllocationsAndLocks)
{
    // Volatile, so the compiler keeps both allocations although nothing uses them.
    std::mutex m;
    int* volatile p = nullptr;
    void* volatile q = nullptr;
    long allocations = 0, lockCalls = 0;
    {
        ScopedAllocationCount c;
        p = new int (1);
        q = std::malloc (16);
        m.lock();
        m.unlock();
        // Copied out before the scope ends, so the clean-up and the checks below cannot add to the
        // totals.
        allocations = c.count();
        lockCalls = c.lockCalls();
    }
    delete p;
    std::free (q);
    EXPECT_EQ (allocations, 2);
    // The unlock is not counted, so one lock and unlock pair gives 1.
    EXPECT_EQ (lockCalls, 1);
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    corvane::test::ProcessorGroup group;
    auto& bus = group.add();
    auto& channel = group.add();
    auto& mono = group.add();
    bus.setMode (CorvaneSummingAudioProcessor::busRole);

    juce::AudioProcessor::BusesLayout monoLayout;
    monoLayout.inputBuses.add (juce::AudioChannelSet::mono());
    monoLayout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (mono.setBusesLayout (monoLayout));

    for (auto* p : { &bus, &channel, &mono })
    {
        everythingOn (*p);
        // Prepares for 256 samples, which some of the blocks below exceed on purpose.
        p->prepareToPlay (48000.0, 256);
    }

    juce::Random random (3);
    juce::AudioBuffer<float> stereoBlock (2, 1000), monoBlock (1, 1000);
    juce::MidiBuffer midi;

    for (int round = 0; round < 40; ++round)
    {
        fillNoise (stereoBlock, random);
        fillNoise (monoBlock, random);
        // Each fifth round sends 1000 samples, far above the prepared 256. The others send 1 to
        // 256, as nextInt (256) gives 0 to 255.
        const int len = round % 5 == 0 ? 1000 : 1 + random.nextInt (256);
        // A view onto the noise buffer, which was allocated before the loop; it changes the length
        // without a new buffer.
        juce::AudioBuffer<float> stereoView (stereoBlock.getArrayOfWritePointers(), 2, 0, len);
        juce::AudioBuffer<float> monoView (monoBlock.getArrayOfWritePointers(), 1, 0, len);

        // Controls change between blocks, as a host or the editor would move them.
        set (bus, corvane::params::bypass, (float) (round / 7 % 2));
        // The switches flip every 7, 5, 3 and 11 rounds, so they meet in varying combinations.
        set (channel, corvane::params::mute, (float) (round / 5 % 2));
        set (bus, corvane::params::flood, (float) (round / 3 % 2));
        set (bus, corvane::params::eqOn, (float) (round / 11 % 2));
        // A role change halfway through checks that the next block does not allocate or lock to
        // catch up with it.
        if (round == 20)
            mono.setMode (CorvaneSummingAudioProcessor::busRole);

        // Starts after the noise, views and control changes, which may allocate, so only the three
        // processBlock calls are measured.
        ScopedAllocationCount c;
        bus.processBlock (stereoView, midi);
        channel.processBlock (stereoView, midi);
        mono.processBlock (monoView, midi);
        ASSERT_EQ (c.count(), 0) << "round " << round;
        ASSERT_EQ (c.lockCalls(), 0) << "round " << round;
    }
}
