#pragma once

#include "midi-learn/ControllerMapping.h"
#include "midi-learn/MidiDeviceBackend.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel::midi
{
// Per-instance MIDI controller learning engine, a member of the processor. It owns its
// MIDI input (device mode), queues Control Change input from the MIDI thread in a
// lock-free ring and lets its 10 ms pump on the message thread learn controllers or
// apply them to parameters through the mappings stored in the state's "Controller"
// child.
class MidiLearn
{
public:
    static constexpr uint32_t ringSize = 1024;
    static constexpr int pumpIntervalMs = 10;

    struct ControlEvent
    {
        uint32_t generation = 0;
        uint8_t channel = 1;
        uint8_t controller = 0;
        uint8_t value = 0;
        uint32_t epoch = 0;
    };

    class DeviceInput : public juce::MidiInputCallback
    {
    public:
        explicit DeviceInput (MidiLearn& engine) : owner (engine) {}
        ~DeviceInput() override = default;

        // MIDI input thread: no lock, no allocation, constant work.
        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
        void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}

    private:
        MidiLearn& owner;
    };

    struct Binding
    {
        Mapping mapping;
        juce::RangedAudioParameter* parameter = nullptr;
        uint8_t msb[16] {};
        uint8_t lsb[16] {};
        uint8_t halves[16] {};
        bool pressed[16] {};
        uint32_t seenEpoch = 0;
        bool pending = false;
        float pendingValue = 0.0f;
        ControlEvent pendingEvent;
    };

    MidiLearn (juce::AudioProcessorValueTreeState& parameterState, juce::CriticalSection& stateLock,
               juce::String contextId, int mode = 1);
    ~MidiLearn();

    // Lifecycle
    void start();
    void shutdown();
    void noteStateRestored();

    // Devices (device mode only; host mode ignores them)
    void rescanDevices();
    void openDevice (const juce::String& identifier);
    void closeDevice();
    bool isDeviceAvailable (const juce::String& identifier) const;
    juce::String getSelectedDevice() const;
    bool tryGetSelectedDevice (juce::String& out) const;
    void bumpGeneration (bool enabled);

    // Mappings
    bool isUsable (const Mapping& mapping) const;
    std::vector<Mapping> getMappings() const;
    bool setMapping (const Mapping& mapping);
    void installTree (juce::ValueTree tree, bool copyDevice);
    void syncFromState();
    void loadDefaultsOnce();
    juce::String defaultSettingsKey() const;
    bool hasDefaultMappings() const;

    // Learning and applying
    void attachGestures();
    bool applyValue (juce::RangedAudioParameter& parameter, float value, const ControlEvent& event);
    void beginLearn (const juce::String& parameterId);
    void cancelLearn();

    // Reading without the members
    juce::String getStatus() const;
    // Whether a live binding drives the parameter (after the last sync with the state).
    bool hasBindingFor (const juce::String& parameterId) const;
    int getMode() const noexcept { return mode; }
    uint32_t getGenerationWord() const noexcept { return generation.load(); }
    bool isPumpRunning() const;
    bool hasGestureWatchers() const;
    juce::MidiInputCallback& getInputCallback() noexcept { return deviceInput; }
    bool isInputOpen() const noexcept { return input != nullptr; }
    juce::String getRequestedDevice() const { return requestedDevice; }
    juce::String getOpenedDevice() const { return openedDevice; }

    // Replaces the system's MIDI inputs (tests); closes any open input first.
    void setDeviceBackend (std::shared_ptr<MidiDeviceBackend> backend);

    // The pump's timer and, once the device list is watched, its poll, so their
    // callbacks can be run directly. None after shutdown.
    juce::Timer* getPumpTimer() const noexcept;
    juce::Timer* getDeviceListPoll() const noexcept;

private:
    class Pump;
    class Gesture;

    Gesture* findGesture (const juce::RangedAudioParameter* parameter) const;
    bool isGestureBlocking (const Gesture& g, const ControlEvent& event) const;
    void drainEntry (const ControlEvent& event);
    void applyPending();
    void refreshInputs();

public:
    // Members the controller sheet uses directly on the message thread.
    juce::AudioProcessorValueTreeState& parameterState;
    juce::CriticalSection& stateLock;
    const int mode;
    const juce::String contextId;

private:
    alignas (64) ControlEvent ring[ringSize];
    alignas (64) std::atomic<uint32_t> writeIndex { 0 };
    alignas (64) std::atomic<uint32_t> readIndex { 0 };
    alignas (64) std::atomic<uint32_t> generation { 0 };
    std::atomic<uint32_t> gestureEpoch { 0 };
    uint32_t generationCounter = 0;
    uint64_t stateRevision = 0;
    uint64_t syncedRevision = 0;
    bool defaultsDone = false;
    juce::ValueTree syncedTree;
    std::vector<Binding> bindings;
    std::vector<std::unique_ptr<Gesture>> gestures;

public:
    juce::String learnTarget;
    juce::String status { "Nothing received" };
    juce::Array<juce::MidiDeviceInfo> inputs;

private:
    juce::String requestedDevice;
    juce::String openedDevice;
    DeviceInput deviceInput;
    std::shared_ptr<MidiDeviceBackend> backend;
    std::unique_ptr<MidiDeviceBackend::OpenInput> input;
    std::unique_ptr<Pump> pump;

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
} // namespace ostrel::midi
