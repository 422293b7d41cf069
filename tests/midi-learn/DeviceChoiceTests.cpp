/*
 * Exercises the choice of a MIDI input device against a fake backend in which devices can be
 * plugged, unplugged or made to fail. Choosing a device only records it; the next tick compares
 * the choice with the requested device and opens the new one. Changes in the device list are
 * noticed by a separate poll, or at once by rescanDevices(). The last two tests use the plain
 * fixture, one for an engine in host mode and one for the system backend.
 */
#include "MidiLearnFixture.h"

using corvane::test::MidiLearnTest;
using ostrel::midi::Mapping;

namespace
{
const juce::String unavailable = "Device unavailable: choose a device or rescan";
}

// Starts each test with two devices plugged in and CC 7 mapped to "tone", so that a message from
// an open device has a visible effect.
class DeviceChoiceTest : public MidiLearnTest
{
protected:
    void SetUp() override
    {
        MidiLearnTest::SetUp();
        devices->plug ("Keys", "keys");
        devices->plug ("Pads", "pads");
        ASSERT_TRUE (engine.setMapping (mapping ("tone", 7)));
    }

    void play (const juce::String& id, int value)
    {
        devices->send (id, juce::MidiMessage::controllerEvent (1, 7, value));
    }

    // Fires the device poll by hand. It is separate from tick(), so tests decide which of the two
    // sees a change first.
    void pollDevices() { engine.getDeviceListPoll()->timerCallback(); }
};

TEST_F (DeviceChoiceTest, ChosenDeviceOpensOnTheNextTickAndDrivesBindings)
{
    chooseDevice ("keys");
    tick();
    EXPECT_TRUE (devices->isOpen ("keys"));
    EXPECT_EQ (engine.getOpenedDevice(), "keys");
    EXPECT_EQ (engine.getStatus(), "Nothing received");
    ASSERT_EQ (engine.inputs.size(), 2);
    EXPECT_EQ (engine.inputs[1].name, "Pads");

    play ("keys", 127);
    tick();
    EXPECT_EQ (param ("tone").getValue(), 1.0f);
}

TEST_F (DeviceChoiceTest, TickWaitsWhileTheChosenDeviceIsNotTheRequestedOne)
{
    chooseDevice ("keys");
    tick();
    // This message is still queued when the choice changes, so it belongs to a device that is
    // about to be closed.
    play ("keys", 127);
    chooseDevice ("pads");
    tick(); // consumes nothing, opens "pads" at its end
    EXPECT_TRUE (devices->isOpen ("pads"));
    EXPECT_FALSE (devices->isOpen ("keys"));

    tick();
    // 0.25 is the value "tone" starts from, passed through legal() to match the parameter's own
    // steps.
    EXPECT_EQ (param ("tone").getValue(), legal ("tone", 0.25f)) << "messages of the old device are dropped";

    play ("pads", 127);
    tick();
    EXPECT_EQ (param ("tone").getValue(), 1.0f);
}

TEST_F (DeviceChoiceTest, MissingDeviceIsRequestedOnceAndReportedUnavailable)
{
    chooseDevice ("drums");
    tick();
    EXPECT_EQ (engine.getStatus(), unavailable);
    EXPECT_EQ (engine.getRequestedDevice(), "drums");
    EXPECT_FALSE (engine.isInputOpen());

    // The count is taken after the first failure. It must not grow, or a missing device would be
    // tried again on every tick.
    const int attempts = devices->opens;
    tick();
    tick();
    EXPECT_EQ (devices->opens, attempts);
}

TEST_F (DeviceChoiceTest, DeviceThatRefusesToOpenIsUnavailable)
{
    // Unlike a missing device, this one is listed but fails to open, so exactly one attempt is
    // made.
    devices->broken.add ("keys");
    chooseDevice ("keys");
    tick();
    EXPECT_EQ (engine.getStatus(), unavailable);
    EXPECT_EQ (devices->opens, 1);
}

TEST_F (DeviceChoiceTest, UnpluggedDeviceIsReportedAndReopenedWhenItReturns)
{
    chooseDevice ("keys");
    tick();
    ASSERT_NE (engine.getDeviceListPoll(), nullptr);

    // Unplugging alone changes nothing in the engine: the poll has to see the new list before the
    // tick can report it. The requested device stays "keys", which is what lets it reopen by
    // itself after it returns.
    devices->unplug ("keys");
    pollDevices();
    tick();
    EXPECT_EQ (engine.getStatus(), unavailable);
    EXPECT_FALSE (devices->isOpen ("keys"));
    EXPECT_EQ (engine.getRequestedDevice(), "keys");

    pollDevices(); // no change, no rescan
    tick();
    EXPECT_EQ (engine.getStatus(), unavailable);

    devices->plug ("Keys", "keys");
    pollDevices();
    tick();
    EXPECT_TRUE (devices->isOpen ("keys"));
    EXPECT_EQ (engine.getStatus(), "Nothing received");

    play ("keys", 127);
    tick();
    EXPECT_EQ (param ("tone").getValue(), 1.0f);
}

TEST_F (DeviceChoiceTest, RescanFollowsTheChoiceWithoutAPoll)
{
    chooseDevice ("drums");
    tick();
    ASSERT_EQ (engine.getStatus(), unavailable);

    devices->plug ("Drums", "drums");
    // The device opens within this call, with neither a poll nor a tick in between.
    engine.rescanDevices();
    EXPECT_TRUE (devices->isOpen ("drums"));
    EXPECT_EQ (engine.getStatus(), "Nothing received");
}

TEST_F (DeviceChoiceTest, OffClosesTheInputAndKeepsTheStatus)
{
    chooseDevice ("keys");
    tick();
    // The status is planted directly, so that any text written by openDevice() would show.
    engine.status = "Receiving: CC 7";

    engine.openDevice ("");
    EXPECT_FALSE (devices->isOpen ("keys"));
    EXPECT_EQ (engine.getRequestedDevice(), "");
    EXPECT_EQ (engine.getOpenedDevice(), "");
    EXPECT_EQ (engine.getStatus(), "Receiving: CC 7");
}

TEST_F (DeviceChoiceTest, ChangingTheDeviceStartsBindingsAfresh)
{
    Mapping pair = pairMapping ("trim", 1);
    ASSERT_TRUE (engine.setMapping (pair));
    chooseDevice ("keys");
    tick();

    // This delivers only the upper half of the pair, from the first device.
    devices->send ("keys", juce::MidiMessage::controllerEvent (1, 1, 127));
    tick();
    chooseDevice ("pads");
    tick();

    const float start = param ("trim").getValue();
    // Controller 33 is the lower half of the pair on controller 1. Had the upper half survived the
    // change of device, the two would combine to 127 * 128 + 127 = 16383 and push "trim" to its
    // top.
    devices->send ("pads", juce::MidiMessage::controllerEvent (1, 33, 127));
    tick();
    EXPECT_EQ (param ("trim").getValue(), start);
}

// The device is plugged in and start(), openDevice() and rescanDevices() are all called, yet
// nothing is opened or listed and the request is not even recorded.
TEST_F (MidiLearnTest, HostModeNeverOpensOrScansDevices)
{
    devices->plug ("Keys", "keys");
    ostrel::midi::MidiLearn hostEngine (processor->parameters, processor->stateLock, "CorvaneSumming", 0);
    hostEngine.setDeviceBackend (devices);
    hostEngine.start();

    hostEngine.openDevice ("keys");
    hostEngine.rescanDevices();
    EXPECT_EQ (devices->opens, 0);
    EXPECT_TRUE (hostEngine.inputs.isEmpty());
    EXPECT_EQ (hostEngine.getRequestedDevice(), "");
    EXPECT_EQ (hostEngine.getStatus(), "Nothing received");
    hostEngine.shutdown();
}

TEST_F (MidiLearnTest, SystemBackendWithoutDevicesReportsUnavailable)
{
    // The real backend depends on the machine, so the test asks for an identifier that no port
    // should have. The outcome is then the same with or without MIDI hardware.
    engine.setDeviceBackend (ostrel::midi::MidiDeviceBackend::makeSystemBackend());
    ASSERT_TRUE (engine.setMapping (mapping ("tone", 7)));
    chooseDevice ("corvane-test-no-such-port");
    tick();
    EXPECT_EQ (engine.getStatus(), "Device unavailable: choose a device or rescan");
    EXPECT_FALSE (engine.isInputOpen());

    // Neither a rescan nor a poll may clear the message while the device is still absent.
    engine.rescanDevices();
    ASSERT_NE (engine.getDeviceListPoll(), nullptr);
    engine.getDeviceListPoll()->timerCallback();
    tick();
    EXPECT_EQ (engine.getStatus(), "Device unavailable: choose a device or rescan");
}
