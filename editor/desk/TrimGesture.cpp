/*
 * Holds at most one registry lease at a time and sends trim values under it. A drag runs begin,
 * set and end; stepped changes use acquire, apply and touch, whose timer closes the gesture once
 * the steps stop. Both paths share State, where a zero held.lease means nothing is open.
 */
#include "editor/desk/TrimGesture.h"

#include <cmath>

namespace corvane::desk
{
namespace
{
constexpr float trimLimitDb = 12.0f;
} // namespace

TrimGesture::State::State (group::GroupRegistry& r) : registry (r) {}

TrimGesture::State::~State() { stopTimer(); }

bool TrimGesture::State::isCurrentFor (const group::SlotHandle& handle)
{
    return alive && held.lease != 0 && held.index == handle.index && held.generation == handle.generation
           && held.epoch == handle.epoch && held.bus == handle.bus && held.mode == handle.mode
           && registry.isLeaseCurrent (held);
}

bool TrimGesture::State::acquire (const group::SlotHandle& handle)
{
    if (held.lease != 0)
    {
        // A continuing gesture; callers release before they change target.
        return isCurrentFor (handle);
    }

    // The registry breaks any other holder's lease first, and calls the Channel's hooks
    // with its slot marked busy, outside its mutex.
    float trim = 0.0f;
    const auto leased = registry.acquireTrimLease (handle, trim);

    if (leased.lease == 0)
        return false;

    held = leased;
    value = trim;

    // A hook run by acquireTrimLease may have destroyed the bridge; its release then found held
    // empty, so the new lease is given back here.
    if (! alive)
    {
        release();
        return false;
    }

    return true;
}

void TrimGesture::State::apply (float dB)
{
    if (! alive || held.lease == 0)
        return;

    const float v = juce::jlimit (-trimLimitDb, trimLimitDb, dB);

    // jlimit turns an infinity into a 12 dB limit but lets NaN through, so isfinite is what stops
    // NaN.
    if (std::isfinite (v) && registry.sendTrim (held, v))
        value = v;
    else
        release();
}

void TrimGesture::State::release()
{
    stopTimer();
    drag = false;
    const auto leased = held;
    // Cleared before the registry call, so a hook that re-enters finds no lease to release twice.
    held = {};

    if (leased.lease != 0)
        registry.releaseLease (leased);
}

void TrimGesture::State::touch()
{
    lastStepMs = clock();

    if (! isTimerRunning())
        startTimer (checkIntervalMs);
}

void TrimGesture::State::timerCallback()
{
    // The bridge may go while its release runs the Channel's gesture end.
    const auto self = shared_from_this();
    const bool honoured = held.lease != 0 && registry.isLeaseCurrent (held);

    // Unsigned subtraction survives the clock's wrap: a step at 4294967200 checked at 304 gives
    // 400, which closes.
    if (! honoured || clock() - lastStepMs >= idleCloseMs)
        release();
}

TrimGesture::TrimGesture (group::GroupRegistry& registry) : state (std::make_shared<State> (registry)) {}

TrimGesture::~TrimGesture()
{
    state->alive = false;
    state->release();
}

bool TrimGesture::begin (const group::SlotHandle& handle)
{
    state->release();

    if (! state->alive)
        return false;

    state->drag = true;
    return state->acquire (handle);
}

void TrimGesture::set (float dB) { state->apply (dB); }

void TrimGesture::end() { state->release(); }
} // namespace corvane::desk
