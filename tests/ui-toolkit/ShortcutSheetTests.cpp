/*
 * Checks the list of keyboard shortcuts and the sheet that shows it over an editor. The list turns
 * key presses into display text, tags its rows with a section and runs the action that belongs to
 * a pressed key. The sheet copies the rows when it is shown, asks a look object for the layout and
 * the drawing, and follows the size of the editor. A recording look with simple fixed geometry
 * makes the expected rectangles easy to work out and notes which rows were painted. Keys and
 * clicks are passed directly to the components, and a counter tells how often the sheet was
 * dismissed.
 */
#include "ui-toolkit/ShortcutSheet.h"

#include <gtest/gtest.h>

namespace
{
using namespace moskin7::ui;

// Lays every row out in one column below a fixed card and records what it was asked to draw.
struct RecordingLook : ShortcutSheetLook
{
    Layout layoutRows (juce::Rectangle<int> bounds, const std::vector<ShortcutSheet::Row>& rows) override
    {
        Layout layout;
        // For an editor of 600 x 400 the card is (50, 50, 500, 300) and the viewport inside it
        // (60, 60, 480, 280).
        layout.card = bounds.reduced (50);
        layout.viewport = layout.card.reduced (10);
        layout.listWidth = layout.viewport.getWidth();
        // Each row is 20 high, so two rows make a list of 40 and three make 60.
        layout.listHeight = 20 * (int) rows.size();
        for (int i = 0; i < (int) rows.size(); ++i)
            layout.items.push_back ({ i, {}, false, 0, i * 20, layout.listWidth, 20, 100 });
        return layout;
    }

    int getScrollBarThickness() override { return thickness; }
    void drawSheet (juce::Graphics&, juce::Rectangle<int>, juce::Rectangle<int>) override { ++sheets; }
    void drawSectionHeading (juce::Graphics&, juce::Rectangle<float>, const juce::String&, bool) override {}
    void drawRow (juce::Graphics&, juce::Rectangle<int>, int, const ShortcutSheet::Row& row) override { drawn.add (row.action); }
    void coverPartialRows (juce::Graphics&, juce::Rectangle<int>, juce::Rectangle<int>, int, int) override {}
    // A colour picked to be recognised later, as proof that the sheet passed its scroll bar to the
    // look.
    void styleScrollBar (juce::ScrollBar& bar) override { bar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::red); }

    int thickness = 5;
    int sheets = 0;
    // Actions in the order they were painted. Nothing clears it, so a second paint would append
    // the rows again.
    juce::StringArray drawn;
};

TEST (ShortcutList, KeyTextsFollowTheModifiersAndKeys)
{
    // The modifiers come out in the fixed order CTRL, ALT, SHIFT, whatever the order of the flags,
    // and letters are shown in upper case.
    const auto all = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier;
    EXPECT_EQ (ShortcutList::keyTextFor (juce::KeyPress ('a', all, 'a')), "CTRL ALT SHIFT A");
    EXPECT_EQ (ShortcutList::keyTextFor (juce::KeyPress ('?', 0, '?')), "?");
    EXPECT_EQ (ShortcutList::keyTextFor (juce::KeyPress (juce::KeyPress::escapeKey)), "ESC");
    EXPECT_EQ (ShortcutList::keyTextFor (juce::KeyPress (juce::KeyPress::returnKey)), "ENTER");
    // Backspace and Delete deliberately share one text.
    EXPECT_EQ (ShortcutList::keyTextFor (juce::KeyPress (juce::KeyPress::backspaceKey)), "DELETE");
    EXPECT_EQ (ShortcutList::keyTextFor (juce::KeyPress (juce::KeyPress::deleteKey)), "DELETE");
    EXPECT_EQ (ShortcutList::keyTextFor (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)), "SHIFT UP");
    EXPECT_EQ (ShortcutList::keyTextFor (juce::KeyPress ('S', juce::ModifierKeys::ctrlModifier, 0)), "CTRL S");
    // Keys without a text of their own fall back to JUCE's description, so the expected value is
    // taken from JUCE and not spelled out.
    EXPECT_EQ (ShortcutList::keyTextFor (juce::KeyPress (juce::KeyPress::F5Key)), juce::KeyPress (juce::KeyPress::F5Key).getTextDescription());
}

TEST (ShortcutList, RowsKeepTheirSectionAndDispatchTheirKeys)
{
    int soloed = 0, muted = 0;
    ShortcutList list;
    // A row takes the section that is set at the time it is added, so this must come before the
    // first addKey.
    list.section = "DESK";
    list.addKey (juce::KeyPress ('S', 0, 's'), "Solo", [&soloed] { ++soloed; });
    // One row may answer to several key presses but shows a single text. The dispatch of the
    // lower-case key further down goes through this pair.
    list.add ({ juce::KeyPress ('M', 0, 'm'), juce::KeyPress ('m', 0, 'm') }, "M", "Mute", [&muted] { ++muted; });
    list.addControlRows();

    // Two rows added here plus seven from addControlRows. The test stops on a mismatch because the
    // rows are indexed below.
    ASSERT_EQ (list.rows.size(), 9u);
    EXPECT_EQ (list.rows[0].section, "DESK");
    EXPECT_EQ (list.rows[0].keyText, "S");
    EXPECT_EQ (list.rows[2].section, "CONTROLS");

    const char* expected[][2] = { { "Drag", "Adjust" },
                                  { "SHIFT + drag", "Fine adjust, 10x finer" },
                                  { "Wheel", "Step on the parameter grid" },
                                  { "SHIFT + wheel", "Fine steps" },
                                  { "Double-click", "Reset to default; value box: type an exact value" },
                                  { "CMD + click", "Reset to default" },
                                  { "ARROWS", "Nudge one grid step; SHIFT = fine" } };
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ (list.rows[i + 2].keyText, expected[i][0]);
        EXPECT_EQ (list.rows[i + 2].action, expected[i][1]);
        // Control rows describe mouse and general gestures; having no keys, they can never be
        // matched by dispatch.
        EXPECT_TRUE (list.rows[i + 2].keys.isEmpty());
    }

    EXPECT_TRUE (list.dispatch (juce::KeyPress ('S', 0, 's')));
    EXPECT_TRUE (list.dispatch (juce::KeyPress ('m', 0, 'm')));
    EXPECT_FALSE (list.dispatch (juce::KeyPress ('x', 0, 'x')));
    EXPECT_EQ (soloed, 1);
    EXPECT_EQ (muted, 1);
}

struct SheetFixture : ::testing::Test
{
    SheetFixture()
    {
        editor.setSize (600, 400);
        list.section = "KEYS";
        list.addKey (juce::KeyPress ('S', 0, 's'), "Solo");
        list.addKey (juce::KeyPress ('M', 0, 'm'), "Mute");
        // Set before the sheet is shown, so that no dismissal escapes the counter.
        sheet.onDismiss = [this] { ++dismissed; };
        sheet.showOver (editor, look, list);
    }

    // The point is in the coordinates of the target itself. A click on the list at (5, 5) is
    // therefore not the point (5, 5) of the sheet, which would lie on the veil.
    void clickAt (juce::Component& target, juce::Point<float> p)
    {
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                  1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, juce::Time::getCurrentTime(), p,
                                  juce::Time::getCurrentTime(), 1, false);
        target.mouseDown (e);
    }

    juce::Component editor;
    std::shared_ptr<RecordingLook> look = std::make_shared<RecordingLook>();
    ShortcutList list;
    // Declared after the editor, the look and the list, so it is destroyed before them and leaves
    // the editor while that still exists.
    ShortcutSheet sheet;
    int dismissed = 0;
};

TEST_F (SheetFixture, CoversTheEditorAndLaysOutThroughTheLook)
{
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_EQ (sheet.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (sheet.getCardBounds(), juce::Rectangle<int> (50, 50, 500, 300));
    EXPECT_EQ (sheet.getViewport().getBounds(), juce::Rectangle<int> (60, 60, 480, 280));
    EXPECT_EQ (sheet.getList().getHeight(), 40);
    EXPECT_EQ (sheet.getViewport().getScrollBarThickness(), 5);
    EXPECT_EQ (sheet.getViewport().getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId), juce::Colours::red);

    // The sheet must follow a resize by itself, without another showOver: 800 x 500 less 50 on
    // each side gives a card of 700 x 400.
    editor.setSize (800, 500);
    EXPECT_EQ (sheet.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (sheet.getCardBounds(), juce::Rectangle<int> (50, 50, 700, 400));

    // The editor is not on the desktop, so nothing is painted until this snapshot asks for it.
    // That is why the drawn rows can be compared exactly, with each action appearing once.
    const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds());
    EXPECT_GE (look->sheets, 1);
    EXPECT_EQ (look->drawn, juce::StringArray ({ "Solo", "Mute" }));

    EXPECT_EQ (sheet.getTitle(), "Keyboard shortcuts");
    EXPECT_EQ (sheet.getDescription(), "The plugin's shortcut and gesture guide");
    EXPECT_TRUE (sheet.getWantsKeyboardFocus());
}

TEST_F (SheetFixture, EscClosesOtherKeysPassOn)
{
    // S belongs to a row of the sheet, yet the sheet does not use it: the key is reported as
    // unused and can go on to the editor. Escape with Shift is not the closing key either.
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress ('S', 0, 's')));
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_EQ (dismissed, 0);

    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (dismissed, 1);
}

TEST_F (SheetFixture, ClicksOnTheCardKeepItOpenClicksOnTheVeilClose)
{
    // The card covers x from 50 to 549 and y from 50 to 349, as the right and bottom edges of a
    // rectangle are exclusive. The first two clicks hit its opposite corner pixels.
    clickAt (sheet, { 50, 50 });
    clickAt (sheet, { 549, 349 });
    // The list is a separate component inside the card, so its clicks must not end up closing the
    // sheet.
    clickAt (sheet.getList(), { 5, 5 });
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_EQ (dismissed, 0);

    // x = 550 is the first column to the right of the card.
    clickAt (sheet, { 550, 200 });
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (dismissed, 1);
}

TEST_F (SheetFixture, RowsAreCopiedOnEveryShow)
{
    // Added to the source list while the sheet is open. The sheet works on its own copy, so it
    // still has two rows until it is shown again.
    list.addKey (juce::KeyPress ('B', 0, 'b'), "Bypass");
    EXPECT_EQ (sheet.getList().rows.size(), 2u);

    sheet.dismiss();
    sheet.showOver (editor, look, list);
    EXPECT_EQ (sheet.getList().rows.size(), 3u);
    EXPECT_EQ (sheet.getList().getHeight(), 60);
}
} // namespace
