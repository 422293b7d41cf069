#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace ostrel::midi
{
// Where the learning engine finds and opens MIDI inputs: the system's (ALSA sequencer
// through the framework) unless a test hands it another.
class MidiDeviceBackend
{
public:
    // An opened input; destroying it closes the device, after which its callback is
    // no longer called.
    class OpenInput
    {
    public:
        virtual ~OpenInput() = default;
        virtual void start() = 0;
        virtual void stop() = 0;
    };

    virtual ~MidiDeviceBackend() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getAvailableDevices() = 0;

    // None when the device cannot be opened.
    virtual std::unique_ptr<OpenInput> openDevice (const juce::String& identifier,
                                                   juce::MidiInputCallback& callback) = 0;

    // The framework's MIDI inputs.
    static std::shared_ptr<MidiDeviceBackend> makeSystemBackend();
};

// Reports changes of a device list by polling it every second on the message thread;
// stands in for a system notification of device-list changes.
class DeviceListPoll : public juce::Timer
{
public:
    static constexpr int intervalMs = 1000;

    DeviceListPoll (std::function<juce::Array<juce::MidiDeviceInfo>()> listSource, std::function<void()> onChange);
    ~DeviceListPoll() override;

    void timerCallback() override;

private:
    std::function<juce::Array<juce::MidiDeviceInfo>()> source;
    std::function<void()> changed;
    juce::Array<juce::MidiDeviceInfo> last;
};
} // namespace ostrel::midi
