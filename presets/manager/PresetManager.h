#pragma once

#include "presets/PresetFormat.h"
#include "presets/PresetStore.h"
#include "processor/ShownPreset.h"
#include "ui-toolkit/DesktopOpener.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class CorvaneSummingAudioProcessor;

namespace ostrel::presets
{
// What a preset manager is built from (the processor hands out the Bus desk's one).
struct PresetManagerConfig
{
    CorvaneSummingAudioProcessor* processor = nullptr; // not owned
    juce::String productCode;
    juce::String productFolderName;
    juce::StringArray excludedParameterIds; // neither saved nor touched on load
    std::function<void()> beforeLoad;       // before a preset's values are sent
    std::function<void()> afterLoad;        // after the values and extras
    std::function<void()> afterSave;        // after a save made the saved preset the shown one
    std::function<bool (const juce::String& parameterId)> skipOnLoad;
    std::function<void (Preset&)> collectExtras;
    std::function<void (const Preset&)> applyExtras;
    ShownPreset* shownPreset = nullptr; // the processor's record; may be null
    juce::StringArray overrideRoots;    // replaces the preset folders when not empty
};

// Saves the processor's savable parameters as user preset files and applies them back;
// renames, deletes and lists them and opens their dialogs. Message thread only (a load
// elsewhere is refused); it takes no lock of its own and touches shared data only through
// the ShownPreset record's spin lock and the atomic counter `afterLoad` advances.
class PresetManager
{
public:
    using Config = PresetManagerConfig;

    explicit PresetManager (Config configuration);
    // Ends every dialog still open with result 0; none of their actions runs afterwards.
    ~PresetManager();

    PresetStore makeStore() const;
    std::vector<juce::RangedAudioParameter*> savableParameters() const;
    Preset capture (const juce::String& name) const;

    Result saveUserPreset (const juce::String& name, bool overwrite);
    Result loadUserPreset (const PresetEntry& entry);
    Result renameUserPreset (const PresetEntry& entry, const juce::String& newName);
    Result deleteUserPreset (const PresetEntry& entry);
    // Code 0 once the folder was handed to the desktop's opener; otherwise a sentence that
    // tells the user where the folder is, or why there is none. When no opener then opens
    // it, `onLateFailure` gets the no-file-browser Result later, on the message thread, and
    // only while this manager exists.
    Result revealPresetFolder (std::function<void (const Result&)> onLateFailure = {});

    void refreshShownUserPreset();
    void clearShownUserPreset();
    static bool isShownUserPreset (const PresetEntry& entry, const juce::String& shownName);

    // Dialogs: each returns at once, the action runs when the user answers, and only
    // while this manager is alive.
    juce::AlertWindow* makeDialog (const juce::String& title, const juce::String& message);
    void showNameDialog (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                         const juce::String& buttonText, std::function<void (const juce::String&)> action);
    void showConfirmDialog (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                            std::function<void()> action);
    // A message whose sentence is followed by a line break and a folder or an address shows
    // that in a read-only, selectable field below the sentence, so the user can copy it.
    void showMessage (const juce::String& title, const std::string& messageUtf8);
    void askSave();
    void askRename (const PresetEntry& entry);
    void askDelete (const PresetEntry& entry);

    // After a load or a save made a user preset the one on show.
    std::function<void (const juce::String& name)> onUserPresetShown;
    // After a save, rename or delete succeeded (the shown-preset record may have changed).
    std::function<void()> onPresetListChanged;
    // Opens a folder in the desktop's file browser and tells the outcome on the thread the
    // opener names (moskin7::ui::openOnDesktop); replaced by tests.
    std::function<void (const std::string& folder, moskin7::ui::OpenOutcome outcome)> openFolder;

    juce::Component* parentComponent = nullptr; // dialogs sit over it; not owned
    std::vector<PresetEntry> userPresets;       // as the popup last listed them
    juce::String shownUserPresetName;

    static constexpr int maxNameCharacters = 64;

private:
    Config config;
    std::vector<juce::Component::SafePointer<juce::Component>> openDialogs;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

// The value a stored normalised value becomes after the parameter's own snapping.
float snapNormalised (const juce::RangedAudioParameter& parameter, float normalised);
// The value a load sends for a stored one: clamped to 0..1, and for a value the range
// cannot hold exactly, a neighbour up to four floats away whose snapped form is the
// stored value, else the stored value itself.
float valueToSend (const juce::RangedAudioParameter& parameter, float stored);

// Starts the desktop's opener (xdg-open, else gio open) for a folder without a shell; the
// outcome as moskin7::ui::openOnDesktop tells it (not on the message thread).
void openFolderInFileBrowser (const std::string& folder, moskin7::ui::OpenOutcome outcome);
} // namespace ostrel::presets
