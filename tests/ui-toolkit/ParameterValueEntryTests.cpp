/*
 * Checks how typed text becomes a parameter value and how the value box turns editing, clicks,
 * wheel and arrow keys into host gestures. The parser is tested alone with a table; the box is
 * tested through a fixture that binds it to the gain parameter of a recording processor. Input
 * goes straight into the box's handlers, and the result is read back from the parameter and from
 * the recorded begin, value and end entries. Time for the step gesture comes from a fake clock,
 * while text and key reports of the editor need the message queue to be run before they can be
 * checked.
 */
#include "ui-toolkit/ParameterValueEntry.h"

#include "ParameterProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using moskin7::ui::parseValueText;
using moskin7::ui::ParameterValueEntry;
using toolkit_test::mouseEvent;
using toolkit_test::notch;
using toolkit_test::ProbeProcessor;
using Event = ProbeProcessor::Event;

TEST (ParseValueText, AcceptsClassicNumbersWithTheirUnitOnly)
{
    struct Case
    {
        const char* text;
        const char* unit;
        // Empty where the parser must refuse the text.
        std::optional<float> expected;
    };
    // The minus sign literals are split because a hex escape takes in every hex digit that
    // follows: joined to the 6 of 6.5, the last escape would become a different, too large number.
    // Of the numeric extremes, 1e39 is beyond the largest float, about 3.4e38, and 1e-400 is too
    // small even for a double. 0x1p4 is hexadecimal notation for 1 times 2 to the power of 4,
    // hence 16.
    const Case cases[] = {
        { "1e3", "", 1000.0f },
        { "  -6.0 DB  ", "dB", -6.0f },
        { "12 dB", "db", 12.0f },
        { "12dB", "dB", 12.0f },
        { "\xe2\x88\x92"
          "6.5",
          "", -6.5f }, // U+2212 minus sign
        { "\xe2\x88\x92"
          "3 dB",
          "dB", -3.0f },
        { "+3", "", 3.0f },
        { "0x1p4", "", 16.0f },
        { ".5", "", 0.5f },
        { "1,5", "", std::nullopt },
        { "1.000,5", "", std::nullopt },
        { "5 apples", "", std::nullopt },
        { "5 Hz", "dB", std::nullopt },
        { "inf", "", std::nullopt },
        { "nan", "", std::nullopt },
        { "1e39", "", std::nullopt },
        { "1e-400", "", std::nullopt },
        { "", "", std::nullopt },
        { " dB", "dB", std::nullopt },
        { "abc", "", std::nullopt },
    };

    for (auto& c : cases)
    {
        const auto got = parseValueText (juce::String::fromUTF8 (c.text), c.unit);
        // Stops the test on a mismatch, so that both optionals are known to hold a value when they
        // are dereferenced below.
        ASSERT_EQ (got.has_value(), c.expected.has_value()) << c.text;
        if (got)
        {
            EXPECT_FLOAT_EQ (*got, *c.expected) << c.text;
        }
    }
}

namespace
{
const auto ctrlLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
const auto ctrlShiftLeft = juce::ModifierKeys (ctrlLeft.getRawFlags() | juce::ModifierKeys::shiftModifier);

class ValueEntryTest : public ::testing::Test
{
protected:
    ValueEntryTest()
    {
        box.setBounds (0, 0, 120, 40);
        box.setTextConverters ([] (float v) { return juce::String (v, 1) + " dB"; },
                               [] (const juce::String& t) { return parseValueText (t, "dB"); });
        // Replaces the coalescer's time source with nowMs, so the end of a step gesture depends on
        // runTimer and not on how fast the test runs.
        box.getCoalescer().getState()->clock = [this] { return nowMs; };
    }

    void type (const juce::String& text)
    {
        box.getEditor().setText (text, true);
        // The editor reports text changes through its message queue.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // The editor reports Return and Escape through its message queue as well.
    bool press (int keyCode)
    {
        const bool used = box.getEditor().keyPressed (juce::KeyPress (keyCode));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return used;
    }

    const juce::String tooltip = juce::String::fromUTF8 ("TRIM â output level");

    // Plays the timer by hand in ticks of 60 ms, moving the clock before each callback. Durations
    // round up to whole ticks: 300 gives 5 ticks, 180 gives 3 and 100 would give 2. The running
    // check comes first on each tick because a callback may stop the timer.
    void runTimer (uint32_t ms)
    {
        auto state = box.getCoalescer().getState();
        for (uint32_t t = 0; t < ms; t += 60)
        {
            nowMs += 60;
            if (state->isTimerRunning())
                state->timerCallback();
        }
    }

    uint32_t nowMs = 1000;
    ProbeProcessor probe;
    // Declared last because its initialiser needs probe and tooltip, and so that it is destroyed
    // before the parameter it refers to.
    ParameterValueEntry box { *probe.gain, "Trim", tooltip };
};
} // namespace

TEST_F (ValueEntryTest, ShowsTheParameterAndNamesItself)
{
    EXPECT_EQ (box.getValueText(), "0.0 dB");
    EXPECT_EQ (box.getName(), "Trim");
    EXPECT_EQ (box.getEditor().getName(), "Trim exact value");
    EXPECT_FALSE (box.getEditor().isVisible());

    // 6 dB is (6 + 24) / 48 = 0.625 normalised. The queue is run before the shown text is read.
    probe.gain->setValueNotifyingHost (probe.gain->convertTo0to1 (6.0f));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (box.getValueText(), "6.0 dB");
}

TEST_F (ValueEntryTest, UnchangedOrEqualTextClosesWithoutAGesture)
{
    box.beginEditing();
    ASSERT_TRUE (box.isEditing());
    EXPECT_EQ (box.getEditor().getText(), "0.0 dB");
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_FALSE (box.isEditing());

    // The second round types different text for the same number: "0" parses to the current 0.0, so
    // it must close without an event just as the untouched text does.
    box.beginEditing();
    type ("0");
    press (juce::KeyPress::returnKey);
    EXPECT_FALSE (box.isEditing());
    EXPECT_TRUE (probe.events.empty());
}

TEST_F (ValueEntryTest, ValidTextIsOneCompleteGesture)
{
    box.beginEditing();
    type (juce::String::fromUTF8 ("\xe2\x88\x92"
                                  "7.5 dB"));
    press (juce::KeyPress::returnKey);

    EXPECT_FALSE (box.isEditing());
    // An assertion that stops the test, since the lines below index the list.
    ASSERT_EQ (probe.events.size(), 3u);
    EXPECT_EQ (probe.events[0].kind, Event::begin);
    EXPECT_EQ (probe.events[1].kind, Event::value);
    EXPECT_EQ (probe.events[2].kind, Event::end);
    EXPECT_FLOAT_EQ (probe.gain->get(), -7.5f);
}

TEST_F (ValueEntryTest, BadTextKeepsTheEditorOpenAndLeavesTheValue)
{
    // Two kinds of bad text take the same path: "30" is a valid number outside the range of -24 to
    // 24, the others are refused by the parser.
    for (auto text : { "abc", "30", "1,5", "inf" })
    {
        box.beginEditing();
        type (text);
        press (juce::KeyPress::returnKey);

        EXPECT_TRUE (box.isEditing()) << text;
        EXPECT_TRUE (box.isErrorShown()) << text;
        EXPECT_EQ (box.getEditor().getTooltip(), "Invalid value. Enter -24.0 dB to 24.0 dB") << text;
        EXPECT_EQ (box.getDescription(), "Invalid value. Enter -24.0 dB to 24.0 dB") << text;
        EXPECT_FLOAT_EQ (probe.gain->get(), 0.0f);

        // Any further typing clears the marks; Escape leaves without applying.
        type (juce::String (text) + "x");
        EXPECT_FALSE (box.isErrorShown()) << text;
        EXPECT_EQ (box.getEditor().getTooltip(), tooltip);
        EXPECT_TRUE (press (juce::KeyPress::escapeKey));
        EXPECT_FALSE (box.isEditing());
    }

    EXPECT_TRUE (probe.events.empty());
}

TEST_F (ValueEntryTest, ClickingAwayFromBadTextDiscardsIt)
{
    box.beginEditing();
    type ("nonsense");
    // Calls the focus handler directly, as the box is never on screen to lose real focus. Here the
    // text does not parse and is dropped; further down the same call commits the valid "3".
    box.getEditor().onFocusLost();
    EXPECT_FALSE (box.isEditing());
    EXPECT_FALSE (box.isErrorShown());
    EXPECT_TRUE (probe.events.empty());

    box.beginEditing();
    type ("3");
    box.getEditor().onFocusLost();
    EXPECT_FLOAT_EQ (probe.gain->get(), 3.0f);
    EXPECT_EQ (probe.count (Event::begin), 1);
}

TEST_F (ValueEntryTest, VetoedCommitKeepsTheEditorOpen)
{
    box.beginEditing();
    type ("5");
    // The veto is installed after editing has begun, so it is the commit that meets it and not the
    // opening of the editor.
    box.allowAdjust = [] { return false; };
    EXPECT_FALSE (box.commitEditing());
    EXPECT_TRUE (box.isEditing());
    EXPECT_TRUE (probe.events.empty());
}

TEST_F (ValueEntryTest, ResetClickIsOneGestureAndCtrlShiftClickEdits)
{
    probe.gain->setValueNotifyingHost (probe.gain->convertTo0to1 (9.0f));
    // Setting the start value was recorded as a value entry too, and would upset the counts below.
    probe.events.clear();

    box.mouseDown (mouseEvent (box, { 10, 10 }, ctrlLeft));
    // Back at the parameter's default of 0 dB, already on the press and without a release.
    EXPECT_FLOAT_EQ (probe.gain->get(), 0.0f);
    EXPECT_EQ (probe.count (Event::begin), 1);
    EXPECT_EQ (probe.count (Event::value), 1);
    EXPECT_EQ (probe.count (Event::end), 1);
    EXPECT_FALSE (box.isEditing());

    box.mouseDown (mouseEvent (box, { 10, 10 }, ctrlShiftLeft));
    EXPECT_TRUE (box.isEditing());
}

TEST_F (ValueEntryTest, WheelAndArrowStepsAreOneCoalescedGesture)
{
    int starts = 0;
    box.onAdjustStart = [&] { ++starts; };

    // Four steps are accepted: two wheel notches, Up, and Down with Shift. Up with Ctrl is refused
    // and left for others, which is why it adds neither a start nor a value.
    box.mouseWheelMove (mouseEvent (box, { 5, 5 }, {}, juce::Time (1000)), notch (0.2f));
    box.mouseWheelMove (mouseEvent (box, { 5, 5 }, {}, juce::Time (1100)), notch (0.2f));
    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (box.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));

    EXPECT_EQ (starts, 4);
    EXPECT_EQ (probe.count (Event::begin), 1);
    EXPECT_EQ (probe.count (Event::value), 4);
    // Normalised, the value goes 0.5 + 3 * 0.05 - 0.01 = 0.64, and 0.64 * 48 - 24 = 6.72 dB.
    EXPECT_NEAR (probe.gain->get(), 6.72f, 1e-3f); // three 5 % steps up, one 1 % step down

    // The gesture must still be open after 300 ms without a step and must be closed at 480 ms in
    // total.
    runTimer (300);
    EXPECT_EQ (probe.count (Event::end), 0);
    runTimer (180);
    EXPECT_EQ (probe.count (Event::end), 1);
}

TEST_F (ValueEntryTest, StepsAreIgnoredWhileEditingOrVetoed)
{
    box.beginEditing();
    box.mouseWheelMove (mouseEvent (box, { 5, 5 }, {}, juce::Time (1000)), notch (0.2f));
    box.cancelEditing();

    box.allowAdjust = [] { return false; };
    box.mouseWheelMove (mouseEvent (box, { 5, 5 }, {}, juce::Time (1200)), notch (0.2f));
    // A vetoed arrow key still reports as used, although it changes nothing.
    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    box.mouseDown (mouseEvent (box, { 10, 10 }, ctrlLeft));
    box.mouseDown (mouseEvent (box, { 10, 10 }, toolkit_test::leftButton));

    EXPECT_FALSE (box.isEditing());
    EXPECT_TRUE (probe.events.empty());
}

TEST_F (ValueEntryTest, MouseExitEndsTheStepGesture)
{
    box.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    // No timer tick has run, so the end that follows can come from the mouse exit alone.
    EXPECT_EQ (probe.count (Event::end), 0);
    box.mouseExit (mouseEvent (box, { 200, 5 }, {}));
    EXPECT_EQ (probe.count (Event::end), 1);
}

TEST (ValueEntryDeletion, AdjustCallbackThatDeletesTheBox)
{
    ProbeProcessor probe;
    auto box = std::make_unique<ParameterValueEntry> (*probe.gain, "Trim", "");
    // The start callback destroys the box while its own keyPressed is still running. No event may
    // follow, which shows that the callback comes before the gesture begins and that the step is
    // dropped once the box is gone.
    box->onAdjustStart = [&] { box.reset(); };
    box->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (box, nullptr);
    EXPECT_TRUE (probe.events.empty());

    box = std::make_unique<ParameterValueEntry> (*probe.gain, "Trim", "");
    // Now the box dies one stage later, inside the host's notification of the begin. The gesture
    // is already open at that point, so it must still be closed: the counts of begin and end have
    // to match even without a box.
    probe.onEvent = [&] (const Event& e) { if (e.kind == Event::begin) box.reset(); };
    box->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (box, nullptr);
    EXPECT_EQ (probe.count (Event::begin), probe.count (Event::end));
}
