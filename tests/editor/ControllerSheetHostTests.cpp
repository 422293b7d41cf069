/*
 * Checks how the editor hosts its controller sheet: opening, key handling, replacement on a role
 * change and the start of learning. The tests go through the editor's own calls and then look at
 * the sheet it holds. A role change takes effect only with the next tickFrame, which deletes the
 * sheet, so each check fetches the sheet again instead of keeping a pointer.
 */
#include "EditorFixture.h"

#include "midi-learn/sheet/ControllerSheet.h"

#include <gtest/gtest.h>

using Editor = CorvaneSummingAudioProcessorEditor;

namespace
{
class ControllerSheetHost : public editor_test::EditorFixture
{
protected:
    // Null both when the editor has no sheet and when it holds another type, so tests assert on it
    // before use.
    ostrel::midi::ControllerSheet* sheet() const { return dynamic_cast<ostrel::midi::ControllerSheet*> (editor->getControllerSheet()); }
};

TEST_F (ControllerSheetHost, OpeningDismissesTheShortcutSheetAndListsTheAutomatableParameters)
{
    editor->showShortcutSheet();
    editor->openControllerSheet();
    ASSERT_NE (sheet(), nullptr);
    EXPECT_TRUE (sheet()->isVisible());
    EXPECT_FALSE (editor->getShortcutSheet()->isVisible());
    EXPECT_EQ (sheet()->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (sheet()->getParentComponent(), editor.get());
    EXPECT_EQ (sheet()->look.style.accentColour, juce::Colour (0xffff6a3a));
    EXPECT_EQ (sheet()->look.style.underlineThickness, 2.0f);
    EXPECT_TRUE (sheet()->isTimerRunning());

    // Counted from the processor, so a new automatable parameter needs no change here.
    size_t automatable = 0;
    for (auto* p : fixture.processor->getParameters())
        automatable += p->isAutomatable() ? 1u : 0u;
    EXPECT_EQ (sheet()->controls.size(), automatable);
}

TEST_F (ControllerSheetHost, SwallowsEveryKeyButTabAndEscapeClosesIt)
{
    editor->openControllerSheet();
    ASSERT_NE (sheet(), nullptr);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('m')));
    EXPECT_EQ (fixture.valueOf ("mute"), 0.0f) << "swallowed, not a shortcut";
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Escape hides the sheet but keeps the object, unlike the role change below.
    EXPECT_FALSE (sheet()->isVisible());
}

TEST_F (ControllerSheetHost, RoleChangeDeletesTheSheetAndANewOneOpensOnTheNewKeeper)
{
    editor->openControllerSheet();
    ASSERT_NE (sheet(), nullptr);
    fixture.processor->setMode (1);
    editor->tickFrame (16.0f);
    EXPECT_EQ (editor->getControllerSheet(), nullptr);

    editor->openControllerSheet();
    ASSERT_NE (sheet(), nullptr);
    // Compares addresses: an equal but separate keeper would fail.
    EXPECT_EQ (&sheet()->editorSize, editor->getEditorSize()) << "the sheet holds the keeper of the new role";
    EXPECT_EQ (sheet()->look.style.accentColour, juce::Colour (0xffffa033));
    sheet()->updateWindowSizeButtons();
}

TEST_F (ControllerSheetHost, LearnCommandOpensTheSheetAndStartsLearning)
{
    editor->beginControllerLearn ("tone");
    ASSERT_NE (sheet(), nullptr);
    // No openControllerSheet call comes first; the learn command has to open the sheet itself.
    EXPECT_TRUE (sheet()->isVisible());
    EXPECT_EQ (fixture.processor->midiLearn.learnTarget, "tone");
}
} // namespace
