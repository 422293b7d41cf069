#pragma once

// The engine's message-thread half; only the engine's own sources include this.

#include "midi-learn/MidiLearn.h"

#include <mutex>

namespace ostrel::midi
{
class MidiLearn::Pump : public juce::Timer
{
public:
    explicit Pump (MidiLearn& engine) : owner (&engine) {}
    ~Pump() override;

    void timerCallback() override;
    void watchDeviceList();
    void forgetDeviceList();

    std::unique_ptr<DeviceListPoll> deviceListConnection;
    bool watchingDevices = false;
    bool devicesChanged = false;
    std::mutex mutex;
    MidiLearn* owner;
};

// Tells the pump when the user grabs and releases a parameter's control.
class MidiLearn::Gesture : public juce::AudioProcessorParameter::Listener
{
public:
    Gesture (MidiLearn& engine, juce::RangedAudioParameter& watched);
    ~Gesture() override;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    MidiLearn* owner;
    juce::RangedAudioParameter* parameter;
    std::atomic<bool> touching { false };
    std::atomic<uint32_t> epoch { 0 };
    std::atomic<juce::Thread::ThreadID> applyingThread { nullptr };
};
} // namespace ostrel::midi
