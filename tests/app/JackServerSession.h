#pragma once

#include "support/ChildProcessRunner.h"

namespace corvane::test
{
// A private JACK server (jackd2, dummy backend, 48 kHz, 256-sample periods) under a
// server name of its own, so parallel runs never meet. While the object lives, this
// process's JACK clients (JUCE's JACK device type included) address that server.
// Stopping it removes what the server leaves in /dev/shm under its name.
class JackServerSession
{
public:
    static constexpr int sampleRate = 48000;
    static constexpr int periodSize = 256;

    JackServerSession();
    ~JackServerSession();

    // Waits until a client can connect. On failure getError() says why.
    bool start (int timeoutMs);
    juce::String getError() const { return error; }

    juce::String getServerName() const { return serverName; }
    bool isRunning() { return server.isRunning(); }

    // The environment a child process needs to reach this server and no other.
    juce::StringPairArray clientEnvironment() const;

    // Ends the server with the signal and waits for it; true when it ended in time.
    bool kill (int signal, int timeoutMs);
    void stop();

private:
    bool launch (int timeoutMs);
    void removeLeftovers();

    juce::String serverName;
    juce::File tempDir;
    juce::File logFile;
    ChildProcessRunner server;
    juce::String error;
    bool needsReclaim = false;
    juce::StringPairArray savedEnvironment;
    juce::StringArray unsetEnvironment;
};
} // namespace corvane::test
