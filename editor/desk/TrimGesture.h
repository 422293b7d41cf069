#pragma once

#include "processor/group/GroupRegistry.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace corvane::desk
{
// Remote trim from the Bus desk: coalesces trim changes on one Channel into one host
// gesture of that Channel's trim parameter. The gesture opens with the first change, stays
// open across a drag or a run of steps and closes when the drag ends, or 400 ms after the
// last step. A newer lease on the Channel (another Bus desk, the Channel's own trim
// control) breaks this one; the holder lets go on its next call or timer tick.
//
// Message thread only. The Channel is reached only through the registry's lease, trim and
// release operations, which run its hooks outside the registry mutex; this class never
// takes that mutex itself.
class TrimGesture
{
public:
    // The shared gesture state: the bridge's TrimGesture owns it, a running timer callback
    // holds it until it returns.
    class State : public juce::Timer, public std::enable_shared_from_this<State>
    {
    public:
        explicit State (group::GroupRegistry& registry);
        ~State() override;

        // True while alive with an honoured lease on exactly this Channel.
        bool isCurrentFor (const group::SlotHandle& handle);
        // Holds a lease on `handle` (a held lease counts only for the same Channel):
        // breaks any other holder's lease, opens the Channel's host gesture and reads its
        // trim into `value`. False when the Channel is busy, gone or not a Channel.
        bool acquire (const group::SlotHandle& handle);
        // Sends a trim (clamped to -12..+12 dB); a refused, stale or non-finite value
        // releases instead.
        void apply (float dB);
        // Gives the lease back, which closes the Channel's host gesture once no call into
        // it is in flight.
        void release();
        // Notes a step and keeps the 60 ms idle check running.
        void touch();
        void timerCallback() override;

        group::GroupRegistry& registry;
        group::SlotHandle held;
        // The trim read when the gesture opened, then the last value applied.
        float value = 0.0f;
        bool alive = true;
        bool drag = false;
        juce::uint32 lastStepMs = 0;
        // The millisecond clock of the idle test; tests replace it.
        std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

        static constexpr int checkIntervalMs = 60;
        static constexpr juce::uint32 idleCloseMs = 400;
    };

    explicit TrimGesture (group::GroupRegistry& registry);
    // Marks the state dead and closes its gesture.
    ~TrimGesture();

    // A drag-type gesture on `handle`, after releasing any other; false when refused.
    bool begin (const group::SlotHandle& handle);
    void set (float dB);
    void end();

    const std::shared_ptr<State> state;

private:
    JUCE_DECLARE_NON_COPYABLE (TrimGesture)
};
} // namespace corvane::desk
