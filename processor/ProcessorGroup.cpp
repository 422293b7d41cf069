/*
 * Carries the instance's side of the group: trim changes asked for by others, the label, colour,
 * solo, group number and role. Setters write to the registry when the instance has a slot and to
 * the private slot otherwise. Several of them then raise changeCounter. Where both locks are
 * needed, the registry's mutex comes before labelLock.
 */
#include "processor/PluginProcessor.h"
#include "processor/group/LabelText.h"

void CorvaneSummingAudioProcessor::beginTrimGesture()
{
    // The hook runs before the gesture opens, so it sees the trim before the remote change.
    if (remoteTrimHook)
        remoteTrimHook();

    params.trim.parameter().beginChangeGesture();
}

void CorvaneSummingAudioProcessor::setTrimDb (float dB)
{
    // Limited first, then snapped to the step: with limits of -12 and 12 dB, a request for 20 dB
    // sets 12 dB.
    params.trim.setValueNotifyingHost (corvane::params::trim.clamp (dB));
}

void CorvaneSummingAudioProcessor::endTrimGesture()
{
    params.trim.parameter().endChangeGesture();
}

float CorvaneSummingAudioProcessor::getTrimDb()
{
    return params.trim.get();
}

// A null or empty text clears the user's label, and the host's track name takes its place. The
// effective label goes to out, which must have room for labelBytes bytes; the slot itself is not
// written here.
void CorvaneSummingAudioProcessor::setLabel (const char* text, char* out)
{
    const juce::ScopedLock lock (labelLock);
    userLabel = text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
    corvane::group::copyUtf8Whole (userLabel.isNotEmpty() ? userLabel : hostTrackName, out, corvane::group::labelBytes);
    changeCounter.fetch_add (1);
}

void CorvaneSummingAudioProcessor::publishLabel()
{
    // The label is read while the slot is written (registry mutex, then labelLock, the
    // permitted order), so a publication racing a rename never leaves the older text.
    auto copyEffectiveLabel = [this] (char* out) {
        const juce::ScopedLock lock (labelLock);
        corvane::group::copyUtf8Whole (userLabel.isNotEmpty() ? userLabel : hostTrackName, out, corvane::group::labelBytes);
    };

    if (slotIndex < 0)
    {
        // Held over both the copy and the publication, so two racing calls cannot store the older
        // text last. The helper takes the same lock again, which works because a CriticalSection
        // is re-entrant.
        const juce::ScopedLock lock (labelLock);
        char bytes[corvane::group::labelBytes] {};
        copyEffectiveLabel (bytes);
        privateSlot.publishLabel (bytes);
    }
    else
    {
        registry->writeSlotLabelWith (slotIndex, copyEffectiveLabel);
    }

    changeCounter.fetch_add (1);
}

void CorvaneSummingAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // The framework's record has no optional fields here: a name counts when it is not
    // empty, a colour when it is not transparent black.
    if (properties.name.isNotEmpty())
    {
        // Released before publishLabel is called: holding it there would take labelLock ahead of
        // the registry mutex and could deadlock.
        const juce::ScopedLock lock (labelLock);
        hostTrackName = properties.name;
    }

    if (properties.colour != juce::Colour())
    {
        const auto argb = properties.colour.getARGB();

        if (slotIndex < 0)
            privateSlot.colour.store (argb);
        else
            registry->setSlotColour (slotIndex, argb);
    }

    publishLabel();
}

juce::String CorvaneSummingAudioProcessor::getLabel() const
{
    const juce::ScopedLock lock (labelLock);
    // Only the user's own text: this is empty while the track name serves as the label.
    return userLabel;
}

bool CorvaneSummingAudioProcessor::isSoloed() const
{
    return ownSlot().solo.load (std::memory_order_relaxed) != 0;
}

void CorvaneSummingAudioProcessor::setSoloed (bool on)
{
    if (slotIndex < 0)
        privateSlot.solo.store (on ? 1 : 0);
    else
        registry->setSlotSolo (slotIndex, on);
}

int CorvaneSummingAudioProcessor::getBusNumber() const
{
    return ownSlot().bus.load (std::memory_order_relaxed) + 1;
}

void CorvaneSummingAudioProcessor::setBusIndex (int groupNumber)
{
    // Clamped before the subtraction so that no group number can overflow.
    const auto groupIndex = juce::jlimit (1, corvane::group::maxGroups, groupNumber) - 1;

    if (slotIndex < 0)
        privateSlot.bus.store (groupIndex);
    else
        registry->setSlotBus (slotIndex, groupIndex);

    changeCounter.fetch_add (1);
}

void CorvaneSummingAudioProcessor::setMode (int role)
{
    // Any value other than busRole counts as a Channel.
    const auto newRole = role == busRole ? busRole : channelRole;

    // An unchanged role leaves the registry and changeCounter alone.
    if (newRole == mode.load (std::memory_order_relaxed))
        return;

    // The audio thread reads this copy of the role; the slot holds another for the group.
    mode.store (newRole, std::memory_order_relaxed);

    if (slotIndex < 0)
        privateSlot.mode.store (newRole);
    else
        registry->setSlotMode (slotIndex, newRole);

    changeCounter.fetch_add (1);
}

bool CorvaneSummingAudioProcessor::snapshotGroupRoster (std::vector<corvane::group::RosterEntry>& roster)
{
    return corvane::group::snapshotRoster (*registry, ownSlot().bus.load (std::memory_order_relaxed), slotIndex, roster);
}
