/*
 * Checks the popup that PresetComboBox builds and what it does with the chosen id. Factory
 * programs keep the ids 1 to 9, while the manager's items start at 10000. Building the popup fills
 * the manager's userPresets, and later results are looked up in that list, so tests build it
 * before choosing a user preset. Change notifications arrive through the message loop, which is
 * why pump comes before the counts are checked.
 */
#include "presets/manager/PresetComboBoxFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace ostrel::presets;
using corvane::test::ComboFixture;
using corvane::test::describe;

// Ids are one above the index, so a tickedId of 0 ticks nothing.
std::vector<std::string> factoryLines (int tickedId)
{
    const char* names[] = { "Default", "Mix Bus Glue", "Drum Bus Weight", "Analog Touch Master", "Push Forward Rock",
                            "Warm Low End", "Open Air", "Subtle Sum", "Clean Console Off" };
    std::vector<std::string> lines;

    for (int i = 0; i < 9; ++i)
        lines.push_back (std::to_string (i + 1) + " " + names[i] + (i + 1 == tickedId ? " (ticked)" : ""));

    return lines;
}

// Lets a test write its expected popup as the factory lines followed by the rest.
std::vector<std::string> operator+ (std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

using PresetComboBoxTest = ComboFixture;

TEST_F (PresetComboBoxTest, PopupWithoutUserPresets)
{
    box.setSelectedId (2, juce::dontSendNotification);
    // The extra parentheses around the expected value keep the macro from splitting it at the
    // commas inside the braces.
    EXPECT_EQ (describe (box.buildPopupMenu()),
               (factoryLines (2)
                + std::vector<std::string> { "---", "# User", "10000 No saved presets yet (off)", "---", "10001 Save preset...",
                                             "> Rename preset [] (off)", "> Delete preset [] (off)", "10002 Show preset folder" }));
    EXPECT_TRUE (manager->userPresets.empty());
}

TEST_F (PresetComboBoxTest, PopupListsUserPresetsWithTheShownOneTicked)
{
    writePreset ("Beta", "Beta", {});
    writePreset ("alpha", "alpha", {});
    manager->shownUserPresetName = "Beta";

    // A preset's place in the list is added to a base for each action: Beta at index 1 loads with
    // 10101, renames with 10501 and deletes with 10901. The order ignores case; by plain character
    // codes Beta would come before alpha.
    EXPECT_EQ (describe (box.buildPopupMenu()),
               (factoryLines (0)
                + std::vector<std::string> { "---", "# User", "10100 alpha", "10101 Beta (ticked)", "---", "10001 Save preset...",
                                             "> Rename preset [10500 10501 ]", "> Delete preset [10900 10901 ]",
                                             "10002 Show preset folder" }));
    ASSERT_EQ (manager->userPresets.size(), 2u);
    EXPECT_EQ (manager->userPresets[0].name, "alpha");
}

TEST_F (PresetComboBoxTest, FactoryItemTickedByTextOnlyWithoutSelectionOrUserPreset)
{
    // Id 0 selects no item, so the box shows the text alone and the popup has to find the item to
    // tick by its name.
    showPresetText (box, "Open Air", 0, false);
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "Open Air");
    auto lines = describe (box.buildPopupMenu());
    EXPECT_EQ (lines[6], "7 Open Air (ticked)");

    // The box still reads Open Air, but a shown user preset takes precedence over the match by
    // text.
    manager->shownUserPresetName = "Mine";
    lines = describe (box.buildPopupMenu());
    EXPECT_EQ (lines[6], "7 Open Air");
}

TEST_F (PresetComboBoxTest, ListsAtMostFourHundredUserPresets)
{
    for (int i = 0; i < 401; ++i)
    {
        // The zero padding makes name order equal number order, so P400 is the one dropped.
        const auto name = juce::String::formatted ("P%03d", i).toStdString();
        writePreset (name, name, {});
    }

    const auto lines = describe (box.buildPopupMenu());
    EXPECT_EQ (manager->userPresets.size(), 400u);
    EXPECT_EQ (manager->userPresets.back().name, "P399");
    // Counts lines with ids from 10100 to 10499. Comparing text works because these ids all have
    // five digits. Exactly 400 fit before the rename ids begin at 10500.
    EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [] (auto& l) { return l.rfind ("10", 0) == 0 && l.substr (0, 5) >= "10100" && l.substr (0, 5) < "10500"; }), 400);
}

TEST_F (PresetComboBoxTest, ChoosingAUserPresetLoadsItAndShowsItsName)
{
    writePreset ("Glue", "Glue", { { "allsat", 0.25f } });
    box.buildPopupMenu();
    int asked = 0;
    box.beforeAction = [&] { ++asked; return true; };

    // Id 10100 is the first entry of the list just built. The action asks beforeAction once and
    // goes on because it returns true.
    box.onMenuResult (10100);
    EXPECT_EQ (asked, 1);
    EXPECT_EQ (value ("allsat"), 0.25f);
    EXPECT_EQ (box.getText(), "Glue");
    // User presets are not items of the box, so only its text can show them.
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (processor->getShownPreset().userPresetName, "Glue");
}

// With one preset listed, index 1 is already past the end, which covers 10101, 10501 and 10901.
// The id 11299 is index 399 of the delete range, the last one that a full list of 400 could use.
TEST_F (PresetComboBoxTest, StaleAndRefusedResultsDoNothing)
{
    writePreset ("Glue", "Glue", { { "allsat", 0.25f } });
    box.buildPopupMenu();
    const auto before = value ("allsat");

    // Ids past the listed presets, and ids of the manager's range that name nothing.
    for (int id : { 10101, 10501, 10901, 10003, 10099, 10000, 11299 })
        box.onMenuResult (id);

    EXPECT_EQ (value ("allsat"), before);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // A desk that cannot finish its gestures cancels the action.
    box.beforeAction = [] { return false; };
    // Load, save and rename in turn. The last two would open a dialog, so the count of modal
    // components shows that they were stopped in time.
    box.onMenuResult (10100);
    box.onMenuResult (10001);
    box.onMenuResult (10500);
    EXPECT_EQ (value ("allsat"), before);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE (manager->shownUserPresetName.isEmpty());

    // A dismissed popup changes nothing.
    box.onMenuResult (0);
    EXPECT_EQ (box.getSelectedId(), 0);
}

TEST_F (PresetComboBoxTest, FactoryChoiceClearsTheUserPresetAndNotifies)
{
    int changes = 0;
    box.onChange = [&] { ++changes; };
    manager->shownUserPresetName = "Mine";
    // The name is held by both the manager and the processor, and a factory choice has to clear
    // both.
    processor->shownPreset.set (-1, "Mine");
    bool asked = false;
    box.beforeAction = [&] { asked = true; return true; };

    box.onMenuResult (3);
    pump();
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_EQ (changes, 1);
    // beforeAction guards the manager's actions only; a factory choice goes through without it.
    EXPECT_FALSE (asked);
    EXPECT_TRUE (manager->shownUserPresetName.isEmpty());
    EXPECT_TRUE (processor->getShownPreset().userPresetName.isEmpty());

    // The same item again sends nothing: the framework skips an unchanged selection.
    box.onMenuResult (3);
    pump();
    EXPECT_EQ (changes, 1);
}

TEST_F (PresetComboBoxTest, PendingItemReappliesWhenChosenAgain)
{
    int changes = 0;
    box.onChange = [&] { ++changes; };
    // The last argument marks item 2 as pending: it is shown as selected, but choosing it again
    // must still count as a change. Showing it sends no notification.
    showPresetText (box, "Mix Bus Glue", 2, true);
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (box.pendingReselectId, 2);
    pump();
    EXPECT_EQ (changes, 0);

    // Item 2 is already selected, so an ordinary choice would send nothing. The pending mark makes
    // this one notify and is then used up, which leaves the next identical choice silent.
    box.onMenuResult (2);
    pump();
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (box.pendingReselectId, 0);

    box.onMenuResult (2);
    pump();
    EXPECT_EQ (changes, 1);
}

TEST_F (PresetComboBoxTest, ShowPresetText)
{
    showPresetText (box, "Open Air", 7, false);
    EXPECT_EQ (box.getSelectedId(), 7);
    EXPECT_EQ (box.pendingReselectId, 0);

    // A text that is not the item's: no selection, the text shown.
    box.pendingReselectId = 5;
    // The pending flag is passed as true, yet the old value 5 is cleared and not replaced by 7,
    // because no item ends up selected.
    showPresetText (box, "My Glue", 7, true);
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "My Glue");
    EXPECT_EQ (box.pendingReselectId, 0);

    // There is no item 99, so the text is shown without a selection even though it matches the
    // name of item 1.
    showPresetText (box, "Default", 99, true);
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "Default");
}

TEST_F (PresetComboBoxTest, WithoutAManagerItIsThePlainComboBox)
{
    writePreset ("Glue", "Glue", {});
    box.manager = nullptr;
    box.setSelectedId (1, juce::dontSendNotification);
    // The saved preset does not appear, because the user section comes from the manager.
    EXPECT_EQ (describe (box.buildPopupMenu()), factoryLines (1));

    box.onMenuResult (3);
    pump();
    EXPECT_EQ (box.getSelectedId(), 3);
}

TEST_F (PresetComboBoxTest, ResultAfterTheBoxIsGoneIsIgnored)
{
    auto doomed = std::make_unique<PresetComboBox>();
    doomed->manager = manager.get();
    doomed->addItem ("Default", 1);
    juce::Component::SafePointer<PresetComboBox> safe (doomed.get());
    int changes = 0;
    doomed->onChange = [&] { ++changes; };
    doomed->setSelectedId (1, juce::dontSendNotification);
    // Item 1 is already selected, so without this mark the choice would send nothing and the test
    // would prove nothing.
    doomed->pendingReselectId = 1;
    doomed->onMenuResult (1);
    // Destroyed before the message loop runs, so a notification still waiting must find the box
    // gone and not call onChange.
    doomed.reset();
    pump();
    EXPECT_EQ (safe.getComponent(), nullptr);
    EXPECT_EQ (changes, 0);
}
} // namespace
