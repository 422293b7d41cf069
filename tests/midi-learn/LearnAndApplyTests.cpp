/*
 * Follows controller messages from arrival to their effect: learning a mapping, scaling values,
 * combining high-resolution halves, toggling and giving way to the user's hand. cc() only queues a
 * message and tick() processes the queue, so the number of messages sent before a tick is part of
 * each test. The recorded host events show whether a change arrived as a complete gesture, and
 * their absence shows that nothing was touched. Queued messages lose their effect when a mapping
 * change or a user gesture overtakes them.
 */
#include "MidiLearnFixture.h"

using corvane::test::MidiLearnTest;
using ostrel::midi::Mapping;

TEST_F (MidiLearnTest, LearningBindsTheFirstControllerOnItsChannel)
{
    engine.beginLearn ("comp");
    EXPECT_EQ (engine.getStatus(), "Listening: move a controller");
    EXPECT_EQ (engine.learnTarget, "comp");

    cc (3, 21, 90);
    cc (3, 21, 91); // the rest of the same movement, already queued behind it
    cc (3, 22, 92);
    tick();

    EXPECT_EQ (engine.getStatus(), "Bound: CC 21, channel 3");
    EXPECT_TRUE (engine.learnTarget.isEmpty());

    const auto list = engine.getMappings();
    ASSERT_EQ (list.size(), 1u);
    // The learned mapping takes its channel from the message and keeps the defaults for everything
    // else.
    Mapping expected = mapping ("comp", 21, 3);
    EXPECT_EQ (list[0], expected);
    EXPECT_TRUE (host.events.empty()) << "queued messages of the learning movement must not move the parameter";

    cc (3, 21, 127);
    tick();
    EXPECT_EQ (host.completeGestures (indexOf ("comp")), std::vector<float> { 1.0f });
    EXPECT_EQ (engine.getStatus(), "Receiving: CC 21");
}

TEST_F (MidiLearnTest, ReservedControllersAreRefusedWhileLearning)
{
    // These are the data entry, increment and parameter-number controllers, and a sample of the
    // channel-mode range from 120 up.
    const int reserved[] = { 6, 38, 96, 97, 98, 99, 100, 101, 120, 121, 123, 127 };

    for (int controller : reserved)
    {
        engine.beginLearn ("tone");
        cc (1, controller, 1);
        tick();
        EXPECT_EQ (engine.getStatus(), "RPN/NRPN and channel-mode commands are not supported; send a CC")
            << controller;
        // A refusal does not end the learn, so CC 5 further down can bind without another
        // beginLearn().
        EXPECT_EQ (engine.learnTarget, "tone") << controller;
        EXPECT_TRUE (engine.getMappings().empty()) << controller;
    }

    cc (1, 5, 1);
    tick();
    EXPECT_EQ (engine.getStatus(), "Bound: CC 5, channel 1");

    // Not learning: ignored without a word.
    cc (1, 6, 1);
    cc (1, 121, 0);
    tick();
    EXPECT_EQ (engine.getStatus(), "Bound: CC 5, channel 1");
}

TEST_F (MidiLearnTest, LearningHoldsBackEveryBinding)
{
    // CC 7 already drives "tone" when it is learned for "mix". The message binds "mix" but moves
    // neither parameter, and the older mapping stays.
    ASSERT_TRUE (engine.setMapping (mapping ("tone", 7)));
    engine.beginLearn ("mix");
    cc (1, 7, 127);
    tick();

    EXPECT_TRUE (host.events.empty());
    EXPECT_EQ (engine.getStatus(), "Bound: CC 7, channel 1");
    EXPECT_EQ (engine.getMappings().size(), 2u);
}

TEST_F (MidiLearnTest, LearnForAnUnknownParameterChangesNothing)
{
    // An equal word afterwards means that the gate did not open and that queued messages were not
    // made stale.
    const auto word = engine.getGenerationWord();
    engine.beginLearn ("nosuch");
    EXPECT_EQ (engine.getStatus(), "Nothing received");
    EXPECT_TRUE (engine.learnTarget.isEmpty());
    EXPECT_EQ (engine.getGenerationWord(), word);
}

TEST_F (MidiLearnTest, CancelLearnAlwaysResetsTheStatus)
{
    engine.beginLearn ("tone");
    engine.cancelLearn();
    EXPECT_TRUE (engine.learnTarget.isEmpty());
    EXPECT_EQ (engine.getStatus(), "Nothing received");
    // With no mapping to serve, ending the learn closes the gate again.
    EXPECT_EQ (engine.getGenerationWord() & 1u, 0u);

    chooseDevice ("gone");
    tick();
    ASSERT_EQ (engine.getStatus(), "Device unavailable: choose a device or rescan");
    // No learn is running here, yet the call still replaces the device message.
    engine.cancelLearn();
    EXPECT_EQ (engine.getStatus(), "Nothing received");
}

TEST_F (MidiLearnTest, EveryValueIsOneCompleteGestureSnappedToTheParameter)
{
    ASSERT_TRUE (engine.setMapping (mapping ("trim", 7)));
    cc (1, 7, 0);
    cc (1, 7, 64);
    cc (1, 7, 127);
    tick();

    // Each of the three messages gives its own gesture, even within one tick. In the middle one,
    // 64 / 127 of 24 dB is 12.09, or +0.09 dB above -12, which snaps to +0.1.
    const std::vector<float> expected { 0.0f, legal ("trim", 64.0f / 127.0f), 1.0f };
    EXPECT_EQ (host.completeGestures (indexOf ("trim")), expected);
    // 64/127 of -12..+12 dB lands on the parameter's 0.1 dB grid.
    EXPECT_NEAR (param ("trim").convertFrom0to1 (expected[1]), 0.1f, 1e-4f);
    EXPECT_EQ (engine.getStatus(), "Receiving: CC 7");
}

TEST_F (MidiLearnTest, RangeEndsScaleAndReverseTheTravel)
{
    Mapping m = mapping ("tone", 7);
    // The minimum lies above the maximum, so the travel is reversed: CC value 0 gives 0.8, shown
    // as 80, and 127 gives 0.2, shown as 20.
    m.min = 0.8f;
    m.max = 0.2f;
    ASSERT_TRUE (engine.setMapping (m));

    cc (1, 7, 0);
    tick();
    EXPECT_NEAR (param ("tone").convertFrom0to1 (param ("tone").getValue()), 80.0f, 1e-3f);

    cc (1, 7, 127);
    tick();
    EXPECT_NEAR (param ("tone").convertFrom0to1 (param ("tone").getValue()), 20.0f, 1e-3f);

    // With equal ends the controller's position no longer matters; even a value of 3 gives 50.
    m.min = m.max = 0.5f;
    ASSERT_TRUE (engine.setMapping (m));
    cc (1, 7, 3);
    tick();
    EXPECT_NEAR (param ("tone").convertFrom0to1 (param ("tone").getValue()), 50.0f, 1e-3f);
}

TEST_F (MidiLearnTest, ChannelFilterPicksTheMatchingBindings)
{
    struct Row
    {
        const char* id;
        int channel;
        bool moves;
    };

    // Channel 0 accepts messages from any channel and 5 matches the one sent below. Channels 4 and
    // 16 must stay still.
    const Row rows[] = { { "space", 0, true }, { "comp", 5, true }, { "push", 4, false }, { "width", 16, false } };

    for (const auto& r : rows)
        ASSERT_TRUE (engine.setMapping (mapping (r.id, 7, r.channel)));

    cc (5, 7, 127);
    tick();

    for (const auto& r : rows)
        EXPECT_EQ (param (r.id).getValue() == 1.0f, r.moves) << r.id;
}

TEST_F (MidiLearnTest, OneControllerDrivesEveryParameterMappedToIt)
{
    ASSERT_TRUE (engine.setMapping (mapping ("tone", 7)));
    ASSERT_TRUE (engine.setMapping (mapping ("width", 7)));
    cc (1, 7, 127);
    tick();

    // Two gestures of three events each, in the order the mappings were set, so the second
    // parameter starts at index 3.
    ASSERT_EQ (host.events.size(), 6u);
    EXPECT_EQ (host.events[0].index, indexOf ("tone"));
    EXPECT_EQ (host.events[3].index, indexOf ("width"));
    EXPECT_EQ (param ("width").getValue(), 1.0f);
}

TEST_F (MidiLearnTest, HighResolutionPairNeedsBothHalvesThenFollowsEither)
{
    Mapping m = pairMapping ("trim", 1);
    ASSERT_TRUE (engine.setMapping (m));
    const float start = param ("trim").getValue();

    // A lone upper half moves nothing, because the lower half has not been heard yet.
    cc (1, 1, 64);
    tick();
    EXPECT_EQ (param ("trim").getValue(), start);

    cc (1, 33, 0);
    tick();
    // Value = upper * 128 + lower, out of 16383. Here 64 * 128 + 0 = 8192.
    EXPECT_FLOAT_EQ (param ("trim").getValue(), legal ("trim", 8192.0f / 16383.0f));

    // Once both halves are known, either one is enough: the stored lower half 0 gives 127 * 128 =
    // 16256, and the lower half 127 sent next completes 16383.
    cc (1, 1, 127);
    tick();
    EXPECT_FLOAT_EQ (param ("trim").getValue(), legal ("trim", (127.0f * 128.0f) / 16383.0f));

    cc (1, 33, 127);
    tick();
    EXPECT_FLOAT_EQ (param ("trim").getValue(), 1.0f);

    // Many pairs in one tick: only the last completed value reaches the host.
    host.events.clear();
    // The lower half is still 127 from above, so these messages complete 127, then 0, then 32 *
    // 128 = 4096. The host sees 4096 alone, unlike ordinary mappings, which pass on every value.
    cc (1, 1, 0);
    cc (1, 33, 0);
    cc (1, 1, 32);
    tick();
    EXPECT_EQ (host.completeGestures (indexOf ("trim")), std::vector<float> { legal ("trim", 4096.0f / 16383.0f) });
}

TEST_F (MidiLearnTest, HighResolutionHalvesAreKeptPerChannel)
{
    Mapping m = pairMapping ("trim", 1);
    ASSERT_TRUE (engine.setMapping (m));
    const float start = param ("trim").getValue();

    // The halves arrive on different channels, as they would from two separate controllers, and
    // must not be joined.
    cc (1, 1, 127);
    cc (2, 33, 127);
    tick();
    EXPECT_EQ (param ("trim").getValue(), start);

    cc (1, 33, 127);
    tick();
    EXPECT_FLOAT_EQ (param ("trim").getValue(), 1.0f);
}

TEST_F (MidiLearnTest, ToggleFlipsOncePerPressAndIgnoresTheRange)
{
    Mapping m = toggleMapping ("mute", 64);
    // Equal ends would pin a continuous parameter at 0.3, but a toggle still moves between 0 and
    // 1.
    m.min = 0.3f;
    m.max = 0.3f;
    ASSERT_TRUE (engine.setMapping (m));
    ASSERT_EQ (param ("mute").getValue(), 0.0f);

    // A press is a step from below 64 to 64 or above. The 100 after 127 is no new press, while 64
    // after 0 is. The 63 counts as a release, so the following 90 switches again.
    const std::pair<int, float> steps[] = {
        { 127, 1.0f }, // press
        { 100, 1.0f }, // still held
        { 0, 1.0f },   // release never switches
        { 64, 0.0f },  // next press
        { 63, 0.0f },
        { 90, 1.0f },
    };

    for (auto [value, expected] : steps)
    {
        cc (1, 64, value);
        tick();
        EXPECT_EQ (param ("mute").getValue(), expected) << "value " << value;
    }
}

TEST_F (MidiLearnTest, ToggleAndUnusableMappingsAreRefusedForContinuousParameters)
{
    // The mapping is valid in itself; only the engine knows that "tone" is continuous and refuses
    // it.
    Mapping toggle = toggleMapping ("tone", 64);
    EXPECT_TRUE (toggle.isValid());
    EXPECT_FALSE (engine.isUsable (toggle));
    EXPECT_FALSE (engine.setMapping (toggle));
    EXPECT_FALSE (engine.setMapping (mapping ("nosuch", 7)));
    EXPECT_FALSE (engine.setMapping (mapping ("tone", 6)));
    // Refused mappings must not leave an empty "Controller" child behind in the state.
    EXPECT_FALSE (controllerChild().isValid());
}

TEST_F (MidiLearnTest, UserGestureKeepsMidiOffTheParameter)
{
    ASSERT_TRUE (engine.setMapping (mapping ("tone", 7)));
    auto& tone = param ("tone");
    const float start = tone.getValue();

    // Stands for the user holding the control: while the gesture is open, MIDI must not pull the
    // value away.
    tone.beginChangeGesture();
    cc (1, 7, 127);
    tick();
    EXPECT_EQ (tone.getValue(), start);

    cc (1, 7, 127); // arrived before the release...
    tone.endChangeGesture();
    tick();
    EXPECT_EQ (tone.getValue(), start); // ...so it stays ignored after it

    cc (1, 7, 127);
    tick();
    EXPECT_EQ (tone.getValue(), 1.0f);
}

TEST_F (MidiLearnTest, GrabbingAControlResetsItsHighResolutionHalves)
{
    Mapping m = pairMapping ("trim", 1);
    ASSERT_TRUE (engine.setMapping (m));
    auto& trim = param ("trim");

    cc (1, 1, 127);
    cc (1, 33, 127);
    tick();
    ASSERT_EQ (trim.getValue(), 1.0f);

    // The user's gesture must discard both stored halves. Otherwise the lower half sent next would
    // join the old upper half 127 and make the value jump from 0.5 to nearly 1.
    trim.beginChangeGesture();
    trim.setValueNotifyingHost (0.5f);
    trim.endChangeGesture();

    cc (1, 33, 0);
    tick();
    EXPECT_EQ (trim.getValue(), 0.5f);

    // The lower half received after the gesture was kept, so this upper half completes the pair at
    // 0.
    cc (1, 1, 0);
    tick();
    EXPECT_EQ (trim.getValue(), 0.0f);
}

TEST_F (MidiLearnTest, ToggleHeldDuringAUserGestureDoesNotFlipAfterIt)
{
    Mapping m = toggleMapping ("mute", 64);
    ASSERT_TRUE (engine.setMapping (m));
    auto& mute = param ("mute");

    mute.beginChangeGesture();
    // The press does not switch anything during the gesture, but it is still remembered as held.
    cc (1, 64, 127);
    tick();
    mute.endChangeGesture();

    cc (1, 64, 127); // still the same press
    tick();
    EXPECT_EQ (mute.getValue(), 0.0f);

    // Only a real release followed by a press flips the toggle.
    cc (1, 64, 0);
    cc (1, 64, 127);
    tick();
    EXPECT_EQ (mute.getValue(), 1.0f);
}

TEST_F (MidiLearnTest, MappingChangeDropsMessagesQueuedBeforeIt)
{
    ASSERT_TRUE (engine.setMapping (mapping ("tone", 7)));
    cc (1, 7, 127);
    // The queued CC 7 is dropped although its own mapping is untouched, because any mapping change
    // makes earlier messages stale.
    ASSERT_TRUE (engine.setMapping (mapping ("mix", 8)));
    tick();
    EXPECT_TRUE (host.events.empty());
}
