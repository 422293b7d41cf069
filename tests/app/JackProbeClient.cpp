/*
 * Plays a fixed two-channel signal through JACK and records what comes back on the same sample
 * clock. The constructor opens and activates the client, so process() already runs on JACK's
 * thread, writing silence, before connect() and arm(). Once armed, position is the shared cursor
 * for playing and recording: process() advances it and waitUntilRecorded() polls it from the
 * caller's thread. Call connect(), arm() and waitUntilRecorded() in that order before reading the
 * recording.
 */
#include "app/JackProbeClient.h"

#include <juce_core/juce_core.h>

#include <cerrno>

namespace corvane::test
{
JackProbeClient::JackProbeClient (const juce::String& serverName, const juce::AudioBuffer<float>& signalToPlay,
                                  int samplesToRecord)
    : signal (signalToPlay),
      recording (numChannels, juce::jmax (samplesToRecord, signalToPlay.getNumSamples()))
{
    jassert (signal.getNumChannels() == numChannels);
    // A newly sized JUCE buffer holds undefined samples; clearing it keeps the part not yet
    // recorded silent.
    recording.clear();

    jack_status_t status {};
    // With the exact-name option, opening fails if the name is taken, where JACK would otherwise
    // rename the client.
    const auto options = static_cast<jack_options_t> (JackNoStartServer | JackServerName | JackUseExactName);
    // Named after the server: jackd2 keeps client sockets in one folder for all servers.
    client = jack_client_open (("probe-" + serverName).toRawUTF8(), options, &status, serverName.toRawUTF8());

    if (client == nullptr)
    {
        error = "the probe could not open a JACK client (status 0x" + juce::String::toHexString ((int) status) + ")";
        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        outputs[c] = jack_port_register (client, ("play_" + juce::String (c + 1)).toRawUTF8(),
                                         JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        inputs[c] = jack_port_register (client, ("record_" + juce::String (c + 1)).toRawUTF8(),
                                        JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    // Callbacks have to be set before jack_activate, since processing can start at once.
    jack_set_process_callback (client, processCallback, this);
    jack_set_xrun_callback (client, xrunCallback, this);
    jack_on_shutdown (client, shutdownCallback, this);

    if (outputs[0] == nullptr || outputs[1] == nullptr || inputs[0] == nullptr || inputs[1] == nullptr
        || jack_activate (client) != 0)
    {
        error = "the probe could not register and activate its ports";
        jack_client_close (client);
        // A null client makes isOpen() false and lets the other methods and the destructor skip
        // their JACK calls.
        client = nullptr;
    }
}

JackProbeClient::~JackProbeClient()
{
    if (client != nullptr)
    {
        if (! serverGone.load())
            jack_deactivate (client);

        // The handle still has to be closed after a server shutdown, although deactivation is
        // skipped then.
        jack_client_close (client);
    }
}

juce::StringArray JackProbeClient::findPorts (const juce::String& clientName, bool wantInputs) const
{
    juce::StringArray names;

    if (client == nullptr)
        return names;

    const auto flags = wantInputs ? JackPortIsInput : JackPortIsOutput;
    // The colon ends the client name, so "app" does not match a port of "app2".
    const auto prefix = clientName + ":";

    if (const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (auto** p = ports; *p != nullptr; ++p)
            if (juce::String::fromUTF8 (*p).startsWith (prefix))
                names.add (juce::String::fromUTF8 (*p));

        jack_free (ports);
    }

    return names;
}

bool JackProbeClient::isConnected (const juce::String& portName) const
{
    if (client == nullptr)
        return false;

    auto* port = jack_port_by_name (client, portName.toRawUTF8());
    return port != nullptr && jack_port_connected (port) > 0;
}

juce::String JackProbeClient::connect (const juce::StringArray& destinationInputs, const juce::StringArray& sourceOutputs)
{
    if (client == nullptr || destinationInputs.size() < numChannels || sourceOutputs.size() < numChannels)
        return "the probe has no client or too few ports to connect";

    auto join = [this] (const juce::String& from, const juce::String& to) -> juce::String {
        const auto result = jack_connect (client, from.toRawUTF8(), to.toRawUTF8());
        // EEXIST means the two ports are already connected, which counts as success.
        return result == 0 || result == EEXIST ? juce::String()
                                               : "connecting " + from + " to " + to + " failed (" + juce::String (result) + ")";
    };

    // Playing side first: the recording side then closes the loop through the other
    // client, which JACK resolves by delaying that edge by one period.
    for (int c = 0; c < numChannels; ++c)
        if (auto failure = join (jack_port_name (outputs[c]), destinationInputs[c]); failure.isNotEmpty())
            return failure;

    for (int c = 0; c < numChannels; ++c)
        if (auto failure = join (sourceOutputs[c], jack_port_name (inputs[c])); failure.isNotEmpty())
            return failure;

    return {};
}

bool JackProbeClient::waitUntilRecorded (int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    // If arm() was not called, position stays at 0 and this runs into the timeout.
    while (position.load() < recording.getNumSamples())
    {
        if (serverGone.load() || juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::Thread::sleep (10);
    }

    return true;
}

int JackProbeClient::processCallback (jack_nframes_t frames, void* self)
{
    static_cast<JackProbeClient*> (self)->process (static_cast<int> (frames));
    return 0;
}

int JackProbeClient::xrunCallback (void* self)
{
    static_cast<JackProbeClient*> (self)->xruns.fetch_add (1);
    return 0;
}

void JackProbeClient::shutdownCallback (void* self)
{
    static_cast<JackProbeClient*> (self)->serverGone.store (true);
}

void JackProbeClient::process (int frames)
{
    const bool isArmed = armed.load();
    // Unarmed cycles start at the signal's end, so toPlay becomes 0 and the outputs get silence.
    const int start = isArmed ? position.load() : signal.getNumSamples();
    // With a signal of 1000 samples, a recording of 1100 and 256 frames, the cycle at 768 plays
    // 232 samples, clears 24 and records 256; the next, at 1024, plays none and records the last
    // 76.
    const int toPlay = juce::jlimit (0, frames, signal.getNumSamples() - start);
    const int toRecord = juce::jlimit (0, frames, recording.getNumSamples() - start);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (outputs[c], static_cast<jack_nframes_t> (frames)));
        auto* in = static_cast<const float*> (jack_port_get_buffer (inputs[c], static_cast<jack_nframes_t> (frames)));

        if (toPlay > 0)
            juce::FloatVectorOperations::copy (out, signal.getReadPointer (c, start), toPlay);

        juce::FloatVectorOperations::clear (out + toPlay, frames - toPlay);

        // The armed check is needed because an unarmed start can still lie inside a recording
        // longer than the signal.
        if (isArmed && toRecord > 0)
            juce::FloatVectorOperations::copy (recording.getWritePointer (c, start), in, toRecord);
    }

    // Stored after the copies, so a waiter that sees the final position also sees the samples. It
    // may pass the end (1280 in the example above), then stops advancing, which keeps it from
    // overflowing.
    if (isArmed && start < recording.getNumSamples())
        position.store (start + frames);
}
} // namespace corvane::test
