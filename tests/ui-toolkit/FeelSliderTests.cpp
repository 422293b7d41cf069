/*
 * Drives FeelSlider with synthetic mouse, wheel and key events and checks what a host would see:
 * how many gestures begin and end, how many values are sent, and where the value lands.
 * ProbeProcessor logs the parameter events, and a JUCE attachment joins its "mix" parameter to the
 * slider. Time is faked: tests move nowMs and call timerCallback by hand, so a held wheel gesture
 * closes without waiting. The later tests delete the control from inside its own callbacks, so
 * there the code must not touch the slider after such a callback returns.
 */
#include "ui-toolkit/FeelSlider.h"

#include "midi-learn/command/LearnControllerCommand.h"

#include "ParameterProbe.h"

#include <gtest/gtest.h>

#include <memory>

using moskin7::ui::FeelSlider;
using toolkit_test::mouseEvent;
using toolkit_test::notch;
using toolkit_test::ProbeProcessor;
using Event = ProbeProcessor::Event;

namespace
{
const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
const auto ctrlLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
// Built from ctrlLeft, so it has to stay below it: constants in one source file are initialised in
// the order they are defined.
const auto ctrlShiftLeft = juce::ModifierKeys (ctrlLeft.getRawFlags() | juce::ModifierKeys::shiftModifier);

// Replaces the popup with a record of it, so a right click can be checked by count and item texts
// without opening a window.
class MenuRecordingSlider : public FeelSlider
{
public:
    int menusShown = 0;
    juce::StringArray lastMenu;

protected:
    void showMenu (juce::PopupMenu menu) override
    {
        ++menusShown;
        // Cleared on each call, so lastMenu holds the latest menu and not a running list.
        lastMenu.clear();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            lastMenu.add (it.getItem().text);
    }
};

// Both a parent component and a controller context, so a slider placed inside it can offer
// learning. The ids it is asked to learn are kept in order.
struct LearningEditor : public juce::Component, public moskin7::ui::ControllerContext
{
    juce::StringArray learned;
    void beginControllerLearn (const juce::String& id) override { learned.add (id); }
};

// A slider bound to "mix" (0..100) the way the desks bind it.
struct Control
{
    // A listener given here hears every change after the attachment has handled it.
    explicit Control (ProbeProcessor& probe, juce::Slider::Listener* heardLast = nullptr)
    {
        // The order of registration matters: this listener goes in before the attachment adds
        // itself, and that puts it behind the attachment when a change is sent out.
        if (heardLast != nullptr)
            slider.addListener (heardLast);

        // With no text box the width belongs to the track, so the drag tests can turn a value into
        // an x position and back.
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setBounds (0, 0, 220, 24);
        attachment = std::make_unique<juce::SliderParameterAttachment> (*probe.mix, slider);
        // Must follow the attachment, whose constructor sets the return value to the parameter's
        // default. The value 30 differs from the starting 50, so a reset always shows.
        slider.setDoubleClickReturnValue (true, 30.0, juce::ModifierKeys::altModifier);
    }

    // As an editor does before it drops a control: the held wheel gesture ends while the
    // attachment can still tell the host.
    ~Control() { slider.stopWheelGesture(); }

    // Declared before the attachment, which refers to it. Members are destroyed in reverse order,
    // so the attachment goes first and never outlives its slider.
    MenuRecordingSlider slider;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};

class FeelSliderTest : public ::testing::Test
{
protected:
    FeelSliderTest()
    {
        // The lambda reads nowMs at each call, so changing that field is all a test needs to do to
        // move time on.
        control->slider.clock = [this] { return nowMs; };
    }

    FeelSlider& slider() { return control->slider; }

    // Sends one wheel event. From the starting 50, a delta of 0.2 gives 55, while the same delta
    // with Shift moves by 1.
    void wheel (float delta, bool shift = false)
    {
        // Each event needs a fresh timestamp, because a second one with the same time is taken for
        // a repeat and dropped.
        eventTime += 100;
        const juce::ModifierKeys mods (shift ? juce::ModifierKeys::shiftModifier : 0);
        control->slider.mouseWheelMove (mouseEvent (control->slider, { 10, 10 }, mods, juce::Time (eventTime)),
                                        notch (delta));
    }

    // Advances in whole 60 ms timer periods and rounds up, so tick (100) would run two callbacks
    // and add 120 ms. The null check stops the loop if a callback has deleted the control.
    void tick (uint32_t ms)
    {
        for (uint32_t t = 0; t < ms && control != nullptr; t += 60)
        {
            // Time moves before the callback, so the callback sees the moment at which it would
            // have fired.
            nowMs += 60;
            control->slider.timerCallback();
        }
    }

    float positionOf (double value) { return (float) control->slider.getPositionOfValue (value); }

    // Plays a whole press, two moves and a release along the track. The halfway move makes sure
    // that results do not depend on a single jump. Equal start and end positions give a press
    // without movement.
    void drag (float fromX, float toX, juce::ModifierKeys mods)
    {
        auto& s = control->slider;
        s.mouseDown (mouseEvent (s, { fromX, 12 }, mods));
        s.mouseDrag (mouseEvent (s, { (fromX + toX) / 2, 12 }, mods));
        s.mouseDrag (mouseEvent (s, { toX, 12 }, mods));
        s.mouseUp (mouseEvent (s, { toX, 12 }, mods));
    }

    uint32_t nowMs = 10000;
    juce::int64 eventTime = 1000000;
    // Declared before control so that it is destroyed after it: the control's destructor may still
    // send a gesture end to this processor's parameter.
    ProbeProcessor probe;
    std::unique_ptr<Control> control = std::make_unique<Control> (probe);
};
} // namespace

// Two plain notches and one with Shift give 50 + 5 + 5 + 1 = 61. They are 100 ms apart, well
// within the quiet time, so they share one begin and one onAdjustStart call.
TEST_F (FeelSliderTest, WheelRunIsOneHostGestureClosedAfterTheQuietTime)
{
    int adjustStarts = 0;
    slider().onAdjustStart = [&] { ++adjustStarts; };

    wheel (0.2f);
    nowMs += 100;
    wheel (0.2f);
    nowMs += 100;
    wheel (0.2f, true);

    EXPECT_EQ (probe.count (Event::begin), 1);
    EXPECT_EQ (probe.count (Event::value), 3);
    EXPECT_NEAR (probe.mix->get(), 61.0f, 1e-3f);
    EXPECT_EQ (adjustStarts, 1);

    // Five callbacks reach 300 ms after the last notch and the gesture is still held. Three more
    // reach 480 ms, by which time it has been closed.
    tick (300);
    EXPECT_EQ (probe.count (Event::end), 0);
    tick (180);
    EXPECT_EQ (probe.count (Event::end), 1);
    EXPECT_FALSE (slider().isWheelGestureOpen());
}

// Both events carry the same timestamp, as when one wheel movement is delivered twice, and only
// the first may change the value.
TEST_F (FeelSliderTest, RepeatedWheelEventMovesOnce)
{
    const juce::Time t (eventTime);
    slider().mouseWheelMove (mouseEvent (slider(), { 5, 5 }, {}, t), notch (0.2f));
    slider().mouseWheelMove (mouseEvent (slider(), { 5, 5 }, {}, t), notch (0.2f));
    EXPECT_EQ (probe.count (Event::value), 1);
}

// Up adds 5 and Shift+Left takes away 1, so 50 becomes 54. Both keys fall in one gesture, which
// the timer closes just as it does for the wheel.
TEST_F (FeelSliderTest, ArrowKeysStepAndModifiedArrowsReachTheFrameworkSlider)
{
    EXPECT_TRUE (slider().keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (slider().keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (probe.mix->get(), 54.0f, 1e-3f);
    EXPECT_EQ (probe.count (Event::begin), 1);

    // Returning false leaves the key unhandled, so it can travel on. The value must stay at 54.
    EXPECT_FALSE (slider().keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_NEAR (probe.mix->get(), 54.0f, 1e-3f);

    tick (480);
    EXPECT_EQ (probe.count (Event::end), 1);
}

// A Shift drag of 100 pixels must land where a plain drag of 10 pixels does. The plain drag runs
// with snapping off, so that both results are raw positions and can be compared to 1e-6.
TEST_F (FeelSliderTest, FineDragMovesTenTimesSlowerAndDoesNotSnap)
{
    slider().stepSpec.snapStep = 1.0;
    const float start = positionOf (40.0);

    drag (start, start + 100.0f, shiftLeft);
    const double fine = slider().getValue();

    slider().stepSpec.snapStep = 0.0;
    drag (start, start + 10.0f, toolkit_test::leftButton);
    const double plain = slider().getValue();

    EXPECT_NEAR (fine, plain, 1e-6);
    // Close enough to a whole value to snap, yet it did not.
    const double offGrid = std::abs (fine - std::round (fine));
    EXPECT_GT (offGrid, 0.01);
    EXPECT_LE (offGrid, 0.15);
    EXPECT_EQ (probe.count (Event::begin), 2);
    EXPECT_EQ (probe.count (Event::end), 2);
}

// The grid pulls only from nearby: 37.08 is drawn to 37, while 37.5, midway between two lines,
// stays about where it was dropped.
TEST_F (FeelSliderTest, PlainDragSnapsToTheGridAndTheDetent)
{
    slider().stepSpec.snapStep = 1.0;
    drag (positionOf (10.0), positionOf (37.08), toolkit_test::leftButton);
    EXPECT_DOUBLE_EQ (slider().getValue(), 37.0);

    drag (positionOf (10.0), positionOf (37.5), toolkit_test::leftButton);
    EXPECT_NEAR (slider().getValue(), 37.5, 0.3);
    EXPECT_NE (slider().getValue(), 37.0);

    // The detent reaches further than the grid: 51.6 is 1.6 away from the default of 50, inside
    // the radius of 2, so it lands on 50 exactly.
    slider().stepSpec.defaultValue = 50.0;
    slider().stepSpec.defaultRadius = 2.0;
    drag (positionOf (10.0), positionOf (51.6), toolkit_test::leftButton);
    EXPECT_DOUBLE_EQ (slider().getValue(), 50.0);
}

// The reset happens on the press itself, as a complete begin and end pair, so there is nothing
// left for the release to close.
TEST_F (FeelSliderTest, ResetClickIsOneGestureAndItsDragsAreDropped)
{
    auto& s = slider();
    s.mouseDown (mouseEvent (s, { 150, 12 }, ctrlLeft));
    EXPECT_NEAR (s.getValue(), 30.0, 1e-5);
    EXPECT_EQ (probe.count (Event::begin), 1);
    EXPECT_EQ (probe.count (Event::end), 1);

    // The framework slider never saw this press: its drag and release change nothing.
    s.mouseDrag (mouseEvent (s, { 200, 12 }, ctrlLeft));
    s.mouseUp (mouseEvent (s, { 200, 12 }, ctrlLeft));
    EXPECT_NEAR (s.getValue(), 30.0, 1e-5);
    EXPECT_EQ (probe.count (Event::begin), 1);
    EXPECT_EQ (probe.count (Event::end), 1);

    // With Shift as well it is no reset but an ordinary drag.
    s.setValue (70.0);
    // Pressing at 80 without moving leaves 70, so the press neither resets to 30 nor jumps to the
    // pointer. The counts of 2 include the pair from the earlier reset.
    drag (positionOf (80.0), positionOf (80.0), ctrlShiftLeft);
    EXPECT_NEAR (s.getValue(), 70.0, 1e-4);
    EXPECT_EQ (probe.count (Event::begin), 2);
    EXPECT_EQ (probe.count (Event::end), 2);
}

// A refused adjustment must not even open a gesture, hence the empty event log. The arrow key
// still returns true: it was consumed, and passing it on could let someone else act on it.
TEST_F (FeelSliderTest, VetoLeavesValueAndDropsThePress)
{
    slider().allowAdjust = [] { return false; };
    drag (positionOf (10.0), positionOf (90.0), toolkit_test::leftButton);
    wheel (0.2f);
    EXPECT_TRUE (slider().keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_DOUBLE_EQ (slider().getValue(), 50.0);
    EXPECT_TRUE (probe.events.empty());
}

// The wheel step logs begin and value, so an end at index 2 proves that the old gesture was closed
// before the drag opened its own.
TEST_F (FeelSliderTest, MousePressEndsAPendingWheelGestureFirst)
{
    wheel (0.2f);
    ASSERT_TRUE (slider().isWheelGestureOpen());
    drag (positionOf (70.0), positionOf (70.0), toolkit_test::leftButton);
    ASSERT_EQ (probe.count (Event::begin), 2);
    EXPECT_EQ (probe.count (Event::end), 2);
    EXPECT_EQ (probe.events[2].kind, Event::end);
    EXPECT_FALSE (slider().isWheelGestureOpen());
}

TEST_F (FeelSliderTest, RightClickMenuOffersLearningAndReset)
{
    LearningEditor editor;
    editor.addAndMakeVisible (control->slider);
    ostrel::midi::tagControl (control->slider, "mix");

    juce::PopupMenu menu;
    ASSERT_TRUE (slider().buildControllerMenu (menu));

    std::vector<std::function<void()>> actions;
    juce::StringArray texts;
    // The actions are copied out of the menu and called directly, which stands in for the user
    // choosing an item.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.add (it.getItem().text);
        actions.push_back (it.getItem().action);
    }

    ASSERT_EQ (texts, juce::StringArray ({ "Learn controller", "Reset to default" }));
    actions[0]();
    EXPECT_EQ (editor.learned, juce::StringArray ({ "mix" }));

    actions[1]();
    EXPECT_NEAR (slider().getValue(), 30.0, 1e-5);
    EXPECT_EQ (probe.count (Event::begin), 1);
    EXPECT_EQ (probe.count (Event::end), 1);

    // The press must open the menu and start no drag, so the begin count stays at the 1 left by
    // the reset action.
    slider().mouseDown (mouseEvent (slider(), { 20, 12 }, toolkit_test::rightButton));
    EXPECT_EQ (control->slider.menusShown, 1);
    EXPECT_EQ (control->slider.lastMenu, texts);
    EXPECT_EQ (probe.count (Event::begin), 1);

    // Reset is left out when it is off or its value lies outside the range.
    slider().stepSpec.resetEnabled = false;
    juce::PopupMenu noReset;
    ASSERT_TRUE (slider().buildControllerMenu (noReset));
    EXPECT_EQ (noReset.getNumItems(), 1);

    slider().stepSpec.resetEnabled = true;
    // The parameter runs from 0 to 100, so a return value of 150 cannot be reached and only the
    // learn item remains.
    slider().setDoubleClickReturnValue (true, 150.0);
    juce::PopupMenu outside;
    ASSERT_TRUE (slider().buildControllerMenu (outside));
    EXPECT_EQ (outside.getNumItems(), 1);

    // The editor is local and dies before the fixture's slider, so the slider is taken out of it
    // first.
    editor.removeChildComponent (&control->slider);
}

// The tag alone is not enough: without a controller context among the parents no menu is built,
// the passed menu stays empty and showMenu is not called.
TEST_F (FeelSliderTest, RightClickWithoutLearningGoesToTheFrameworkSlider)
{
    juce::Component plainParent;
    plainParent.addAndMakeVisible (control->slider);
    ostrel::midi::tagControl (control->slider, "mix");

    juce::PopupMenu menu;
    EXPECT_FALSE (slider().buildControllerMenu (menu));
    EXPECT_EQ (menu.getNumItems(), 0);

    slider().mouseDown (mouseEvent (slider(), { 20, 12 }, toolkit_test::rightButton));
    slider().mouseUp (mouseEvent (slider(), { 20, 12 }, toolkit_test::rightButton));
    EXPECT_EQ (control->slider.menusShown, 0);

    plainParent.removeChildComponent (&control->slider);
}

// The action may run long after the menu was built. Calling it with the editor destroyed is the
// whole check, since it must find out by itself that its target is gone.
TEST_F (FeelSliderTest, LearnActionDoesNothingOnceTheEditorIsGone)
{
    auto editor = std::make_unique<LearningEditor>();
    editor->addAndMakeVisible (control->slider);
    ostrel::midi::tagControl (control->slider, "mix");

    juce::PopupMenu menu;
    ASSERT_TRUE (slider().buildControllerMenu (menu));
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    auto learn = it.getItem().action;

    editor->removeChildComponent (&control->slider);
    auto* learned = &editor->learned;
    editor.reset();
    learn();
    (void) learned;
    SUCCEED();
}

// Each callback that deletes the control in the middle of a step must leave no crash and
// no open host gesture behind.
TEST (FeelSliderDeletion, CallbacksThatDeleteTheControlMidGesture)
{
    enum class Where
    {
        adjustStart,
        allowAdjust,
        dragStart,
        valueChange,
        dragEnd
    };

    // Deletes the control at one chosen point. It is passed to Control as heardLast, so the
    // attachment has already told the host about an event when the control goes away.
    struct Deleter : juce::Slider::Listener
    {
        Where where;
        std::unique_ptr<Control>* owner;
        void kill()
        {
            // Unhooked first, because the control's destructor ends a held gesture and could
            // otherwise call this listener again in the middle of the deletion. With the control
            // already gone, kill does nothing.
            if (auto* c = owner->get())
                c->slider.removeListener (this);
            owner->reset();
        }
        void sliderValueChanged (juce::Slider*) override
        {
            if (where == Where::valueChange)
                kill();
        }
        void sliderDragStarted (juce::Slider*) override
        {
            if (where == Where::dragStart)
                kill();
        }
        void sliderDragEnded (juce::Slider*) override
        {
            if (where == Where::dragEnd)
                kill();
        }
    };

    for (auto where : { Where::adjustStart, Where::allowAdjust, Where::dragStart, Where::valueChange, Where::dragEnd })
    {
        ProbeProcessor probe;
        std::unique_ptr<Control> control;
        Deleter deleter;
        deleter.where = where;
        deleter.owner = &control;
        control = std::make_unique<Control> (probe, &deleter);
        uint32_t now = 1000;
        control->slider.clock = [&now] { return now; };

        if (where == Where::adjustStart)
            control->slider.onAdjustStart = [&] { deleter.kill(); };
        // Returns true after deleting, so the slider is told to go ahead and has to notice for
        // itself that it no longer exists.
        if (where == Where::allowAdjust)
            control->slider.allowAdjust = [&] { deleter.kill(); return true; };

        auto& s = control->slider;
        s.mouseWheelMove (mouseEvent (s, { 5, 5 }, {}, juce::Time (5000)), notch (0.2f));

        // A drag end comes only when the quiet time has run out, so up to ten callbacks, 600 ms,
        // are played. The loop stops as soon as the control is gone.
        for (int i = 0; i < 10 && control != nullptr; ++i)
        {
            now += 60;
            control->slider.timerCallback();
        }

        EXPECT_EQ (control, nullptr) << (int) where;

        // Deleted from inside the framework's drag start, the slider can no longer send the
        // matching drag end; every other case closes what it opened.
        if (where != Where::dragStart)
        {
            EXPECT_EQ (probe.count (Event::begin), probe.count (Event::end)) << (int) where;
        }
    }
}

// A reset opens a gesture, sets the value and closes the gesture within one press. Here the
// control vanishes at the middle step, and mouseDown must still return cleanly.
TEST (FeelSliderDeletion, ResetClickWhoseValueChangeDeletesTheControl)
{
    ProbeProcessor probe;
    auto control = std::make_unique<Control> (probe);

    struct Killer : juce::Slider::Listener
    {
        std::unique_ptr<Control>* owner;
        void sliderValueChanged (juce::Slider* s) override
        {
            s->removeListener (this);
            owner->reset();
        }
    } killer;
    killer.owner = &control;
    control->slider.addListener (&killer);

    auto& s = control->slider;
    s.mouseDown (mouseEvent (s, { 40, 12 }, ctrlLeft));
    EXPECT_EQ (control, nullptr);
}

TEST_F (FeelSliderTest, DoubleClickResetsThroughTheGate)
{
    auto& s = slider();
    s.setValue (70.0);
    // Forgets what the setup did, so the counts below belong to the double clicks alone.
    probe.events.clear();

    s.allowAdjust = [] { return false; };
    s.mouseDoubleClick (mouseEvent (s, { 20, 12 }, toolkit_test::leftButton, juce::Time::getCurrentTime(), 2));
    EXPECT_NEAR (s.getValue(), 70.0, 1e-4);

    // An empty function means no gate. As the final counts are 1, the refused double click before
    // it opened no gesture.
    s.allowAdjust = nullptr;
    s.mouseDoubleClick (mouseEvent (s, { 20, 12 }, toolkit_test::leftButton, juce::Time::getCurrentTime(), 2));
    EXPECT_NEAR (s.getValue(), 30.0, 1e-4);
    EXPECT_EQ (probe.count (Event::begin), 1);
    EXPECT_EQ (probe.count (Event::end), 1);
}

// A drag that FeelSlider's own mouse code did not begin must still close the held wheel gesture
// and count as a new adjustment. The inner scope matters: the notification sends the drag end when
// it is destroyed, just before the last two counts.
TEST_F (FeelSliderTest, DragStartedByTheFrameworkEndsTheWheelGesture)
{
    int adjustStarts = 0;
    slider().onAdjustStart = [&] { ++adjustStarts; };
    wheel (0.2f);
    ASSERT_TRUE (slider().isWheelGestureOpen());
    EXPECT_EQ (adjustStarts, 1);

    {
        // As the framework's own text box does when a typed value arrives.
        juce::Slider::ScopedDragNotification drag (slider());
        EXPECT_FALSE (slider().isWheelGestureOpen());
        EXPECT_EQ (adjustStarts, 2);
    }

    EXPECT_EQ (probe.count (Event::begin), 2);
    EXPECT_EQ (probe.count (Event::end), 2);
}
