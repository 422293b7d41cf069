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
        manager->onUserPresetShown = [this] (const juce::String& name) { shown.push_back (name); };
        manager->onPresetListChanged = [this] { ++listChanges; };
    }
};

TEST_F (ShownAfterSave, ASaveShowsTheSavedPresetAsALoadWould)
{
    processor->shownPreset.set (0, {});
    const auto changes = processor->changeCounter.load();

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
    processor->shownPreset.set (2, "Before");
    manager->refreshShownUserPreset();
    const auto changes = processor->changeCounter.load();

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

TEST_F (ShownAfterSave, RevealTellsTheUserWhyNothingOpened)
{
    EXPECT_TRUE (manager->revealPresetFolder().ok());
    EXPECT_EQ (opened, std::vector<std::string> { root.path() });

    manager->openFolder = [] (const std::string&) { return false; };
    const auto noBrowser = manager->revealPresetFolder();
    EXPECT_EQ (noBrowser.code, codeNoFileBrowser);
    EXPECT_EQ (noBrowser.message, "No file browser could be opened. The presets are in " + root.path() + ".");

    manager->openFolder = nullptr;
    EXPECT_EQ (manager->revealPresetFolder().code, codeNoFileBrowser);

    // A folder that cannot be made: its parent is a file.
    corvane::test::writeBytes (root.file ("plain file"), "x");
    auto config = processor->makePresetManager();
    config.overrideRoots = { juce::String (root.file ("plain file")) + "/Presets" };
    PresetManager blocked (std::move (config));
    bool called = false;
    blocked.openFolder = [&] (const std::string&) { return called = true; };
    const auto uncreatable = blocked.revealPresetFolder();
    EXPECT_FALSE (called);
    EXPECT_EQ (uncreatable.code, codeWriteFailed);
    EXPECT_EQ (uncreatable.message, "Could not create the presets folder " + root.file ("plain file") + "/Presets.");
}
} // namespace
