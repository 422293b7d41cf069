#include "processor/PluginProcessor.h"

void CorvaneSummingAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);
    juce::ValueTree root ("CorvaneSummingState");
    root.appendChild (parameters.copyState(), nullptr);

    if (auto xml = root.createXml())
        copyXmlToBinary (*xml, destData);
}

void CorvaneSummingAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock (stateLock);
    auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName ("CorvaneSummingState"))
        return;

    auto tree = juce::ValueTree::fromXml (*xml).getChildWithName ("PARAMETERS");

    if (! tree.isValid())
        return;

    parameters.replaceState (tree);
    midiLearn.noteStateRestored();
    stateRevision.fetch_add (1);
    changeCounter.fetch_add (1);
}
