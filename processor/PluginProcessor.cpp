/*
 * Builds and tears down a processor instance and decides where its group data lives. The
 * constructor asks the registry for a slot; with a negative index the instance works on its
 * private slot and bus record instead. ownSlot and ownBusRecord hide that choice from the rest of
 * the class, so the index must be settled before either is used.
 */
#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "family/art/StoreUsers.h"

std::atomic<uint64_t> CorvaneSummingAudioProcessor::instanceCounter { 0 };

// The count is tied to a member's lifetime, so it is also given back when a later step of the
// processor's construction throws.
CorvaneSummingAudioProcessor::ArtworkUser::ArtworkUser() { ostrel::family::art::addUsers (0, 1); }
CorvaneSummingAudioProcessor::ArtworkUser::~ArtworkUser() { ostrel::family::art::releaseInstance(); }

CorvaneSummingAudioProcessor::CorvaneSummingAudioProcessor()
    : CorvaneSummingAudioProcessor (corvane::group::GroupRegistry::processWide())
{
}

CorvaneSummingAudioProcessor::CorvaneSummingAudioProcessor (corvane::group::GroupRegistry& registryToJoin)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout()),
      params (parameters),
      registry (&registryToJoin),
      midiLearn (parameters, stateLock, "CorvaneSumming")
{
    privateSlot.inUse.store (0);
    privateBusRecord.busDrive.store (1.0f);

    // Wrapping 64-bit multiply of the process-wide instance number.
    spaceSeed.store ((instanceCounter.fetch_add (1) + 1) * 0x9E3779B97F4A7C15ull);

    // fetch_add returns the old count, so the first instance multiplies 1, not 0. The multiplier
    // is odd, so different instance numbers give different seeds.
    slotIndex = registry->registerInstance (this);

    if (slotIndex < 0)
    {
        privateSlot.inUse.store (1);
        privateSlot.mode.store (channelRole);
        privateSlot.bus.store (0);
    }

    midiLearn.start();
}

CorvaneSummingAudioProcessor::~CorvaneSummingAudioProcessor()
{
    if (slotIndex >= 0 && slotIndex < corvane::group::maxSlots)
        registry->unregisterInstance (slotIndex, this);

    midiLearn.shutdown();
}

juce::AudioProcessorEditor* CorvaneSummingAudioProcessor::createEditor()
{
    return new CorvaneSummingAudioProcessorEditor (*this);
}

bool CorvaneSummingAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    // With both sides equal, testing the input alone below settles the output too.
    if (in != out)
        return false;

    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

corvane::group::Slot& CorvaneSummingAudioProcessor::ownSlot() noexcept
{
    return slotIndex < 0 ? privateSlot : registry->slotAt (slotIndex);
}

const corvane::group::Slot& CorvaneSummingAudioProcessor::ownSlot() const noexcept
{
    return slotIndex < 0 ? privateSlot : registry->slotAt (slotIndex);
}

corvane::group::BusRecord& CorvaneSummingAudioProcessor::ownBusRecord() noexcept
{
    // The record follows the slot's current group, so a caller must fetch it anew after a change
    // of group.
    return slotIndex < 0 ? privateBusRecord : registry->busRecord (ownSlot().bus.load (std::memory_order_relaxed));
}
