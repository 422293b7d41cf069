/*
 * Drives the plugin editor without a window: sizes and limits, the frame gate, the change between
 * Channel and Bus, keyboard shortcuts, the options menu and the processor's hook. Role 0 is the
 * Channel and role 1 the Bus. Setting the mode changes the processor alone; the editor compares it
 * with its cached role on the next frame or vertical blank, then replaces the desk view, accent
 * colours, size limits and shortcut rows. Tests therefore step a frame after a role change, except
 * where the gap between the two is what they examine.
 */
#include "EditorFixture.h"

#include "editor/desk/ChannelDeskView.h"

#include <gtest/gtest.h>

using Editor = CorvaneSummingAudioProcessorEditor;
using editor_test::ParameterLog;

namespace
{
class ConsoleEditor : public editor_test::EditorFixture
{
protected:
    // One frame after a role change made elsewhere (the header keys, a restored state).
    void switchRole (int role)
    {
        // The order matters: the frame that follows is what makes the editor see the new mode and
        // rebuild. Pointers into the old view are dead after this call.
        fixture.processor->setMode (role);
        editor->tickFrame (16.0f);
    }

    // Calls the handler directly, so no keyboard focus is needed. The result tells whether the
    // editor used the key; false leaves it to the host.
    bool press (const juce::KeyPress& key) { return editor->keyPressed (key); }
};

TEST (ConsoleEditorSizes, LimitsAreNineTenthsAndSevenFourthsHalvesToEven)
{
    const auto bus = Editor::defaultEditorSize (true);
    const auto channel = Editor::defaultEditorSize (false);
    // Each side is scaled on its own: for the Bus 940 x 0.9 = 846 and 700 x 0.9 = 630 at the
    // least, 940 x 1.75 = 1645 and 700 x 1.75 = 1225 at the most.
    EXPECT_EQ (std::vector<int> ({ bus.width, bus.height, bus.minWidth, bus.minHeight, bus.maxWidth, bus.maxHeight }),
               std::vector<int> ({ 940, 700, 846, 630, 1645, 1225 }));
    EXPECT_EQ (std::vector<int> ({ channel.width, channel.height, channel.minWidth, channel.minHeight, channel.maxWidth, channel.maxHeight }),
               std::vector<int> ({ 540, 430, 486, 387, 945, 752 }))
        << "430 x 1.75 = 752.5 rounds to the even 752";
    EXPECT_EQ (corvane::editorSizeKey (true), "CorvaneSumming.bus");
    EXPECT_EQ (corvane::editorSizeKey (false), "CorvaneSumming.channel");
}

// The gate takes clock times in seconds and returns the frame length in milliseconds, or nothing
// for a dropped frame.
TEST (ConsoleFrameGate, FirstFrameIsASixtiethCloseFramesDropAndStallsAreCapped)
{
    corvane::FrameGate gate;
    // With no earlier frame to measure from, the length is a nominal sixtieth of a second,
    // whatever the clock reads.
    EXPECT_FLOAT_EQ (gate.accept (10.0).value(), 16.666666f);
    EXPECT_FALSE (gate.accept (10.010).has_value()) << "10 ms after the last accepted frame";
    EXPECT_EQ (gate.lastFrameTime, 10.0) << "a dropped frame does not move the last time";
    // The 13 ms are counted from 10.0, the last accepted frame, not from the dropped one at
    // 10.010. Counting from the latter would give 3 ms, and a fast display could then keep the
    // gate shut for good.
    EXPECT_NEAR (gate.accept (10.013).value(), 13.0f, 0.001f);
    // The true distance is 12.5 - 10.013, about 2487 ms. The cap keeps meters and animations from
    // leaping after a stall.
    EXPECT_FLOAT_EQ (gate.accept (12.5).value(), 100.0f) << "a two-second stall";
    // The -1 stands for an empty result, so this passes only if the gate returned no length.
    EXPECT_FLOAT_EQ (gate.accept (12.5 - 1.0).value_or (-1.0f), -1.0f) << "a clock going back drops the frame";
}

TEST_F (ConsoleEditor, OpensOnTheRolesDeskAtItsDefaultSizeAndAspect)
{
    ASSERT_NE (dynamic_cast<corvane::desk::ChannelDeskView*> (editor->getView()), nullptr);
    EXPECT_EQ (editor->getCachedRole(), 0);
    EXPECT_EQ (editor->getBounds().getWidth(), 540);
    EXPECT_EQ (editor->getBounds().getHeight(), 430);
    EXPECT_EQ (editor->getView()->getBounds(), editor->getLocalBounds());
    ASSERT_NE (editor->getConstrainer(), nullptr);
    EXPECT_DOUBLE_EQ (editor->getConstrainer()->getFixedAspectRatio(), 540.0 / 430.0);
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), 486);
    EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), 752);
    ASSERT_NE (editor->getEditorSize(), nullptr);
    // The stored size is keyed by role, which lets the two desks remember different sizes.
    EXPECT_EQ (editor->getEditorSize()->widthKey(), "editor.CorvaneSumming.channel.width");
    EXPECT_EQ (editor->getConsoleLook().getAccentColour(), juce::Colour (0xffff6a3a));
    EXPECT_EQ (editor->getConsoleLook().getAccentLightColour(), juce::Colour (0xffff906d));
    EXPECT_EQ (editor->getTitle(), "Ostrel Corvane Summing");
    EXPECT_TRUE (editor->getWantsKeyboardFocus());
    EXPECT_TRUE (static_cast<bool> (fixture.processor->remoteTrimHook));
}

TEST_F (ConsoleEditor, RoleChangeRebuildsRecoloursAndKeepsEachRolesSize)
{
    editor->showShortcutSheet();
    ASSERT_NE (editor->getShortcutSheet(), nullptr);
    ASSERT_TRUE (editor->getShortcutSheet()->isVisible());
    // 594 x 473 is 1.1 times the default 540 x 430, so it keeps the fixed aspect and lies within
    // the limits. It is saved explicitly so that the return to this role below has a stored size
    // to find.
    editor->setSize (594, 473);
    editor->getEditorSize()->save();

    switchRole (1);
    EXPECT_EQ (editor->getCachedRole(), 1);
    EXPECT_EQ (dynamic_cast<corvane::desk::ChannelDeskView*> (editor->getView()), nullptr);
    ASSERT_NE (editor->getView(), nullptr);
    EXPECT_TRUE (corvane::desk::DeskView::TestAccess { *editor->getView() }.isBus());
    EXPECT_EQ (editor->getConsoleLook().getAccentColour(), juce::Colour (0xffffa033));
    EXPECT_EQ (editor->getConsoleLook().getAccentLightColour(), juce::Colour (0xffffb867));
    // The Bus has no size stored yet, so it opens at its default and does not inherit the
    // Channel's enlarged one.
    EXPECT_EQ (editor->getWidth(), 940);
    EXPECT_EQ (editor->getHeight(), 700);
    EXPECT_DOUBLE_EQ (editor->getConstrainer()->getFixedAspectRatio(), 940.0 / 700.0);
    ASSERT_NE (editor->getEditorSize(), nullptr);
    EXPECT_EQ (editor->getEditorSize()->widthKey(), "editor.CorvaneSumming.bus.width");

    // This pointer is used again after the second role change, so the sheet has to survive the
    // rebuild and merely take a new list.
    auto* sheet = editor->getShortcutSheet();
    ASSERT_TRUE (sheet->isVisible()) << "the open shortcut sheet stays";
    EXPECT_EQ (sheet->getList().rows.back().section, "Corvane Summing: keys");
    EXPECT_EQ (sheet->getList().rows.size(), editor->shortcutsFor (1).rows.size()) << "and lists the Bus rows";
    // A higher child index is nearer the front. A desk added after the sheet would otherwise cover
    // it.
    EXPECT_GT (editor->getIndexOfChildComponent (sheet), editor->getIndexOfChildComponent (editor->getView())) << "in front of the new desk";

    switchRole (0);
    EXPECT_NE (dynamic_cast<corvane::desk::ChannelDeskView*> (editor->getView()), nullptr);
    EXPECT_EQ (editor->getWidth(), 594) << "the Channel's remembered size";
    EXPECT_EQ (editor->getHeight(), 473);
    EXPECT_EQ (sheet->getList().rows.size(), editor->shortcutsFor (0).rows.size());
}

TEST_F (ConsoleEditor, KnobDragInFlightEndsItsGestureBeforeTheDeskGoes)
{
    ParameterLog log (*fixture.processor);
    // The control and its slider belong to the current view, so neither reference may be used
    // after the role change below.
    auto& tone = corvane::desk::DeskView::TestAccess { *editor->getView() }.controls()[0];
    ASSERT_EQ (tone.id, "tone");
    auto& slider = tone.knob->slider;
    const auto middle = slider.getLocalBounds().getCentre().toFloat();
    // Event times advance by 50 ms, so the slider sees an ordinary drag: 19 moves of one pixel
    // upwards, with no mouse-up at the end.
    juce::int64 t = 1000;
    slider.mouseDown (editor_test::mouseEvent (slider, middle, editor_test::leftButton, juce::Time (t += 50)));
    for (int i = 1; i < 20; ++i)
        slider.mouseDrag (editor_test::mouseEvent (slider, middle.translated (0.0f, (float) -i), editor_test::leftButton, juce::Time (t += 50)));
    ASSERT_TRUE (log.isOpen ("tone"));

    bool endedWhileViewLived = false;
    // A SafePointer turns null when its component is deleted. Read inside the log's callback, it
    // tells whether the gesture ended before or after the view was destroyed.
    juce::Component::SafePointer<juce::Component> oldView (editor->getView());
    log.onEvent = [&] (const ParameterLog::Event& e) {
        if (e.kind == ParameterLog::Event::end)
            endedWhileViewLived = oldView != nullptr;
    };

    // The rebuild has to end the drag's gesture itself, since the mouse-up can no longer reach a
    // deleted slider and the host would be left with an open gesture.
    switchRole (1);
    EXPECT_FALSE (log.isOpen ("tone"));
    EXPECT_TRUE (endedWhileViewLived);
    EXPECT_TRUE (log.wellFormed());
    EXPECT_EQ (oldView, nullptr);
}

TEST_F (ConsoleEditor, HiddenEditorRebuildsOnTheVerticalBlankWithoutTickingItsView)
{
    // The editor is on no desktop window, so JUCE reports it as not showing; the rest of the test
    // depends on that.
    ASSERT_FALSE (editor->isShowing());
    fixture.processor->setMode (1);
    editor->onVBlank (5.0);
    EXPECT_EQ (editor->getCachedRole(), 1);
    EXPECT_TRUE (corvane::desk::DeskView::TestAccess { *editor->getView() }.isBus());
    EXPECT_EQ (editor->getUpdateRefreshCount(), 0) << "no frame ran";
    // The last time is still negative, its value before any accepted frame, so the blank at 5.0
    // did not pass through the gate.
    EXPECT_LT (editor->getFrameGate().lastFrameTime, 0.0);
    EXPECT_FALSE (editor->canTick());
}

TEST_F (ConsoleEditor, ChannelKeysToggleSoloMuteAndBypassOnlyInTheirRole)
{
    ParameterLog log (*fixture.processor);
    EXPECT_TRUE (press (juce::KeyPress ('m')));
    EXPECT_EQ (fixture.valueOf ("mute"), 1.0f);
    EXPECT_TRUE (press (juce::KeyPress ('M'))) << "caps lock: key codes below 256 match lower-cased";
    EXPECT_EQ (fixture.valueOf ("mute"), 0.0f);
    EXPECT_TRUE (press (juce::KeyPress ('b')));
    EXPECT_EQ (fixture.valueOf ("bypass"), 1.0f);
    EXPECT_TRUE (press (juce::KeyPress ('s')));
    EXPECT_TRUE (fixture.processor->isSoloed());
    EXPECT_FALSE (press (juce::KeyPress ('a'))) << "A/B is the Bus's key";
    EXPECT_FALSE (press (juce::KeyPress ('m', juce::ModifierKeys::shiftModifier, 0))) << "modifiers must be equal";
    // Two gestures for two presses: m turned the mute on and M turned it off again. The shifted m
    // was refused and opened none.
    EXPECT_EQ (log.count (ParameterLog::Event::begin, "mute"), 2);
    EXPECT_TRUE (log.wellFormed()) << "one host gesture per toggle";

    // A key after the role changed and before the next frame: the action tests the
    // processor's role, the key still counts as used.
    fixture.processor->setMode (1);
    // No frame has run since the mode changed, so the editor still holds the Channel's shortcuts
    // and matches the key, but the mute must not move.
    EXPECT_TRUE (press (juce::KeyPress ('m')));
    EXPECT_EQ (fixture.valueOf ("mute"), 0.0f);
}

TEST_F (ConsoleEditor, BusKeySwitchesABAndQuestionMarkShowsTheSheetEscapeHidesIt)
{
    switchRole (1);
    EXPECT_TRUE (press (juce::KeyPress ('a')));
    EXPECT_TRUE (fixture.processor->usingB.load());
    EXPECT_FALSE (press (juce::KeyPress ('a', juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (press (juce::KeyPress ('m')));
    EXPECT_FALSE (press (juce::KeyPress ('s')));

    // The question mark comes as the slash key with shift held and ? as its text character, as
    // layouts with ? on shifted slash report it.
    EXPECT_TRUE (press (juce::KeyPress ('/', juce::ModifierKeys::shiftModifier, '?')));
    ASSERT_NE (editor->getShortcutSheet(), nullptr);
    EXPECT_TRUE (editor->getShortcutSheet()->isVisible());
    EXPECT_EQ (editor->getShortcutSheet()->getBounds(), editor->getLocalBounds());
    EXPECT_FALSE (press (juce::KeyPress ('a'))) << "other keys do nothing while the sheet shows";
    EXPECT_TRUE (fixture.processor->usingB.load());
    // Escape closes the sheet even with shift held, unlike the letter keys, whose modifiers must
    // match exactly.
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (editor->getShortcutSheet()->isVisible());
}

TEST_F (ConsoleEditor, ShortcutRowsOfBothRoles)
{
    // Flattens the key section into one string so that order, wording and the presence of an
    // action are compared at once. A star marks a row with a callback; the row for ? has none.
    auto keyRows = [] (const moskin7::ui::ShortcutList& list) {
        juce::StringArray rows;
        for (const auto& r : list.rows)
            if (r.section == "Corvane Summing: keys")
                rows.add (r.keyText + "=" + r.action + (r.callback ? "*" : ""));
        return rows.joinIntoString ("|");
    };
    EXPECT_EQ (keyRows (editor->shortcutsFor (0)),
               "S=Solo this Channel in its group*|M=Mute this Channel*|B=Toggle bypass*|?=Open this shortcut sheet");
    EXPECT_EQ (keyRows (editor->shortcutsFor (1)), "A=Toggle A/B*|B=Toggle bypass*|?=Open this shortcut sheet");
    EXPECT_EQ (editor->shortcutsFor (0).rows.front().section, "CONTROLS");
    // The last term in each sum is the number of key rows checked above, four for the Channel and
    // three for the Bus; the rest are rows of other sections.
    EXPECT_EQ (editor->shortcutsFor (0).rows.size(), 7u + 4u);
    EXPECT_EQ (editor->shortcutsFor (1).rows.size(), 7u + 9u + 3u);
}

TEST_F (ConsoleEditor, OptionsMenuItemsAndTicks)
{
    juce::PopupMenu menu;
    editor->buildOptionsMenu (menu);
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Flags become suffixes, so an item without one is a plain, enabled, unticked entry and
        // any change of state shows up in the comparison.
        items.add (item.text + (item.isSectionHeader ? "[header]" : "") + (item.isTicked ? "[x]" : "")
                   + (item.isEnabled ? "" : "[disabled]"));
    }

    // The last item ends in a single ellipsis character, hence fromUTF8, while Controller ends in
    // three separate dots.
    EXPECT_EQ (items.joinIntoString ("|"), juce::String::fromUTF8 ("OPTIONS[header]|Show tooltips[x]|Check for updates[x]|Controller...|Keyboard shortcuts\u2026"));
}

TEST_F (ConsoleEditor, DeletingTheEditorEmptiesTheProcessorsHook)
{
    // The processor outlives its editor, so a hook left behind would call into a deleted object.
    editor.reset();
    EXPECT_FALSE (static_cast<bool> (fixture.processor->remoteTrimHook));

    editor = std::make_unique<Editor> (*fixture.processor);
    EXPECT_TRUE (static_cast<bool> (fixture.processor->remoteTrimHook)) << "a second editor installs its own";
}
} // namespace
