#include "editor/PluginEditor.h"

CorvaneSummingAudioProcessorEditor::CorvaneSummingAudioProcessorEditor (CorvaneSummingAudioProcessor& p)
    : juce::AudioProcessorEditor (p), summingProcessor (p)
{
    juce::Component::SafePointer<CorvaneSummingAudioProcessorEditor> weakSelf (this);
    onProcessorTrimChanged = [weakSelf] { juce::ignoreUnused (weakSelf.getComponent()); };
    summingProcessor.remoteTrimHook = onProcessorTrimChanged;

    setTitle ("Corvane Summing");
    setDescription ("Analog-console summing system: Channel instances on every track, one Bus on the master");

    if (summingProcessor.getMode() == CorvaneSummingAudioProcessor::busRole)
        setSize (busWidth, busHeight);
    else
        setSize (channelWidth, channelHeight);
}

CorvaneSummingAudioProcessorEditor::~CorvaneSummingAudioProcessorEditor()
{
    summingProcessor.remoteTrimHook = nullptr;
}

void CorvaneSummingAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16181b));
    g.setColour (juce::Colour (0xffe6e8ea));
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText ("Corvane Summing", getLocalBounds(), juce::Justification::centred);
}
