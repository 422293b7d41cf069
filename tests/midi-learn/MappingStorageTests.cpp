/*
 * Checks how controller mappings are kept in the processor's state tree: written through the
 * engine, saved and restored as a binary block, swapped behind the engine's back, or read from
 * malformed data. Most tests store a mapping, send messages with cc() and run the pump by hand
 * with tick(). Whether a message counts depends on where it falls between a state change and the
 * next tick, so the order of those calls is the substance of each test. A restore goes through
 * setStateInformation, while switchSides() replaces the tree directly, and the two are expected to
 * treat half-received pairs and learning differently.
 */
#include "MidiLearnFixture.h"

using corvane::test::MidiLearnTest;
using ostrel::midi::Mapping;

namespace
{
// Builds a loadable state by decoding a real saved block, swapping the "Controller" child inside
// "PARAMETERS" and encoding the result again. The edits touch only the decoded copy, not the
// source processor. An invalid controller tree gives a state with no such child.
juce::MemoryBlock stateWithController (CorvaneSummingAudioProcessor& source, const juce::ValueTree& controller)
{
    juce::MemoryBlock block;
    source.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    auto root = juce::ValueTree::fromXml (*xml);
    auto params = root.getChildWithName ("PARAMETERS");

    // Counts down so that a removal does not shift the indexes still to be visited.
    for (int i = params.getNumChildren(); --i >= 0;)
        if (params.getChild (i).hasType ("Controller"))
            params.removeChild (i, nullptr);

    if (controller.isValid())
        params.appendChild (controller, nullptr);

    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*root.createXml(), out);
    return out;
}
} // namespace

class MappingStorageTest : public MidiLearnTest
{
protected:
    void restore (const juce::MemoryBlock& block)
    {
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // What the A/B switch does: the incoming side carries a copy of the current
    // "Controller" child and the engine is not told.
    void switchSides()
    {
        // Held across both the copy and the replacement, so no other holder of the lock can change
        // the state in between and have its change overwritten.
        const juce::ScopedLock lock (processor->stateLock);
        auto incoming = processor->parameters.copyState();

        for (int i = incoming.getNumChildren(); --i >= 0;)
            if (incoming.getChild (i).hasType ("Controller"))
                incoming.removeChild (i, nullptr);

        // A ValueTree node can have only one parent, and the live child still belongs to the
        // current state, so a copy is appended.
        incoming.appendChild (controllerChild().createCopy(), nullptr);
        processor->parameters.replaceState (incoming);
    }
};

TEST_F (MappingStorageTest, SetMappingReplacesTheParameterAndMovesItToTheEnd)
{
    ASSERT_TRUE (engine.setMapping (mapping ("tone", 7)));
    ASSERT_TRUE (engine.setMapping (mapping ("mix", 8)));
    // Same parameter with another controller and channel: the first entry goes and the new one is
    // appended, which turns tone, mix into mix, tone.
    ASSERT_TRUE (engine.setMapping (mapping ("tone", 9, 2)));

    const auto list = engine.getMappings();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].parameter, "mix");
    EXPECT_EQ (list[1], mapping ("tone", 9, 2));
    EXPECT_EQ (host.stateChanges, 3);

    // Channel 2 fits the new mapping but controller 7 belongs to the replaced one, so silence
    // shows that the old binding is gone.
    cc (2, 7, 127);
    tick();
    EXPECT_TRUE (host.events.empty());
}

TEST_F (MappingStorageTest, SetMappingKeepsTheChosenDevice)
{
    devices->plug ("Keys", "keys");
    chooseDevice ("keys");
    // Stored after the device was chosen, so this write must carry the existing "device" property
    // over.
    ASSERT_TRUE (engine.setMapping (mapping ("tone", 7)));
    EXPECT_EQ (controllerChild()["device"].toString(), "keys");
    EXPECT_EQ (engine.getSelectedDevice(), "keys");
}

TEST_F (MappingStorageTest, MappingsTravelWithTheSavedState)
{
    Mapping pair = mapping ("trim", 2, 4);
    pair.highResolution = true;
    Mapping toggle = toggleMapping ("eq_on", 80);
    ASSERT_TRUE (engine.setMapping (pair));
    ASSERT_TRUE (engine.setMapping (toggle));
    devices->plug ("Keys", "keys");
    chooseDevice ("keys");

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    auto other = corvane::test::makeProcessor (*registry);
    auto& otherEngine = other->midiLearn;
    // Both engines share one fake backend, which remembers a single input per identifier. A
    // message sent to "keys" therefore reaches whichever engine opened it last.
    otherEngine.setDeviceBackend (devices);
    other->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    const auto list = otherEngine.getMappings();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0], pair);
    EXPECT_EQ (list[1], toggle);
    EXPECT_EQ (otherEngine.getSelectedDevice(), "keys");

    otherEngine.getPumpTimer()->timerCallback();
    ASSERT_TRUE (devices->send ("keys", juce::MidiMessage::controllerEvent (1, 80, 127)));
    otherEngine.getPumpTimer()->timerCallback();
    // A plain mapping would turn 127 into 1.0, so a result of 0 shows that the toggle flag
    // survived the round trip.
    EXPECT_EQ (other->parameters.getParameter ("eq_on")->getValue(), 0.0f);
}

// Four messages are told apart by when they arrive. The two before the restore, one for the mapped
// controller and one for the running learn, must have no effect. The third falls between the
// restore and the tick and is dropped as well. Only the fourth, sent after the tick, moves the
// parameter.
TEST_F (MappingStorageTest, RestoreCancelsLearningAndDropsQueuedMessages)
{
    ASSERT_TRUE (engine.setMapping (mapping ("tone", 7)));
    tick();
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    cc (1, 7, 127);
    engine.beginLearn ("mix");
    cc (1, 9, 5);
    restore (saved);

    // Checked before any tick: the lowest bit must already be clear when the restore returns.
    EXPECT_EQ (engine.getGenerationWord() & 1u, 0u);
    cc (1, 7, 127); // between the restore and the next sync: dropped
    tick();

    EXPECT_TRUE (engine.learnTarget.isEmpty());
    EXPECT_EQ (engine.getStatus(), "Nothing received");
    EXPECT_TRUE (host.events.empty());
    // Still one entry: controller 9 was not learned for "mix".
    EXPECT_EQ (engine.getMappings().size(), 1u);

    cc (1, 7, 127);
    tick();
    EXPECT_EQ (param ("tone").getValue(), 1.0f);
}

// A high-resolution pair arrives in two halves, here on controllers 1 and 33. The first half is
// received before the restore, so the second half alone must not move the parameter afterwards.
TEST_F (MappingStorageTest, RestoreStartsEveryBindingAfresh)
{
    Mapping pair = pairMapping ("trim", 1);
    ASSERT_TRUE (engine.setMapping (pair));
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    cc (1, 1, 127);
    tick();
    restore (saved);
    tick();

    // Read after the restore, which may itself have changed the value.
    const float start = param ("trim").getValue();
    cc (1, 33, 127);
    tick();
    EXPECT_EQ (param ("trim").getValue(), start);
}

// Counterpart of the restore test: swapping in a tree with the same mappings must keep the
// half-received pair and the running learn.
TEST_F (MappingStorageTest, ReplacedTreeFromTheOtherSideKeepsBindingsAndLearning)
{
    Mapping pair = pairMapping ("trim", 1);
    ASSERT_TRUE (engine.setMapping (pair));

    cc (1, 1, 127);
    tick();

    engine.beginLearn ("mix");
    switchSides();
    tick();
    EXPECT_EQ (engine.learnTarget, "mix");
    EXPECT_EQ (engine.getStatus(), "Listening: move a controller");
    // Ends the learn so that controller 33 below completes the pair instead of being picked up for
    // "mix".
    engine.cancelLearn();

    cc (1, 33, 127); // completes the half received before the switch
    tick();
    // Both halves are 127, giving 127 * 128 + 127 = 16383, the top of the 14-bit range, hence
    // exactly 1.0.
    EXPECT_EQ (param ("trim").getValue(), 1.0f);
}

// Bindings outlive a swap but queued messages do not: the same message is ignored when sent before
// the swap and works when sent after the next tick.
TEST_F (MappingStorageTest, ReplacedTreeDropsMessagesQueuedBeforeIt)
{
    ASSERT_TRUE (engine.setMapping (mapping ("tone", 7)));
    tick();
    cc (1, 7, 127);
    switchSides();
    tick();
    EXPECT_TRUE (host.events.empty());

    cc (1, 7, 127);
    tick();
    EXPECT_EQ (param ("tone").getValue(), 1.0f);
}

TEST_F (MappingStorageTest, HostileStoredMappingsAreSkippedAndRepairedOnTheNextWrite)
{
    auto child = [] (const char* parameter, const juce::var& ccValue, const juce::var& channel = 0) {
        juce::ValueTree m ("Mapping");
        m.setProperty ("parameter", parameter, nullptr);
        m.setProperty ("cc", ccValue, nullptr);
        m.setProperty ("channel", channel, nullptr);
        return m;
    };

    juce::ValueTree first ("Controller");
    first.setProperty ("version", 1, nullptr);
    first.setProperty ("device", "keys", nullptr);
    first.appendChild (child ("nosuch", 7), nullptr);
    first.appendChild (child ("tone", "4294967303"), nullptr); // wraps to 7 if narrowed
    // The same trap for the channel: 4294967297 is 2^32 + 1 and would narrow to channel 1.
    first.appendChild (child ("tone", 7, "4294967297"), nullptr);
    first.appendChild (child ("tone", 8), nullptr);
    first.appendChild (child ("tone", 9), nullptr); // a duplicate: the first valid one wins
    // Controller numbers end at 127, so 200 is out of range.
    first.appendChild (child ("mix", 200), nullptr);

    juce::MemoryBlock block = stateWithController (*processor, first);

    // A second "Controller" child behind the first one.
    {
        // Decoded a second time because stateWithController() strips every "Controller" child and
        // can add only one.
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        auto root = juce::ValueTree::fromXml (*xml);
        juce::ValueTree second ("Controller");
        second.setProperty ("version", 1, nullptr);
        second.appendChild (child ("comp", 10), nullptr);
        root.getChildWithName ("PARAMETERS").appendChild (second, nullptr);
        block.reset();
        juce::AudioProcessor::copyXmlToBinary (*root.createXml(), block);
    }

    restore (block);
    tick();

    auto list = engine.getMappings();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0], mapping ("tone", 8));

    // Controller 7 would move "tone" if a wrapped entry had been accepted, and controller 10 would
    // move "comp" if the second child had been read.
    cc (1, 7, 127);
    cc (1, 10, 127);
    tick();
    EXPECT_TRUE (host.events.empty());

    cc (1, 8, 127);
    tick();
    EXPECT_EQ (param ("tone").getValue(), 1.0f);

    // One valid write cleans up the store: a single "Controller" child remains, holding tone on 8
    // and width on 11, with the device kept.
    ASSERT_TRUE (engine.setMapping (mapping ("width", 11)));
    int controllerChildren = 0;

    for (const auto& c : processor->parameters.state)
        controllerChildren += c.hasType ("Controller") ? 1 : 0;

    EXPECT_EQ (controllerChildren, 1);
    EXPECT_EQ (controllerChild().getNumChildren(), 2);
    EXPECT_EQ (controllerChild()["device"].toString(), "keys");
}

// The mapping is well formed, so the version number alone must make the engine ignore it, along
// with the device.
TEST_F (MappingStorageTest, WrongVersionGivesNoMappingsAndNoDevice)
{
    auto tree = ostrel::midi::writeControllerTree ({ mapping ("tone", 7) });
    tree.setProperty ("version", 2, nullptr);
    tree.setProperty ("device", "keys", nullptr);
    restore (stateWithController (*processor, tree));
    tick();

    EXPECT_TRUE (engine.getMappings().empty());
    EXPECT_EQ (engine.getSelectedDevice(), "");
    EXPECT_EQ (devices->opens, 0);
}
