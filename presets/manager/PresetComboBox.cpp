/*
 * Extends a combo box of factory items with a section for user presets and the commands to save,
 * rename, delete and show them. Opening the popup lists the presets afresh and stores that list in
 * the manager; the chosen menu id is later turned back into an index into the same list. Factory
 * choices go through the normal selection, while user presets appear as plain text with no item
 * selected. Menu results arrive asynchronously and actions may destroy the box, so it is checked
 * through a safe pointer before further use.
 */
#include "presets/manager/PresetComboBox.h"

namespace ostrel::presets
{
namespace
{
const juce::String showFolderFailedTitle ("Could not show preset folder");
}

PresetComboBox::~PresetComboBox()
{
    beforeAction = nullptr;
}

juce::Label* PresetComboBox::findLabel() const
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

juce::PopupMenu PresetComboBox::buildPopupMenu()
{
    // Works on a copy, so the ticks and the user section do not pile up in the root menu with each
    // opening.
    auto menu = *getRootMenu();
    const auto selectedId = getSelectedId();
    const auto shownName = manager != nullptr ? manager->shownUserPresetName : juce::String();
    const auto shownText = getText();

    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
    {
        auto& item = items.getItem();

        // A user preset on show is the one tick: a factory item never shares it.
        if (item.itemID != 0)
            item.isTicked = shownName.isEmpty() && (item.itemID == selectedId || (selectedId == 0 && item.text == shownText));
    }

    if (manager == nullptr)
        return menu;

    auto presets = manager->makeStore().list();

    // Bounds the index that is added to each id block below. The list is sorted, so the last names
    // drop out.
    if (presets.size() > (size_t) maxListedUserPresets)
        presets.resize ((size_t) maxListedUserPresets);

    // Kept until the menu answers: the ids carry only positions, and a list read anew by then
    // could have shifted them.
    manager->userPresets = std::move (presets);
    const auto& listed = manager->userPresets;

    menu.addSeparator();
    menu.addSectionHeader ("User");

    if (listed.empty())
        menu.addItem (baseItemId + noPresetsItem, "No saved presets yet", false, false);

    juce::PopupMenu renameMenu, deleteMenu;

    // The same index goes into all three menus. The third preset has i = 2, so its rename id is
    // baseItemId + firstRenameItem + 2, and runManagerItem subtracts both to get 2 back.
    for (size_t i = 0; i < listed.size(); ++i)
    {
        const auto name = juce::String::fromUTF8 (listed[i].name.c_str());
        menu.addItem (baseItemId + firstPresetItem + (int) i, name, true, PresetManager::isShownUserPreset (listed[i], shownName));
        renameMenu.addItem (baseItemId + firstRenameItem + (int) i, name);
        deleteMenu.addItem (baseItemId + firstDeleteItem + (int) i, name);
    }

    menu.addSeparator();
    menu.addItem (baseItemId + saveItem, "Save preset...");
    menu.addSubMenu ("Rename preset", renameMenu, ! listed.empty());
    menu.addSubMenu ("Delete preset", deleteMenu, ! listed.empty());
    menu.addItem (baseItemId + showFolderItem, "Show preset folder");
    return menu;
}

void PresetComboBox::showPopup()
{
    if (manager == nullptr)
    {
        juce::ComboBox::showPopup();
        return;
    }

    // The framework marks the popup active before it gets here; a popup that does not
    // open must clear that, or the box would never open again.
    if (! isEnabled())
    {
        hidePopup();
        return;
    }

    auto menu = buildPopupMenu();
    auto& look = getLookAndFeel();
    menu.setLookAndFeel (&look);

    // The options call takes a label by reference, so a box without one lends a temporary of its
    // own size.
    juce::Label standIn;
    auto* label = findLabel();

    if (label == nullptr)
    {
        standIn.setBounds (getLocalBounds());
        label = &standIn;
    }

    menu.showMenuAsync (look.getOptionsForComboBoxPopupMenu (*this, *label),
                        [safe = juce::Component::SafePointer<PresetComboBox> (this)] (int result) {
                            // The answer may come after the box is gone.
                            if (safe != nullptr)
                                safe->onMenuResult (result);
                        });
}

void PresetComboBox::onMenuResult (int result)
{
    juce::Component::SafePointer<PresetComboBox> safe (this);
    // Runs for every result, including 0 for a dismissed menu, so that the box can open again.
    hidePopup();

    if (result != 0)
    {
        if (manager != nullptr && result >= baseItemId && result < baseItemId + endOfManagerItems)
        {
            // An unset beforeAction means go ahead. It guards only the manager's items, not
            // factory choices.
            const bool go = ! beforeAction || beforeAction();

            if (go && safe != nullptr)
            {
                runManagerItem (result - baseItemId);

                // Shown as a name, never as the factory item that happens to share it.
                if (safe != nullptr && manager != nullptr && manager->shownUserPresetName.isNotEmpty())
                    showPresetText (*this, manager->shownUserPresetName, 0, false);
            }
        }
        else
        {
            chooseFactoryItem (result);
        }
    }

    if (safe != nullptr)
        if (auto* handler = safe->getAccessibilityHandler())
            handler->grabFocus();
}

void PresetComboBox::runManagerItem (int offset)
{
    auto& presets = manager->userPresets;
    // Returns null for a position outside the stored list, so such a result does nothing.
    const auto entryAt = [&presets] (int index) -> const PresetEntry* {
        return index >= 0 && (size_t) index < presets.size() ? &presets[(size_t) index] : nullptr;
    };

    if (offset == saveItem)
    {
        manager->askSave();
    }
    else if (offset == showFolderItem)
    {
        // The manager runs the late report only while it exists, on the message thread.
        const auto tell = [m = manager] (const Result& failed) { m->showMessage (showFolderFailedTitle, failed.message); };

        // A failure known at once comes back as the result; a later one arrives through `tell`.
        // Both show the same message.
        if (const auto revealed = manager->revealPresetFolder (tell); ! revealed.ok())
            tell (revealed);
    }
    else if (offset >= firstPresetItem && offset < firstRenameItem)
    {
        if (const auto* entry = entryAt (offset - firstPresetItem))
        {
            // Copied, because a pointer into the list holds only until the list is replaced, as
            // buildPopupMenu does.
            const auto chosen = *entry;
            const auto loaded = manager->loadUserPreset (chosen);

            if (! loaded.ok())
                manager->showMessage ("Could not load preset", loaded.message);
        }
    }
    else if (offset >= firstRenameItem && offset < firstDeleteItem)
    {
        if (const auto* entry = entryAt (offset - firstRenameItem))
            manager->askRename (PresetEntry (*entry));
    }
    else if (offset >= firstDeleteItem && offset < endOfManagerItems)
    {
        if (const auto* entry = entryAt (offset - firstDeleteItem))
            manager->askDelete (PresetEntry (*entry));
    }
}

void PresetComboBox::chooseFactoryItem (int id)
{
    // A factory choice ends the display of a user preset; otherwise the next menu would still tick
    // the user's one.
    if (manager != nullptr)
        manager->clearShownUserPreset();

    if (id == pendingReselectId && id == getSelectedId())
    {
        // The framework sends no change for an unchanged selection, but the item shown
        // was not the applied program: the change is posted by hand.
        pendingReselectId = 0;
        setSelectedId (id, juce::sendNotificationAsync);
        // Posted, so the handler runs after this menu callback has returned; the box and its
        // handler are checked again at that point.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PresetComboBox> (this)] {
            if (safe != nullptr && safe->onChange)
                safe->onChange();
        });
        return;
    }

    pendingReselectId = 0;
    setSelectedId (id, juce::sendNotificationAsync);
}

// Shows a preset without telling listeners. If the item with `itemId` exists and bears the same
// text, it is selected; otherwise the text stands alone with nothing selected. An `itemId` of 0
// forces the second way.
void showPresetText (PresetComboBox& box, const juce::String& text, int itemId, bool markPending)
{
    box.pendingReselectId = 0;

    if (itemId >= 1 && box.indexOfItemId (itemId) >= 0 && box.getItemText (box.indexOfItemId (itemId)) == text)
    {
        box.setSelectedId (itemId, juce::dontSendNotification);

        // Remembers that this item is shown but not applied, so that choosing it again counts as a
        // change in chooseFactoryItem.
        if (markPending)
            box.pendingReselectId = itemId;

        return;
    }

    // Must come before the label is written, since clearing the selection also blanks the label's
    // text.
    box.setSelectedId (0, juce::dontSendNotification);

    for (auto* child : box.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            label->setText (text, juce::dontSendNotification);
            break;
        }
    }

    box.repaint();
}
} // namespace ostrel::presets
