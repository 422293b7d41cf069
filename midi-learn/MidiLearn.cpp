/*
 * Runs the engine's lifecycle, its choice of MIDI device and the queueing of Control Change
 * messages. Opening a device or restoring state moves a generation word whose lowest bit says
 * whether input is wanted; the MIDI callback reads that word first and stamps it on each event it
 * puts in the ring. The pump is a separate object because its deletion may have to wait for the
 * message thread, after the engine itself is gone.
 */
#include "midi-learn/MidiLearn.h"

#include "midi-learn/MidiLearnPump.h"

namespace ostrel::midi
{
MidiLearn::MidiLearn (juce::AudioProcessorValueTreeState& state, juce::CriticalSection& lock,
                      juce::String context, int modeToUse)
    : parameterState (state), stateLock (lock), mode (modeToUse), contextId (std::move (context)),
      deviceInput (*this), backend (MidiDeviceBackend::makeSystemBackend()),
      pump (std::make_unique<Pump> (*this))
{
}

MidiLearn::~MidiLearn()
{
    shutdown();
    input.reset();
}

void MidiLearn::start()
{
    attachGestures();

    if (pump != nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        pump->startTimer (pumpIntervalMs);
}

void MidiLearn::shutdown()
{
    // Makes a second call harmless, as when the destructor follows an explicit shutdown.
    if (pump == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> lock (pump->mutex);
        pump->owner = nullptr;
        // Zero has the enabled bit clear, so the MIDI callback drops whatever still arrives while
        // the device closes.
        generation.store (0);
        closeDevice();
        gestures.clear();
    }

    // Ownership is released because the pump may outlive this object: off the message thread its
    // deletion is posted. The block above has ended by now, so the mutex is not destroyed while
    // locked.
    auto* dying = pump.release();
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
    {
        dying->stopTimer();
        delete dying;
    }
    else if (mm->isThisTheMessageThread())
    {
        delete dying;
    }
    else if (! juce::MessageManager::callAsync ([dying] { delete dying; }))
    {
        dying->stopTimer();

        // Deleting a timer while a message manager still runs it is unsafe; a pump
        // without an owner only idles, so it is left alone then.
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            delete dying;
    }
}

void MidiLearn::noteStateRestored()
{
    // bumpGeneration takes the same lock again, which works because a CriticalSection is
    // re-entrant.
    const juce::ScopedLock lock (stateLock);
    defaultsDone = true;
    ++stateRevision;
    bumpGeneration (false);
}

void MidiLearn::bumpGeneration (bool enabled)
{
    const juce::ScopedLock lock (stateLock);
    // Steps of 2 keep the lowest bit free for the enabled flag: from 0, an enabled bump gives word
    // 3 and a disabled one after it gives 4. On wrapping, the counter skips 0, the word that
    // shutdown stores.
    generationCounter += 2;

    if (generationCounter == 0)
        generationCounter = 2;

    generation.store (generationCounter | (enabled ? 1u : 0u), std::memory_order_release);
}

void MidiLearn::DeviceInput::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const auto word = owner.generation.load (std::memory_order_acquire);

    if ((word & 1u) == 0)
        return;

    if (message.getRawDataSize() < 3)
        return;

    const auto* data = message.getRawData();

    if ((data[0] & 0xf0) != 0xb0)
        return;

    ControlEvent event;
    event.generation = word;
    // Channels count from 1, as in Mapping, where 0 means any channel: status 0xb0 gives 1 and
    // 0xbf gives 16.
    event.channel = static_cast<uint8_t> ((data[0] & 0x0f) + 1);
    event.controller = static_cast<uint8_t> (data[1] & 0x7f);
    event.value = static_cast<uint8_t> (data[2] & 0x7f);
    event.epoch = owner.gestureEpoch.load (std::memory_order_acquire);

    const auto write = owner.writeIndex.load (std::memory_order_relaxed);

    // The indices run freely and are reduced only when the ring is accessed, so their unsigned
    // difference is the number of queued events even after a wrap. With write at 1030 and read at
    // 6 the ring is full and the new message is dropped.
    if (write - owner.readIndex.load (std::memory_order_acquire) == ringSize)
        return;

    owner.ring[write % ringSize] = event;
    // The release store comes after the entry is written, so a reader that acquires the new index
    // also sees the complete event.
    owner.writeIndex.store (write + 1, std::memory_order_release);
}

//==============================================================================
juce::String MidiLearn::getSelectedDevice() const
{
    const juce::ScopedLock lock (stateLock);
    return readDeviceProperty (parameterState.state.getChildWithName (ids::controller));
}

// Never waits for the lock; when another thread holds it, this returns false and leaves out
// unchanged.
bool MidiLearn::tryGetSelectedDevice (juce::String& out) const
{
    const juce::ScopedTryLock lock (stateLock);

    if (! lock.isLocked())
        return false;

    out = readDeviceProperty (parameterState.state.getChildWithName (ids::controller));
    return true;
}

// Searches the list from the last refreshInputs call, so refresh first when the answer must be
// current.
bool MidiLearn::isDeviceAvailable (const juce::String& identifier) const
{
    for (const auto& info : inputs)
        if (info.identifier == identifier)
            return true;

    return false;
}

void MidiLearn::refreshInputs() { inputs = backend->getAvailableDevices(); }

// Keeps requestedDevice, so a later rescan can still tell which device was wanted.
void MidiLearn::closeDevice()
{
    if (input != nullptr)
    {
        input->stop();
        input.reset();
    }

    openedDevice = {};
}

void MidiLearn::openDevice (const juce::String& identifier)
{
    if (mode != 1)
        return;

    closeDevice();

    {
        const juce::ScopedLock lock (stateLock);

        // Clears the per-channel controller halves and button states, so that input from the
        // previous device is not combined with the next one's.
        for (auto& b : bindings)
        {
            std::fill (std::begin (b.msb), std::end (b.msb), uint8_t {});
            std::fill (std::begin (b.lsb), std::end (b.lsb), uint8_t {});
            std::fill (std::begin (b.halves), std::end (b.halves), uint8_t {});
            std::fill (std::begin (b.pressed), std::end (b.pressed), false);
            b.pending = false;
        }

        // Input is enabled only when a binding or a learn target could use it. The new word also
        // sets events still queued from the old device apart from new ones.
        bumpGeneration (! bindings.empty() || learnTarget.isNotEmpty());
    }

    // Recorded even when empty or unavailable, so rescanDevices compares against the latest
    // request and not the last success.
    requestedDevice = identifier;

    if (identifier.isEmpty())
        return;

    if (pump != nullptr)
        pump->watchDeviceList();

    refreshInputs();

    if (isDeviceAvailable (identifier))
        input = backend->openDevice (identifier, deviceInput);

    if (input != nullptr)
    {
        openedDevice = identifier;
        input->start();
        status = "Nothing received";
    }
    else
    {
        status = "Device unavailable: choose a device or rescan";
    }
}

void MidiLearn::rescanDevices()
{
    if (mode != 1)
        return;

    if (pump != nullptr)
        pump->watchDeviceList();

    refreshInputs();
    const auto chosen = getSelectedDevice();

    // Reopens in three cases: the stored choice changed, the open device vanished, or the wanted
    // device came back. For a vanished device, openDevice closes the input and sets the
    // unavailable status; once the device is listed again, the third case opens it.
    if (chosen != requestedDevice)
        openDevice (chosen);
    else if (input != nullptr && ! isDeviceAvailable (openedDevice))
        openDevice (chosen);
    else if (input == nullptr && chosen.isNotEmpty() && isDeviceAvailable (chosen))
        openDevice (chosen);
}

void MidiLearn::setDeviceBackend (std::shared_ptr<MidiDeviceBackend> newBackend)
{
    jassert (newBackend != nullptr);
    closeDevice();
    // Forgetting the request makes the next rescan see a stored device as changed and open it
    // through the new backend.
    requestedDevice = {};
    backend = std::move (newBackend);

    if (pump != nullptr)
        pump->forgetDeviceList();
}

//==============================================================================
juce::String MidiLearn::getStatus() const
{
    const juce::ScopedLock lock (stateLock);
    return status;
}

bool MidiLearn::hasBindingFor (const juce::String& parameterId) const
{
    const juce::ScopedLock lock (stateLock);
    return std::any_of (bindings.begin(), bindings.end(),
                        [&] (const Binding& b) { return b.mapping.parameter == parameterId; });
}

// False after shutdown, even while the pump's posted deletion is still waiting.
bool MidiLearn::isPumpRunning() const { return pump != nullptr && pump->isTimerRunning(); }

bool MidiLearn::hasGestureWatchers() const { return ! gestures.empty(); }

juce::Timer* MidiLearn::getPumpTimer() const noexcept { return pump.get(); }

juce::Timer* MidiLearn::getDeviceListPoll() const noexcept
{
    return pump != nullptr ? pump->deviceListConnection.get() : nullptr;
}
} // namespace ostrel::midi
