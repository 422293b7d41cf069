#include "processor/PluginProcessor.h"

int CorvaneSummingAudioProcessor::getNumPrograms() { return 9; }

void CorvaneSummingAudioProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index > 8)
        return;

    currentProgram.store (index);
}

const juce::String CorvaneSummingAudioProcessor::getProgramName (int index)
{
    return index == 0 ? juce::String ("Default") : juce::String();
}
