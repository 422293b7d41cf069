/*
 * Tests the processor as an object: its fixed answers to the host, the layouts it accepts, and its
 * use of process-wide things such as the seed counter, message manager, registry and artwork
 * count. Most tests make their own registry first and the processor on it second, so destruction
 * runs in the opposite order. Checks that depend on a fresh process run in a child process and
 * report through its exit code.
 */
#include "family/art/StoreUsers.h"
#include "support/ProcessorFactory.h"

#include <gtest/gtest.h>

#include <cstdlib>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

using corvane::test::makeProcessor;
using corvane::test::makeRegistry;

namespace
{
// Fills the buffer with a sine that peaks at 0.25. Channel 1 runs 17 samples ahead of channel 0,
// so the two channels carry different data.
juce::AudioBuffer<float> makeRamp (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, 0.25f * std::sin (0.01f * (float) (i + 17 * c)));
    return buffer;
}
} // namespace

TEST (ProcessorObjectTest, FixedAnswers)
{
    auto registry = makeRegistry();
    auto p = makeProcessor (*registry);
    EXPECT_EQ (p->getName(), "Corvane Summing");
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p->hasEditor());
    EXPECT_EQ (p->getNumPrograms(), 9);
    EXPECT_EQ (p->getMode(), CorvaneSummingAudioProcessor::channelRole);
    EXPECT_EQ (p->getBusNumber(), 1);
    EXPECT_EQ (p->getShownPreset().factoryIndex, -1);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p->getMainBusNumOutputChannels(), 2);
}

TEST (ProcessorObjectTest, BusLayoutCheck)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool ok;
    };
    // Equal input and output is not enough: 5.1 to 5.1 is refused, and just mono to mono and
    // stereo to stereo pass.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    auto registry = makeRegistry();
    auto p = makeProcessor (*registry);

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p->checkBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// The seed counter is process-wide, so the first two processors of a process are made
// in a fresh child run of this binary.
TEST (ProcessorObjectDeathTest, FirstTwoProcessorsOfAProcessGetTheSpecifiedSeeds)
{
    // This style starts the binary again for the child; a plain fork would inherit a counter
    // already moved on by earlier tests.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The second seed is twice the first, modulo 2^64, so the order in which the two processors
    // are made matters.
    EXPECT_EXIT (
        {
            auto registry = makeRegistry();
            auto first = makeProcessor (*registry);
            auto second = makeProcessor (*registry);
            const bool ok = first->getSpaceSeed() == 0x9E3779B97F4A7C15ull && second->getSpaceSeed() == 0x3C6EF372FE94F82Aull;
            std::exit (ok ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST (ProcessorObjectDeathTest, WithoutAMessageManagerTheGesturesAttachButThePumpStaysOff)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // Set before the child starts, so the child inherits it.
    setenv ("CORVANE_TEST_WITHOUT_MESSAGE_MANAGER", "1", 1);
    // std::exit does not destroy local objects, so the inner block ends the processor and its
    // registry before the exit.
    EXPECT_EXIT (
        {
            bool ok = juce::MessageManager::getInstanceWithoutCreating() == nullptr;
            {
                auto registry = makeRegistry();
                auto p = makeProcessor (*registry);
                ok = ok && p->midiLearn.hasGestureWatchers() && ! p->midiLearn.isPumpRunning();
            }
            std::exit (ok ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
    // Cleared at once, so later child runs do not inherit it.
    unsetenv ("CORVANE_TEST_WITHOUT_MESSAGE_MANAGER");

    auto registry = makeRegistry();
    auto p = makeProcessor (*registry);
    EXPECT_TRUE (p->midiLearn.isPumpRunning());
}

TEST (ProcessorObjectTest, The129thProcessorRunsOnPrivateRecordsAndStillPassesAudio)
{
    corvane::test::ProcessorGroup group;
    // Takes every slot in order, which leaves none for the next processor.
    for (int i = 0; i < corvane::group::maxSlots; ++i)
        ASSERT_EQ (group.add().getSlotIndex(), i);

    auto& extra = group.add();
    // -1 means no registry slot, yet ownSlot still gives a usable record, marked in use and
    // separate from slot 0.
    EXPECT_EQ (extra.getSlotIndex(), -1);
    EXPECT_EQ (extra.ownSlot().inUse.load(), 1);
    EXPECT_NE (&extra.ownSlot(), &group.registry->slotAt (0));

    extra.prepareToPlay (48000.0, 256);
    auto buffer = makeRamp (2, 256);
    const auto input = buffer;
    juce::MidiBuffer midi;
    extra.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));

    // Nobody else sees it: its group changes never reach the registry.
    extra.setBusIndex (4);
    EXPECT_EQ (extra.getBusNumber(), 4);
    // Bus numbers count from 1 and records from 0, so bus 4 is record 3. Its member count must
    // stay 0 after the bus change and again after the mode change.
    EXPECT_EQ (group.registry->busRecord (3).busMembers.load(), 0);
    extra.setMode (1);
    EXPECT_EQ (group.registry->busRecord (3).busMembers.load(), 0);
    extra.releaseResources();
}

TEST (ProcessorObjectTest, CountsAsAnArtworkUserForItsLifetime)
{
    // The count spans the whole process, so the test compares with the value at its start instead
    // of assuming zero.
    const auto before = ostrel::family::art::liveInstanceCount();
    {
        auto registry = makeRegistry();
        auto p = makeProcessor (*registry);
        EXPECT_EQ (ostrel::family::art::liveInstanceCount(), before + 1);
    }
    EXPECT_EQ (ostrel::family::art::liveInstanceCount(), before);
}

TEST (ProcessorObjectTest, StandaloneEntryCreatesAProcessorOnTheProcessWideRegistry)
{
    // The entry function returns a raw pointer that the caller owns.
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (p, nullptr);
    auto* summing = dynamic_cast<CorvaneSummingAudioProcessor*> (p.get());
    ASSERT_NE (summing, nullptr);
    // Compares addresses: the processor must use the one shared registry, not one of its own as in
    // the other tests.
    EXPECT_EQ (&summing->getRegistry(), &corvane::group::GroupRegistry::processWide());
    // Which slot it gets depends on what else is using the shared registry, so any valid index
    // will do.
    EXPECT_GE (summing->getSlotIndex(), 0);
}
