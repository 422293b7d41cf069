/*
 * Swaps the live parameter state with a stored second one, under the state lock. abOther holds the
 * side that is not live; while it is still invalid, the first switch leaves the parameters alone
 * and both sides start equal.
 */
#include "processor/PluginProcessor.h"

void CorvaneSummingAudioProcessor::switchAB (bool useB)
{
    const juce::ScopedLock lock (stateLock);

    if (useB == usingB.load())
        return;

    auto live = parameters.copyState();

    if (abOther.isValid())
    {
        // The mappings are not part of a side: the incoming one takes the live mappings.
        auto incoming = abOther.createCopy();

        // Runs backwards because a removal shifts the later children down.
        for (int i = incoming.getNumChildren(); --i >= 0;)
            if (incoming.getChild (i).hasType ("Controller"))
                incoming.removeChild (i, nullptr);

        const auto controller = live.getChildWithName ("Controller");

        // Copied because a tree node can have only one parent, and live still needs its own.
        if (controller.isValid())
            incoming.appendChild (controller.createCopy(), nullptr);

        parameters.replaceState (incoming);
    }

    abOther = live;
    usingB.store (useB);
    changeCounter.fetch_add (1);
}

void CorvaneSummingAudioProcessor::snapshotState()
{
    const juce::ScopedLock lock (stateLock);
    abOther = parameters.copyState();
}
