/*
 * Checks what a user preset save reports to the processor and to the manager's callbacks, and how
 * revealing the presets folder reports success or failure. The fixture records both callbacks, so
 * each save test compares three views of one event: the manager's name, the processor's shown
 * preset and the recorded calls. The reveal tests swap the opener function and run the message
 * loop by hand, because an opener's failure reaches the caller through a posted message.
 */
#include "presets/manager/PresetManagerFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace ostrel::presets;

struct ShownAfterSave : corvane::test::ManagerFixture
{
    std::vector<juce::String> shown;
    int listChanges = 0;

    ShownAfterSave()
    {
        // Set in the constructor, so the base fixture must have made the manager in its own
        // constructor; one made in SetUp would come too late.
        manager->onUserPresetShown = [this] (const juce::String& name) { shown.push_back (name); };
        manager->onPresetListChanged = [this] { ++listChanges; };
    }
};

TEST_F (ShownAfterSave, ASaveShowsTheSavedPresetAsALoadWould)
{
    // Index 0 without a user name is the start state, so the checks below show that a save
    // replaces the name and keeps the index.
    processor->shownPreset.set (0, {});
    const auto changes = processor->changeCounter.load();

    // The name is trimmed before use: " My Glue " is stored and shown as "My Glue".
    ASSERT_TRUE (manager->saveUserPreset (" My Glue ", false).ok());

    EXPECT_EQ (manager->shownUserPresetName, "My Glue");
    EXPECT_EQ (processor->getShownPreset().userPresetName, "My Glue");
    EXPECT_EQ (processor->getShownPreset().factoryIndex, 0);
    EXPECT_EQ (processor->changeCounter.load(), changes + 1);
    EXPECT_EQ (shown, std::vector<juce::String> { "My Glue" });
    EXPECT_EQ (listChanges, 1);

    // The stored state names it, so a reopened session shows it too.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    // Overwrites the shown preset first, so the name checked below can come from the restored
    // state alone.
    processor->shownPreset.set (-1, {});
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (processor->getShownPreset().userPresetName, "My Glue");

    // Replacing it after the user confirmed is a save like any other.
    ASSERT_TRUE (manager->saveUserPreset ("my glue", true).ok());
    EXPECT_EQ (processor->getShownPreset().userPresetName, "my glue");
    EXPECT_EQ (shown.back(), "my glue");
}

TEST_F (ShownAfterSave, ARefusedSaveLeavesTheShownPresetAlone)
{
    writePreset ("Taken", "Taken", {});
    // Sets the processor directly; the refresh on the next line brings the manager's own copy of
    // the name into step, and must not fire onUserPresetShown, as shown has to stay empty.
    processor->shownPreset.set (2, "Before");
    manager->refreshShownUserPreset();
    const auto changes = processor->changeCounter.load();

    // Two names are blank once trimmed, and the third collides with the file written above while
    // overwriting is not allowed.
    for (const auto* name : { "", "   ", "Taken" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (manager->saveUserPreset (name, false).ok());
        EXPECT_EQ (manager->shownUserPresetName, "Before");
        EXPECT_EQ (processor->getShownPreset().userPresetName, "Before");
        EXPECT_EQ (processor->getShownPreset().factoryIndex, 2);
    }

    EXPECT_EQ (processor->changeCounter.load(), changes);
    EXPECT_TRUE (shown.empty());
    EXPECT_EQ (listChanges, 0);
}

// Runs the message loop ten times for 5 ms, about 50 ms in all, so posted calls get delivered. A
// check that nothing arrived covers just that time.
void pumpMessages()
{
    for (int i = 0; i < 10; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

TEST_F (ShownAfterSave, RevealTellsTheUserWhyNothingOpened)
{
    std::vector<Result> late;
    const auto collect = [&late] (const Result& r) { late.push_back (r); };
    EXPECT_TRUE (manager->revealPresetFolder (collect).ok());
    EXPECT_EQ (opened, std::vector<std::string> { root.path() });
    pumpMessages();
    EXPECT_TRUE (late.empty());

    // An opener that started and then failed: the user learns it later, on the message
    // thread, with the folder on a line of its own.
    const auto noBrowserText = "No file browser could be opened. The presets are in\n" + root.path();
    // Reports failure from inside the call itself, the earliest possible moment, and the result
    // must still wait for the message loop.
    manager->openFolder = [] (const std::string&, moskin7::ui::OpenOutcome outcome) { outcome (false); };
    EXPECT_TRUE (manager->revealPresetFolder (collect).ok());
    EXPECT_TRUE (late.empty()) << "told before the call returned";
    pumpMessages();
    ASSERT_EQ (late.size(), 1u);
    EXPECT_EQ (late[0].code, codeNoFileBrowser);
    EXPECT_EQ (late[0].message, noBrowserText);

    // Without an opener the failure is known at once, so it comes back as the return value with
    // the same text.
    manager->openFolder = nullptr;
    const auto noOpener = manager->revealPresetFolder (collect);
    EXPECT_EQ (noOpener.code, codeNoFileBrowser);
    EXPECT_EQ (noOpener.message, noBrowserText);

    // A folder that cannot be made: its parent is a file.
    corvane::test::writeBytes (root.file ("plain file"), "x");
    auto config = processor->makePresetManager();
    config.overrideRoots = { juce::String (root.file ("plain file")) + "/Presets" };
    PresetManager blocked (std::move (config));
    bool called = false;
    // The folder has to exist before the opener is asked, so a failed creation must return before
    // this runs.
    blocked.openFolder = [&] (const std::string&, moskin7::ui::OpenOutcome) { called = true; };
    const auto uncreatable = blocked.revealPresetFolder();
    EXPECT_FALSE (called);
    EXPECT_EQ (uncreatable.code, codeWriteFailed);
    EXPECT_EQ (uncreatable.message, "Could not create the presets folder\n" + root.file ("plain file") + "/Presets");
}

// The opener's failure can arrive after the desk and its manager are gone: nothing runs.
TEST_F (ShownAfterSave, ALateOpenerFailureAfterTheManagerIsGoneDoesNothing)
{
    moskin7::ui::OpenOutcome pending;
    // Keeps the outcome beyond the call, so the test decides when the opener fails.
    manager->openFolder = [&pending] (const std::string&, moskin7::ui::OpenOutcome outcome) { pending = std::move (outcome); };
    bool told = false;
    EXPECT_TRUE (manager->revealPresetFolder ([&told] (const Result&) { told = true; }).ok());
    ASSERT_NE (pending, nullptr);

    manager.reset();
    pending (false);
    pumpMessages();
    EXPECT_FALSE (told);
}
} // namespace
