/*
 * Tests the path from the MIDI input callback through the ring of queued messages to the tick that
 * applies them. The callback filters messages and queues them only while the gate, the lowest bit
 * of the generation word, is open; a mapping or a running learn opens it. The tick needs the
 * processor's state lock, but the callback must neither wait for it nor allocate memory. The last
 * tests cover shutdown, which closes the gate for good.
 */
#include "support/AllocationCounter.h"
#include "MidiLearnFixture.h"

#include <future>
#include <thread>

using corvane::test::MidiLearnTest;

namespace
{
// Builds messages from plain bytes, so that tests can send truncated or out-of-range data. The
// message copies the bytes, so the local vector may go.
juce::MidiMessage raw (std::initializer_list<juce::uint8> bytes)
{
    const std::vector<juce::uint8> data (bytes);
    return juce::MidiMessage (data.data(), static_cast<int> (data.size()));
}
} // namespace

TEST_F (MidiLearnTest, StatusByteGivesChannelOneToSixteen)
{
    // The channel is the low four bits of the status byte plus one, so 0xb4 gives 4 + 1 = 5. Each
    // pass relearns "tone" and replaces its mapping, which keeps the list at one entry.
    for (auto [status, channel] : { std::pair { 0xb0, 1 }, std::pair { 0xbf, 16 }, std::pair { 0xb4, 5 } })
    {
        engine.beginLearn ("tone");
        send (raw ({ static_cast<juce::uint8> (status), 7, 100 }));
        tick();
        EXPECT_EQ (engine.getStatus(), "Bound: CC 7, channel " + juce::String (channel));
        ASSERT_EQ (engine.getMappings().size(), 1u);
        EXPECT_EQ (engine.getMappings()[0].channel, channel);
    }
}

TEST_F (MidiLearnTest, OnlyCompleteControlChangesAreQueued)
{
    // Listening opens the gate and makes the engine react to whatever controller arrives, so an
    // unchanged status shows that nothing got through.
    engine.beginLearn ("tone");

    const juce::MidiMessage ignored[] = {
        juce::MidiMessage::noteOn (1, 60, 0.5f),
        juce::MidiMessage::noteOff (1, 60),
        juce::MidiMessage::pitchWheel (1, 9000),
        juce::MidiMessage::programChange (1, 3),
        juce::MidiMessage::channelPressureChange (1, 40),
        juce::MidiMessage::aftertouchChange (1, 60, 40),
        juce::MidiMessage::createSysExMessage ("\xb0\x07\x10", 3),
        juce::MidiMessage::midiClock(),
        raw ({ 0xb0, 7 }), // a truncated Control Change
        raw ({ 0xb0 }),
    };

    for (const auto& m : ignored)
        send (m);

    tick();
    EXPECT_EQ (engine.getStatus(), "Listening: move a controller");
    EXPECT_TRUE (engine.getMappings().empty());
}

TEST_F (MidiLearnTest, DataBytesAreMaskedToSevenBits)
{
    engine.beginLearn ("tone");
    // Only the lower seven bits count: 0x87 becomes 7 and 0xff becomes 127. In the second message
    // 0xc0 becomes 64.
    send (raw ({ 0xb0, 0x87, 0xff }));
    tick();
    EXPECT_EQ (engine.getStatus(), "Bound: CC 7, channel 1");

    send (raw ({ 0xb0, 0x87, 0xc0 }));
    tick();
    EXPECT_FLOAT_EQ (param ("tone").getValue(), legal ("tone", 64.0f / 127.0f));
}

TEST_F (MidiLearnTest, ClosedGateDropsMessagesOnTheInputThread)
{
    // With no mapping and no learn running the gate is closed.
    EXPECT_EQ (engine.getGenerationWord() & 1u, 0u);

    // Were these queued, the ring would be full when the mapping below opens the gate.
    for (int i = 0; i < 1100; ++i)
        cc (1, 7, 10);

    ASSERT_TRUE (engine.setMapping (mapping ("tone", 7)));
    EXPECT_EQ (engine.getGenerationWord() & 1u, 1u);
    cc (1, 7, 127);
    tick();
    EXPECT_FLOAT_EQ (param ("tone").getValue(), 1.0f);
}

TEST_F (MidiLearnTest, BurstFillsTheRingDropsTheRestWithoutBlockingOrAllocating)
{
    ASSERT_TRUE (engine.setMapping (mapping ("tone", 7)));
    tick();
    host.events.clear();

    std::vector<juce::MidiMessage> burst;

    // 37 and 128 share no factor, so all 128 values occur before one repeats, and neighbours
    // differ: 0, 37, 74, 111, 20. A lost or swapped message would therefore show. The burst is
    // built here, outside the counted section, because filling the vector allocates.
    for (int i = 0; i < 2000; ++i)
        burst.push_back (juce::MidiMessage::controllerEvent (1, 7, (i * 37) % 128));

    long allocations = -1;
    auto& callback = engine.getInputCallback();

    {
        // Held across the burst: the input thread must never need it.
        const juce::ScopedLock heldByTheHost (processor->stateLock);

        auto producer = std::async (std::launch::async, [&] {
            // Constructed inside the task because it counts only the thread it is created on.
            corvane::test::ScopedAllocationCount counter;

            for (const auto& m : burst)
                callback.handleIncomingMidiMessage (nullptr, m);

            allocations = counter.count();
        });

        ASSERT_EQ (producer.wait_for (std::chrono::seconds (30)), std::future_status::ready);
    }

    EXPECT_EQ (allocations, 0);

    tick();
    const auto applied = host.completeGestures (indexOf ("tone"));
    // The ring holds 1024 messages. The first 1024 of the 2000 survive in order and the other 976
    // are dropped, so applied[i] still corresponds to burst[i].
    ASSERT_EQ (applied.size(), 1024u);

    for (size_t i = 0; i < applied.size(); ++i)
        ASSERT_FLOAT_EQ (applied[i], legal ("tone", static_cast<float> ((i * 37) % 128) / 127.0f)) << i;

    // The ring takes messages again once drained.
    host.events.clear();
    cc (1, 7, 0);
    tick();
    EXPECT_EQ (host.completeGestures (indexOf ("tone")), std::vector<float> { 0.0f });
}

TEST_F (MidiLearnTest, BusyStateLockLeavesEntriesQueuedForALaterTick)
{
    ASSERT_TRUE (engine.setMapping (mapping ("tone", 7)));
    cc (1, 7, 127);

    std::promise<void> locked, release;
    // The lock has to be held by another thread: it is re-entrant, so a tick on the holding thread
    // would simply enter it again. The two promises make sure the lock is taken before the tick
    // and released only after it.
    std::thread holder ([&] {
        const juce::ScopedLock lock (processor->stateLock);
        locked.set_value();
        release.get_future().wait();
    });

    locked.get_future().wait();
    tick();
    EXPECT_FLOAT_EQ (param ("tone").getValue(), legal ("tone", 0.25f));
    release.set_value();
    holder.join();

    tick();
    EXPECT_FLOAT_EQ (param ("tone").getValue(), 1.0f);
}

TEST_F (MidiLearnTest, ShutdownClosesTheGateOnceAndForAll)
{
    devices->plug ("Keys", "keys");
    chooseDevice ("keys");
    tick();
    ASSERT_TRUE (devices->isOpen ("keys"));
    ASSERT_TRUE (engine.hasGestureWatchers());

    engine.shutdown();
    EXPECT_EQ (engine.getGenerationWord(), 0u);
    EXPECT_FALSE (devices->isOpen ("keys"));
    EXPECT_FALSE (engine.hasGestureWatchers());
    EXPECT_EQ (engine.getPumpTimer(), nullptr);

    // Neither a late message nor a second shutdown may open the gate or change the word again.
    cc (1, 7, 100);
    engine.shutdown();
    EXPECT_EQ (engine.getGenerationWord(), 0u);
}

TEST_F (MidiLearnTest, ShutdownFromAnotherThreadHandsThePumpToTheMessageThread)
{
    ASSERT_TRUE (engine.isPumpRunning());
    // The timer is already gone from the engine when the call returns, although it is deleted
    // later on the message thread.
    std::thread ([this] { engine.shutdown(); }).join();
    EXPECT_EQ (engine.getPumpTimer(), nullptr);
    EXPECT_EQ (engine.getGenerationWord(), 0u);

    // The posted deletion runs when the message loop next turns.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
