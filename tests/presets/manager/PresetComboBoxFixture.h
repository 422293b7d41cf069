#pragma once

#include "presets/manager/PresetComboBox.h"
#include "presets/manager/PresetManagerFixture.h"

#include <string>
#include <vector>

namespace corvane::test
{
// One line per item: "id text" with " (off)" and " (ticked)" marks, "---" for a
// separator, "# text" for a section header and "> text [ids]" for a submenu.
inline std::vector<std::string> describe (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;

    for (juce::PopupMenu::MenuItemIterator items (menu, false); items.next();)
    {
        const auto& item = items.getItem();
        std::string line;

        if (item.isSeparator)
            line = "---";
        else if (item.isSectionHeader)
            line = "# " + item.text.toStdString();
        else if (item.subMenu != nullptr)
        {
            line = "> " + item.text.toStdString() + " [";

            for (juce::PopupMenu::MenuItemIterator inner (*item.subMenu, false); inner.next();)
                line += std::to_string (inner.getItem().itemID) + " ";

            line += "]";
        }
        else
            line = std::to_string (item.itemID) + " " + item.text.toStdString();

        if (! item.isSeparator && ! item.isSectionHeader && ! item.isEnabled)
            line += " (off)";

        if (item.isTicked)
            line += " (ticked)";

        lines.push_back (line);
    }

    return lines;
}

// The Bus desk's arrangement: factory programs 1 to 9 in a combo box driven by the
// manager, inside a plain parent.
struct ComboFixture : ManagerFixture
{
    ComboFixture()
    {
        for (int i = 0; i < processor->getNumPrograms(); ++i)
            box.addItem (processor->getProgramName (i), i + 1);

        box.manager = manager.get();
        box.setBounds (10, 10, 200, 24);
        parent.setSize (600, 400);
        parent.addAndMakeVisible (box);
        manager->parentComponent = &parent;
    }

    ~ComboFixture() override { box.manager = nullptr; }

    static void pump (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    juce::Component parent;
    ostrel::presets::PresetComboBox box;
};
} // namespace corvane::test
