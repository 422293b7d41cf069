#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrel::midi
{
// Per-instance MIDI controller learning engine, a member of the processor. It owns its
// MIDI input (device mode), queues Control Change input from the MIDI thread and lets
// its 10 ms pump on the message thread apply it to the parameter tree.
class MidiLearn
{
public:
    MidiLearn (juce::AudioProcessorValueTreeState& parameterState, juce::CriticalSection& stateLock,
               juce::String contextId, int mode = 1);
    ~MidiLearn();

    // Attaches the gesture watchers and starts the pump when a message manager exists.
    void start();
    void attachGestures();
    void shutdown();

    // Called by the processor's state restore with stateLock held.
    void noteStateRestored();

    juce::String getStatus() const;
    int getMode() const noexcept { return mode; }
    uint32_t getGenerationWord() const noexcept { return generation.load(); }
    bool isPumpRunning() const;
    bool hasGestureWatchers() const;

private:
    class Pump;
    class Gesture;

    juce::AudioProcessorValueTreeState& parameterState;
    juce::CriticalSection& stateLock;
    const int mode;
    const juce::String contextId;

    std::atomic<uint32_t> generation { 0 };
    std::atomic<uint32_t> gestureEpoch { 0 };
    uint32_t generationCounter = 0;
    uint64_t stateRevision = 0;
    bool stateRestored = false;

    std::vector<std::unique_ptr<Gesture>> gestures;
    bool gesturesAttached = false;
    juce::String status { "Nothing received" };

    std::unique_ptr<juce::MidiInput> input;
    mutable std::mutex pumpMutex;
    std::unique_ptr<Pump> pump;

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
} // namespace ostrel::midi
