/*
 * Provides the scaffolding for the MIDI learn tests: a fake device backend, a listener that logs
 * what a host is told, and a fixture that connects both to a real processor. Input reaches the
 * engine either directly through its input callback, with send() and cc(), or through an opened
 * fake device. The pump timer's callback is called by hand in tick(), so a test decides when the
 * engine does that work and can place state changes before or after it.
 */
#pragma once

#include "midi-learn/MidiLearn.h"
#include "support/ProcessorFactory.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace corvane::test
{
// MIDI inputs that a test plugs in, unplugs and plays.
class FakeMidiBackend : public ostrel::midi::MidiDeviceBackend
{
public:
    void plug (const juce::String& name, const juce::String& identifier) { devices.add ({ name, identifier }); }

    // Only takes the device off the list. An input that is already open stays in the open map and
    // can still deliver messages.
    void unplug (const juce::String& identifier)
    {
        devices.removeIf ([&] (const juce::MidiDeviceInfo& d) { return d.identifier == identifier; });
    }

    // Devices that are listed but refuse to open.
    juce::StringArray broken;

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override { return devices; }

    std::unique_ptr<OpenInput> openDevice (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        // Counted before any refusal, so opens is the number of attempts, including those on
        // broken or unlisted devices.
        ++opens;

        if (broken.contains (identifier))
            return nullptr;

        for (auto& d : devices)
            if (d.identifier == identifier)
                return std::make_unique<Input> (*this, identifier, callback);

        return nullptr;
    }

    // Plays a message on an open, started input; false when none is.
    bool send (const juce::String& identifier, const juce::MidiMessage& message)
    {
        auto found = open.find (identifier);

        if (found == open.end() || ! found->second->started)
            return false;

        // Delivered synchronously on the caller's thread. The source is null because no real
        // juce::MidiInput stands behind the fake.
        found->second->callback.handleIncomingMidiMessage (nullptr, message);
        return true;
    }

    bool isOpen (const juce::String& identifier) const { return open.count (identifier) != 0; }
    int opens = 0;

private:
    // Enters itself in the backend's open map when built and leaves it when destroyed. The caller
    // of openDevice() owns the input and the map holds a plain pointer, so the backend must
    // outlive its inputs. Entries are keyed by identifier alone: a second input for the same
    // device replaces the first entry, and destroying either one erases it.
    struct Input : OpenInput
    {
        Input (FakeMidiBackend& b, juce::String id, juce::MidiInputCallback& cb)
            : backend (b), identifier (std::move (id)), callback (cb)
        {
            backend.open[identifier] = this;
        }

        ~Input() override { backend.open.erase (identifier); }
        void start() override { started = true; }
        void stop() override { started = false; }

        FakeMidiBackend& backend;
        juce::String identifier;
        juce::MidiInputCallback& callback;
        bool started = false;
    };

    juce::Array<juce::MidiDeviceInfo> devices;
    std::map<juce::String, Input*> open;
};

// What a host sees of the processor's parameters.
struct HostRecorder : juce::AudioProcessorListener
{
    struct Event
    {
        char kind; // 'b' gesture begin, 'v' value, 'e' gesture end
        int index;
        // Meaningful for 'v' events only; gesture events store 0.
        float value;
        bool onMessageThread;
    };

    std::vector<Event> events;
    int stateChanges = 0;

    // Also answers false when no MessageManager exists, without creating one.
    static bool onMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
    {
        events.push_back ({ 'v', index, v, onMessageThread() });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Counts only notifications flagged as non-parameter state changes; others, such as a
        // latency change, leave the count alone.
        stateChanges += details.nonParameterStateChanged ? 1 : 0;
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'b', index, 0.0f, onMessageThread() });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'e', index, 0.0f, onMessageThread() });
    }

    // The values of complete begin-value-end runs on the message thread; an event
    // outside such a run fails the test.
    std::vector<float> completeGestures (int index) const
    {
        std::vector<float> values;

        for (size_t i = 0; i < events.size(); i += 3)
        {
            EXPECT_LE (i + 3, events.size());

            // A failed EXPECT does not leave the function, so the loop must stop here or it would
            // read past the end. With four events, the second pass starts at 3 and would need six.
            if (i + 3 > events.size())
                break;

            const auto &b = events[i], &v = events[i + 1], &e = events[i + 2];
            EXPECT_TRUE (b.kind == 'b' && v.kind == 'v' && e.kind == 'e') << "event " << i;
            EXPECT_TRUE (b.index == index && v.index == index && e.index == index) << "event " << i;
            EXPECT_TRUE (b.onMessageThread && v.onMessageThread && e.onMessageThread) << "event " << i;
            values.push_back (v.value);
        }

        return values;
    }
};

// Member order matters. The temporary home comes before the registry and processor, the processor
// is built from the registry, and engine is a reference into the processor. Destruction runs in
// reverse, so the registry outlives the processor.
class MidiLearnTest : public ::testing::Test
{
protected:
    TempHome home;
    std::unique_ptr<corvane::group::GroupRegistry> registry = makeRegistry();
    std::unique_ptr<CorvaneSummingAudioProcessor> processor = makeProcessor (*registry);
    ostrel::midi::MidiLearn& engine = processor->midiLearn;
    std::shared_ptr<FakeMidiBackend> devices = std::make_shared<FakeMidiBackend>();
    HostRecorder host;

    void SetUp() override
    {
        engine.setDeviceBackend (devices);
        processor->addListener (&host);
    }

    // The recorder is declared last and so destroyed first; left registered, it would be a
    // dangling listener while the processor shuts down.
    void TearDown() override { processor->removeListener (&host); }

    // Runs one pump pass on the calling thread, with no need for a running message loop.
    void tick() { engine.getPumpTimer()->timerCallback(); }

    // Bypasses the device backend, so no input has to be open.
    void send (const juce::MidiMessage& message) { engine.getInputCallback().handleIncomingMidiMessage (nullptr, message); }
    void cc (int channel, int controller, int value) { send (juce::MidiMessage::controllerEvent (channel, controller, value)); }

    // Dereferences the lookup directly, so the id must name an existing parameter.
    juce::RangedAudioParameter& param (const char* id) { return *processor->parameters.getParameter (id); }
    int indexOf (const char* id) { return param (id).getParameterIndex(); }

    // The normalised value a parameter takes for a requested normalised value.
    float legal (const char* id, float normalised)
    {
        // Goes to the real range, snaps there and comes back. On a linear range of 0 to 10 in
        // steps of 1, a request for 0.33 becomes 3.3, snaps to 3 and returns 0.3.
        const auto& range = param (id).getNormalisableRange();
        return range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (normalised)));
    }

    // Channel 0 is not a real MIDI channel; tests that leave it at the default send on channel 1
    // and expect a match.
    static ostrel::midi::Mapping mapping (const char* id, int controller, int channel = 0)
    {
        ostrel::midi::Mapping m;
        m.parameter = id;
        m.cc = controller;
        m.channel = channel;
        return m;
    }

    // The given controller carries the first half of the pair; the second half comes 32 numbers
    // higher, as with 1 and 33.
    static ostrel::midi::Mapping pairMapping (const char* id, int controller)
    {
        auto m = mapping (id, controller);
        m.highResolution = true;
        return m;
    }

    static ostrel::midi::Mapping toggleMapping (const char* id, int controller)
    {
        auto m = mapping (id, controller);
        m.toggle = true;
        return m;
    }

    // The sheet's device command: the chosen input stored in the "Controller" child.
    void chooseDevice (const juce::String& identifier)
    {
        const juce::ScopedLock lock (processor->stateLock);
        // Rebuilt from the current mappings, so that choosing a device does not discard them.
        auto tree = ostrel::midi::writeControllerTree (engine.getMappings());
        tree.setProperty ("device", identifier, nullptr);
        engine.installTree (tree, false);
        engine.syncFromState();
    }

    // Looked up afresh on each call, because replacing the state would leave a stored child
    // pointing into the old tree. The result is invalid when there is no such child.
    juce::ValueTree controllerChild() { return processor->parameters.state.getChildWithName ("Controller"); }
};
} // namespace corvane::test
