#pragma once

#include "family/art/StoreUsers.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

class CorvaneSummingAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int channelWidth = 540, channelHeight = 430;
    static constexpr int busWidth = 940, busHeight = 700;

    explicit CorvaneSummingAudioProcessorEditor (CorvaneSummingAudioProcessor& processor);
    ~CorvaneSummingAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

    // Stored in the processor's remote-trim hook; holds only a weak reference to us.
    std::function<void()> onProcessorTrimChanged;

private:
    ostrel::family::art::EditorHold artHold;
    CorvaneSummingAudioProcessor& summingProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneSummingAudioProcessorEditor)
};
