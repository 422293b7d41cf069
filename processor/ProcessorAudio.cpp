#include "processor/PluginProcessor.h"

void CorvaneSummingAudioProcessor::prepareToPlay (double, int)
{
    ownSlot().active.store (1, std::memory_order_relaxed);
}

void CorvaneSummingAudioProcessor::releaseResources()
{
    ownSlot().active.store (0, std::memory_order_relaxed);
}

void CorvaneSummingAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The signal paths are not in yet: audio passes through unchanged.
    juce::ignoreUnused (buffer);
}
