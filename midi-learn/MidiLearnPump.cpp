/*
 * Moves queued control events from a ring buffer to the parameters on a timer. Each tick brings
 * the defaults and bindings up to date, drains the ring, applies the collected 14-bit values and,
 * after releasing stateLock, opens a newly chosen device. An event either completes a pending
 * learn or is matched against the bindings. Generation numbers discard events queued before a
 * change of bindings, and gesture epochs discard those older than the user's last touch of a
 * control.
 */
#include "midi-learn/MidiLearnPump.h"

namespace ostrel::midi
{
MidiLearn::Pump::~Pump()
{
    // The timer and the poll both call back into this object, so both stop before its members go.
    stopTimer();
    deviceListConnection.reset();
}

void MidiLearn::Pump::watchDeviceList()
{
    if (watchingDevices || owner == nullptr)
        return;

    watchingDevices = true;
    // The poll's query captures its own copy of this handle and so does not reach through owner.
    auto source = owner->backend;
    deviceListConnection = std::make_unique<DeviceListPoll> ([source] { return source->getAvailableDevices(); },
                                                             [this] { devicesChanged = true; });
}

void MidiLearn::Pump::forgetDeviceList()
{
    deviceListConnection.reset();
    watchingDevices = false;
    devicesChanged = false;
}

void MidiLearn::Pump::timerCallback()
{
    // Held until the callback returns, including while a device is opened.
    const std::lock_guard<std::mutex> lock (mutex);
    auto* engine = owner;

    if (engine == nullptr)
        return;

    if (devicesChanged)
    {
        devicesChanged = false;
        engine->rescanDevices();
    }

    juce::String chosen;

    {
        const juce::ScopedTryLock state (engine->stateLock);

        // A busy state lock skips the tick instead of blocking the message thread; queued events
        // stay in the ring for a later one.
        if (! state.isLocked())
            return;

        // Defaults come first so that the sync right after turns them into bindings in the same
        // tick.
        engine->loadDefaultsOnce();
        engine->syncFromState();

        chosen = readDeviceProperty (engine->syncedTree);

        // Entries wait while the chosen device is not the one requested: they may come
        // from the device that is about to be replaced.
        if (engine->mode != 1 || chosen == engine->requestedDevice)
        {
            // At most one ring's worth is handled per tick, so a steady sender cannot hold the
            // message thread here.
            for (uint32_t n = 0; n < ringSize; ++n)
            {
                const auto read = engine->readIndex.load (std::memory_order_relaxed);

                if (read == engine->writeIndex.load (std::memory_order_acquire))
                    break;

                // The entry is copied before readIndex advances, because the writer may reuse the
                // slot from then on.
                const auto event = engine->ring[read % ringSize];
                engine->readIndex.store (read + 1, std::memory_order_release);

                // Read afresh for each event, since handling one can change the generation, as a
                // completed learn does through syncFromState.
                if (event.generation == engine->generation.load (std::memory_order_acquire))
                    engine->drainEntry (event);
            }
        }

        engine->applyPending();

        // Read again because a learn or a parameter listener may have replaced the tree since the
        // first read.
        chosen = readDeviceProperty (engine->parameterState.state.getChildWithName (ids::controller));
    }

    if (engine->mode == 1 && chosen != engine->requestedDevice)
        engine->openDevice (chosen);
}

//==============================================================================
MidiLearn::Gesture::Gesture (MidiLearn& engine, juce::RangedAudioParameter& watched)
    : owner (&engine), parameter (&watched)
{
    parameter->addListener (this);
}

MidiLearn::Gesture::~Gesture() { parameter->removeListener (this); }

void MidiLearn::Gesture::parameterGestureChanged (int, bool gestureIsStarting)
{
    // applyValue opens a gesture of its own; its thread mark keeps that from counting as the
    // user's touch.
    if (juce::Thread::getCurrentThreadId() == applyingThread.load())
        return;

    if (gestureIsStarting)
        touching.store (true);

    // On release the epoch advances before touching is cleared, so a reader that sees the control
    // as free also sees the epoch that rejects older events.
    epoch.store (owner->gestureEpoch.fetch_add (1) + 1);

    if (! gestureIsStarting)
        touching.store (false);
}

void MidiLearn::attachGestures()
{
    // The listeners are created once. Each is held by pointer because the parameter keeps its
    // address.
    if (! gestures.empty())
        return;

    for (auto* p : parameterState.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            gestures.push_back (std::make_unique<Gesture> (*this, *ranged));
}

MidiLearn::Gesture* MidiLearn::findGesture (const juce::RangedAudioParameter* parameter) const
{
    for (const auto& g : gestures)
        if (g->parameter == parameter)
            return g.get();

    return nullptr;
}

bool MidiLearn::isGestureBlocking (const Gesture& g, const ControlEvent& event) const
{
    // The signed difference survives wrap-around. Event epoch 7 against gesture epoch 9 gives -2
    // and is blocked; 2 against 4294967295 gives 3 and passes.
    return g.touching.load() || static_cast<int32_t> (event.epoch - g.epoch.load()) < 0;
}

void MidiLearn::drainEntry (const ControlEvent& event)
{
    // Checked before learning, so a reserved controller leaves the learn waiting for a usable one.
    if (isReservedController (event.controller))
    {
        if (learnTarget.isNotEmpty())
            status = "RPN/NRPN and channel-mode commands are not supported; send a CC";

        return;
    }

    if (learnTarget.isNotEmpty())
    {
        Mapping learned;
        learned.parameter = learnTarget;
        learned.cc = event.controller;
        learned.channel = event.channel;
        // Cleared before setMapping, whose sync counts a remaining target as a learn still in
        // progress.
        learnTarget = {};

        if (setMapping (learned))
            status = "Bound: CC " + juce::String (int { event.controller }) + ", channel " + juce::String (int { event.channel });

        return;
    }

    // One event may drive several bindings, so the loop goes on after a match.
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        auto& b = bindings[i];
        const auto& m = b.mapping;
        const auto channelMatches = m.channel == 0 || m.channel == event.channel;
        const auto isMsb = event.controller == m.cc;
        // The fine half arrives 32 controllers above the coarse one, so CC 1 pairs with CC 33.
        const auto isLsb = m.highResolution && event.controller == m.cc + 32;

        if (! channelMatches || ! (isMsb || isLsb))
            continue;

        auto* g = findGesture (b.parameter);

        if (g == nullptr)
            continue;

        const auto watcherEpoch = g->epoch.load();

        // The user has touched the control since this binding last looked. Halves received before
        // that must not combine with new ones, so both must arrive again.
        if (watcherEpoch != b.seenEpoch)
        {
            std::fill (std::begin (b.msb), std::end (b.msb), uint8_t {});
            std::fill (std::begin (b.lsb), std::end (b.lsb), uint8_t {});
            std::fill (std::begin (b.halves), std::end (b.halves), uint8_t {});
            b.pending = false;
            b.seenEpoch = watcherEpoch;
        }

        const auto ch = static_cast<size_t> (event.channel - 1);
        const bool pressedNow = event.value >= 64;

        if (isGestureBlocking (*g, event))
        {
            // The button state is followed even while blocked, so a button held through the touch
            // does not count as a new press afterwards.
            if (m.toggle)
                b.pressed[ch] = pressedNow;

            continue;
        }

        float fraction;

        if (m.highResolution)
        {
            if (isMsb)
            {
                b.msb[ch] = event.value;
                b.halves[ch] |= 1;
            }
            else
            {
                b.lsb[ch] = event.value;
                b.halves[ch] |= 2;
            }

            // Nothing happens until both halves have arrived on this channel. After that either
            // one updates the value: coarse 64 with fine 0 gives 8192 / 16383, just over 0.5.
            if (b.halves[ch] != 3)
                continue;

            fraction = static_cast<float> (b.msb[ch] * 128 + b.lsb[ch]) / 16383.0f;
        }
        else
        {
            fraction = static_cast<float> (event.value) / 127.0f;
        }

        float newValue;

        if (m.toggle)
        {
            // Only the step from released to pressed switches. Values 127, 127, 0, 127 switch on
            // the first and the last.
            if (! pressedNow || b.pressed[ch])
            {
                b.pressed[ch] = pressedNow;
                continue;
            }

            b.pressed[ch] = true;
            newValue = b.parameter->getValue() >= 0.5f ? 0.0f : 1.0f;
        }
        else
        {
            // A min above max reverses the travel: with 0.75 and 0.25, value 0 gives 0.75 and
            // value 127 gives 0.25.
            newValue = m.min + (m.max - m.min) * fraction;
        }

        if (m.highResolution)
        {
            // A later pair in the same tick overwrites this one, so applyPending sends one change
            // with the newest value.
            b.pending = true;
            b.pendingValue = newValue;
            b.pendingEvent = event;
            continue;
        }

        // False means the bindings may have been rebuilt, so b must not be touched again.
        if (! applyValue (*b.parameter, newValue, event))
            return;
    }
}

void MidiLearn::applyPending()
{
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        auto& b = bindings[i];

        if (! b.pending)
            continue;

        b.pending = false;
        // Copied out first, because listeners called by applyValue may rebuild the bindings.
        const auto value = b.pendingValue;
        const auto event = b.pendingEvent;

        if (! applyValue (*b.parameter, value, event))
            return;
    }
}

// Returns true when the caller may go on, even if the value was skipped for a gesture, and false
// when the generation has moved on.
bool MidiLearn::applyValue (juce::RangedAudioParameter& parameter, float value, const ControlEvent& event)
{
    auto* g = findGesture (&parameter);

    if (g == nullptr || isGestureBlocking (*g, event))
        return true;

    const auto word = generation.load();

    if (event.generation != word)
        return false;

    g->applyingThread.store (juce::Thread::getCurrentThreadId());
    parameter.beginChangeGesture();

    // Listeners of the gesture start run inside the call above, so both conditions are tested
    // again before the value is set.
    if (generation.load() == word && ! isGestureBlocking (*g, event))
    {
        const auto& range = parameter.getNormalisableRange();
        // Snapping happens in real units. On a linear 0 to 10 range with step 1, 0.52 becomes 5.2,
        // then 5, and is sent as 0.5.
        const auto real = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, value)));
        parameter.setValueNotifyingHost (range.convertTo0to1 (real));
    }

    // The gesture is closed even when the value was withheld, so the host gets a matched pair.
    parameter.endChangeGesture();
    g->applyingThread.store (nullptr);

    if (generation.load() != word)
        return false;

    status = "Receiving: CC " + juce::String (int { event.controller });
    return true;
}

void MidiLearn::beginLearn (const juce::String& parameterId)
{
    const juce::ScopedLock lock (stateLock);
    loadDefaultsOnce();
    // Synced before the target is set, because a sync that finds a new revision clears the target.
    syncFromState();

    auto* parameter = parameterState.getParameter (parameterId);

    if (parameter == nullptr || ! parameter->isAutomatable())
        return;

    learnTarget = parameterId;
    status = "Listening: move a controller";
    bumpGeneration (true);
}

void MidiLearn::cancelLearn()
{
    const juce::ScopedLock lock (stateLock);
    learnTarget = {};
    status = "Nothing received";
    bumpGeneration (! bindings.empty());
}
} // namespace ostrel::midi
