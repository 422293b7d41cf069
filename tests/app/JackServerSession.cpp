#include "app/JackServerSession.h"

#include "app/LogTail.h"

#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace corvane::test
{
namespace
{
const char* const processVariables[] = { "JACK_DEFAULT_SERVER", "JACK_NO_START_SERVER" };

// libjack reports every refused connection on stderr; polling for the server would
// fill the test output with them.
void ignoreJackMessage (const char*) {}

juce::String uniqueServerName()
{
    static std::atomic<int> counter { 0 };
    return "corvane-test-" + juce::String (getpid()) + "-" + juce::String (counter.fetch_add (1));
}
} // namespace

JackServerSession::JackServerSession()
    : serverName (uniqueServerName())
{
    tempDir = juce::File::createTempFile ("corvane-jack");
    tempDir.createDirectory();
    logFile = tempDir.getChildFile ("jackd.log");
}

JackServerSession::~JackServerSession()
{
    stop();
    tempDir.deleteRecursively();
}

juce::StringPairArray JackServerSession::clientEnvironment() const
{
    juce::StringPairArray env;
    env.set ("JACK_DEFAULT_SERVER", serverName);
    env.set ("JACK_NO_START_SERVER", "1");
    env.set ("JACK_NO_AUDIO_RESERVATION", "1");
    env.set ("TMPDIR", tempDir.getFullPathName());
    return env;
}

bool JackServerSession::start (int timeoutMs)
{
    jack_set_error_function (ignoreJackMessage);
    jack_set_info_function (ignoreJackMessage);

    for (auto* name : processVariables)
    {
        if (const char* value = std::getenv (name))
            savedEnvironment.set (name, juce::String::fromUTF8 (value));
        else
            unsetEnvironment.add (name);
    }

    setenv ("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);

    if (launch (timeoutMs))
        return true;

    stop();
    return false;
}

bool JackServerSession::launch (int timeoutMs)
{
    // Synchronous: each cycle waits for the whole graph, so a client that is late under
    // load delays the cycle instead of reading or writing another cycle's buffers.
    const juce::StringArray command { "jackd", "--no-realtime", "--sync", "-n", serverName,
                                      "-d", "dummy", "-r", juce::String (sampleRate), "-p", juce::String (periodSize) };
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    // jackd2 serves at most 8 servers per user at once; parallel runs wait for a place.
    auto launched = server.start (command, clientEnvironment(), logFile, SIGTERM);

    while (launched && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        if (! server.isRunning())
        {
            const auto code = server.waitForExit (0);
            const auto log = logTail (logFile, 12);

            if (log.contains ("Too many servers"))
            {
                juce::Thread::sleep (100);
                launched = server.start (command, clientEnvironment(), logFile, SIGTERM);
                continue;
            }

            error = "jackd exited before it accepted clients (exit code " + juce::String (code)
                    + (code == 127 ? ", is jackd2 installed? scripts/bootstrap.sh installs it" : "") + ")\n" + log;
            return false;
        }

        jack_status_t status {};
        const auto options = static_cast<jack_options_t> (JackNoStartServer | JackServerName);

        if (auto* client = jack_client_open (("ready-" + serverName).toRawUTF8(), options, &status, serverName.toRawUTF8()))
        {
            jack_client_close (client);
            return true;
        }

        juce::Thread::sleep (20);
    }

    if (! launched)
    {
        error = "could not start jackd (fork failed)";
        return false;
    }

    error = "jackd did not accept clients within " + juce::String (timeoutMs) + " ms\n" + logTail (logFile, 12);

    if (error.contains ("Too many servers"))
        error << "\n(jackd2 allows 8 servers per user; a killed server's entry stays in /dev/shm/jack-shm-registry"
                 " until a server of the same name starts again)";

    return false;
}

bool JackServerSession::kill (int signal, int timeoutMs)
{
    server.sendSignal (signal);
    const auto code = server.waitForExit (timeoutMs);
    needsReclaim = needsReclaim || code == 128 + SIGKILL;
    return code != -1;
}

void JackServerSession::stop()
{
    if (server.isRunning() && ! kill (SIGTERM, 5000))
    {
        server.kill();
        needsReclaim = true;
    }

    // A killed server leaves its entry in jackd2's registry (8 servers per user) and its
    // shared memory behind; a server of the same name reclaims both when it starts and
    // frees them when it stops, so run one briefly.
    if (needsReclaim)
    {
        needsReclaim = false;

        if (launch (5000))
            kill (SIGTERM, 5000);

        server.kill();
    }

    removeLeftovers();

    for (auto& key : savedEnvironment.getAllKeys())
        setenv (key.toRawUTF8(), savedEnvironment[key].toRawUTF8(), 1);

    for (auto& key : unsetEnvironment)
        unsetenv (key.toRawUTF8());

    savedEnvironment.clear();
    unsetEnvironment.clear();
}

void JackServerSession::removeLeftovers()
{
    // jackd2 keeps its socket and semaphores in /dev/shm, named after the server; a
    // killed server leaves them behind. unlink, not juce::File: JUCE 7.0.5 takes a
    // socket for a folder.
    const auto marker = "_" + serverName + "_";

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/dev/shm"), false, "*",
                                                            juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName().contains (marker))
            ::unlink (entry.getFile().getFullPathName().toRawUTF8());
}
} // namespace corvane::test
