// The shipped application, headless, on a private JACK server: what it plays back must
// be what the processor renders offline from the same state, and it must survive the
// server going away.

#include "app/JackClientOpenLock.h"
#include "app/JackProbeClient.h"
#include "app/JackServerSession.h"
#include "app/LogTail.h"
#include "support/ChildProcessRunner.h"
#include "support/ProcessorFactory.h"
#include "support/TempHome.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <ostream>

namespace
{
using corvane::test::ChildProcessRunner;
using corvane::test::JackClientOpenLock;
using corvane::test::JackProbeClient;
using corvane::test::JackServerSession;
using corvane::test::logTail;

// Rate and period are taken from the server, so the offline render runs at the same rate and in
// blocks of the same size as the application's device.
constexpr int sampleRate = JackServerSession::sampleRate;
constexpr int blockSize = JackServerSession::periodSize;

// Silence first, long enough for every ramp, glide and level follower to settle (the
// slowest are level followers in dB that reach their silent value only once the power
// beneath them has decayed from its start value), so the state in which the stimulus
// arrives does not depend on how long the application ran before it.
constexpr int prerollSamples = 288 * blockSize;
constexpr int stimulusSamples = 288 * blockSize;
// Silence after the stimulus, so that what still rings on in the processor is compared too.
constexpr int tailSamples = 32 * blockSize;
// The largest lag findLatency tries, and also the extra length the probe records, so the whole
// signal still fits in the recording when it comes back that late.
constexpr int maxLatency = 16 * blockSize;
constexpr int correlationWindow = 8192;

// The name under which the application's ports are looked up on the server.
const char* const appClientName = "Corvane Summing";
const char* const settingsFileName = "Corvane Summing.settings";

// The stimulus starts on a period boundary, as every processed block does; a sweep
// (rising on the left, falling on the right) under independent noise on each side.
juce::AudioBuffer<float> makeSignal()
{
    juce::AudioBuffer<float> signal (2, prerollSamples + stimulusSamples + tailSamples);
    signal.clear();
    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    juce::Random random (0x5eedc0de);

    const double f0 = 20.0, f1 = 20000.0;
    const double duration = stimulusSamples / (double) sampleRate;
    // The sweep is exponential: its frequency at time t is f0 * exp (k * t / duration), which is
    // 20 Hz at the start, about 632 Hz halfway and 20 kHz at the end.
    const double k = std::log (f1 / f0);

    for (int i = 0; i < stimulusSamples; ++i)
    {
        const double t = i / (double) sampleRate;
        // The phase is the integral of that frequency from 0 to t, so it starts at zero and runs
        // on without jumps.
        const double phaseUp = juce::MathConstants<double>::twoPi * f0 * duration / k * (std::exp (t / duration * k) - 1.0);
        // Putting the remaining time into the same formula plays the sweep backwards: the right
        // side starts at 20 kHz and falls to 20 Hz.
        const double tr = duration - t;
        const double phaseDown = juce::MathConstants<double>::twoPi * f0 * duration / k * (std::exp (tr / duration * k) - 1.0);
        // A linear fade over 5 ms at both ends keeps the stimulus from starting or stopping with a
        // click; 2.5 ms in, the gain is 0.5.
        const float fade = (float) juce::jmin (1.0, juce::jmin (t, tr) / 0.005);

        // The noise lies within 0.05 either way, so a sample stays within 0.3 of zero. The next
        // line draws a new random number, which makes the noise on the two sides independent.
        signal.setSample (0, prerollSamples + i, fade * (0.25f * (float) std::sin (phaseUp) + 0.1f * (random.nextFloat() - 0.5f)));
        signal.setSample (1, prerollSamples + i, fade * (0.25f * (float) std::sin (phaseDown) + 0.1f * (random.nextFloat() - 0.5f)));
    }

    return signal;
}

juce::MemoryBlock stateOf (const std::function<void (CorvaneSummingAudioProcessor&)>& configure)
{
    // Declared before the processor that is built on it, so it is destroyed after it.
    auto registry = corvane::test::makeRegistry();
    auto processor = corvane::test::makeProcessor (*registry);
    configure (*processor);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    return state;
}

// A state as a processor that restored it saves it again.
juce::MemoryBlock roundTrip (const juce::MemoryBlock& state)
{
    // The application also saves from a processor that restored its state, so this is the fair
    // thing to compare its file with; the original bytes could differ if restoring changes how
    // anything is written.
    return stateOf ([&] (auto& p) { p.setStateInformation (state.getData(), (int) state.getSize()); });
}

// What the application's holder does: restore, prepare for the device, then process
// period after period from the first one.
juce::AudioBuffer<float> renderOffline (const juce::MemoryBlock& state, const juce::AudioBuffer<float>& signal)
{
    auto registry = corvane::test::makeRegistry();
    auto processor = corvane::test::makeProcessor (*registry);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    // Set before prepareToPlay, so a processor that asks for its rate or block size while
    // preparing gets the right values.
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    // A copy, because the blocks are processed in place and the caller still needs the signal.
    juce::AudioBuffer<float> output (signal);
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        // This buffer refers to the channels of the output at the given offset and owns no
        // samples, so processing it writes straight into the result. The signal is 288 + 288 + 32
        // = 608 whole periods long, so the last block is full as well.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                        juce::jmin (blockSize, output.getNumSamples() - start));
        processor->processBlock (block, midi);
    }

    processor->releaseResources();
    return output;
}

struct Alignment
{
    // These values remain when no lag correlates positively. The caller must check the correlation
    // before it uses the latency as an offset, since -1 would read before the start.
    int latency = -1;
    double correlation = 0;
};

// The lag of the recording behind the reference, from the normalised cross-correlation
// of the stimulus's first samples.
Alignment findLatency (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& recording)
{
    Alignment best;

    for (int lag = 0; lag <= maxLatency; ++lag)
    {
        double cross = 0, refEnergy = 0, recEnergy = 0;

        // Both sides go into one sum, so a lag scores well only if left and right line up at the
        // same delay.
        for (int c = 0; c < 2; ++c)
        {
            const float* ref = reference.getReadPointer (c, prerollSamples);
            const float* rec = recording.getReadPointer (c, prerollSamples + lag);

            for (int i = 0; i < correlationWindow; ++i)
            {
                cross += (double) ref[i] * rec[i];
                refEnergy += (double) ref[i] * ref[i];
                recEnergy += (double) rec[i] * rec[i];
            }
        }

        // Dividing by both energies gives 1 for an exact copy at any level, so a wrong gain does
        // not show here but in the sample comparison later. Silence on either side counts as no
        // correlation instead of dividing by zero.
        const double norm = std::sqrt (refEnergy * recEnergy);
        const double r = norm > 0 ? cross / norm : 0;

        // The strict comparison keeps the smallest lag on a tie, and a signal that comes back
        // inverted has a negative value and is not chosen.
        if (r > best.correlation)
            best = { lag, r };
    }

    return best;
}

// The shared steps of both JACK tests. A test opens its probe on the private server, calls
// launchApp, does its own work and ends with quitAppAndCheckState, which compares the settings
// file with the state the application was started from.
class StandaloneJackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application must come up headless: the display it inherits has no server.
        ASSERT_EQ (juce::Desktop::getInstance().getDisplays().displays.size(), 0)
            << "DISPLAY must name a display with no server for this test";
        ASSERT_TRUE (jack.start (20000)) << "jackd could not start: " << jack.getError();
    }

    juce::File settingsFile() const { return home.getConfig().getChildFile (settingsFileName); }

    static juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return options;
    }

    // Selects the dummy backend's ports through the names JUCE's JACK device type gives
    // them, unmutes the input and stores the processor state to start from.
    void writeSettings (const juce::MemoryBlock& state)
    {
        // The factory hands over ownership, and returns null when JUCE is built without JACK
        // support.
        std::unique_ptr<juce::AudioIODeviceType> jackType (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
        ASSERT_NE (jackType, nullptr);
        // JUCE requires a scan before the device names are asked for.
        jackType->scanForDevices();
        const auto inputs = jackType->getDeviceNames (true);
        const auto outputs = jackType->getDeviceNames (false);
        ASSERT_TRUE (inputs.contains ("system") && outputs.contains ("system"))
            << "JUCE's JACK type lists inputs [" << inputs.joinIntoString (", ") << "] and outputs ["
            << outputs.joinIntoString (", ") << "]";

        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", jackType->getTypeName());
        setup.setAttribute ("audioOutputDeviceName", "system");
        setup.setAttribute ("audioInputDeviceName", "system");
        setup.setAttribute ("audioDeviceRate", (double) sampleRate);
        setup.setAttribute ("audioDeviceBufferSize", blockSize);

        juce::PropertiesFile settings (settingsFile(), settingsOptions());
        settings.setValue ("audioSetup", &setup);
        // With the input muted, the probe's signal would not reach the processor.
        settings.setValue ("shouldMuteInput", false);
        settings.setValue ("filterState", state.toBase64Encoding());
        // Written out here and checked, because the application reads the file as soon as it
        // starts.
        ASSERT_TRUE (settings.save());
    }

    juce::MemoryBlock savedState() const
    {
        juce::PropertiesFile settings (settingsFile(), settingsOptions());
        juce::MemoryBlock state;
        // A missing entry leaves the block empty, which quitAppAndCheckState rejects by its size.
        state.fromBase64Encoding (settings.getValue ("filterState"));
        return state;
    }

    void startApp()
    {
        // Begins with the server's own client settings, so the application finds the private
        // server; the home and config folders then lead it to the file writeSettings wrote.
        auto env = jack.clientEnvironment();
        env.set ("HOME", home.getHome().getFullPathName());
        env.set ("XDG_CONFIG_HOME", home.getConfig().getFullPathName());
        env.set ("-APPDATA", "");
        env.set ("DISPLAY", juce::SystemStats::getEnvironmentVariable ("DISPLAY", ":1999"));
        ASSERT_TRUE (app.start ({ CORVANE_APP_PATH }, env, appLog, SIGTERM));
    }

    // The application's JACK ports, once its device is open: JUCE registers them first
    // and connects them to the selected device's ports once its client is active.
    void waitForAppPorts (const JackProbeClient& probe, juce::StringArray& inputs, juce::StringArray& outputs)
    {
        // GoogleTest's fatal assertions work only in functions that return void, which is why the
        // ports go out through reference parameters.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000;

        for (;;)
        {
            inputs = probe.findPorts (appClientName, true);
            outputs = probe.findPorts (appClientName, false);
            juce::StringArray all (inputs);
            all.addArray (outputs);

            if (inputs.size() >= 2 && outputs.size() >= 2
                && std::all_of (all.begin(), all.end(), [&] (auto& port) { return probe.isConnected (port); }))
                return;

            // Checked on each turn, so a crash during start-up is reported at once with the log
            // instead of after 20 s.
            ASSERT_TRUE (app.isRunning()) << "the application ended before it opened its JACK device:\n"
                                          << logTail (appLog, 20);
            ASSERT_LT (juce::Time::getMillisecondCounterHiRes(), deadline)
                << "the application's JACK device was not running within 20 s (ports: "
                << all.joinIntoString (", ") << ")\n"
                << logTail (appLog, 20);
            juce::Thread::sleep (20);
        }
    }

    // Settings, start-up and the application's JACK ports, with the fixed client names
    // opened under the lock.
    void launchApp (const juce::MemoryBlock& state, const JackProbeClient& probe, juce::StringArray& inputs,
                    juce::StringArray& outputs)
    {
        // Held until this function returns, so it covers the device scan in writeSettings, which
        // opens a JACK client in this process, as well as the application's own start.
        const JackClientOpenLock lock (60000);
        ASSERT_TRUE (lock.isHeld()) << "no turn to open JACK clients within 60 s";
        // A fatal assertion in a helper leaves only that helper. The wrapper ends this function
        // too, so the application is not started on settings that could not be written.
        ASSERT_NO_FATAL_FAILURE (writeSettings (state));
        ASSERT_NO_FATAL_FAILURE (startApp());
        ASSERT_NO_FATAL_FAILURE (waitForAppPorts (probe, inputs, outputs));
    }

    void quitAppAndCheckState (const juce::MemoryBlock& startState)
    {
        // Checked before the signal is sent, so an application that has already ended is not taken
        // for one that quit when asked.
        ASSERT_TRUE (app.isRunning()) << logTail (appLog, 20);
        app.sendSignal (SIGTERM);
        const auto code = app.waitForExit (15000);
        // Fatal, because a process that is still running may not have saved yet and its file would
        // prove nothing.
        ASSERT_NE (code, -1) << "the application did not exit within 15 s of SIGTERM";
        EXPECT_EQ (code, 0) << logTail (appLog, 20);

        const auto saved = savedState();
        ASSERT_GT (saved.getSize(), 0u) << "no \"filterState\" after quitting";
        EXPECT_TRUE (saved == roundTrip (startState)) << "the saved state differs from the one the application started with";

        // The device choice survives too.
        juce::PropertiesFile settings (settingsFile(), settingsOptions());
        const auto setup = settings.getXmlValue ("audioSetup");
        ASSERT_NE (setup, nullptr) << settingsFile().loadFileAsString();
        EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
        EXPECT_EQ (setup->getStringAttribute ("audioInputDeviceName"), "system");
        EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "system");
        // The default is true, so a missing entry fails the check just like a muted input.
        EXPECT_FALSE (settings.getBoolValue ("shouldMuteInput", true));
    }

    // The order of these members matters. The log path is built from the home folder, and
    // destruction runs backwards: the application goes first, then the probe, then the server both
    // are connected to, and the folder last.
    corvane::test::TempHome home;
    juce::File appLog = home.getHome().getChildFile ("app.log");
    JackServerSession jack;
    // Created by the tests themselves, since each needs its own signal and recording length, and
    // closed by them before the application is asked to quit.
    std::unique_ptr<JackProbeClient> probe;
    ChildProcessRunner app;
};

struct RoleCase
{
    // Becomes the end of the test's name, so it may hold only letters and digits.
    const char* name;
    // Applied to a new processor whose saved state then becomes the start state of the test.
    std::function<void (CorvaneSummingAudioProcessor&)> configure;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoleCase; without it, a failure would print the parameter as raw bytes.
void PrintTo (const RoleCase& row, std::ostream* os)
{
    *os << row.name;
}

class StandaloneJackRoleTest : public StandaloneJackTest, public ::testing::WithParamInterface<RoleCase>
{
};

TEST_P (StandaloneJackRoleTest, PlaysWhatTheProcessorRendersOfflineFromTheSameState)
{
    const auto state = stateOf (GetParam().configure);
    const auto signal = makeSignal();
    // The extra samples keep the index latency + i inside the recording for the last sample of the
    // signal, even at the largest lag.
    probe = std::make_unique<JackProbeClient> (jack.getServerName(), signal, signal.getNumSamples() + maxLatency);
    ASSERT_TRUE (probe->isOpen()) << probe->getError();

    juce::StringArray appInputs, appOutputs;
    ASSERT_NO_FATAL_FAILURE (launchApp (state, *probe, appInputs, appOutputs));
    const auto connectError = probe->connect (appInputs, appOutputs);
    ASSERT_TRUE (connectError.isEmpty()) << connectError << "\n"
                                         << logTail (appLog, 20);
    // Armed after the ports are connected, so the recording does not begin while the path through
    // the application is still incomplete.
    probe->arm();

    // The sound runs in real time: 608 periods of signal and 16 of latency allowance, 624 in all.
    // The 20 s added below are for a slow machine.
    const int audioMs = (signal.getNumSamples() + maxLatency) * 1000 / sampleRate;
    ASSERT_TRUE (probe->waitUntilRecorded (audioMs + 20000))
        << "the recording did not complete" << (probe->wasShutDown() ? " (the JACK server shut down)" : "");

    const auto reference = renderOffline (state, signal);
    const auto& recording = probe->getRecording();
    const auto alignment = findLatency (reference, recording);
    // Fatal, because the comparison below uses the latency as an offset and it means nothing
    // without a clear match.
    ASSERT_GT (alignment.correlation, 0.9) << "the signal did not come back through the application (best correlation "
                                           << alignment.correlation << ", " << probe->getXrunCount() << " xruns)";

    float peak = 0, maxError = 0;
    int worstIndex = 0;

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const float ref = reference.getSample (c, i);
            // The recording is read later by the measured lag. The comparison covers the whole
            // signal, so noise during the silence before the stimulus counts as an error too.
            const float error = std::abs (recording.getSample (c, alignment.latency + i) - ref);
            peak = juce::jmax (peak, std::abs (ref));

            if (error > maxError)
            {
                maxError = error;
                worstIndex = i;
            }
        }
    }

    // Peak is the divisor below, and a nearly silent reference would say little about the
    // processing.
    ASSERT_GT (peak, 0.01f);
    // The error is taken relative to the loudest reference sample: at a peak of 0.3, -90 dB allows
    // a difference of about 0.0000095. An exact match has no logarithm, so -400 stands in for it.
    const double errorDb = maxError > 0 ? 20.0 * std::log10 (maxError / peak) : -400.0;
    EXPECT_LE (errorDb, -90.0) << "latency " << alignment.latency << " samples; largest difference at sample " << worstIndex
                               << " (stimulus starts at " << prerollSamples << "); " << probe->getXrunCount() << " xruns";

    probe.reset();
    quitAppAndCheckState (state);
}

// One case leaves the processor as it is built, the other selects a Bus program, so both desks are
// played through a real device.
INSTANTIATE_TEST_SUITE_P (Roles, StandaloneJackRoleTest,
                          ::testing::Values (RoleCase { "ChannelAtDefaults", [] (auto&) {} },
                                             RoleCase { "BusOpenAir", [] (auto& p) { p.setMode (1); p.setCurrentProgram (6); } }),
                          [] (const auto& row) { return std::string (row.param.name); });

// The parameter is the signal that ends the JACK server.
class StandaloneJackServerLossTest : public StandaloneJackTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (StandaloneJackServerLossTest, ApplicationOutlivesTheServerAndQuitsCleanly)
{
    // A state away from the defaults, so an application that lost it and saved its defaults would
    // be noticed at the end.
    const auto state = stateOf ([] (auto& p) { p.setMode (1); p.setCurrentProgram (3); });
    // One period of silence is enough, as this probe serves only to find the application's ports.
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    probe = std::make_unique<JackProbeClient> (jack.getServerName(), silence, blockSize);
    ASSERT_TRUE (probe->isOpen()) << probe->getError();

    juce::StringArray appInputs, appOutputs;
    ASSERT_NO_FATAL_FAILURE (launchApp (state, *probe, appInputs, appOutputs));
    // Closed while the server still runs, so the loss is met by the application alone.
    probe.reset();

    ASSERT_TRUE (jack.kill (GetParam(), 5000)) << "jackd did not end";

    // The application notices at once (its client's socket closes); give it a second to
    // fall over if it were going to.
    const auto until = juce::Time::getMillisecondCounterHiRes() + 1000;

    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        ASSERT_TRUE (app.isRunning()) << "the application ended when the JACK server went away:\n"
                                      << logTail (appLog, 20);
        juce::Thread::sleep (20);
    }

    // The same demands as after a normal run: exit code 0, the state saved, and the JACK device
    // still chosen in the settings although its server is gone.
    quitAppAndCheckState (state);
}

// SIGTERM lets the server shut down in order, while SIGKILL ends it without any chance to tell its
// clients.
INSTANTIATE_TEST_SUITE_P (Signals, StandaloneJackServerLossTest, ::testing::Values (SIGTERM, SIGKILL),
                          [] (const auto& row) { return std::string (row.param == SIGKILL ? "Killed" : "Terminated"); });
} // namespace
