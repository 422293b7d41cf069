#pragma once

#include "presets/manager/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostrel::presets
{
// The preset selector: the framework's combo box over the factory programs, whose popup
// adds the manager's user presets and commands below them. Message thread only.
class PresetComboBox : public juce::ComboBox
{
public:
    // Item ids from the base, which the manager's range starts at.
    enum ItemOffset
    {
        noPresetsItem = 0,
        saveItem = 1,
        showFolderItem = 2,
        firstPresetItem = 100,
        firstRenameItem = 500,
        firstDeleteItem = 900,
        endOfManagerItems = 1300
    };

    static constexpr int maxListedUserPresets = 400;

    PresetComboBox() = default;
    ~PresetComboBox() override;

    void showPopup() override;
    // The popup as showPopup would open it; also lists the user presets into the manager.
    juce::PopupMenu buildPopupMenu();
    // The popup's result: 0 when dismissed.
    void onMenuResult (int result);

    // Asked before a manager item is acted on; false cancels it.
    std::function<bool()> beforeAction;
    PresetManager* manager = nullptr; // not owned
    int baseItemId = 10000;
    int pendingReselectId = 0;

private:
    juce::Label* findLabel() const;
    void runManagerItem (int offset);
    void chooseFactoryItem (int id);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComboBox)
};

// Shows a preset's name: selects the factory item of that id and text (marked pending
// when asked, so choosing it again re-applies it), or shows the text with no selection.
void showPresetText (PresetComboBox& box, const juce::String& text, int itemId, bool markPending);
} // namespace ostrel::presets
