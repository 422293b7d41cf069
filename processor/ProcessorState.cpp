/*
 * Saves the processor as an XML tree in a binary block and restores it from one. Saving and
 * loading both run under stateLock, and loading passes the envelope and root type checks before
 * restoreState() changes anything. Besides the parameters, the tree carries the slot's routing
 * values, the shown preset and the other A/B side. Absent entries fall back to a default or leave
 * the current value, depending on the entry.
 */
#include "processor/PluginProcessor.h"
#include "processor/StateFormat.h"

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
}

juce::ValueTree CorvaneSummingAudioProcessor::captureState()
{
    // The slot's own fields change only through this instance or under its stateLock,
    // so they are read without the registry mutex.
    const auto& slot = ownSlot();
    juce::ValueTree root ("CorvaneSummingState");
    root.setProperty ("mode", getMode() == busRole ? "bus" : "channel", nullptr);
    root.setProperty ("group", corvane::group::clampBus (slot.bus.load (relaxed)) + 1, nullptr);
    root.setProperty ("label", getLabel(), nullptr);
    root.setProperty ("varSlot", slot.lane.load (relaxed), nullptr);
    // Written as hexadecimal text so that all 64 bits survive; hexDigitsValue() reads it back.
    root.setProperty ("spaceSeed", corvane::state::toHexDigits (spaceSeed.load (relaxed)), nullptr);
    root.setProperty ("laneOrder", juce::String ((juce::int64) slot.order.load (relaxed)), nullptr);

    const auto shown = getShownPreset();

    // No factory preset is -1 and is left out; restoreState() turns the missing property back into
    // -1.
    if (shown.factoryIndex >= 0)
        root.setProperty ("qmexShownPreset", shown.factoryIndex, nullptr);

    if (shown.userPresetName.isNotEmpty())
        root.setProperty ("qmexShownUserPreset", shown.userPresetName, nullptr);

    root.appendChild (parameters.copyState(), nullptr);

    if (abOther.isValid())
    {
        juce::ValueTree other ("AB_OTHER");
        other.setProperty ("usingB", usingB.load(), nullptr);
        // A ValueTree node can have only one parent, and handles share their node, so a copy is
        // attached and abOther stays independent of the snapshot.
        other.appendChild (abOther.createCopy(), nullptr);
        root.appendChild (other, nullptr);
    }

    return root;
}

void CorvaneSummingAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);

    if (auto xml = captureState().createXml())
        copyXmlToBinary (*xml, destData);
}

void CorvaneSummingAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock (stateLock);
    const auto xml = corvane::state::readEnvelope (data, sizeInBytes);

    if (xml == nullptr)
        return;

    const auto root = juce::ValueTree::fromXml (*xml);

    if (root.hasType ("CorvaneSummingState"))
        restoreState (root);
}

void CorvaneSummingAudioProcessor::restoreState (const juce::ValueTree& root)
{
    using namespace corvane::state;

    // Any mode text other than "bus", including a missing one, selects the channel role.
    setMode (root.getProperty ("mode", "channel").toString() == "bus" ? busRole : channelRole);
    setBusIndex (leadingInt (root.getProperty ("group", 1)));

    {
        const juce::ScopedLock lock (labelLock);
        userLabel = root.getProperty ("label").toString();
    }

    publishLabel();
    restoreSlotValues (root);

    const auto restoredParameters = root.getChildWithName ("PARAMETERS");

    if (restoredParameters.isValid())
    {
        // Edits a copy, since removing values through a shared handle would also change root. The
        // filtering must precede replaceState(), which hands the values to the parameters.
        auto incoming = restoredParameters.createCopy();
        dropNonFiniteValues (incoming);
        parameters.replaceState (incoming);
        midiLearn.noteStateRestored();
    }

    // Only a parameter tree counts as the other side.
    const auto other = root.getChildWithName ("AB_OTHER");

    if (other.getNumChildren() > 0 && other.getChild (0).hasType ("PARAMETERS"))
    {
        auto side = other.getChild (0).createCopy();
        dropNonFiniteValues (side);
        abOther = side;
        usingB.store (textToBool (other.getProperty ("usingB", false)));
    }
    else
    {
        // Clears the side left from an earlier state, which would otherwise be paired with the
        // newly loaded parameters.
        abOther = {};
        usingB.store (false);
    }

    auto shownIndex = -1;

    // Negative values collapse to -1: "-7" gives -1, while "3" stays 3.
    if (root.hasProperty ("qmexShownPreset"))
        shownIndex = std::max (-1, leadingInt (root.getProperty ("qmexShownPreset")));

    shownPreset.set (shownIndex, root.getProperty ("qmexShownUserPreset").toString());

    // Counted last, when the restored values are in place.
    stateRevision.fetch_add (1);
    changeCounter.fetch_add (1);
}

void CorvaneSummingAudioProcessor::restoreSlotValues (const juce::ValueTree& root)
{
    using namespace corvane::state;
    // An instance with a registry slot writes through the registry; one without keeps its values
    // in privateSlot.
    const bool grouped = slotIndex >= 0;

    if (root.hasProperty ("varSlot"))
    {
        const auto lane = leadingInteger (root.getProperty ("varSlot"));

        if (lane >= 0)
        {
            // Clamped while still 64 bits wide: narrowing 4294967296 to int first would give lane
            // 0 instead of the last lane. A negative lane is ignored and the current one stays.
            const auto fixed = (int) std::min<int64_t> (lane, corvane::group::maxLanes - 1);

            if (grouped)
                registry->setSlotLane (slotIndex, fixed);
            else
                privateSlot.lane.store (fixed, relaxed);
        }
    }

    const auto seedText = root.getProperty ("spaceSeed").toString();

    // Empty or missing text keeps the current seed, whereas text without any hexadecimal digit
    // sets it to 0.
    if (seedText.isNotEmpty())
        spaceSeed.store (hexDigitsValue (seedText), relaxed);

    const auto orderText = root.getProperty ("laneOrder").toString();

    if (orderText.isNotEmpty())
    {
        const auto order = leadingInteger (orderText);

        if (grouped)
            registry->setSlotOrder (slotIndex, order);
        else
            privateSlot.order.store (order, relaxed);
    }
}
