#include "presets/manager/PresetManager.h"
#include "processor/PluginProcessor.h"

ostrel::presets::PresetManagerConfig CorvaneSummingAudioProcessor::makePresetManager()
{
    ostrel::presets::PresetManagerConfig config;
    config.processor = this;
    config.productCode = "Qd4t";
    config.productFolderName = "Corvane Summing";
    // The Channel controls and the bypass stay with each instance.
    config.excludedParameterIds = { "tone", "mute", "trim", "comp", "bypass" };
    config.afterLoad = [this] { changeCounter.fetch_add (1); };
    // A save makes the saved preset the shown one, a change of state as a load is.
    config.afterSave = [this] { changeCounter.fetch_add (1); };
    config.shownPreset = &shownPreset;
    return config;
}
