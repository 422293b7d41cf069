/*
 * Drives the bridge's mouse, key and text-box handlers directly, then checks the Channel's trim,
 * the bridge's state and a log of gesture events. A typical test builds a BusGroup, then a
 * BridgeFixture over it, so what is set on a Channel before the fixture is in the first roster;
 * later changes reach the rows through refreshRoster. A trim edit takes a lease on the Channel
 * through the shared registry and opens a gesture there. A newer lease, a departing Channel,
 * hiding or deleting the bridge must close that gesture, which is why begins and ends are counted
 * so often. Pointer positions are given in unscaled desk coordinates, where column centres are 56
 * apart from x 70 and a fader at 0 dB rests at y 386.
 */
#include "BusTestSupport.h"

#include <gtest/gtest.h>

#include <utility>

using editor_test::BridgeFixture;
using editor_test::BusGroup;
using editor_test::minus;

namespace
{
const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
// A drag event carries the held button as well as Shift, so the fine-drag cases need both flags.
const auto shiftDrag = juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
// Compared for equality with the box's tooltip and help text, so a change of wording in the bridge
// must be repeated here.
const juce::String invalidHint = "Invalid trim. Enter a number from -12 to +12 dB; Escape cancels.";
const juce::String normalHint = "Channel trim: -12 to +12 dB. Enter commits; Escape cancels.";
} // namespace

TEST (BusBridgeLayout, BoundsKeysAndColumnsFollowTheDeskScale)
{
    BusGroup g (2);
    BridgeFixture f (g);
    EXPECT_EQ (f.bridge->getBounds(), juce::Rectangle<int> (16, 62, 700, 414));
    EXPECT_EQ (f.bridge->getName(), "Tracks: select a strip, ride its trim or solo it");
    EXPECT_TRUE (f.bridge->getWantsKeyboardFocus());

    // Solo key j sits over its deck region, relative to the bridge.
    const auto key0 = f.state().soloKey (0).getBounds() + f.bridge->getPosition();
    // At scale 1 a component's position is its desk position, so adding the bridge's origin (16,
    // 62) turns the key's local bounds into desk coordinates. (70, 304) lies on the centre line of
    // column 0.
    EXPECT_TRUE (key0.contains (70, 304)) << key0.toString();
    EXPECT_TRUE (f.state().soloKey (0).isEnabled());
    // Two Channels fill columns 0 and 1; a key over an empty column has nothing to solo.
    EXPECT_FALSE (f.state().soloKey (2).isEnabled());
    // A key that took the focus on a click would draw later key presses away from the bridge.
    EXPECT_FALSE (f.state().soloKey (0).getWantsKeyboardFocus());

    // A second bridge on the same Bus. Position and size both halve: (16, 62, 700, 414) becomes
    // (8, 31, 350, 207).
    BridgeFixture half (g, 0.5f);
    EXPECT_EQ (half.bridge->getBounds(), juce::Rectangle<int> (8, 31, 350, 207));

    const struct
    {
        // Desk coordinates. Columns start at 42 and are 56 wide, with the left edge inside and the
        // right edge belonging to the next: 98 = 42 + 56 is already column 1. Vertically 92 and
        // 476 are both inside.
        float x, y;
        // Expected row, or -1 for no row. x 154 is column 2, which has no Channel here, and 42 +
        // 56 * 12 = 714 is just past the twelfth column.
        int row;
    } hits[] = {
        { 70, 300, 0 },
        { 42, 92, 0 },
        { 41.9f, 300, -1 },
        { 98, 300, 1 },
        { 126, 476, 1 },
        { 70, 91.9f, -1 },
        { 70, 476.1f, -1 },
        { 154, 300, -1 },
        { 42 + 56 * 12, 300, -1 },
    };

    for (const auto& h : hits)
        EXPECT_EQ (f.bridge->columnAt ({ h.x, h.y }), h.row) << h.x << ", " << h.y;

    // Mouse events only from desk y 66 down.
    EXPECT_FALSE (f.bridge->hitTest (100, 65 - 62));
    // hitTest takes bridge-local points, hence the subtraction of the bridge's top, 62: local y 3
    // is refused and 4 accepted.
    EXPECT_TRUE (f.bridge->hitTest (100, 66 - 62));
}

TEST (BusBridgeRoster, RowsNamesAndTrimsComeFromTheGroup)
{
    BusGroup g (3);
    // Set before the fixture exists, so the value has to come from the first roster read and not
    // from a later refresh.
    g.channels[1]->setTrimDb (-2.5f);
    BridgeFixture f (g);

    ASSERT_EQ (f.state().rows().size(), 3u);
    EXPECT_EQ (f.state().rows()[0].name, "CH 1");
    EXPECT_NEAR (f.state().rows()[1].trimDb, -2.5f, 1.0e-5f);

    // A trim changed on the Channel shows on the next frame and repaints the bridge.
    const int before = f.state().fullRepaints();
    g.channels[2]->setTrimDb (4.0f);
    f.bridge->refreshRoster();
    EXPECT_NEAR (f.state().rows()[2].trimDb, 4.0f, 1.0e-5f);
    // Counted against a baseline because building the fixture may already have repainted. One
    // changed trim must cost exactly one full repaint.
    EXPECT_EQ (f.state().fullRepaints(), before + 1);

    // Nothing moved: no repaint at all.
    f.bridge->refreshRoster();
    // The second idle refresh shows that the first one left no difference behind that would be
    // detected again on each frame.
    f.bridge->refreshRoster();
    EXPECT_EQ (f.state().fullRepaints(), before + 1);
    EXPECT_EQ (f.state().meterRepaints(), 0);

    // Levels alone repaint only the meter area.
    g.channels[0]->ownSlot().peakL.store (0.5f);
    // The peak is written straight into the Channel's slot, so no parameter changes and the
    // refresh can tell a level change from a roster change.
    f.bridge->refreshRoster();
    EXPECT_EQ (f.state().fullRepaints(), before + 1);
    EXPECT_EQ (f.state().meterRepaints(), 1);

    // A Channel joining adds a row; the Bus is never a row.
    g.addChannel();
    f.bridge->refreshRoster();
    EXPECT_EQ (f.state().rows().size(), 4u);
    EXPECT_TRUE (f.state().soloKey (3).isEnabled());
}

// The travel is 90 px for 24 dB, so 3.75 px make 1 dB. Fine drags move a tenth as far: 45 px is 12
// dB normally and 1.2 dB with Shift.
TEST (BusBridgeDrag, DragsSnapUnlessFineAndSpanTwentyFourDbOverNinetyPixels)
{
    const struct
    {
        const char* name;
        // Vertical movement in design pixels; negative is up and raises the trim. For example
        // -10.875 / -3.75 = 2.9 dB.
        float dy;
        bool fine;
        // The trim after snapping and clamping. 2.9 goes to 3.0 and 2.5 stays, as on a half-dB
        // grid, but 0.3 goes to 0.0 although 0.5 is nearer: zero attracts values around it. 80 px
        // would be 21.3 dB and stops at 12. Fine results such as 0.3 are not snapped.
        float sent;
    } cases[] = {
        { "45 px up", -45.0f, false, 12.0f },
        { "beyond the top", -80.0f, false, 12.0f },
        { "45 px down", 45.0f, false, -12.0f },
        { "fine 45 px up", -45.0f, true, 1.2f },
        { "to 0.3 dB", -1.125f, false, 0.0f },
        { "to 2.9 dB", -10.875f, false, 3.0f },
        { "to 2.5 dB", -9.375f, false, 2.5f },
        { "fine to 0.3 dB", -11.25f, true, 0.3f },
    };

    for (const auto& c : cases)
    {
        // A new group for each case, so the trim starts at 0 and the event counts start empty.
        BusGroup g (2);
        BridgeFixture f (g);
        float sentByBridge = 0.0f;
        // Records the value as a parameter listener receives it, converted from 0..1 back to dB.
        // The stored trim and the announced one are then checked separately.
        g.logs[1]->onEvent = [&] (const editor_test::ParameterLog::Event& e) {
            if (e.kind == editor_test::ParameterLog::Event::value)
                sentByBridge = g.channels[1]->parameters.getParameter ("trim")->convertFrom0to1 (e.normalised);
        };

        f.drag (1, 0.0f, c.dy, c.fine ? shiftDrag : editor_test::leftButton);

        EXPECT_NEAR (g.trim (1), c.sent, 1.0e-4f) << c.name;
        EXPECT_NEAR (sentByBridge, c.sent, 1.0e-4f) << c.name;
        EXPECT_EQ (g.begins (1), 1) << c.name;
        EXPECT_EQ (g.ends (1), 1) << c.name;
        // The neighbouring Channel must see no gesture at all.
        EXPECT_EQ (g.begins (0), 0) << c.name;
        EXPECT_TRUE (g.logs[1]->wellFormed()) << c.name;
        EXPECT_TRUE (f.state().dragTarget().isEmpty());
    }
}

TEST (BusBridgeDrag, ADragAtHalfScaleTravelsTheSameDesignDistance)
{
    BusGroup g (1);
    BridgeFixture f (g, 0.5f);
    const float y = 386.0f;
    f.bridge->mouseDown (f.event (70, y));
    // 22.5 device pixels at scale 0.5 are 45 design pixels.
    f.bridge->mouseDrag (f.event (70, y - 45.0f));
    EXPECT_NEAR (g.trim (0), 12.0f, 1.0e-4f);
    // The gesture stays open between drag events and closes on mouseUp, not when the trim reaches
    // its limit.
    EXPECT_TRUE (g.isOpen (0));
    f.bridge->mouseUp (f.event (70, y - 45.0f));
    EXPECT_FALSE (g.isOpen (0));
}

// A step goes to the next line of the grid and does not add a fixed amount. From 0.3 dB, Up gives
// 0.5 and not 0.8, and Down gives 0.0. With Shift the lines are 0.1 dB apart, giving 0.4 and 0.2.
TEST (BusBridgeSteps, UpAndDownMoveToTheNextGridLine)
{
    const struct
    {
        const char* name;
        int key;
        juce::ModifierKeys mods;
        int presses;
        float result;
    } cases[] = {
        { "Up", juce::KeyPress::upKey, {}, 1, 0.5f },
        { "Up twice", juce::KeyPress::upKey, {}, 2, 1.0f },
        { "Down", juce::KeyPress::downKey, {}, 1, 0.0f },
        { "Shift+Up", juce::KeyPress::upKey, shift, 1, 0.4f },
        { "Shift+Down", juce::KeyPress::downKey, shift, 1, 0.2f },
    };

    for (const auto& c : cases)
    {
        BusGroup g (1);
        g.channels[0]->setTrimDb (0.3f);
        BridgeFixture f (g);
        // With nothing selected, Left selects row 0. Up and Down are not taken without a
        // selection, so this has to come first.
        ASSERT_TRUE (f.press (juce::KeyPress::leftKey));

        for (int i = 0; i < c.presses; ++i)
            EXPECT_TRUE (f.press (c.key, c.mods));

        EXPECT_NEAR (g.trim (0), c.result, 1.0e-4f) << c.name;
        // Two presses in a row still share one begin, because the gesture stays open between them.
        EXPECT_EQ (g.begins (0), 1) << c.name;
        // No message loop runs here, so the idle timer cannot close the gesture; it is ended by
        // hand to check the matching end.
        f.state().gesture().end();
        EXPECT_EQ (g.ends (0), 1) << c.name;
    }

    // The ends of the range hold.
    BusGroup g (1);
    g.channels[0]->setTrimDb (11.8f);
    BridgeFixture f (g);
    // Three steps from 11.8 would pass 12.0 and 12.5 to reach 13.0; the result has to stop at +12.
    f.bridge->stepTrim (0, 3, false);
    EXPECT_NEAR (g.trim (0), 12.0f, 1.0e-4f);
}

TEST (BusBridgeSteps, FourPressesMakeOneGestureThatClosesAfterTheLastStep)
{
    BusGroup g (1);
    BridgeFixture f (g);
    auto& state = *f.state().gesture().state;
    juce::uint32 now = 1000;
    // Replaces the gesture's clock with a variable, so that idle time depends on the numbers below
    // and not on how fast the test runs.
    state.clock = [&] { return now; };
    f.press (juce::KeyPress::leftKey);

    // Four presses 100 ms apart; the idle check runs every 60 ms from the first one.
    std::vector<juce::uint32> ticks;
    // Ticks at 1060, 1120 and so on up to 2980, well past the expected close, so the search for it
    // below ends even if the gesture never closes.
    for (juce::uint32 t = 60; t < 2000; t += 60)
        ticks.push_back (1000 + t);

    size_t nextTick = 0;
    // Plays the ticks due up to t in order, each with the clock at its own time, then sets the
    // clock to t. A tick at exactly t runs before whatever the caller does at t. A stopped timer
    // gets no callback, as in real use.
    auto advanceTo = [&] (juce::uint32 t) {
        while (nextTick < ticks.size() && ticks[nextTick] <= t)
        {
            now = ticks[nextTick++];
            if (state.isTimerRunning())
                state.timerCallback();
        }
        now = t;
    };

    for (int i = 0; i < 4; ++i)
    {
        advanceTo (1000 + static_cast<juce::uint32> (100 * i));
        f.press (juce::KeyPress::upKey);
        EXPECT_TRUE (state.isTimerRunning());
    }

    EXPECT_NEAR (g.trim (0), 2.0f, 1.0e-4f);
    EXPECT_EQ (g.begins (0), 1);
    // Each press sends its own value, 0.5, 1.0, 1.5 and 2.0, inside the one gesture.
    EXPECT_EQ (g.values (0), 4);

    juce::uint32 closedAt = 0;
    while (closedAt == 0 && nextTick < ticks.size())
    {
        // Moves one tick at a time so that closedAt is the exact tick on which the end was logged.
        advanceTo (ticks[nextTick]);
        if (g.ends (0) == 1)
            closedAt = now;
    }

    ASSERT_NE (closedAt, 0u);
    // The last press was at 1300. The close needs at least 400 ms of idle time and can come up to
    // one 60 ms tick later: the tick at 1660 is too early with 360 ms, the one at 1720 has 420 ms.
    EXPECT_GE (closedAt - 1300, 400u);
    EXPECT_LE (closedAt - 1300, 460u);
    EXPECT_FALSE (state.isTimerRunning());
    EXPECT_EQ (g.begins (0), 1);
    EXPECT_TRUE (g.logs[0]->wellFormed());
}

// A bridge holds one step gesture at a time, so a step on another Channel must end the first
// before opening its own. Otherwise the first Channel would be left with a begin and no end.
TEST (BusBridgeSteps, SteppingAnotherChannelClosesTheFirstGesture)
{
    BusGroup g (2);
    BridgeFixture f (g);
    f.bridge->stepTrim (0, 1, false);
    EXPECT_TRUE (g.isOpen (0));
    f.bridge->stepTrim (1, -1, false);
    EXPECT_FALSE (g.isOpen (0));
    EXPECT_TRUE (g.isOpen (1));
    EXPECT_NEAR (g.trim (1), -0.5f, 1.0e-4f);
    f.bridge->endGesture();
    EXPECT_FALSE (g.isOpen (1));
}

TEST (BusBridgeSteps, AltWheelStepsTheFaderUnderThePointer)
{
    BusGroup g (2);
    BridgeFixture f (g);
    // x 126 is the centre of column 1. No row is selected beforehand: the pointer alone chooses
    // the Channel.
    auto e = editor_test::mouseEvent (*f.bridge, f.at (126, 386), alt);
    f.bridge->mouseWheelMove (e, editor_test::notch (0.5f));
    EXPECT_NEAR (g.trim (1), 0.5f, 1.0e-4f);
    f.bridge->mouseWheelMove (e, editor_test::notch (0.5f));
    EXPECT_NEAR (g.trim (1), 1.0f, 1.0e-4f);
    // Both notches belong to one run and therefore to one gesture.
    EXPECT_EQ (g.begins (1), 1);

    // Leaving the bridge ends the run.
    f.bridge->mouseExit (e);
    EXPECT_FALSE (g.isOpen (1));
    EXPECT_EQ (g.trim (0), 0.0f);
}

TEST (BusBridgeTypedTrim, TypedValuesCommitOrKeepTheBoxOpenWithTheHint)
{
    const struct
    {
        // The cases cover a separate minus constant beside the plain hyphen, an optional dB suffix
        // with or without a space, surrounding spaces and a plus sign. The refused ones are out of
        // range, not a number, empty, or too large for a floating-point value.
        juce::String text;
        bool accepted;
        float result;
    } cases[] = {
        { minus + "3.5", true, -3.5f },
        { "-3.5", true, -3.5f },
        { "-3.5 dB", true, -3.5f },
        { minus + "3.5dB", true, -3.5f },
        { " 12 ", true, 12.0f },
        { "+2", true, 2.0f },
        { "13", false, 0.0f },
        { "-12.5 dB", false, 0.0f },
        { "abc", false, 0.0f },
        { "", false, 0.0f },
        { "1e400", false, 0.0f },
    };

    for (const auto& c : cases)
    {
        BusGroup g (1);
        BridgeFixture f (g);
        f.bridge->beginTrimEntry (0);
        ASSERT_TRUE (f.state().trimBox().isVisible());
        EXPECT_EQ (f.state().trimBox().getText(), "0.00");

        f.state().trimBox().setText (c.text, true);
        // TextEditor posts its change notification as a message, so the loop must run for the box
        // to learn of the new text before the commit.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_EQ (f.bridge->commitTrimEntry(), c.accepted) << c.text;
        EXPECT_NEAR (g.trim (0), c.result, 1.0e-4f) << c.text;
        EXPECT_EQ (f.state().trimBox().isVisible(), ! c.accepted) << c.text;
        // A refused text must not even open a gesture; an accepted one makes a complete begin and
        // end.
        EXPECT_EQ (g.begins (0), c.accepted ? 1 : 0) << c.text;
        EXPECT_EQ (g.ends (0), c.accepted ? 1 : 0) << c.text;

        if (c.accepted)
        {
            f.bridge->beginTrimEntry (0);
            // Reopening shows the stored trim with two decimals, whatever form was typed: "-3.5
            // dB" comes back as "-3.50".
            EXPECT_EQ (f.state().trimBox().getText(), juce::String (c.result, 2)) << c.text;
            continue;
        }

        // The refused text stays as typed so that the user can correct it.
        EXPECT_EQ (f.state().trimBox().getText(), c.text);
        EXPECT_EQ (f.state().trimBox().getTooltip(), invalidHint);
        EXPECT_EQ (f.state().trimBox().getHelpText(), invalidHint);
        EXPECT_EQ (f.state().trimBox().findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffff8677));
        EXPECT_EQ (f.state().trimBox().findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xffff8677));

        // The hint returns to normal as soon as the text changes.
        f.state().trimBox().setText (c.text + "x", true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_EQ (f.state().trimBox().getTooltip(), normalHint);
        EXPECT_EQ (f.state().trimBox().findColour (juce::TextEditor::outlineColourId), juce::Colour (0x4cffffff));
        EXPECT_EQ (f.state().trimBox().findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xffffa033));
    }
}

TEST (BusBridgeTypedTrim, AnUnchangedTextClosesWithoutAGestureAndEscapeCancels)
{
    BusGroup g (1);
    g.channels[0]->setTrimDb (-1.25f);
    BridgeFixture f (g);
    f.bridge->beginTrimEntry (0);
    // The Channel holds -1.25 as -1.2, and the box shows the held value. That text counts as
    // unchanged, so committing it closes the box and writes nothing.
    EXPECT_EQ (f.state().trimBox().getText(), "-1.20");
    EXPECT_TRUE (f.bridge->commitTrimEntry());
    EXPECT_FALSE (f.state().trimBox().isVisible());
    EXPECT_EQ (g.begins (0), 0);

    f.bridge->beginTrimEntry (0);
    f.state().trimBox().setText ("4", true);
    // Calls the box's own handler, as the Escape key would. The typed 4 is dropped and the trim
    // stays at -1.2.
    f.state().trimBox().onEscapeKey();
    EXPECT_FALSE (f.state().trimBox().isVisible());
    EXPECT_TRUE (f.state().trimEntryTarget().isEmpty());
    EXPECT_NEAR (g.trim (0), -1.2f, 1.0e-4f);

    // A click on a value opens the box; Return does the same for the selection.
    f.bridge->mouseDown (f.event (70, 462));
    f.bridge->mouseUp (f.event (70, 462));
    EXPECT_TRUE (f.state().trimBox().isVisible());
    f.bridge->cancelTrimEntry();
    EXPECT_TRUE (f.press (juce::KeyPress::returnKey));
    EXPECT_TRUE (f.state().trimBox().isVisible());
    // Keys go to the box while it shows.
    EXPECT_FALSE (f.press (juce::KeyPress::upKey));
}

TEST (BusBridgeTypedTrim, ABusyChannelKeepsTheTypedNumberInTheOpenBox)
{
    BusGroup g (1);
    BridgeFixture f (g);
    f.bridge->beginTrimEntry (0);
    f.state().trimBox().setText ("5", true);

    // The commit arrives while another desk's call into the Channel is in flight.
    bool committed = true, asked = false;
    // Runs inside the Channel's handling of the lease request below, which places the commit in
    // the middle of a foreign call without threads. The hook stays installed for the later commit,
    // so the exchange lets only its first run commit; otherwise a commit could start another from
    // within itself.
    g.channels[0]->remoteTrimHook = [&] {
        if (! std::exchange (asked, true))
            committed = f.bridge->commitTrimEntry();
    };
    float trim = 0.0f;
    // The refused attempt still broke the other desk's lease, as a newer one always does.
    const auto other = g.registry().acquireTrimLease (g.handle (0), trim);
    EXPECT_TRUE (asked);
    EXPECT_EQ (other.lease, 0u);

    // Starts as true, so false here proves that the commit ran and was refused.
    EXPECT_FALSE (committed);
    EXPECT_TRUE (f.state().trimBox().isVisible());
    EXPECT_EQ (f.state().trimBox().getText(), "5");
    // The refused commit keeps both box and text and leaves the trim untouched.
    EXPECT_EQ (g.trim (0), 0.0f);
    g.registry().releaseLease (other);

    // Once the Channel is free the same text goes through.
    EXPECT_TRUE (f.bridge->commitTrimEntry());
    EXPECT_NEAR (g.trim (0), 5.0f, 1.0e-4f);
    EXPECT_FALSE (f.state().trimBox().isVisible());
    EXPECT_TRUE (g.logs[0]->wellFormed());
}

TEST (BusBridgeDrag, ABusyChannelRefusesADrag)
{
    BusGroup g (1);
    BridgeFixture f (g);
    bool pressed = false;
    // Same technique as for the typed value: the press lands while the foreign lease request is
    // being handled, and the flag limits it to one press.
    g.channels[0]->remoteTrimHook = [&] {
        if (! std::exchange (pressed, true))
            f.bridge->mouseDown (f.event (70, 386));
    };
    float trim = 0.0f;
    const auto other = g.registry().acquireTrimLease (g.handle (0), trim);
    EXPECT_TRUE (f.state().dragTarget().isEmpty());
    // The refused press set no drag target, so this movement has nothing to act on. 36 px up would
    // otherwise give 9.5 dB or more.
    f.bridge->mouseDrag (f.event (70, 350));
    EXPECT_EQ (g.trim (0), 0.0f);
    g.registry().releaseLease (other);
    EXPECT_EQ (g.begins (0), 1);
    // One begin and one end for two attempts: the refused press adds no pair of its own.
    EXPECT_EQ (g.ends (0), 1);
}

TEST (BusBridgeDrag, DoubleClickOnAFaderReturnsItToZeroInOneGesture)
{
    BusGroup g (1);
    g.channels[0]->setTrimDb (5.0f);
    // Drops the event logged by the setup call, so that the value counted at the end is the
    // reset's.
    g.logs[0]->events.clear();
    BridgeFixture f (g);
    // The middle of the cap at 5 dB: 5 * 45 / 12 = 18.75 px above the zero position, so y is
    // 367.25.
    const float y = 386.0f - 5.0f * 45.0f / 12.0f;
    f.bridge->mouseDown (f.event (70, y));
    f.bridge->mouseUp (f.event (70, y));
    // JUCE delivers a double click as two presses, the second with a click count of 2. That second
    // press must not open a drag, or three begins would be logged.
    f.bridge->mouseDown (f.event (70, y, editor_test::leftButton, 2));
    f.bridge->mouseDoubleClick (f.event (70, y, editor_test::leftButton, 2));
    f.bridge->mouseUp (f.event (70, y));

    EXPECT_EQ (g.trim (0), 0.0f);
    EXPECT_EQ (g.begins (0), 2); // the first press's empty drag, then the reset
    // The only value is the reset to 0; pressing without moving sends none.
    EXPECT_EQ (g.values (0), 1);
    EXPECT_TRUE (g.logs[0]->wellFormed());
}

TEST (BusBridgeRename, RenamingGoesThroughTheRegistry)
{
    BusGroup g (2);
    BridgeFixture f (g);
    // y 265 lies in the name area of column 1, so a double click here opens the rename box and
    // does not reset a fader.
    f.bridge->mouseDoubleClick (f.event (126, 265));
    ASSERT_TRUE (f.state().renameBox().isVisible());
    EXPECT_EQ (f.state().renameBox().getText(), "CH 2");

    f.state().renameBox().setText ("  Kick In ", true);
    f.state().renameBox().onReturnKey();
    EXPECT_FALSE (f.state().renameBox().isVisible());
    // Spaces around the name are trimmed before it is stored. The Channel has the label at once,
    // while the row shows it after the next refresh.
    EXPECT_EQ (g.channels[1]->getLabel(), "Kick In");
    f.bridge->refreshRoster();
    EXPECT_EQ (f.state().rows()[1].name, "Kick In");
    EXPECT_EQ (f.state().rows()[1].upperName, "KICK IN");

    // F2 renames the selection; Escape cancels; an empty name clears the label.
    f.state().selection() = f.state().rows()[1].handle;
    EXPECT_TRUE (f.press (juce::KeyPress::F2Key));
    f.state().renameBox().setText ("Snare", true);
    f.state().renameBox().onEscapeKey();
    EXPECT_EQ (g.channels[1]->getLabel(), "Kick In");

    f.bridge->beginRename (1);
    f.state().renameBox().setText ("   ", true);
    f.bridge->commitRename();
    // Three spaces trim to an empty label, and the row then falls back to its numbered name.
    EXPECT_EQ (g.channels[1]->getLabel(), "");
    f.bridge->refreshRoster();
    EXPECT_EQ (f.state().rows()[1].name, "CH 2");

    // A press elsewhere commits an open rename first.
    f.bridge->beginRename (0);
    f.state().renameBox().setText ("Bass", true);
    // x 300 falls in column 4, which is empty with two Channels, so the press has no other effect
    // that could hide a missing commit.
    f.bridge->mouseDown (f.event (300, 100));
    EXPECT_EQ (g.channels[0]->getLabel(), "Bass");
}

TEST (BusBridgeSolo, SoloFromTheBusTogglesTheChannelAndTheGroupCount)
{
    BusGroup g (3);
    BridgeFixture f (g);
    // The group's count of soloed Channels, shared through the registry. It must follow each
    // Channel's own flag exactly, since one missed decrement would leave the group looking soloed.
    auto& count = g.registry().busRecord (0).soloCount;

    f.bridge->toggleSolo (1);
    EXPECT_TRUE (g.channels[1]->isSoloed());
    EXPECT_EQ (count.load(), 1);
    f.bridge->refreshRoster();
    EXPECT_TRUE (f.state().soloKey (1).getToggleState());
    // A row is dimmed when another Channel is soloed and it is not.
    EXPECT_TRUE (f.state().rows()[0].dimmed);
    EXPECT_FALSE (f.state().rows()[1].dimmed);

    f.bridge->toggleSolo (1);
    EXPECT_FALSE (g.channels[1]->isSoloed());
    EXPECT_EQ (count.load(), 0);

    // The solo key and Space do the same.
    f.bridge->refreshRoster();
    f.state().soloKey (2).triggerClick();
    // triggerClick posts a message, so the click takes effect only when the loop runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (g.channels[2]->isSoloed());
    f.state().selection() = f.state().rows()[2].handle;
    EXPECT_TRUE (f.press (juce::KeyPress::spaceKey));
    // No refresh is called between the click and Space, so the toggle must act on the state the
    // click has just left.
    EXPECT_FALSE (g.channels[2]->isSoloed());
    EXPECT_EQ (count.load(), 0);
}

TEST (BusBridgeSolo, TwoDesksThatSawTheSameByteFlipItOnce)
{
    BusGroup g (1);
    auto& count = g.registry().busRecord (0).soloCount;
    const auto h = g.handle (0);

    // Both desks read "not soloed" before either wrote.
    corvane::desk::setSoloFrom (g.registry(), h, false);
    corvane::desk::setSoloFrom (g.registry(), h, false);
    EXPECT_TRUE (g.channels[0]->isSoloed());
    EXPECT_EQ (count.load(), 1);

    corvane::desk::setSoloFrom (g.registry(), h, true);
    corvane::desk::setSoloFrom (g.registry(), h, true);
    EXPECT_FALSE (g.channels[0]->isSoloed());
    EXPECT_EQ (count.load(), 0);
}

TEST (BusBridgeNavigation, LeftRightSelectAndScrollWithTwentyChannels)
{
    BusGroup g (20);
    BridgeFixture f (g);
    // Looks the selection up again on each call, because it is stored as a handle.
    auto selected = [&] { return f.bridge->rowOfHandle (f.state().selection()); };

    EXPECT_TRUE (f.press (juce::KeyPress::leftKey));
    EXPECT_EQ (selected(), 0);
    EXPECT_TRUE (f.press (juce::KeyPress::leftKey));
    // Left on the first row stays there and does not wrap to the last, yet the key still counts as
    // taken.
    EXPECT_EQ (selected(), 0);

    for (int i = 0; i < 11; ++i)
        f.press (juce::KeyPress::rightKey);
    EXPECT_EQ (selected(), 11);
    // Row 11 is in the last of twelve columns, so no scrolling is needed yet.
    EXPECT_EQ (f.state().firstVisible(), 0);

    f.press (juce::KeyPress::rightKey);
    EXPECT_EQ (selected(), 12);
    EXPECT_EQ (f.state().firstVisible(), 1);

    for (int i = 0; i < 10; ++i)
        f.press (juce::KeyPress::rightKey);
    EXPECT_EQ (selected(), 19);
    // The 23 presses in all would pass the end; the selection stops at row 19. The view moves just
    // far enough to show it: 19 - 11 = 8.
    EXPECT_EQ (f.state().firstVisible(), 8);

    // Column 0 now shows row 8, and its solo key solos that row.
    f.state().soloKey (0).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (g.channels[8]->isSoloed());

    // Scrolling by itself keeps the selection, which is now off screen at row 19. The next Left
    // selects 18 and scrolls just enough to show it in the last column: 18 - 11 = 7.
    f.bridge->scrollTo (0);
    EXPECT_EQ (f.state().firstVisible(), 0);
    f.press (juce::KeyPress::leftKey);
    EXPECT_EQ (selected(), 18);
    EXPECT_EQ (f.state().firstVisible(), 7);

    // Keys are not taken with Ctrl or Alt, or without a selection for trims.
    EXPECT_FALSE (f.press (juce::KeyPress::leftKey, juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE (f.press (juce::KeyPress::leftKey, juce::ModifierKeys::altModifier));
    f.state().selection() = {};
    EXPECT_FALSE (f.press (juce::KeyPress::upKey));
    // Escape is taken even with nothing selected, unlike Up.
    EXPECT_TRUE (f.press (juce::KeyPress::escapeKey));
}

TEST (BusBridgeNavigation, TheWheelScrollsOnlyWithThirteenRowsOrMore)
{
    BusGroup g (12);
    BridgeFixture f (g);
    const auto e = f.event (300, 200, {});
    f.bridge->mouseWheelMove (e, editor_test::notch (-0.2f));
    // Twelve rows fit the twelve columns, so there is nowhere to scroll.
    EXPECT_EQ (f.state().firstVisible(), 0);

    g.addChannel();
    f.bridge->refreshRoster();
    f.bridge->mouseWheelMove (e, editor_test::notch (-0.2f));
    EXPECT_EQ (f.state().firstVisible(), 1);
    f.bridge->mouseWheelMove (e, editor_test::notch (-0.2f));
    // With 13 rows the highest first row is 13 - 12 = 1; further notches stay there.
    EXPECT_EQ (f.state().firstVisible(), 1);
    f.bridge->mouseWheelMove (e, editor_test::notch (0.2f));
    EXPECT_EQ (f.state().firstVisible(), 0);

    // With Ctrl held the wheel is left to others.
    f.bridge->mouseWheelMove (f.event (300, 200, juce::ModifierKeys::ctrlModifier), editor_test::notch (-0.2f));
    EXPECT_EQ (f.state().firstVisible(), 0);

    // Rows leaving pull the scroll position back.
    f.bridge->scrollTo (1);
    g.removeChannel (12);
    f.bridge->refreshRoster();
    EXPECT_EQ (f.state().firstVisible(), 0);
}

// A Channel can leave by being deleted or by moving to another Bus. In both cases the drag, the
// selection and the row must go, and nothing may pass to the Channel that slides into the freed
// column.
TEST (BusBridgeLifetime, AChannelLeavingMidDragEndsTheDragAndItsRow)
{
    for (const bool deleted : { false, true })
    {
        BusGroup g (3);
        BridgeFixture f (g);
        f.bridge->mouseDown (f.event (126, 386));
        // 6 px up is 1.6 dB, enough to send one value.
        f.bridge->mouseDrag (f.event (126, 380));
        ASSERT_FALSE (f.state().dragTarget().isEmpty());
        f.state().selection() = f.state().rows()[1].handle;
        // Kept from before the departure to check that an old handle finds no row, even though row
        // 1 is now another Channel.
        const auto stale = f.state().rows()[1].handle;

        if (deleted)
        {
            g.removeChannel (1);
        }
        else
        {
            g.channels[1]->setBusIndex (3);
            // The move itself ends the gesture, before the bridge has refreshed and noticed.
            EXPECT_EQ (g.ends (1), 1);
        }

        f.bridge->refreshRoster();
        EXPECT_TRUE (f.state().dragTarget().isEmpty());
        EXPECT_TRUE (f.state().selection().isEmpty());
        EXPECT_EQ (f.state().rows().size(), 2u);
        EXPECT_EQ (f.bridge->rowOfHandle (stale), -1);

        // Later events reach no Channel.
        f.bridge->mouseDrag (f.event (126, 300));
        f.bridge->mouseUp (f.event (126, 300));

        if (! deleted)
        {
            EXPECT_EQ (g.begins (1), 1);
            EXPECT_EQ (g.ends (1), 1);
            EXPECT_EQ (g.values (1), 1);
            EXPECT_TRUE (g.logs[1]->wellFormed());
        }

        for (size_t i = 0; i < g.channels.size(); ++i)
        {
            // Checks the Channels still on this Bus. The moved one is skipped because it keeps the
            // trim it was dragged to.
            if (g.channels[i]->getBusNumber() == 1)
            {
                EXPECT_EQ (g.trim (i), 0.0f);
            }
        }
    }
}

TEST (BusBridgeLifetime, ANewerLeaseBreaksTheOlderDrag)
{
    BusGroup g (1);
    auto& secondBus = g.group.add();
    secondBus.setMode (CorvaneSummingAudioProcessor::busRole);
    BridgeFixture first (g);
    auto second = std::make_unique<corvane::desk::BusBridge> (secondBus, corvane::desk::makeDeskFace (true));
    second->placeOnDesk (1.0f, { 0, 0, 940, 700 });
    // This bridge is built without the fixture, so it has to be placed and given its rows before
    // row 0 can be stepped.
    second->refreshRoster();

    first.bridge->mouseDown (first.event (70, 386));
    first.bridge->mouseDrag (first.event (70, 378));
    EXPECT_TRUE (first.state().gesture().state->isCurrentFor (first.state().rows()[0].handle));

    // The second desk takes the Channel: the first one's gesture closes, its next event lets go.
    second->stepTrim (0, -1, false);
    EXPECT_EQ (g.ends (0), 1);
    EXPECT_FALSE (first.state().gesture().state->isCurrentFor (first.state().rows()[0].handle));
    // The first drag left 2.0 dB (8 px is 2.13, snapped) and the second desk's step down made it
    // 1.5. The late drag event below must not write over that.
    const float afterSecond = g.trim (0);
    first.bridge->mouseDrag (first.event (70, 340));
    EXPECT_TRUE (first.state().dragTarget().isEmpty());
    EXPECT_EQ (g.trim (0), afterSecond);
    second->endGesture();

    // The Channel's own trim control breaks a lease the same way.
    first.bridge->mouseDown (first.event (70, 386));
    first.bridge->mouseDrag (first.event (70, 383));
    ASSERT_FALSE (first.state().dragTarget().isEmpty());
    g.registry().cancelLease (g.handle (0));
    EXPECT_FALSE (g.isOpen (0));
    first.bridge->mouseDrag (first.event (70, 300));
    EXPECT_TRUE (first.state().dragTarget().isEmpty());
    EXPECT_TRUE (g.logs[0]->wellFormed());
    second.reset();
}

TEST (BusBridgeLifetime, DeletingTheBridgeMidGestureClosesTheChannelsGesture)
{
    BusGroup g (2);
    {
        BridgeFixture f (g);
        f.bridge->mouseDown (f.event (70, 386));
        f.bridge->mouseDrag (f.event (70, 360));
        EXPECT_TRUE (g.isOpen (0));
        // Deletes the bridge while the drag is held and no mouseUp will follow, so its destruction
        // has to close the Channel's gesture.
        f.bridge.reset();
        EXPECT_FALSE (g.isOpen (0));
    }
    {
        BridgeFixture f (g);
        f.bridge->stepTrim (1, 1, false);
        EXPECT_TRUE (g.isOpen (1));
        // Taken before the reset so that the gesture's state outlives its bridge, as it does when
        // a timer tick is still pending.
        auto state = f.state().gesture().state;
        f.bridge.reset();
        EXPECT_FALSE (g.isOpen (1));
        EXPECT_FALSE (state->alive);
        // A timer tick after the bridge went does nothing more.
        state->timerCallback();
    }
    EXPECT_TRUE (g.logs[0]->wellFormed());
    EXPECT_TRUE (g.logs[1]->wellFormed());
}

TEST (BusBridgeLifetime, HidingEndsEverythingOpen)
{
    BusGroup g (2);
    BridgeFixture f (g);
    // JUCE reports a visibility change only when the flag really changes, so the bridge must be
    // visible before hiding can trigger the clean-up.
    f.bridge->setVisible (true);
    f.bridge->beginTrimEntry (1);
    // The box is open for Channel 1 while the step gesture runs on Channel 0, which shows that the
    // two are separate and that hiding must end both.
    f.bridge->stepTrim (0, 1, false);
    EXPECT_TRUE (f.state().trimBox().isVisible());
    EXPECT_TRUE (g.isOpen (0));
    f.bridge->setVisible (false);
    EXPECT_FALSE (g.isOpen (0));
    EXPECT_FALSE (f.state().trimBox().isVisible());
    EXPECT_TRUE (f.state().trimEntryTarget().isEmpty());
}

TEST (BusBridgePaint, EmptyGroupsExplainThemselvesAndDisableTheKeys)
{
    BusGroup g (0);
    BridgeFixture f (g);
    for (int column = 0; column < corvane::desk::BusBridge::visibleColumns; ++column)
        EXPECT_FALSE (f.state().soloKey (column).isEnabled());
    // With no rows even Left has nothing to select, so the key is left to others.
    EXPECT_FALSE (f.press (juce::KeyPress::leftKey));

    const auto image = editor_test::paintAtScale (*f.bridge, 1.0f, juce::Colours::black);
    // The explanatory texts sit at desk y 140..180 around x 366.
    bool lit = false;
    // The image is in bridge coordinates: y is shifted by 62, and x 200 to 499 is desk 216 to 515,
    // centred on about 366. One pixel brighter than half on the black background is enough to show
    // that text was drawn.
    for (int y = 140 - 62; y < 180 - 62; ++y)
        for (int x = 200; x < 500; ++x)
            lit = lit || image.getPixelAt (x, y).getBrightness() > 0.5f;
    EXPECT_TRUE (lit);
}

TEST (BusBridgePaint, DimmedRowsKeepOpaqueFaderCaps)
{
    BusGroup g (2);
    // Soloed before the fixture so that the first roster already has row 0 dimmed.
    g.channels[1]->setSoloed (true);
    BridgeFixture f (g);
    ASSERT_TRUE (f.state().rows()[0].dimmed);
    ASSERT_FALSE (f.state().rows()[1].dimmed);

    const auto image = editor_test::paintAtScale (*f.bridge, 1.0f, juce::Colours::black);
    // Both faders rest at 0 dB; their caps must look alike.
    for (const float dy : { -20.0f, 0.0f, 20.0f })
    {
        // Subtracting the bridge's origin gives image pixels, so the middle of the first cap is
        // (54, 324). Colours are compared exactly: a cap drawn with reduced opacity would let the
        // background through and differ from the bright one.
        const auto dimmed = image.getPixelAt (70 - 16, juce::roundToInt (386.0f + dy) - 62);
        const auto bright = image.getPixelAt (126 - 16, juce::roundToInt (386.0f + dy) - 62);
        EXPECT_EQ (dimmed, bright) << dy;
    }
}
