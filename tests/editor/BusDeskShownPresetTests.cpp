#include "BusTestSupport.h"

#include "editor/desk/BusDeskView.h"
#include "editor/desk/DeskHeader.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

// The Bus desk's header names the preset on show: after a save, a rename or a delete
// answered in a dialog, without waiting for a frame or another popup.
namespace
{
using corvane::desk::BusDeskView;
using corvane::desk::DeskHeader;
using Box = ostrel::presets::PresetComboBox;

struct ShownPresetDesk
{
    ShownPresetDesk()
    {
        view = std::make_unique<BusDeskView> (group.bus);
        view->setBounds (0, 0, 940, 700);
        view->tick (16.7f);
    }

    ~ShownPresetDesk() { view.reset(); }

    ostrel::presets::PresetManager& manager() { return corvane::desk::BusDeskView::TestAccess { *view }.presetManager(); }
    ostrel::presets::PresetComboBox& box() { return corvane::desk::BusDeskView::TestAccess { *view }.presetBox(); }
    juce::String headerText() const { return DeskHeader::TestAccess { *view->getHeader() }.presetText(); }

    // The texts of the ticked entries of the preset popup, submenus left out.
    juce::StringArray ticked()
    {
        juce::StringArray texts;
        const auto menu = box().buildPopupMenu();

        for (juce::PopupMenu::MenuItemIterator items (menu, false); items.next();)
            if (items.getItem().isTicked)
                texts.add (items.getItem().text);

        return texts;
    }

    const ostrel::presets::PresetEntry& listed (const std::string& name)
    {
        box().buildPopupMenu();

        for (const auto& e : manager().userPresets)
            if (e.name == name)
                return e;

        throw std::runtime_error ("not listed: " + name);
    }

    // What a desk opened now on the same processor shows: the record's reading.
    juce::String freshDeskText()
    {
        BusDeskView fresh (group.bus);
        fresh.setBounds (0, 0, 940, 700);
        return DeskHeader::TestAccess { *fresh.getHeader() }.presetText();
    }

    corvane::test::TempHome home;
    editor_test::BusGroup group { 0 };
    std::unique_ptr<BusDeskView> view;
};

TEST (BusDeskShownPreset, ASavedPresetIsNamedAtOnceAndTheOnlyTick)
{
    ShownPresetDesk d;
    ASSERT_EQ (d.headerText(), "Default");
    ASSERT_EQ (d.ticked(), juce::StringArray { "Default" });
    const auto changes = d.group.bus.changeCounter.load();

    ASSERT_TRUE (d.manager().saveUserPreset ("My Glue", false).ok());

    EXPECT_EQ (d.headerText(), "My Glue");
    EXPECT_EQ (d.view->getHeader()->presetsCap()->getDescription(), "My Glue");
    EXPECT_EQ (d.group.bus.getShownPreset().userPresetName, "My Glue");
    EXPECT_EQ (d.group.bus.changeCounter.load(), changes + 1);
    EXPECT_EQ (d.ticked(), juce::StringArray { "My Glue" });

    d.view->tick (16.7f);
    EXPECT_EQ (d.headerText(), "My Glue");
    EXPECT_EQ (d.freshDeskText(), "My Glue");
}

TEST (BusDeskShownPreset, RenameAndDeleteOfTheShownPresetReachTheHeaderAtOnce)
{
    ShownPresetDesk d;
    ASSERT_TRUE (d.manager().saveUserPreset ("Other", false).ok());
    ASSERT_TRUE (d.manager().saveUserPreset ("Glue", false).ok());
    ASSERT_EQ (d.headerText(), "Glue");

    // Another preset's rename or delete leaves the header as it is.
    ASSERT_TRUE (d.manager().renameUserPreset (d.listed ("Other"), "Elsewhere").ok());
    EXPECT_EQ (d.headerText(), "Glue");
    ASSERT_TRUE (d.manager().deleteUserPreset (d.listed ("Elsewhere")).ok());
    EXPECT_EQ (d.headerText(), "Glue");

    ASSERT_TRUE (d.manager().renameUserPreset (d.listed ("Glue"), "Night Glue").ok());
    EXPECT_EQ (d.headerText(), "Night Glue");
    EXPECT_EQ (d.group.bus.getShownPreset().userPresetName, "Night Glue");
    EXPECT_EQ (d.ticked(), juce::StringArray { "Night Glue" });

    // Deleted, the preset is named nowhere: the header reads what the record now names,
    // as a desk opened afresh would.
    ASSERT_TRUE (d.manager().deleteUserPreset (d.listed ("Night Glue")).ok());
    EXPECT_NE (d.headerText(), "Night Glue");
    EXPECT_EQ (d.headerText(), d.freshDeskText());
    EXPECT_LE (d.ticked().size(), 1);
    d.view->tick (16.7f);
    EXPECT_NE (d.headerText(), "Night Glue");
}

TEST (BusDeskShownPreset, AUserPresetNamedLikeAFactoryProgramIsTheOneTick)
{
    ShownPresetDesk d;
    d.group.bus.setCurrentProgram (2);
    d.view->tick (16.7f);
    const auto factoryName = d.group.bus.getProgramName (2);
    ASSERT_EQ (d.ticked(), juce::StringArray { factoryName });

    ASSERT_TRUE (d.manager().saveUserPreset (factoryName, false).ok());
    EXPECT_EQ (d.ticked(), juce::StringArray { factoryName });
    EXPECT_EQ (d.box().getSelectedId(), 0);

    // Loaded from the menu, it is still shown as the user preset, not the program.
    d.box().onMenuResult (10000 + Box::firstPresetItem);
    EXPECT_EQ (d.box().getSelectedId(), 0);
    EXPECT_EQ (d.headerText(), factoryName);
    const auto menu = d.box().buildPopupMenu();
    int ticks = 0;
    for (juce::PopupMenu::MenuItemIterator items (menu, false); items.next();)
        if (items.getItem().isTicked)
        {
            ++ticks;
            EXPECT_GE (items.getItem().itemID, 10000);
        }
    EXPECT_EQ (ticks, 1);
}
} // namespace
