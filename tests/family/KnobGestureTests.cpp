/*
 * Drives a knob with made-up mouse, wheel and key events and checks the gestures and values a host
 * would see. The fixture binds one 60 px knob to the "mix" parameter of a TreeProcessor, which
 * records every begin, value and end. Its helpers call the slider's handlers directly and replace
 * its clock, so a test decides when a run of wheel or key steps has gone quiet. Most tests start
 * with setMix, which also empties the event record, and then count what one action added.
 */
#include "KnobFixture.h"

#include "midi-learn/command/LearnControllerCommand.h"

#include <gtest/gtest.h>

using namespace family_test;
using ostrel::family::Face;
using ostrel::family::Knob;
using Event = TreeProcessor::Event;

namespace
{
const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
const auto ctrlLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

// The members are public because the action table's lambdas reach them through a KnobGestures
// reference, which protected access would not allow.
class KnobGestures : public ::testing::Test
{
public:
    KnobGestures()
    {
        knob->setBounds (0, 0, 140, 200);
        // The slider reads its time from nowMs, so time stands still for it until quiet() moves it
        // on.
        knob->slider.clock = [this] { return nowMs; };
        processor.events.clear();
    }

    ostrel::family::KnobSlider& slider() { return knob->slider; }
    float mix() { return processor.parameter ("mix").convertFrom0to1 (processor.parameter ("mix").getValue()); }

    // Set the way a host would, then wiped from the record, so that later counts hold only what
    // the test itself does.
    void setMix (float value)
    {
        auto& p = processor.parameter ("mix");
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        processor.events.clear();
    }

    // Each event comes 50 ms after the one before. This time is separate from nowMs, so mouse
    // events do not advance the slider's clock.
    juce::Time nextTime()
    {
        eventTime += 50;
        return juce::Time (eventTime);
    }

    void press (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        slider().mouseDown (mouseEvent (slider(), at, mods, nextTime()));
    }

    void dragTo (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        slider().mouseDrag (mouseEvent (slider(), at, mods, nextTime()));
    }

    void release (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        slider().mouseUp (mouseEvent (slider(), at, mods, nextTime()));
    }

    // Upward drag from the slider's middle, in small steps as a mouse delivers them.
    void drag (float pixels, juce::ModifierKeys mods = leftButton)
    {
        // The slider of a 60 px knob is 68 px square, so this is its middle, inside the circle
        // that takes clicks.
        const juce::Point<float> start (34.0f, 34.0f);
        press (start, mods);
        // A drag of 40 sends 40 moves, to 1, 2 and so on up to 40 px above the start, and the
        // release lands where the last move was.
        for (float d = 1.0f; d <= pixels; d += 1.0f)
            dragTo (start.translated (0.0f, -d), mods);
        release (start.translated (0.0f, -pixels), mods);
    }

    void wheel (float delta, juce::Component* target = nullptr)
    {
        // Without a target the notch goes to the slider; the value text can be passed instead to
        // step the same parameter from there.
        auto& c = target != nullptr ? *target : static_cast<juce::Component&> (slider());
        c.mouseWheelMove (mouseEvent (c, { 30, 30 }, {}, nextTime()), notch (delta));
    }

    // Moves the clock on by 10 x 60 = 600 ms and calls the timer by hand, as no message loop runs
    // here. That is long enough to end an open wheel or key run.
    void quiet()
    {
        for (int i = 0; i < 10; ++i)
        {
            nowMs += 60;
            slider().timerCallback();
        }
    }

    uint32_t nowMs = 50000;
    juce::int64 eventTime = 2000000;
    // Declared before the knob so that it is built first and destroyed last: the knob is attached
    // to the tree and may still close a gesture while it is being destroyed.
    TreeProcessor processor;
    std::unique_ptr<Knob> knob = std::make_unique<Knob> (Face(), knobSpec (60, "MIX"), processor.tree, "mix");
};
} // namespace

TEST_F (KnobGestures, EachUserActionIsOneHostGesture)
{
    struct Action
    {
        const char* name;
        std::function<void (KnobGestures&)> run;
    };

    // Each action has to end away from 50, or the last check in the loop fails. With 5 per notch
    // the wheel run goes 55, 60, 55; the keys go 45, then 44 with Shift. Wheel and key runs stay
    // open until quiet() ends them. The reset click must remain the last entry, because the check
    // after the loop reads the value it leaves.
    const Action actions[] = {
        { "drag", [] (KnobGestures& t) { t.drag (40.0f); } },
        { "fine drag", [] (KnobGestures& t) { t.drag (40.0f, shiftLeft); } },
        { "wheel run", [] (KnobGestures& t) { t.wheel (0.2f); t.wheel (0.2f); t.wheel (-0.2f); t.quiet(); } },
        { "arrow keys", [] (KnobGestures& t) {
             t.slider().keyPressed (juce::KeyPress (juce::KeyPress::downKey));
             t.slider().keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0));
             t.quiet();
         } },
        { "reset click", [] (KnobGestures& t) { t.press ({ 34, 34 }, ctrlLeft); t.release ({ 34, 34 }, ctrlLeft); } },
    };

    for (const auto& action : actions)
    {
        // Starts every action from the same value and with an empty record, so the counts belong
        // to that action alone.
        setMix (50.0f);
        action.run (*this);
        SCOPED_TRACE (action.name);
        EXPECT_EQ (processor.count (Event::begin), 1);
        EXPECT_EQ (processor.count (Event::end), 1);
        EXPECT_GE (processor.count (Event::value), 1);
        EXPECT_TRUE (processor.gesturesWellFormed());
        EXPECT_NE (mix(), 50.0f);
    }

    // The reset click returns to the parameter's default.
    EXPECT_FLOAT_EQ (mix(), 100.0f);
}

TEST_F (KnobGestures, FineDragMovesLessAndSteppingFollowsTheGrid)
{
    setMix (50.0f);
    drag (30.0f);
    const float coarse = mix() - 50.0f;
    setMix (50.0f);
    drag (30.0f, shiftLeft);
    const float fine = mix() - 50.0f;
    // Both must be above zero, since a fine drag that did nothing would also pass the comparison
    // below.
    EXPECT_GT (coarse, 0.0f);
    EXPECT_GT (fine, 0.0f);
    EXPECT_LT (fine, coarse * 0.3f);

    // Default step feel: 5 % of the travel per notch or key, 1 % with Shift.
    setMix (50.0f);
    wheel (0.2f);
    // The range is 0 to 100, so 5 % of the travel is 5: 50 becomes 55, and the Shift key press
    // adds 1 to make 56.
    EXPECT_NEAR (mix(), 55.0f, 1.0e-3f);
    slider().keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_NEAR (mix(), 56.0f, 1.0e-3f);
    quiet();
}

TEST_F (KnobGestures, DestroyingTheKnobMidDragClosesItsGesture)
{
    setMix (50.0f);
    press ({ 34, 34 });
    dragTo ({ 34, 20 });
    ASSERT_EQ (processor.count (Event::begin), 1);
    ASSERT_EQ (processor.count (Event::end), 0);

    // No release was sent, so the end event can only come from the destruction. After this
    // slider() must not be called, and the checks use the processor alone.
    knob.reset();
    EXPECT_EQ (processor.count (Event::end), 1);
    EXPECT_TRUE (processor.gesturesWellFormed());
}

TEST_F (KnobGestures, DestroyingTheKnobDuringAWheelRunClosesItsGesture)
{
    setMix (50.0f);
    wheel (0.2f);
    // A wheel gesture stays open after its last notch until a quiet spell, and quiet() is left out
    // here on purpose.
    ASSERT_TRUE (slider().isWheelGestureOpen());
    knob.reset();
    EXPECT_EQ (processor.count (Event::begin), 1);
    EXPECT_EQ (processor.count (Event::end), 1);
}

TEST_F (KnobGestures, FinishGestureEndsThePressAndSwallowsTheRest)
{
    setMix (50.0f);
    press ({ 34, 34 });
    dragTo ({ 34, 24 });
    const float during = mix();
    EXPECT_TRUE (slider().isPressPending());

    slider().finishGesture();
    EXPECT_EQ (processor.count (Event::end), 1);
    EXPECT_FALSE (slider().isPressPending());

    // The button still counts as held for the mouse, so the remaining drag and release do arrive.
    // They must add no value event and open no second gesture.
    const auto valuesBefore = processor.count (Event::value);
    dragTo ({ 34, 0 });
    release ({ 34, 0 });
    EXPECT_EQ (processor.count (Event::value), valuesBefore);
    EXPECT_FLOAT_EQ (mix(), during);
    EXPECT_TRUE (processor.gesturesWellFormed());

    // The next press works normally again.
    drag (20.0f);
    EXPECT_EQ (processor.count (Event::begin), 2);
    EXPECT_TRUE (processor.gesturesWellFormed());

    // With no press in progress it only ends a held wheel gesture.
    wheel (0.2f);
    slider().finishGesture();
    EXPECT_FALSE (slider().isWheelGestureOpen());
    // Nothing has cleared the record since the start: one end from the finished press, one from
    // the normal drag and one from the wheel run.
    EXPECT_EQ (processor.count (Event::end), 3);
}

TEST_F (KnobGestures, RefusedInputChangesNothing)
{
    setMix (50.0f);
    slider().allowInput = [] { return false; };

    drag (40.0f);
    wheel (0.2f);
    // A refused key is still reported as used, so it is not passed on to a parent component that
    // might act on it.
    EXPECT_TRUE (slider().keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (slider().keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0)));
    slider().mouseDoubleClick (mouseEvent (slider(), { 34, 34 }, leftButton, nextTime(), 2));
    quiet();

    // Not even an empty begin and end pair may reach the host.
    EXPECT_TRUE (processor.events.empty());
    EXPECT_FLOAT_EQ (mix(), 50.0f);

    // Allowed again: the same drag moves the knob.
    slider().allowInput = [] { return true; };
    drag (40.0f);
    EXPECT_GT (mix(), 50.0f);
}

TEST_F (KnobGestures, AKnobChangeClosesTheValueTextFirst)
{
    int interactions = 0;
    knob->onInteract = [&] { ++interactions; };
    setMix (50.0f);

    knob->valueText.setVisible (true);
    knob->valueText.beginEditing();
    ASSERT_TRUE (knob->valueText.isEditing());
    // Typed but not committed: 12 must never become the parameter's value.
    knob->valueText.getEditor().setText ("12", false);

    drag (20.0f);
    EXPECT_FALSE (knob->valueText.isEditing()) << "the typed text is dropped";
    // The drag sent 20 moves, yet the owner is told once.
    EXPECT_EQ (interactions, 1);
    EXPECT_GT (mix(), 50.0f);

    // A wheel run on the knob, then a step on the value text: the knob's gesture closes
    // before the text's opens, so two gestures on one parameter never overlap.
    processor.events.clear();
    wheel (0.2f);
    ASSERT_TRUE (slider().isWheelGestureOpen());
    // Same parameter, other component: the text opens a gesture of its own, so the slider's must
    // have ended by then.
    wheel (0.2f, &knob->valueText);
    EXPECT_FALSE (slider().isWheelGestureOpen());
    // The text's run is ended by hand because quiet() only drives the slider's timer.
    knob->valueText.getCoalescer().endGesture();
    EXPECT_TRUE (processor.gesturesWellFormed());
    EXPECT_EQ (processor.count (Event::begin), 2);
}

TEST_F (KnobGestures, HitOnlyInsideTheCircleAndForcedStates)
{
    const auto& b = slider().getBounds();
    ASSERT_EQ (b.getWidth(), 68);
    EXPECT_TRUE (slider().hitTest (34, 34));
    EXPECT_TRUE (slider().hitTest (67, 33));
    EXPECT_TRUE (slider().hitTest (0, 33));
    EXPECT_FALSE (slider().hitTest (0, 0));
    EXPECT_FALSE (slider().hitTest (67, 67));
    // Inside the 68 px square but outside its circle: 26 across and 28 up from the middle is about
    // 38 px, more than the radius of 34.
    EXPECT_FALSE (slider().hitTest (60, 6));

    // The knob itself lets clicks through to what lies behind it.
    bool selfClicks = true, childClicks = false;
    // Both flags start at the opposite of the expected answer, so the checks can only pass if the
    // call writes them.
    knob->getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_TRUE (childClicks);

    EXPECT_EQ (slider().displayState(), ostrel::family::KnobSlider::DisplayState::rest);
    // The property overrides the real mouse state: 2 forces pressed, and -1 hands the decision
    // back, which gives rest here.
    slider().getProperties().set ("m7ForceState", 2);
    EXPECT_EQ (slider().displayState(), ostrel::family::KnobSlider::DisplayState::pressed);
    slider().getProperties().set ("m7ForceState", -1);
    EXPECT_EQ (slider().displayState(), ostrel::family::KnobSlider::DisplayState::rest);
}

TEST_F (KnobGestures, SliderTakesTheSpecsTexts)
{
    EXPECT_EQ (slider().getTitle(), "MIX");
    // The spec has no tooltip, so the title stands in for it.
    EXPECT_EQ (slider().getTooltip(), "MIX");
    EXPECT_TRUE (slider().getWantsKeyboardFocus());
    EXPECT_EQ (knob->valueText.getTooltip(), "Mix\nClick or press Return to type an exact value.");

    auto spec = knobSpec (76);
    spec.tooltip = "Wet and dry balance";
    Knob untitled (Face(), spec, processor.tree, "mix");
    // With no title in the spec the slider takes the parameter's own name.
    EXPECT_EQ (untitled.slider.getTitle(), "Mix");
    EXPECT_EQ (untitled.slider.getTooltip(), "Wet and dry balance");

    // Tagged for controller learning: under an editor that learns, its menu offers it.
    struct LearningEditor : juce::Component, moskin7::ui::ControllerContext
    {
        juce::StringArray learned;
        void beginControllerLearn (const juce::String& id) override { learned.add (id); }
    } editor;
    // The slider finds the editor as an ancestor, so the knob has to be its child before the menu
    // is built.
    editor.addAndMakeVisible (untitled);
    juce::PopupMenu menu;
    EXPECT_TRUE (ostrel::midi::showLearnMenu (menu, untitled.slider));
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Learn controller");
    // The item's action is run directly, so no menu has to be shown. What the editor receives is
    // the parameter ID "mix", not the name "Mix".
    it.getItem().action();
    EXPECT_EQ (editor.learned, juce::StringArray ("mix"));
}
