/*
 * Drives the preset dialogs through key presses, clicks and menu results, then compares the
 * window's text, the count of modal components and the files in the preset folder. A typical
 * scenario passes a menu id to box.onMenuResult, fetches the window through dialog(), types into
 * its field and answers with Return or Escape. The box, the manager and the folder are shared by
 * the steps of a scenario, so their order matters: where a stored preset is picked, its file is
 * written and the menu built before its id is sent. The DialogWindowTest scenarios need a child
 * process with a screen, which the plain test at the end starts.
 */
#include "presets/manager/DialogWindowFixture.h"

#include <gtest/gtest.h>

// The manager's dialogs on a real screen: each scenario runs in a child of this
// executable under its own Xvfb (JUCE opens its display once per process).
namespace
{
using namespace ostrel::presets;
using corvane::test::readBytes;

// The helpers look up the current window through dialog() or ask JUCE's global desktop and modal
// manager; none of them holds on to a window between calls.
struct DialogWindowTest : corvane::test::DialogWindowFixture
{
    // The message as the window shows it to screen readers.
    static juce::String messageOf (juce::AlertWindow* window)
    {
        // It reads "<title>. <message>".
        for (auto* child : window->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getText().fromFirstOccurrenceOf (window->getName() + ". ", false, false);

        // Reached when no child is a label. A label without the title prefix gives an empty string
        // too, because fromFirstOccurrenceOf returns nothing when the text is not found. With the
        // title "Note" and the label "Note. Text" the result is "Text".
        return {};
    }

    // Counts everything placed on the desktop, popup menus included, so a scenario compares it
    // with an earlier count and not with a fixed number.
    static int desktopWindows() { return juce::Desktop::getInstance().getNumComponents(); }

    // Counts modal components of whatever kind, stacked ones included: three dialogs left open on
    // top of each other give 3.
    static int openDialogs() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    // As a user does: after the dialog has been shown and has settled.
    static void type (const juce::String& text)
    {
        pump();
        auto* window = dialog();
        // ASSERT macros return from the function they stand in, so this helper has to return void,
        // and a failure here ends the typing but not the scenario that called it.
        ASSERT_NE (window, nullptr);
        auto* field = window->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        // Typing replaces the old content instead of adding to it: a field that held "Shown" holds
        // just "Night Bus" after type ("Night Bus").
        field->grabKeyboardFocus();
        ASSERT_TRUE (field->hasKeyboardFocus (false));

        // The keys go to the window's peer, so they take the normal route to the focused
        // component. An empty text sends no key at all, which leaves the field focused and its
        // content as it was.
        for (auto c : text)
            window->getPeer()->handleKeyPress (juce::KeyPress ((int) c, 0, c));
    }

    std::string storedName (const std::string& stem)
    {
        // The name comes from inside the file and can differ from the stem: after a replace,
        // "Glue.ospreset" can hold the name "glue".
        Preset p;
        readPresetText (readBytes (presetPath (stem)), corvane::test::productCode, p);
        return p.name;
    }
};

// Cancelling comes first, so the empty folder after Escape shows that nothing was written before
// the second round saves.
TEST_F (DialogWindowTest, SaveDialogReturnSavesEscapeCancels)
{
    // The dialog offers the name of the preset on show as its starting text, so a known name is
    // set before it opens.
    manager->shownUserPresetName = "Shown";
    box.onMenuResult (10001);
    auto* window = dialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Save preset");
    EXPECT_EQ (window->getTextEditorContents ("name"), "Shown");
    snapshot (*window, "save-dialog");

    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (openDialogs(), 0);
    EXPECT_EQ (root.names(), juce::StringArray());

    box.onMenuResult (10001);
    ASSERT_NE (dialog(), nullptr);
    type ("Night Bus");
    EXPECT_EQ (dialog()->getTextEditorContents ("name"), "Night Bus");
    press (juce::KeyPress (juce::KeyPress::returnKey));
    // The file name is the typed name with its space kept, plus the extension.
    EXPECT_EQ (root.names().joinIntoString ("|"), "Night Bus.ospreset");
    EXPECT_EQ (openDialogs(), 0);
    EXPECT_EQ (storedName ("Night Bus"), "Night Bus");
    EXPECT_EQ (manager->shownUserPresetName, "Night Bus");
    EXPECT_EQ (box.getText(), "Shown"); // the box shows the new name on the next popup result
}

// Seventy characters are typed and the last six are dropped. The 64 that remain serve as both the
// file stem and the name stored in the file.
TEST_F (DialogWindowTest, NameFieldTakesSixtyFourCharacters)
{
    box.onMenuResult (10001);
    ASSERT_NE (dialog(), nullptr);
    type (juce::String::repeatedString ("x", 70));
    EXPECT_EQ (dialog()->getTextEditorContents ("name").length(), 64);
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (storedName (std::string (64, 'x')), std::string (64, 'x'));
}

TEST_F (DialogWindowTest, ReplaceAfterANameThatIsTaken)
{
    writePreset ("Glue", "Glue", { { "allsat", 0.9f } });
    // The file's bytes are kept to tell an untouched file from a rewritten one in both rounds.
    const auto before = readBytes (presetPath ("Glue"));

    // The refusing round has to run first: it must leave the file as it was, so that the second
    // round still has the same "Glue" to replace.
    for (const bool replace : { false, true })
    {
        box.onMenuResult (10001);
        ASSERT_NE (dialog(), nullptr);
        // The match ignores case: "glue" meets the stored "Glue", and the question quotes the
        // stored spelling, not the typed one.
        type ("glue");
        press (juce::KeyPress (juce::KeyPress::returnKey));

        // Return has closed the name dialog and brought up the question, so the window is fetched
        // again here.
        auto* confirm = dialog();
        ASSERT_NE (confirm, nullptr);
        EXPECT_EQ (confirm->getName(), "Replace preset?");
        EXPECT_EQ (messageOf (confirm), "A preset called \"Glue\" already exists. Replace it with the current settings?");

        if (! replace)
            snapshot (*confirm, "replace-dialog");

        press (juce::KeyPress (replace ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));
        EXPECT_EQ (openDialogs(), 0);

        if (replace)
        {
            EXPECT_NE (readBytes (presetPath ("Glue")), before);
            // Replacing keeps the file's name and changes the name inside it: "Glue.ospreset" now
            // says "glue", and no second file appears.
            EXPECT_EQ (storedName ("Glue"), "glue");
            EXPECT_EQ (root.names(), juce::StringArray { "Glue.ospreset" });
        }
        else
        {
            EXPECT_EQ (readBytes (presetPath ("Glue")), before);
        }
    }
}

TEST_F (DialogWindowTest, FailuresAreShownWithTheActionInTheTitle)
{
    writePreset ("Glue", "Glue", { { "allsat", 0.25f } });
    // The menu is built while the file is whole, so the preset is listed. Cutting the file to 50
    // bytes afterwards moves the failure to the load itself.
    box.buildPopupMenu();
    corvane::test::writeBytes (presetPath ("Glue"), readBytes (presetPath ("Glue")).substr (0, 50));
    const auto before = value ("allsat");

    // 10100 loads the preset listed by the build above, which now fails to parse.
    box.onMenuResult (10100);
    auto* message = dialog();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getName(), "Could not load preset");
    EXPECT_EQ (messageOf (message), "The preset file is damaged.");
    EXPECT_EQ (value ("allsat"), before);
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (openDialogs(), 0);

    // Rename to the name of another preset, which only the rename itself can find.
    writePreset ("Bright", "Bright", {});
    writePreset ("Calm", "Calm", {});
    // The menu is built again so that its ids refer to the folder as it is now; 10500 then opens
    // the rename dialog for "Bright".
    box.buildPopupMenu();
    box.onMenuResult (10500);
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getName(), "Rename preset");
    EXPECT_EQ (dialog()->getTextEditorContents ("name"), "Bright");
    type ("calm");
    press (juce::KeyPress (juce::KeyPress::returnKey));
    // Unlike a name the rules refuse, a taken name closes the rename dialog, and the failure
    // arrives in a window of its own.
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getName(), "Could not rename preset");
    EXPECT_EQ (messageOf (dialog()), "A preset called \"Calm\" already exists.");
    press (juce::KeyPress (juce::KeyPress::returnKey));
}

// A name the naming rules refuse, confirmed with Return or the button: the dialog stays
// with the reason above its prompt and the typing kept, focused, so the user mends it there
// and the next confirmation goes through.
TEST_F (DialogWindowTest, ARefusedNameKeepsTheDialogOpenWithTheReason)
{
    struct Case
    {
        const char* typed;
        const char* reason;
        // Picks the way of confirming: true clicks the button, false presses Return.
        bool byClick;
    };

    // Spaces count as no name at all, so they share a reason with the empty text, while dots are a
    // name without a usable character and get another.
    const Case cases[] = {
        { "", "A preset needs a name.", false },
        { "   ", "A preset needs a name.", true },
        { "...", "Please use letters or numbers in the name.", false },
    };

    // Gives the rename rounds a preset to work on, and the checks after the loops a file that must
    // have stayed the same.
    writePreset ("Glue", "Glue", {});

    // Two dialogs times three names make six rounds, and each has to end with no dialog open.
    for (const bool rename : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (rename ? "rename " : "save ") + "\"" + c.typed + "\"");
            box.buildPopupMenu();
            box.onMenuResult (rename ? 10500 : 10001);
            ASSERT_NE (dialog(), nullptr);
            auto* window = dialog();
            const auto title = window->getName();
            // Read before confirming, because a refusal puts its reason and a line break in front
            // of this prompt in the same label.
            const auto prompt = messageOf (window);
            type (c.typed);

            if (juce::String (c.typed).isEmpty())
                press (juce::KeyPress (juce::KeyPress::deleteKey)); // the selected old name goes

            if (c.byClick)
            {
                // The confirming button is found as the text button that is not "Cancel", so the
                // loop need not know the button's caption in either dialog.
                for (auto* child : window->getChildren())
                    if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() != "Cancel")
                        button->triggerClick();

                // triggerClick posts a message instead of clicking at once, so the message loop
                // must run before the result can be seen.
                pump();
            }
            else
            {
                press (juce::KeyPress (juce::KeyPress::returnKey));
            }

            // It must be the very same window, not a new one with the same text. This is an ASSERT
            // because the lines below go on using the pointer, which would dangle if the dialog
            // had been deleted.
            ASSERT_EQ (dialog(), window) << "the dialog closed";
            EXPECT_EQ (openDialogs(), 1);
            EXPECT_EQ (messageOf (window), juce::String (c.reason) + "\n" + prompt);
            EXPECT_EQ (window->getTextEditorContents ("name"), juce::String (c.typed));
            EXPECT_TRUE (window->getTextEditor ("name")->hasKeyboardFocus (false));

            // Holds in one of the six rounds, the save dialog confirmed with three spaces.
            if (! rename && c.byClick)
                snapshot (*window, "save-dialog-refused-name");

            press (juce::KeyPress (juce::KeyPress::escapeKey));
            EXPECT_EQ (openDialogs(), 0);
        }
    }

    EXPECT_EQ (root.names(), juce::StringArray { "Glue.ospreset" });
    EXPECT_EQ (storedName ("Glue"), "Glue");

    // Mended in place, the name goes through.
    box.onMenuResult (10001);
    // Typing nothing focuses the field, Delete clears a selected name and Return earns the
    // refusal, so the next dialog() finds the window that stayed open.
    type ("");
    press (juce::KeyPress (juce::KeyPress::deleteKey));
    press (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_NE (dialog(), nullptr);
    type ("Night Bus");
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (openDialogs(), 0);
    EXPECT_EQ (storedName ("Night Bus"), "Night Bus");
}

// A message that names a folder: the sentence, and below it the folder on its own line in a
// read-only, one-line field wide enough to show it whole, which the user can copy.
TEST_F (DialogWindowTest, AFolderInAMessageStandsOnItsOwnSelectableLine)
{
    const juce::String folder ("/home/someone/.config/Ostrel Audio/Presets/Corvane Summing");
    // The line break divides the message: what stands before it stays in the label, and the folder
    // after it goes to the field.
    manager->showMessage ("Could not show preset folder", ("No file browser could be opened. The presets are in\n" + folder).toStdString());
    pump();
    auto* window = dialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (messageOf (window), "No file browser could be opened. The presets are in");

    // This field is found by its type among the children, not by an id as the name field is.
    juce::TextEditor* field = nullptr;

    for (auto* child : window->getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            field = editor;

    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), folder);
    EXPECT_TRUE (field->isReadOnly());
    EXPECT_FALSE (field->isMultiLine());
    // The text's width in the field's own font is the least the field may have. The next check
    // adds that the window grew with it, so the field does not run past the edge.
    EXPECT_GE (field->getWidth(), field->getFont().getStringWidth (folder)) << "the folder is cut off";
    EXPECT_TRUE (window->getLocalBounds().contains (field->getBounds()));
    snapshot (*window, "message-folder-line");

    // Typing changes nothing; the field takes the focus with its text selected, and the
    // copy key puts the folder on the clipboard.
    field->grabKeyboardFocus();
    // A known text on the clipboard first shows that the folder read back below was put there by
    // the copy key.
    juce::SystemClipboard::copyTextToClipboard ("before");
    press (juce::KeyPress ('x', 0, 'x'));
    EXPECT_EQ (field->getText(), folder);
    field->selectAll();
    // commandModifier is Ctrl on Linux. The text character is 0, so the press counts as a shortcut
    // and not as a typed letter.
    press (juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), folder);

    // Return still answers the window.
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (openDialogs(), 0);
}

TEST_F (DialogWindowTest, DeleteAsksFirst)
{
    writePreset ("Glue", "Glue", {});
    box.buildPopupMenu();
    box.onMenuResult (10900);
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getName(), "Delete preset?");
    EXPECT_EQ (messageOf (dialog()), "Delete \"Glue\"? This cannot be undone.");
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (root.names(), juce::StringArray { "Glue.ospreset" });

    // The same id works without building the menu again, since the cancelled question changed
    // nothing in the folder.
    box.onMenuResult (10900);
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (root.names(), juce::StringArray());
}

TEST_F (DialogWindowTest, DialogsLeftOpenWhenTheManagerGoesRunNothing)
{
    writePreset ("Glue", "Glue", {});
    box.buildPopupMenu();
    box.onMenuResult (10500); // rename
    ASSERT_NE (dialog(), nullptr);
    type ("Renamed");
    // A SafePointer turns null when its component is deleted, so the check below proves that the
    // dialog is gone and not merely hidden.
    juce::Component::SafePointer<juce::Component> renameDialog (dialog());

    // Two more windows are stacked on the rename dialog, a question and a plain message, which
    // makes three.
    manager->askDelete (manager->userPresets[0]);
    manager->showMessage ("Note", "Text");
    EXPECT_EQ (openDialogs(), 3);

    // The box lets go of the manager first, so that it does not point at an object the next line
    // destroys.
    box.manager = nullptr;
    manager.reset();
    pump (100);
    EXPECT_EQ (openDialogs(), 0);
    EXPECT_EQ (renameDialog.getComponent(), nullptr);
    // The typed "Renamed" was never confirmed, so the file keeps its name and its content.
    EXPECT_EQ (root.names(), juce::StringArray { "Glue.ospreset" });
    EXPECT_EQ (storedName ("Glue"), "Glue");
}

TEST_F (DialogWindowTest, BeforeActionFalseOpensNoDialog)
{
    // The callback is the gate in front of save (10001), rename (10500) and delete (10900):
    // returning false stops the action before its dialog.
    box.beforeAction = [] { return false; };

    for (int id : { 10001, 10500, 10900 })
        box.onMenuResult (id);

    // Lets the message loop run, so that a dialog opened late would still be counted.
    pump();
    EXPECT_EQ (openDialogs(), 0);
}

TEST_F (DialogWindowTest, PopupOpensOnScreenAndClosesOnDismissal)
{
    writePreset ("Glue", "Glue", {});
    // Other windows may already be on the desktop, so the popup is recognised by the count rising
    // by one and falling back.
    const auto windows = desktopWindows();
    box.showPopup();
    pump (100);
    EXPECT_EQ (desktopWindows(), windows + 1);
    // The scenario built no menu itself, so the list was filled on the way to opening the popup.
    EXPECT_EQ (manager->userPresets.size(), 1u);
    juce::PopupMenu::dismissAllActiveMenus();
    pump (100);
    EXPECT_EQ (desktopWindows(), windows);

    // A disabled box opens nothing, and is not left marked open.
    parent.setEnabled (false);
    box.showPopup();
    pump (50);
    EXPECT_EQ (desktopWindows(), windows);
    EXPECT_FALSE (box.isPopupActive());
}

TEST (PresetDialogsOnScreen, RunUnderXvfb)
{
    // A child must not start a further child, so the launcher steps aside there.
    if (corvane::test::isWindowChild())
        GTEST_SKIP();

    // The filter is the fixture's name, which takes in the TEST_F scenarios above and leaves this
    // launcher out.
    corvane::test::runOnScreen (1280, 800, "DialogWindowTest.*");
}
} // namespace
