#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <jack/jack.h>

#include <atomic>

namespace corvane::test
{
// The test's own JACK client: two output ports that play a stereo signal into another
// client's inputs and two input ports that record that client's outputs, both counted
// in the same process cycles so a recorded sample's index minus the played one is the
// round trip's latency. Playing starts with the first cycle after arm().
class JackProbeClient
{
public:
    JackProbeClient (const juce::String& serverName, const juce::AudioBuffer<float>& signal, int samplesToRecord);
    ~JackProbeClient();

    bool isOpen() const noexcept { return client != nullptr; }
    juce::String getError() const { return error; }

    // Connects the probe's outputs to the inputs and the outputs to the probe's inputs,
    // channel by channel (full JACK port names); an error text, empty on success.
    juce::String connect (const juce::StringArray& destinationInputs, const juce::StringArray& sourceOutputs);
    void arm() noexcept { armed.store (true); }
    bool waitUntilRecorded (int timeoutMs) const;

    // Valid once waitUntilRecorded returned true.
    const juce::AudioBuffer<float>& getRecording() const noexcept { return recording; }
    int getXrunCount() const noexcept { return xruns.load(); }
    bool wasShutDown() const noexcept { return serverGone.load(); }

    // The full names of a client's audio ports of one direction, in port order.
    juce::StringArray findPorts (const juce::String& clientName, bool inputs) const;
    // True when the port exists and has at least one connection.
    bool isConnected (const juce::String& portName) const;

private:
    static int processCallback (jack_nframes_t frames, void* self);
    static int xrunCallback (void* self);
    static void shutdownCallback (void* self);
    void process (int frames);

    static constexpr int numChannels = 2;

    jack_client_t* client = nullptr;
    jack_port_t* outputs[numChannels] {};
    jack_port_t* inputs[numChannels] {};
    const juce::AudioBuffer<float> signal;
    juce::AudioBuffer<float> recording;
    std::atomic<bool> armed { false };
    std::atomic<int> position { 0 };
    std::atomic<int> xruns { 0 };
    std::atomic<bool> serverGone { false };
    juce::String error;
};
} // namespace corvane::test
