#pragma once

#include "midi-learn/MidiLearn.h"
#include "processor/ShownPreset.h"
#include "processor/BoolParam.h"
#include "processor/Parameters.h"
#include "processor/dsp/BusPath.h"
#include "processor/dsp/ChannelPath.h"
#include "processor/group/GroupRegistry.h"
#include "processor/group/GroupRoster.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <vector>

namespace ostrel::presets
{
struct PresetManagerConfig;
}

class CorvaneSummingAudioProcessor : public juce::AudioProcessor,
                                     public corvane::group::InstanceHooks
{
public:
    enum Role
    {
        channelRole = corvane::group::channelRole,
        busRole = corvane::group::busRole
    };

    CorvaneSummingAudioProcessor();
    explicit CorvaneSummingAudioProcessor (corvane::group::GroupRegistry& registryToJoin);
    ~CorvaneSummingAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
    {
        return corvane::ProcessorParameters::createLayout();
    }

    // Framework interface
    const juce::String getName() const override { return "Corvane Summing"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return &params.bypass.parameter(); }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram.load(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Instance hooks, called by the registry on behalf of other instances.
    void beginTrimGesture() override;
    void setTrimDb (float dB) override;
    void endTrimGesture() override;
    float getTrimDb() override;
    void setLabel (const char* text, char* out) override;

    // Group operations
    void publishLabel();
    juce::String getLabel() const;
    bool isSoloed() const;
    void setSoloed (bool on);
    // The group number 1..8 (the slot's group index + 1); setBusIndex takes a group
    // number too, clamped to 1..8.
    int getBusNumber() const;
    void setBusIndex (int groupNumber);
    void setMode (int role);
    int getMode() const noexcept { return mode.load (std::memory_order_relaxed); }

    ostrel::presets::ShownPreset::Value getShownPreset() { return shownPreset.get(); }
    // The configuration of the Bus desk's preset manager.
    ostrel::presets::PresetManagerConfig makePresetManager();

    // The own slot record: the registry's slot, or the private one when ungrouped.
    corvane::group::Slot& ownSlot() noexcept;
    const corvane::group::Slot& ownSlot() const noexcept;
    corvane::group::BusRecord& ownBusRecord() noexcept;
    int getSlotIndex() const noexcept { return slotIndex; }
    corvane::group::GroupRegistry& getRegistry() const noexcept { return *registry; }
    uint64_t getSpaceSeed() const noexcept { return spaceSeed.load (std::memory_order_relaxed); }

    // Members other parts of the system use directly.
    ostrel::presets::ShownPreset shownPreset;
    std::atomic<uint32_t> stateRevision { 0 };
    std::atomic<uint32_t> programRevision { 0 };
    juce::AudioProcessorValueTreeState parameters;
    // The same parameters by name, for the system's own code (the audio thread included).
    const corvane::ProcessorParameters params;
    std::function<void()> remoteTrimHook;
    std::atomic<uint32_t> changeCounter { 0 };
    std::atomic<float> busCorrelation { 1.0f };
    std::atomic<float> busInputPeakL { 0.0f };
    std::atomic<float> busInputPeakR { 0.0f };

private:
    // Counts this processor as a user of the artwork store for exactly its lifetime
    // between the parameter tree and the DSP state.
    struct ArtworkUser
    {
        ArtworkUser();
        ~ArtworkUser();
    } artworkUser;

    corvane::group::GroupRegistry* registry;
    int slotIndex = -1;
    corvane::group::Slot privateSlot;
    corvane::group::BusRecord privateBusRecord;
    std::atomic<int32_t> mode { channelRole };
    std::atomic<uint64_t> spaceSeed { 0 };
    uint64_t appliedSpaceSeed = 0;

    juce::CriticalSection labelLock;
    juce::String userLabel, hostTrackName;

    // ===== Signal paths ==================================================================
public:
    using ChannelVariation = corvane::ChannelVariation;
    using ColourStage = corvane::ColourStage;
    using SpaceStage = corvane::SpaceStage;
    using ChannelDsp = corvane::ChannelPath;
    using BusDsp = corvane::BusPath;

    const ChannelDsp& getChannelDsp() const noexcept { return channelDsp; }
    const BusDsp& getBusDsp() const noexcept { return busDsp; }

private:
    void crossfadeBypass (float* const* channels, int numChannels, int len, float target, float* peaks) noexcept;

    ChannelDsp channelDsp;
    BusDsp busDsp;
    juce::AudioBuffer<float> dryCopy;
    float bypassPosition = -1.0f;
    float bypassStep = 0.001f;
    int preparedChannels = 0; // 0 until prepared with a usable sample rate
    // ===== End of signal paths ===========================================================

public:
    juce::CriticalSection stateLock;
    juce::ValueTree abOther;
    std::atomic<bool> usingB { false };

private:
    std::atomic<int32_t> currentProgram { 0 };

public:
    ostrel::midi::MidiLearn midiLearn;

    //==== Group roster, saved state, A/B sides and factory programs ====================
public:
    // Once per frame from a desk: replaces `roster` (last frame's, empty at first) with
    // the Channels of this instance's group; true when anything but the levels changed.
    bool snapshotGroupRoster (std::vector<corvane::group::RosterEntry>& roster);

    // Makes side B (true) or A (false) live; the MIDI mappings stay with the live side.
    void switchAB (bool useB);
    // Copies the live side over the other one.
    void snapshotState();

private:
    juce::ValueTree captureState();
    void restoreState (const juce::ValueTree& root);
    void restoreSlotValues (const juce::ValueTree& root);
    //==== end of roster, state, A/B and programs =======================================

private:
    static std::atomic<uint64_t> instanceCounter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneSummingAudioProcessor)
};
