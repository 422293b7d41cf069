#include "presets/manager/DialogWindowFixture.h"

#include <gtest/gtest.h>

// The name dialogs as the window system meets them: nothing grabs the focus for the test;
// keys go to whatever the dialog itself focused. Each scenario runs in a child of this
// executable under its own Xvfb (JUCE opens its display once per process).
namespace
{
using namespace ostrel::presets;
using Box = PresetComboBox;

struct NameDialogFocusTest : corvane::test::DialogWindowFixture
{
    static void type (const juce::String& text)
    {
        for (auto c : text)
            press (juce::KeyPress ((int) c, 0, c));
    }

    // The dialog once it has been shown and the window system's focus has arrived.
    static juce::TextEditor* settledField()
    {
        pump (200);
        auto* window = dialog();
        return window != nullptr ? window->getTextEditor ("name") : nullptr;
    }
};

TEST_F (NameDialogFocusTest, SaveDialogTakesTheTypingReturnSavesEscapeCancels)
{
    manager->shownUserPresetName = "Shown";

    for (const bool save : { false, true })
    {
        SCOPED_TRACE (save ? "Return" : "Escape");
        box.onMenuResult (10000 + Box::saveItem);
        auto* field = settledField();
        ASSERT_NE (field, nullptr);
        EXPECT_TRUE (field->hasKeyboardFocus (false));
        EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 5)) << "the shown name is selected";

        type ("My Glue");
        EXPECT_EQ (dialog()->getTextEditorContents ("name"), "My Glue");
        snapshot (*dialog(), save ? "name-dialog-typed-save" : "name-dialog-typed-cancel");
        press (juce::KeyPress (save ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));

        EXPECT_EQ (dialog(), nullptr);
        EXPECT_EQ (root.names(), save ? juce::StringArray ("My Glue.ospreset") : juce::StringArray());
    }

    EXPECT_EQ (manager->shownUserPresetName, "My Glue");
}

TEST_F (NameDialogFocusTest, RenameDialogOpensWithTheOldNameSelected)
{
    writePreset ("Night Bus", "Night Bus", {});
    box.buildPopupMenu();
    box.onMenuResult (10000 + Box::firstRenameItem);

    auto* field = settledField();
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    EXPECT_EQ (field->getText(), "Night Bus");
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 9));
    snapshot (*dialog(), "rename-dialog-opened");

    // Escape leaves the preset as it was; typing over the selection and Return renames it.
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (root.names(), juce::StringArray ("Night Bus.ospreset"));

    box.buildPopupMenu();
    box.onMenuResult (10000 + Box::firstRenameItem);
    ASSERT_NE (settledField(), nullptr);
    type ("Day Bus");
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (root.names(), juce::StringArray ("Day Bus.ospreset"));
}

TEST (NameDialogsOnScreen, RunUnderXvfb)
{
    if (corvane::test::isWindowChild())
        GTEST_SKIP();

    corvane::test::runOnScreen (1280, 800, "NameDialogFocusTest.*");
}
} // namespace
