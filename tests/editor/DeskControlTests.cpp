/*
 * Exercises the desk's knobs and value boxes against a real processor, with a log recording the
 * gestures and values the host would see. The fixture sends mouse, wheel and key events straight
 * to the components and moves time by hand, so held runs end only when a test calls quiet(). Most
 * tests change a value, look at the parameter and then check that each gesture begin has its end.
 * Others cover geometry, art baking, button attachments and painted snapshots. The frequency box
 * test needs no desk view and uses a small parameter tree of its own.
 */
#include "EditorTestSupport.h"

#include "editor/desk/DeskView.h"
#include "editor/desk/ValueTexts.h"
#include "family/art/KnobArt.h"
#include "family/art/Store.h"

#include <gtest/gtest.h>

using namespace corvane::desk;
using editor_test::minus;
using Event = editor_test::ParameterLog::Event;

namespace
{
const auto ctrlLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

// The values are indexes into the view's control list, so they must keep the order in which the
// constructor adds the controls.
enum Control : size_t
{
    tone,
    comp,
    trim,
    allsat
};

// A desk view on a real processor with the Channel desk's three knobs and one of the Bus
// desk's, placed at scale 1.
class DeskControls : public ::testing::Test
{
public:
    DeskControls()
    {
        // The art store is shared by the whole process. Dropping it here and again in the
        // destructor keeps baked frames and registered bundles from leaking between tests.
        ostrel::family::art::Store::TestAccess::destroy();
        view = std::make_unique<editor_test::PlainDeskView> (*fixture.processor, false);
        view->setSize (540, 430);
        // The last braces hold the caption, its offset from the knob centre, the value box's
        // offset, the value text size and the caption size. Here the caption sits 62 above the
        // centre and the box 50 below it.
        view->addDeskControl ("tone", makeControlSpec (76, "TONE", "Tone of the channel", percentUnit, 25.0), { "TONE", -62, 50, 15, 12 });
        view->addDeskControl ("comp", makeControlSpec (58, "COMP", "Compression", percentUnit, 0.0), { "COMP", -50, 50, 13, 11 });
        view->addDeskControl ("trim", makeControlSpec (58, "TRIM", "Output trim", signedDbUnit, 0.0), { "TRIM", -50, 50, 13, 11 });
        view->addDeskControl ("allsat", makeControlSpec (76, "ALL SAT", {}, percentUnit, 100.0), { "ALL SAT", -62, 62, 15, 12 });
        place();

        // The sliders read the fixture's nowMs in place of real time, so the length of a wheel or
        // arrow run does not depend on how fast the test runs.
        for (auto& c : desk().controls())
            c.knob->slider.clock = [this] { return nowMs; };

        log.events.clear();
    }

    ~DeskControls() override
    {
        // The view goes before the store, since its knobs draw with the store's art.
        view.reset();
        ostrel::family::art::Store::TestAccess::destroy();
    }

    void place()
    {
        // One centre for each control the constructor adds, in unscaled design units. place()
        // therefore needs a list of at most four controls; tests that add more call placeKnob
        // themselves.
        const juce::Point<float> centres[] = { { 78, 352 }, { 175, 354 }, { 263, 354 }, { 400, 200 } };
        for (size_t i = 0; i < desk().controls().size(); ++i)
            view->placeKnob (i, centres[i]);
    }

    // Sets a value as the host would, outside any gesture, and forgets it in the log.
    void set (const juce::String& id, float v)
    {
        fixture.set (id, v);
        log.events.clear();
    }

    DeskView::TestAccess desk() const { return { *view }; }
    DeskControl& control (Control c) { return desk().controls()[c]; }
    ostrel::family::KnobSlider& slider (Control c) { return control (c).knob->slider; }
    DeskValue& box (Control c) { return *control (c).value; }

    // Event time is separate from nowMs and moves 50 ms with each event, so no two events share a
    // time stamp. The first event is stamped 3000050.
    juce::Time nextTime()
    {
        eventTime += 50;
        return juce::Time (eventTime);
    }

    juce::Point<float> sliderMiddle (Control c) { return slider (c).getLocalBounds().getCentre().toFloat(); }

    void press (Control c, juce::ModifierKeys mods = editor_test::leftButton)
    {
        slider (c).mouseDown (editor_test::mouseEvent (slider (c), sliderMiddle (c), mods, nextTime()));
    }

    void dragBy (Control c, float pixels, juce::ModifierKeys mods = editor_test::leftButton)
    {
        // Moves upwards one pixel at a time, as a real drag arrives: 30 pixels make 30 events, the
        // last 30 above the middle. Offsets count from the middle, not from the last position, so
        // a second call starts at one pixel again.
        for (float d = 1.0f; d <= pixels; d += 1.0f)
            slider (c).mouseDrag (editor_test::mouseEvent (slider (c), sliderMiddle (c).translated (0.0f, -d), mods, nextTime()));
    }

    void release (Control c, float pixels, juce::ModifierKeys mods = editor_test::leftButton)
    {
        // Released where a drag of the same length ended, so that letting go adds no movement of
        // its own.
        slider (c).mouseUp (editor_test::mouseEvent (slider (c), sliderMiddle (c).translated (0.0f, -pixels), mods, nextTime()));
    }

    void drag (Control c, float pixels, juce::ModifierKeys mods = editor_test::leftButton)
    {
        press (c, mods);
        dragBy (c, pixels, mods);
        release (c, pixels, mods);
    }

    void wheelKnob (Control c, float delta, juce::ModifierKeys mods = {})
    {
        slider (c).mouseWheelMove (editor_test::mouseEvent (slider (c), sliderMiddle (c), mods, nextTime()), editor_test::notch (delta));
    }

    void wheelBox (Control c, float delta)
    {
        box (c).mouseWheelMove (editor_test::mouseEvent (box (c), { 50, 10 }, {}, nextTime()), editor_test::notch (delta));
    }

    // Lets every held wheel and arrow run close, as 400 ms of quiet would.
    void quiet()
    {
        // Ten rounds of 60 ms make 600 ms, comfortably past the 400 ms. The timer callbacks are
        // called by hand because no message loop runs here.
        for (int i = 0; i < 10; ++i)
        {
            nowMs += 60;
            for (auto& c : desk().controls())
            {
                c.knob->slider.timerCallback();
                auto state = c.value->getCoalescer().getState();
                // The constructor replaces the sliders' clocks only; the boxes' coalescers get the
                // test clock here, before their callback reads it.
                state->clock = [this] { return nowMs; };
                state->timerCallback();
            }
        }
    }

    // Returns whether the text was accepted. After a refusal the editor is still open, so the
    // caller has to cancel it or go on from that state.
    bool type (Control c, const juce::String& text)
    {
        box (c).beginEditing();
        box (c).getEditor().setText (text, true);
        return box (c).commitEditing();
    }

    // The log listens to the processor and the view's controls are bound to its parameters, so the
    // processor is declared first and destroyed last.
    editor_test::ProcessorFixture fixture;
    editor_test::ParameterLog log { *fixture.processor };
    std::unique_ptr<DeskView> view;
    uint32_t nowMs = 100000;
    juce::int64 eventTime = 3000000;
};

// Returns the size of the list when nothing matches. In a "this before that" comparison an absent
// first event therefore fails, but an absent second one passes, so the caller must also count the
// second event.
size_t firstIndexOf (const std::vector<Event>& events, Event::Kind kind, int parameterIndex)
{
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].kind == kind && events[i].index == parameterIndex)
            return i;
    return events.size();
}
} // namespace

TEST_F (DeskControls, BuildsEachKnobAndValueBoxOnItsParameter)
{
    ASSERT_EQ (desk().controls().size(), 4u);
    const auto& t = control (tone);
    EXPECT_EQ (t.id, "tone");
    EXPECT_EQ (t.caption, "TONE");
    EXPECT_EQ (t.captionOffset, -62.0f);
    EXPECT_EQ (t.valueSize, 15.0f);
    EXPECT_EQ (t.captionSize, 12.0f);
    EXPECT_EQ (t.knob->parameter->paramID, "tone");
    // Compares addresses: the knob and the box must share one parameter object, not two with equal
    // values.
    EXPECT_EQ (&t.value->parameter, t.knob->parameter);

    // Both are the view's visible children, knob before box, in creation order.
    EXPECT_EQ (view->getIndexOfChildComponent (t.knob.get()), 0);
    EXPECT_EQ (view->getIndexOfChildComponent (t.value.get()), 1);
    // Each control adds two children, so the box of control i is child 2i + 1: trim is control 2
    // and its box is child 5.
    EXPECT_EQ (view->getIndexOfChildComponent (control (trim).value.get()), 5);
    EXPECT_TRUE (t.knob->isVisible() && t.value->isVisible());

    // The knob shows neither label nor value text of its own; the box carries the title.
    EXPECT_FALSE (t.knob->valueText.isVisible());
    EXPECT_EQ (t.knob->slider.getTitle(), "TONE");
    EXPECT_EQ (t.knob->slider.getTooltip(), "Tone of the channel");
    EXPECT_EQ (t.value->getTitle(), "TONE");
    EXPECT_EQ (t.value->getTooltip(), "TONE\nClick or press Return to type an exact value.");

    // The desk face: the Channel's accent and light levels over the desks' knob art.
    EXPECT_EQ (desk().face().accent, juce::Colour (0xffff6a3a));
    EXPECT_EQ (desk().face().artSet, "corvaneknobs");
    EXPECT_EQ (desk().face().tuning[0], 0.0f);
    EXPECT_EQ (desk().face().tuning[1], 1.0f);
    EXPECT_EQ (desk().face().tuning[2], 1.3f);
    EXPECT_EQ (desk().face().tuning[3], 2.2f);
    EXPECT_EQ (makeDeskFace (true).accent, juce::Colour (0xffffa033));
    EXPECT_TRUE (view->isOpaque());

    // An id the tree lacks adds nothing.
    EXPECT_EQ (view->addDeskControl ("nothing", makeControlSpec (58, "X", {}, percentUnit, 0.0), {}), nullptr);
    EXPECT_EQ (desk().controls().size(), 4u);
    // Four controls with a knob and a box each; the refused id left no stray child behind.
    EXPECT_EQ (view->getNumChildComponents(), 8);
    EXPECT_FALSE (view->getWantsKeyboardFocus());
}

TEST_F (DeskControls, ValueBoxesShowTheControlsTexts)
{
    set ("trim", -3.0f);
    set ("tone", 42.5f);
    EXPECT_EQ (box (trim).getValueText(), minus + "3.0 dB");
    // A half is not rounded up here: 42.5 shows as 42.
    EXPECT_EQ (box (tone).getValueText(), "42 %");
    set ("trim", 0.04f);
    // A value that rounds to zero is shown without a sign, even in the signed unit.
    EXPECT_EQ (box (trim).getValueText(), "0.0 dB");

    // Without a formatter the box shows the parameter's own text and label.
    auto plain = makeControlSpec (58, "MIX", {}, percentUnit, 100.0);
    plain.valueToText = nullptr;
    view->addDeskControl ("mix", plain, {});
    EXPECT_EQ (desk().controls().back().value->getValueText(), "100.0 %");
}

TEST_F (DeskControls, KnobAndValueBoxRectanglesFollowTheDesignGeometry)
{
    // Starts from an empty list so that the two knobs below get indexes 0 and 1 with known
    // layouts. The enum no longer matches the whole list after this.
    desk().controls().clear();
    view->removeAllChildren();
    view->addDeskControl ("tone", makeControlSpec (76, "TONE", {}, percentUnit, 25.0), { "TONE", -62, 50, 15, 12 });
    view->addDeskControl ("comp", makeControlSpec (58, "COMP", {}, percentUnit, 0.0), { "COMP", -50, 50, 15, 11 });

    struct Case
    {
        float scale;
        juce::Point<float> toneCentre, compCentre;
        juce::Rectangle<int> toneKnob, toneBox, compKnob;
        // Relative to the box. The box snaps to whole pixels but its text keeps the exact centre:
        // at scale 0.5 the knob centre is 50.5 and the box starts at 24, which leaves 26.5.
        juce::Point<float> boxTextCentre;
    };
    // Without knob art the frame is 1.5 x px: 114 for 76 px, 87 for 58 px.
    const Case cases[] = {
        { 1.0f, { 100, 200 }, { 300, 200 }, { 42, 142, 116, 116 }, { 48, 238, 104, 24 }, { 252, 155, 96, 90 }, { 52, 12 } },
        { 2.0f, { 100, 200 }, { 300, 200 }, { 84, 284, 232, 232 }, { 96, 476, 208, 48 }, { 504, 311, 192, 178 }, { 104, 24 } },
        // 0.5 x 101 - 26 = 24.5 rounds to the even 24; 0.5 x 24 = 12 high.
        { 0.5f, { 101, 200 }, { 300, 200 }, { 21, 71, 59, 58 }, { 24, 119, 52, 12 }, { 126, 77, 48, 46 }, { 26.5f, 6 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        // Set before placing, because placeKnob turns design units into pixels with the current
        // scale.
        desk().scale() = c.scale;
        view->placeKnob (0, c.toneCentre);
        view->placeKnob (1, c.compCentre);

        EXPECT_EQ (desk().controls()[0].centre, c.toneCentre);
        EXPECT_EQ (desk().controls()[0].knob->getBounds(), c.toneKnob);
        EXPECT_EQ (desk().controls()[1].knob->getBounds(), c.compKnob);
        EXPECT_EQ (desk().controls()[0].knob->uiScale, c.scale);
        EXPECT_EQ (*desk().controls()[0].knob->centre, c.toneCentre * c.scale);

        auto& b = *desk().controls()[0].value;
        EXPECT_EQ (b.getBounds(), c.toneBox);
        EXPECT_FLOAT_EQ (b.centreX, c.boxTextCentre.x);
        EXPECT_FLOAT_EQ (b.centreY, c.boxTextCentre.y);
        EXPECT_EQ (b.scale, c.scale);
        EXPECT_EQ (b.valueSize, 15.0f);
        EXPECT_EQ (b.accent, desk().face().accent);
        // The inset is one real pixel on each side at every scale, while the font grows with the
        // scale.
        EXPECT_EQ (b.getEditor().getBounds(), juce::Rectangle<int> (1, 1, c.toneBox.getWidth() - 2, c.toneBox.getHeight() - 2));
        EXPECT_FLOAT_EQ (b.getEditor().getFont().getHeight(), 15.0f * c.scale);
    }
}

TEST_F (DeskControls, PlacingAKnobBeforeItIsShownQueuesTheBakeOfItsFrame)
{
    auto& store = ostrel::family::art::Store::get();
    // The knob has no art until the bundle is registered, so this has to come before the knob is
    // placed.
    store.registerBundle ("corvaneknobs", ostrel::family::art::knobArtBundle::bundle());
    const auto* art = store.knobSpec ("corvaneknobs", 76);
    ASSERT_NE (art, nullptr);

    set ("tone", 25.0f);
    desk().scale() = 1.0f;
    view->placeKnob (tone, { 78, 352 });

    // Tone runs from 0 to 100, so 25 lies a quarter of the way along the frames. With 101 frames,
    // for example, that would be frame 25.
    const int frame = static_cast<int> (std::nearbyint (0.25f * static_cast<float> (art->frames - 1)));
    const int pixels = static_cast<int> (std::nearbyint (art->frame));
    const ostrel::family::art::LightStyle style { 0xffff6a3a, 1.0f, 0.0f, 1.0f };
    // Rebuilds the store's queue key by hand. A change to the key's format, or to the light style
    // the desk uses, has to be repeated here.
    const auto key = "prepare|corvaneknobs|knob|76|" + juce::String (pixels) + "|" + juce::String (frame)
                     + ostrel::family::art::styleKey (style);
    const ostrel::family::art::Store::TestAccess access (store);
    const auto frameKey = ostrel::family::art::knobFrameKey ("corvaneknobs", 76, pixels, frame, style, false);
    const auto rendered = [&] {
        // The cache is read under the store's lock, as baking may be changing it at the same time.
        const juce::ScopedLock sl (access.lock());
        return access.renderCache().contains (frameKey);
    };
    // The bake may already be done when the test gets here, so a queued job and a finished frame
    // both pass. After settling, only the finished frame does.
    EXPECT_TRUE (access.isBakeQueued (key) || rendered()) << key;
    EXPECT_TRUE (family_test::settleStore());
    EXPECT_TRUE (rendered());
}

TEST_F (DeskControls, TypedValuesOnTheRealParameters)
{
    const auto trimRange = "Invalid value. Enter " + minus + "12.0 dB to +12.0 dB";
    struct Case
    {
        Control control;
        juce::String typed;
        std::optional<float> value;
        juce::String error;
    };
    // Both the ASCII hyphen and the typographic minus are accepted, with or without the unit. 6.04
    // lands on 6.0, while a number outside the range is refused and not clamped. 150 passes for
    // allsat because its range reaches 200 %.
    const Case cases[] = {
        { tone, "50", 50.0f, {} },
        { tone, "50%", 50.0f, {} },
        { tone, "50 %", 50.0f, {} },
        { tone, "  12.3 ", 12.3f, {} },
        { trim, "-3", -3.0f, {} },
        { trim, minus + "3", -3.0f, {} },
        { trim, minus + "3 dB", -3.0f, {} },
        { trim, "-3dB", -3.0f, {} },
        { trim, "+6", 6.0f, {} },
        { trim, "6.04", 6.0f, {} },
        { allsat, "150", 150.0f, {} },
        { tone, "250", std::nullopt, "Invalid value. Enter 0 % to 100 %" },
        { allsat, "250", std::nullopt, "Invalid value. Enter 0 % to 200 %" },
        { trim, "13", std::nullopt, trimRange },
        { trim, minus + "12.5", std::nullopt, trimRange },
        { trim, "abc", std::nullopt, trimRange },
        { trim, "3 Hz", std::nullopt, trimRange },
        { trim, "3 apples", std::nullopt, trimRange },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        auto& b = box (c.control);
        const auto id = control (c.control).id;
        // The starting values differ from every number accepted below, so a commit that did
        // nothing could not pass.
        set ("tone", 25.0f);
        set ("trim", 1.0f);
        set ("allsat", 100.0f);
        log.events.clear();

        const bool accepted = type (c.control, c.typed);
        EXPECT_EQ (accepted, c.value.has_value());

        if (c.value.has_value())
        {
            EXPECT_NEAR (fixture.valueOf (id), *c.value, 1.0e-4f);
            EXPECT_FALSE (b.isEditing());
            EXPECT_EQ (log.count (Event::begin, id), 1);
            EXPECT_EQ (log.count (Event::end, id), 1);
        }
        else
        {
            // The editor stays open with the user's text, the error as its tooltip.
            EXPECT_TRUE (b.isEditing());
            EXPECT_TRUE (b.isErrorShown());
            EXPECT_EQ (b.getEditor().getText(), c.typed);
            EXPECT_EQ (b.getEditor().getTooltip(), c.error);
            // A refused text must not even open a gesture, or the host would record an edit that
            // never happened.
            EXPECT_TRUE (log.events.empty());
            b.cancelEditing();
        }

        EXPECT_TRUE (log.wellFormed());
    }
}

TEST_F (DeskControls, EachUserActionIsOneHostGesture)
{
    struct Action
    {
        const char* name;
        std::function<void (DeskControls&)> run;
    };
    // Runs of wheel steps or arrow keys stay open until quiet() closes them, so those actions end
    // with it. The steps are 0.5 dB, or 0.1 dB with Shift, so from 3.0 the knob's arrow run goes
    // 3.5, 4.0, 3.9 and its wheel run ends at 3.5. Neither returns to its starting value, which
    // the last check relies on.
    const Action actions[] = {
        { "knob drag", [] (DeskControls& t) { t.drag (trim, 30.0f); } },
        { "fine knob drag", [] (DeskControls& t) { t.drag (trim, 30.0f, shiftLeft); } },
        { "knob wheel run", [] (DeskControls& t) { t.wheelKnob (trim, 0.2f); t.wheelKnob (trim, 0.2f); t.wheelKnob (trim, -0.2f); t.quiet(); } },
        { "knob arrow run", [] (DeskControls& t) {
             t.slider (trim).keyPressed (juce::KeyPress (juce::KeyPress::upKey));
             t.slider (trim).keyPressed (juce::KeyPress (juce::KeyPress::upKey));
             t.slider (trim).keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0));
             t.quiet();
         } },
        { "knob reset click", [] (DeskControls& t) { t.press (trim, ctrlLeft); t.release (trim, 0.0f, ctrlLeft); } },
        { "typed value", [] (DeskControls& t) { t.type (trim, "-4.5"); } },
        { "box wheel run", [] (DeskControls& t) { t.wheelBox (trim, 0.2f); t.wheelBox (trim, 0.2f); t.quiet(); } },
        { "box arrow run", [] (DeskControls& t) {
             t.box (trim).keyPressed (juce::KeyPress (juce::KeyPress::upKey));
             t.box (trim).keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
             t.quiet();
         } },
        { "box reset click", [] (DeskControls& t) { t.box (trim).mouseDown (editor_test::mouseEvent (t.box (trim), { 50, 10 }, ctrlLeft, t.nextTime())); } },
    };

    for (const auto& action : actions)
    {
        SCOPED_TRACE (action.name);
        set ("trim", 3.0f);
        log.events.clear();
        action.run (*this);
        EXPECT_EQ (log.count (Event::begin, "trim"), 1);
        EXPECT_EQ (log.count (Event::end, "trim"), 1);
        EXPECT_GE (log.count (Event::value, "trim"), 1);
        // Counted over all parameters this time, so an action that also touched another control
        // would fail.
        EXPECT_EQ (log.count (Event::begin), 1);
        EXPECT_TRUE (log.wellFormed());
        EXPECT_NE (fixture.valueOf ("trim"), 3.0f);
    }

    // The reset clicks return to the default of 0 dB.
    set ("trim", 3.0f);
    press (trim, ctrlLeft);
    release (trim, 0.0f, ctrlLeft);
    EXPECT_FLOAT_EQ (fixture.valueOf ("trim"), 0.0f);
}

TEST_F (DeskControls, StepsFollowTheUnitKindsGrid)
{
    set ("tone", 25.0f);
    // A percent control moves by 5, or by 1 with Shift: 25, 30, 31. The decibel control below
    // moves by 0.5 and 0.1: 0, 0.5, 0.6. Knob and box have to agree on these steps.
    wheelKnob (tone, 0.2f);
    EXPECT_NEAR (fixture.valueOf ("tone"), 30.0f, 1.0e-3f);
    slider (tone).keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_NEAR (fixture.valueOf ("tone"), 31.0f, 1.0e-3f);
    quiet();

    set ("trim", 0.0f);
    slider (trim).keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_NEAR (fixture.valueOf ("trim"), 0.5f, 1.0e-3f);
    quiet();
    box (trim).keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_NEAR (fixture.valueOf ("trim"), 0.6f, 1.0e-3f);
    quiet();
    EXPECT_TRUE (log.wellFormed());
}

TEST_F (DeskControls, AKnobGestureFinishesEveryOtherControlFirst)
{
    set ("comp", 10.0f);
    set ("trim", 0.0f);
    box (comp).beginEditing();
    box (comp).getEditor().setText ("77", true);
    // A wheel step on one box leaves the text being typed in another alone, so both stay in flight
    // until the knob is pressed.
    wheelBox (trim, 0.2f);
    ASSERT_TRUE (log.isOpen ("trim"));
    ASSERT_TRUE (box (comp).isEditing());

    int calls = 0;
    // Runs at the moment between the two gestures: the other controls must already be finished
    // while tone has not yet begun. Checks made after the drag could not tell that order.
    control (tone).onAdjustStart = [&] {
        ++calls;
        EXPECT_FALSE (log.isOpen ("trim"));
        EXPECT_FALSE (box (comp).isEditing());
        EXPECT_FALSE (log.isOpen ("tone"));
    };

    drag (tone, 20.0f);
    EXPECT_EQ (calls, 1);

    // The typed text was discarded and never sent; the trim run ended before tone began.
    EXPECT_FALSE (box (comp).isEditing());
    EXPECT_FLOAT_EQ (fixture.valueOf ("comp"), 10.0f);
    EXPECT_EQ (log.count (Event::begin, "comp"), 0);
    const int trimIndex = editor_test::ParameterLog::indexOf (*fixture.processor, "trim");
    const int toneIndex = editor_test::ParameterLog::indexOf (*fixture.processor, "tone");
    EXPECT_LT (firstIndexOf (log.events, Event::end, trimIndex), firstIndexOf (log.events, Event::begin, toneIndex));
    // Also needed by the order check above, which would pass if tone had never begun.
    EXPECT_EQ (log.count (Event::begin, "tone"), 1);
    EXPECT_TRUE (log.wellFormed());

    // Typing into a knob's own box is discarded when the knob turns.
    set ("trim", 0.0f);
    box (trim).beginEditing();
    box (trim).getEditor().setText ("5", true);
    wheelKnob (trim, 0.2f);
    quiet();
    EXPECT_FALSE (box (trim).isEditing());
    // One wheel step up from 0. The typed 5 would have given 5, or 5.5 if it had been committed
    // before the step.
    EXPECT_FLOAT_EQ (fixture.valueOf ("trim"), 0.5f);

    // A box showing an error returns to its value when its own knob turns.
    EXPECT_FALSE (type (trim, "abc"));
    ASSERT_TRUE (box (trim).isErrorShown());
    wheelKnob (trim, 0.2f);
    quiet();
    EXPECT_FALSE (box (trim).isEditing());
    EXPECT_FALSE (box (trim).isErrorShown());
    EXPECT_TRUE (log.wellFormed());
}

TEST_F (DeskControls, AValueBoxFinishesItsOwnKnobsGestureFirst)
{
    struct Step
    {
        const char* name;
        std::function<void (DeskControls&)> run;
    };
    const Step steps[] = {
        { "arrow", [] (DeskControls& t) { t.box (tone).keyPressed (juce::KeyPress (juce::KeyPress::upKey)); } },
        { "wheel", [] (DeskControls& t) { t.wheelBox (tone, 0.2f); } },
        { "typed", [] (DeskControls& t) { t.type (tone, "61"); } },
        { "reset", [] (DeskControls& t) { t.box (tone).mouseDown (editor_test::mouseEvent (t.box (tone), { 50, 10 }, ctrlLeft, t.nextTime())); } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        set ("tone", 50.0f);
        log.events.clear();
        // Leaves the knob's run open on purpose: without quiet() its gesture waits for more wheel
        // steps when the box is used.
        wheelKnob (tone, 0.2f);
        ASSERT_TRUE (slider (tone).isWheelGestureOpen());
        ASSERT_TRUE (log.isOpen ("tone"));

        step.run (*this);
        EXPECT_FALSE (slider (tone).isWheelGestureOpen());
        quiet();
        // One gesture from the knob and one from the box. A count of 1 would mean that the box had
        // joined the knob's open gesture.
        EXPECT_EQ (log.count (Event::begin, "tone"), 2);
        EXPECT_TRUE (log.wellFormed());
    }
}

TEST_F (DeskControls, FinishingTheControlsEndsEverythingInFlight)
{
    // A knob press, then what value boxes can hold open beside it.
    press (tone);
    // The press alone is not enough here; the drag gives tone an open gesture that finishing has
    // to end.
    dragBy (tone, 10.0f);
    wheelBox (comp, 0.2f);
    box (allsat).keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    box (trim).beginEditing();
    box (trim).getEditor().setText ("5", true);
    ASSERT_TRUE (slider (tone).isPressPending());
    ASSERT_TRUE (log.isOpen ("tone") && log.isOpen ("comp") && log.isOpen ("allsat"));

    // True means that the view still exists afterwards; the next test covers the other answer.
    EXPECT_TRUE (view->finishControlGestures());
    EXPECT_FALSE (log.isOpen ("tone") || log.isOpen ("comp") || log.isOpen ("allsat"));
    EXPECT_FALSE (slider (tone).isPressPending());
    EXPECT_FALSE (box (trim).isEditing());
    EXPECT_FLOAT_EQ (fixture.valueOf ("trim"), 0.0f);
    EXPECT_TRUE (log.wellFormed());

    // The rest of the finished press is swallowed.
    const auto before = log.events.size();
    // The mouse button is still down as far as the slider knows. Further moves and the release
    // must not reopen a gesture that the host has already seen end.
    dragBy (tone, 30.0f);
    release (tone, 30.0f);
    EXPECT_EQ (log.events.size(), before);
}

TEST_F (DeskControls, AViewDeletedWhileFinishingStopsThere)
{
    wheelBox (comp, 0.2f);
    box (trim).beginEditing();
    const int compIndex = editor_test::ParameterLog::indexOf (*fixture.processor, "comp");
    // A host may close the editor in answer to a parameter event. Ending comp's run sends such an
    // event, and the view is then deleted while it is still inside finishControlGestures.
    log.onEvent = [&] (const Event& e) {
        if (e.kind == Event::end && e.index == compIndex)
            view.reset();
    };

    auto* raw = view.get();
    // False tells the caller that the view is gone, so nothing may be read through the raw pointer
    // from here on.
    EXPECT_FALSE (raw->finishControlGestures());
    EXPECT_EQ (view, nullptr);
    EXPECT_TRUE (log.wellFormed());
}

TEST_F (DeskControls, ButtonAttachmentsBindKeysToSwitches)
{
    juce::ToggleButton key ("MUTE");
    auto attachment = makeButtonAttachment (fixture.processor->parameters, "mute", key);
    ASSERT_NE (attachment, nullptr);
    key.setToggleState (true, juce::sendNotificationSync);
    EXPECT_GE (fixture.parameter ("mute").getValue(), 0.5f);
    EXPECT_EQ (log.count (Event::begin, "mute"), 1);

    // The other direction: a change from the host has to move the key too.
    set ("mute", 0.0f);
    EXPECT_FALSE (key.getToggleState());

    // An id the tree lacks binds nothing.
    juce::ToggleButton other;
    // The second button must be left unbound, so switching it on may not reach the mute parameter
    // and, through it, the first key.
    auto none = makeButtonAttachment (fixture.processor->parameters, "nothing", other);
    other.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (key.getToggleState());
}

TEST (DeskValueBox, TypedNumbersTakeTheUnitsAndScalesTheParameterShows)
{
    // A parameter that shows "Hz" below 10 kHz and "kHz" above.
    family_test::TreeProcessor processor;
    auto& freq = processor.parameter ("freq");
    DeskValue box (freq, "AIR", {});

    struct Case
    {
        const char* typed;
        std::optional<float> value;
    };
    // A bare number takes the unit in which the current value is shown, so 15 typed over 12 kHz
    // means 15000 Hz. An explicit unit overrides that and its case is ignored. 800 Hz and 0.8 kHz
    // are the same value, below the 1000 Hz minimum, and a bare k or MHz is not a known unit.
    const Case cases[] = {
        { "1.5 kHz", 1500.0f },
        { "1.5kHz", 1500.0f },
        { "800 Hz", std::nullopt },
        { "2000 Hz", 2000.0f },
        { "0.8 kHz", std::nullopt },
        { "15", 15000.0f },
        { "15 KHZ", 15000.0f },
        { "15 k", std::nullopt },
        { "15 MHz", std::nullopt },
        { "fast", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // 12 kHz puts the box in its kHz display before every case, and none of the accepted
        // values equals it.
        freq.setValueNotifyingHost (freq.convertTo0to1 (12000.0f));
        processor.events.clear();
        box.beginEditing();
        box.getEditor().setText (c.typed, true);
        EXPECT_EQ (box.commitEditing(), c.value.has_value());
        // Half a hertz of room for the trip through the normalised 0 to 1 range and back.
        if (c.value.has_value())
            EXPECT_NEAR (freq.convertFrom0to1 (freq.getValue()), *c.value, 0.5f);
        else
            EXPECT_EQ (box.getEditor().getTooltip(), "Invalid value. Enter 1000 Hz to 22.0 kHz");
        box.cancelEditing();
        // Checked after the cancel as well, so cancelling a refused text must not send anything
        // either.
        EXPECT_EQ (processor.events.empty(), ! c.value.has_value());
        EXPECT_TRUE (processor.gesturesWellFormed());
    }
}

TEST_F (DeskControls, SnapshotsOfTheChannelControlsOverTheirKnobArt)
{
    auto& store = ostrel::family::art::Store::get();
    store.registerBundle ("corvaneknobs", ostrel::family::art::knobArtBundle::bundle());
    set ("tone", 40.0f);
    set ("comp", 15.0f);
    set ("trim", -3.0f);
    set ("allsat", 100.0f);

    for (float scale : { 1.0f, 2.0f })
    {
        // Size and scale come before place(), which needs the new scale, and settling comes before
        // painting so that the picture shows finished art.
        view->setSize (juce::roundToInt (540 * scale), juce::roundToInt (430 * scale));
        desk().scale() = scale;
        place();
        ASSERT_TRUE (family_test::settleStore());

        // The view already lays itself out at the desk scale, so painting at 1 avoids scaling
        // twice.
        const auto image = editor_test::paintAtScale (*view, 1.0f, juce::Colour (0xff15171b));
        EXPECT_TRUE (editor_test::writeSnapshot (image, "desk-controls-x" + juce::String ((int) scale)));

        // Each value box sits under its knob, inside the view.
        for (auto& c : desk().controls())
        {
            EXPECT_TRUE (view->getLocalBounds().contains (c.value->getBounds()));
            // Compared with the knob's centre, not its bottom edge, because the box overlaps the
            // art frame: at scale 1 a 76 px knob centred at 200 reaches down to 258 and its box
            // starts at 238.
            EXPECT_GT (c.value->getY(), c.knob->getBounds().getCentreY());
        }
    }
}

TEST_F (DeskControls, ANumberWithoutUnitIsCentredAlone)
{
    auto spec = makeControlSpec (58, "WIDTH", {}, percentUnit, 0.0);
    // An empty unit leaves the number alone in the box, so it has to be centred without room kept
    // for a unit.
    spec.valueToText = [] (float) { return ostrel::family::Shown { "88", {} }; };
    auto* knob = view->addDeskControl ("width", spec, { {}, 0, 50, 15, 12 });
    ASSERT_NE (knob, nullptr);
    view->placeKnob (desk().controls().size() - 1, { 100, 100 });
    auto& b = *desk().controls().back().value;

    const auto image = editor_test::paintAtScale (b, 1.0f, juce::Colours::transparentBlack);
    // The limits start crossed over, so a box that painted nothing keeps right below left and
    // fails the assertion after the scan.
    int left = image.getWidth(), right = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                left = std::min (left, x), right = std::max (right, x);
    ASSERT_GE (right, left);
    // The added 1 counts the full width of the last column: ink in columns 10 to 19 covers 10 to
    // 20, with its centre at 15. The tolerance allows for uneven space at the sides of the digits.
    EXPECT_NEAR ((float) (left + right + 1) / 2.0f, b.centreX, 1.5f);
}
