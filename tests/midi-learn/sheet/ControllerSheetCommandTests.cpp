/*
 * Tests the commands of the controller sheet: saving and clearing the default mappings, closing by
 * key, click or destruction, and reopening. The tests call the sheet's handlers directly, then
 * compare the engine's status, the sheet's own message and what the settings file holds. The lock
 * test starts this same executable again as a child process that holds the settings lock,
 * coordinated through an environment variable and a marker file.
 */
#include "ControllerSheetFixture.h"

#include "support/ChildProcessRunner.h"
#include "ui-toolkit/services/SharedSettingsFile.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
using namespace corvane::test;

// Carries the path of the settings file to the child; its presence is also what tells the process
// that it is the child.
const char* const lockChildVariable = "CORVANE_SHEET_LOCK_CHILD";

// Lies beside the settings file, so both processes can derive its location from the one path they
// share.
juce::File heldMarker (const juce::File& settingsFile) { return settingsFile.getSiblingFile ("sheet-lock-held"); }

// Runs only as the child process of the lock test: holds the settings file's
// cross-process lock until it is killed.
TEST (ControllerSheetLockChild, Run)
{
    const char* path = std::getenv (lockChildVariable);

    // A normal run of the whole suite reaches this test too and must not sit on the lock.
    if (path == nullptr)
        GTEST_SKIP() << "only runs as a child process";

    const juce::File settingsFile (juce::String::fromUTF8 (path));
    moskin7::ui::SharedSettingsFile settings (settingsFile);
    moskin7::ui::detail::SettingsFileLock lock (settings.getLockFile());

    // Exits without creating the marker, so the parent's wait fails instead of going on with the
    // lock free.
    if (! lock.enter (5000))
        std::_Exit (2);

    // Created only once the lock is held, because the parent takes the marker as proof of that.
    heldMarker (settingsFile).create();
    // An upper limit: the parent normally kills the child sooner, and if it cannot, the child
    // still ends after a minute.
    std::this_thread::sleep_for (std::chrono::seconds (60));
    std::_Exit (3);
}

// Reads the stored XML back as a tree. A missing or unparsable entry gives an invalid tree, which
// the caller has to check for.
juce::ValueTree storedDefault (const juce::String& key)
{
    auto settings = moskin7::ui::sharedSettingsFile();
    settings->reload();
    const auto text = settings->getUserSettings()->getValue (key);
    const auto xml = juce::parseXML (text);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

TEST_F (ControllerSheetTest, SaveAndClearDefaultReportAndStoreTheMappingsWithoutTheDevice)
{
    devices->plug ("Desk A", "a");
    chooseDevice ("a");
    store (pairMapping ("tone", 1));
    store (toggleMapping ("mute", 64));
    auto& s = openOnPlainHost (busWidth, busHeight);
    EXPECT_FALSE (s.hasDefault);
    EXPECT_FALSE (s.clearDefaultWord.isVisible());

    s.saveDefaultWord.onClick();
    EXPECT_EQ (engine.status, "Default saved for new instances");
    EXPECT_EQ (s.message, "Saved as the default for new instances.");
    EXPECT_EQ (s.statusLine().text, "Saved as the default for new instances.");
    EXPECT_TRUE (s.hasDefault);
    EXPECT_TRUE (s.clearDefaultWord.isVisible());

    const auto key = juce::String ("controller.CorvaneSumming.default");
    auto settings = moskin7::ui::sharedSettingsFile();
    // Examined as raw text before any parsing, so the declaration and the line breaks are checked
    // as stored.
    const auto text = settings->getUserSettings()->getValue (key);
    EXPECT_TRUE (text.startsWith ("<?xml")) << text;
    EXPECT_TRUE (text.contains ("\r\n"));

    const auto tree = storedDefault (key);
    ASSERT_TRUE (tree.hasType ("Controller"));
    EXPECT_EQ ((int) tree["version"], 1);
    // Device "a" was chosen above, so its absence shows that saving leaves it out, not that there
    // was none to save.
    EXPECT_FALSE (tree.hasProperty ("device"));
    const auto read = ostrel::midi::readControllerTree (tree);
    ASSERT_EQ (read.size(), 2u);
    EXPECT_TRUE (read[0] == pairMapping ("tone", 1));
    EXPECT_TRUE (read[1] == toggleMapping ("mute", 64));

    s.clearDefaultWord.onClick();
    EXPECT_EQ (engine.status, "Default cleared");
    EXPECT_EQ (s.message, "New instances start with nothing mapped.");
    EXPECT_FALSE (s.hasDefault);
    EXPECT_FALSE (s.clearDefaultWord.isVisible());
    EXPECT_TRUE (settings->getUserSettings()->getValue (key).isEmpty());
    EXPECT_EQ (engine.getMappings().size(), 2u) << "this session is unchanged";

    // Without mappings there is nothing to save.
    s.removeMapping ("tone");
    s.removeMapping ("mute");
    EXPECT_FALSE (s.saveDefaultWord.isEnabled());
    // Being disabled is not enough: the word must also give up its place in the layout.
    EXPECT_TRUE (s.saveDefaultWord.getBounds().isEmpty());
}

TEST_F (ControllerSheetTest, DefaultCommandsFailWhileAnotherProcessHoldsTheSettingsLock)
{
    store (mapping ("tone", 20));
    auto& s = openOnPlainHost (busWidth, busHeight);
    // Stored while the lock is free, so that the failed clear further down has a default to leave
    // behind.
    s.saveDefault();
    ASSERT_TRUE (s.hasDefault);

    const auto settingsFile = moskin7::ui::sharedSettingsFile()->getFile();
    juce::StringPairArray env;
    env.set (lockChildVariable, settingsFile.getFullPathName());
    ChildProcessRunner holder;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // The filter limits the second copy of this executable to the lock-holding test.
    ASSERT_TRUE (holder.start ({ exe.getFullPathName(), "--gtest_filter=ControllerSheetLockChild.Run" }, env,
                               settingsFile.getSiblingFile ("sheet-lock-child.log")));
    // Without this wait the save below could get the lock before the child does and succeed.
    ASSERT_TRUE (waitForFile (heldMarker (settingsFile)));

    s.saveDefault();
    EXPECT_EQ (engine.status, "Could not save default - please try again");
    EXPECT_EQ (s.message, "Could not save default - please try again");
    EXPECT_EQ (s.statusLine().text, "Could not save default - please try again");

    s.clearDefault();
    EXPECT_EQ (engine.status, "Could not clear default - please try again");
    EXPECT_EQ (s.message, "Could not clear default - please try again");
    EXPECT_TRUE (s.hasDefault) << "read back: the default is still stored";
    EXPECT_TRUE (s.clearDefaultWord.isVisible());

    holder.kill();
    // The lock goes with the process, so the retry waits until the child has really ended.
    holder.waitForExit (5000);

    s.clearDefault();
    EXPECT_EQ (engine.status, "Default cleared");
    EXPECT_FALSE (s.hasDefault);
}

//==============================================================================
TEST_F (ControllerSheetTest, EscapeClosesLettersAreSwallowedAndTabPasses)
{
    auto& s = openOnPlainHost (busWidth, busHeight);

    // Each of these keys is consumed yet leaves the sheet open. Shift+Escape is among them: only a
    // plain Escape closes.
    for (const auto& key : { juce::KeyPress ('a'), juce::KeyPress ('s'), juce::KeyPress ('b'), juce::KeyPress ('?'),
                             juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress (juce::KeyPress::returnKey),
                             juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0) })
    {
        EXPECT_TRUE (s.keyPressed (key)) << key.getTextDescription();
        EXPECT_TRUE (s.isVisible()) << key.getTextDescription();
    }

    // Returned as unhandled, so that keyboard focus can still move with Tab and Shift+Tab.
    EXPECT_FALSE (s.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_FALSE (s.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)));

    // Started so that closing has a learn to cancel.
    engine.beginLearn ("tone");
    EXPECT_TRUE (s.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (s.isVisible());
    EXPECT_FALSE (s.isTimerRunning());
    EXPECT_TRUE (engine.learnTarget.isEmpty());
    EXPECT_EQ (engine.status, "Nothing received");
}

TEST_F (ControllerSheetTest, EscapeInEveryFieldClosesTheSheet)
{
    store (mapping ("tone", 20));
    auto& s = openOnPlainHost (busWidth, busHeight);

    for (auto* field : { &s.searchField, &s.ccField, &s.channelField, &s.fromField, &s.toField })
    {
        // Every pass ends with the sheet closed, so each field needs it opened again.
        reopen();
        s.selectControl ("tone");
        ASSERT_TRUE (s.isVisible());
        EXPECT_TRUE (field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << field->getTitle();
        // Visibility is checked only after pumping, as the sheet need not be closed yet when
        // keyPressed() returns.
        pump();
        EXPECT_FALSE (s.isVisible()) << field->getTitle();
    }
}

TEST_F (ControllerSheetTest, ScrimClickClosesAndPanelClickDoesNot)
{
    auto& s = openOnPlainHost (busWidth, busHeight);
    int closes = 0;
    s.onClose = [&] { ++closes; };

    s.mouseDown (clickAt (s, s.getPanelArea().getCentre()));
    EXPECT_TRUE (s.isVisible());
    // Three pixels beyond the panel's corner, so the click lies just outside the panel but still
    // goes to the sheet.
    s.mouseDown (clickAt (s, s.getPanelArea().getBottomRight() + juce::Point<int> (3, 3)));
    EXPECT_FALSE (s.isVisible());
    EXPECT_EQ (closes, 1);

    reopen();
    s.mouseDown (clickAt (s, { 2, 2 }));
    EXPECT_FALSE (s.isVisible());
    // One call per closing, and the callback stays in place across a reopen.
    EXPECT_EQ (closes, 2);
}

TEST_F (ControllerSheetTest, OnCloseMayDeleteTheSheet)
{
    openOnPlainHost (busWidth, busHeight);
    engine.beginLearn ("tone");
    // Destroys the sheet while its own click handler is still on the stack, so nothing that runs
    // after the callback may touch the sheet's members.
    sheet->onClose = [this] { sheet.reset(); };
    sheet->closeWord.onClick();
    EXPECT_EQ (sheet, nullptr);
    EXPECT_TRUE (engine.learnTarget.isEmpty());
}

TEST_F (ControllerSheetTest, DestructionCancelsLearningOnlyWhileVisible)
{
    openOnPlainHost (busWidth, busHeight);
    sheet->dismiss();
    // Begun after dismissing, because closing the sheet would itself cancel a learn.
    engine.beginLearn ("tone");
    sheet.reset();
    EXPECT_EQ (engine.learnTarget, "tone") << "a hidden sheet leaves the engine alone";

    openOnPlainHost (busWidth, busHeight);
    // The learn left running by the hidden sheet is picked up: the new sheet opens with its
    // parameter selected.
    EXPECT_EQ (sheet->selectedId, "tone");
    sheet.reset();
    EXPECT_TRUE (engine.learnTarget.isEmpty());
}

// Fills in a selection, a search, a message and a scroll position before closing. Only the
// selection may still be there after reopening.
TEST_F (ControllerSheetTest, ReopeningKeepsTheSelectionAndResetsSearchAndMessage)
{
    store (mapping ("tone", 20));
    auto& s = openOnPlainHost (channelWidth, channelHeight, channelWidth, channelHeight);
    s.selectControl ("tone");
    s.searchField.setText ("to", false);
    s.message = "Saved as the default for new instances.";
    s.viewport.setViewPosition (0, 100);
    s.dismiss();

    reopen();
    EXPECT_EQ (s.selectedId, "tone");
    EXPECT_TRUE (s.searchField.isEmpty());
    EXPECT_TRUE (s.message.isEmpty());
    // With the search emptied, the full list of 20 rows is back.
    EXPECT_EQ (s.rows.size(), 20u);
    // Closing stops the timer, so reopening has to start it again, at 100 ms or ten times a
    // second.
    EXPECT_TRUE (s.isTimerRunning());
    EXPECT_EQ (s.getTimerInterval(), 100);
    EXPECT_EQ (s.look.style.accentColour, juce::Colour (0xffffa033));
    EXPECT_FLOAT_EQ (s.look.style.underlineThickness, 2.0f);
}
} // namespace
