/*
 * Wraps the framework's MIDI inputs behind the backend interface and watches a device list for
 * changes. An opened SystemInput owns its framework input, so destroying the wrapper releases the
 * device. The poll compares each new list with the last one and reports only differences.
 */
#include "midi-learn/MidiDeviceBackend.h"

namespace ostrel::midi
{
namespace
{
class SystemInput final : public MidiDeviceBackend::OpenInput
{
public:
    explicit SystemInput (std::unique_ptr<juce::MidiInput> in) : input (std::move (in)) {}

    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class SystemBackend final : public MidiDeviceBackend
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override { return juce::MidiInput::getAvailableDevices(); }

    std::unique_ptr<OpenInput> openDevice (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        if (auto in = juce::MidiInput::openDevice (identifier, &callback))
            return std::make_unique<SystemInput> (std::move (in));

        return nullptr;
    }
};
} // namespace

std::shared_ptr<MidiDeviceBackend> MidiDeviceBackend::makeSystemBackend() { return std::make_shared<SystemBackend>(); }

// The source is called once here for the list that the first tick compares against, so devices
// already present are not reported. This relies on source being declared before last.
DeviceListPoll::DeviceListPoll (std::function<juce::Array<juce::MidiDeviceInfo>()> listSource,
                                std::function<void()> onChange)
    : source (std::move (listSource)), changed (std::move (onChange)), last (source())
{
    startTimer (intervalMs);
}

DeviceListPoll::~DeviceListPoll() { stopTimer(); }

void DeviceListPoll::timerCallback()
{
    auto now = source();

    if (now == last)
        return;

    // Stored before the callback runs, so a tick that arrives during it does not report the same
    // change again.
    last = std::move (now);
    changed();
}
} // namespace ostrel::midi
