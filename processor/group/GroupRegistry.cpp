/*
 * Assigns instances to a fixed table of slots, keeps the solo and Bus counts of each group, and
 * lets one holder at a time drive an instance's trim through its hooks. Slot and group bookkeeping
 * changes under one mutex, while labels can be read without it through a sequence count. A handle
 * is a snapshot of a slot's identity that stops matching once the slot changes role, group or
 * occupant. Trim gestures and trim writes reach the hooks with the mutex released, and a busy
 * count marks them as in progress. Ending a gesture and retiring a slot are therefore requests,
 * carried out by runPending once that count is back at zero.
 */
#include "processor/group/GroupRegistry.h"
#include "processor/group/LabelText.h"
#include "processor/dsp/ParameterTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane::group
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
}

// Callers hold the registry mutex: two overlapping writers would bring labelSeq back to an even
// value while bytes were still changing, and a reader would accept a mixed text.
void Slot::publishLabel (const char* text) noexcept
{
    // The limit of 63 bytes leaves room for the terminator at label[n].
    const int n = wholeUtf8Length (text, labelBytes - 1);

    // Release stores keep the odd count ahead of every byte; a reader that sees a new
    // byte therefore sees the count change.
    labelSeq.fetch_add (1, std::memory_order_acq_rel);

    for (int i = 0; i < n; ++i)
        label[i].store (text[i], std::memory_order_release);

    label[n].store (0, std::memory_order_release);
    labelSeq.fetch_add (1, std::memory_order_acq_rel);
}

// Needs room for labelBytes characters in `out`. A publication takes the count from, say, 4 to 5
// and then 6: a reader that starts at 5 retries at once, and one that starts at 4 but ends at 5 or
// 6 discards its copy.
bool Slot::readLabel (char* out, int maxAttempts) const noexcept
{
    for (int attempt = 0; attempt < maxAttempts; ++attempt)
    {
        const auto before = labelSeq.load (std::memory_order_acquire);

        if ((before & 1) != 0)
            continue;

        // The whole array is copied, so bytes after the terminator may be left over from a longer
        // earlier label.
        for (int i = 0; i < labelBytes; ++i)
            out[i] = label[i].load (std::memory_order_acquire);

        if (labelSeq.load (std::memory_order_acquire) == before)
        {
            out[labelBytes - 1] = 0;
            return true;
        }
    }

    out[0] = 0;
    return false;
}

// Zeroes the solo flag without touching the group's soloCount, so a soloed slot must have been
// taken out of that count first, as unregisterInstance does.
void Slot::clearRecord() noexcept
{
    active.store (0, relaxed);
    bypass.store (0, relaxed);
    mute.store (0, relaxed);
    solo.store (0, relaxed);
    peakL.store (0.0f, relaxed);
    peakR.store (0.0f, relaxed);
    gainReductionDb.store (0.0f, relaxed);
    levelDb.store (0.0f, relaxed);
    tone.store (0.0f, relaxed);
    colour.store (0, relaxed);
}

GroupRegistry::GroupRegistry() = default;

GroupRegistry& GroupRegistry::processWide() noexcept
{
    // Deliberately leaked: instances may still be torn down by static destructors.
    static auto* registry = new GroupRegistry();
    return *registry;
}

namespace
{
// Make sure the process-wide registry exists before main runs.
[[maybe_unused]] const GroupRegistry& startupRegistry = GroupRegistry::processWide();
} // namespace

// Takes the first free slot and starts it as a Channel in group 0, returning -1 when the table is
// full. The fields are filled in before inUse is set, all under the mutex.
int GroupRegistry::registerInstance (InstanceHooks* hooksToUse)
{
    std::lock_guard<std::mutex> lock (mutex);

    for (int i = 0; i < maxSlots; ++i)
    {
        auto& s = slots[i];
        auto& c = controls[i];

        // A retired slot is no longer in use, but its old hooks may still be owed the end of a
        // gesture, so it can't be handed out yet.
        if (s.inUse.load (relaxed) != 0 || c.retired != 0)
            continue;

        s.mode.store (channelRole, relaxed);
        s.bus.store (0, relaxed);

        // At the largest value the counter stays put instead of overflowing; later instances then
        // share that order.
        if (orderCounter < std::numeric_limits<int64_t>::max())
            ++orderCounter;

        s.order.store (orderCounter, relaxed);
        s.lane.store (pickLane (0, i, -1), relaxed);
        s.clearRecord();
        s.publishLabel ("");

        hooks[i] = hooksToUse;
        c.lease = 0;
        c.laneAuto = 1;
        s.inUse.store (1, relaxed);
        joinBus (0, 0);
        return i;
    }

    return -1;
}

// Returns once the registry has dropped the caller's hooks, so the caller can destroy them
// afterwards. It must not be called from inside one of those hooks during a trim call: the busy
// count could not fall while this waits.
void GroupRegistry::unregisterInstance (int index, InstanceHooks* caller)
{
    if (index < 0 || index >= maxSlots)
        return;

    {
        std::lock_guard<std::mutex> lock (mutex);

        // The slot may already have been released or belong to another instance, which must not be
        // evicted.
        if (hooks[index] != caller)
            return;

        auto& s = slots[index];
        auto& c = controls[index];

        if (s.inUse.load (relaxed) != 0)
        {
            const auto bus = clampBus (s.bus.load (relaxed));

            if (s.solo.exchange (0) != 0)
            {
                auto& count = busRecords[bus].soloCount;
                count.store (std::max (0, count.load (relaxed) - 1), relaxed);
            }

            clearLeaseLocked (index);
            c.retired = 1;
            ++c.epoch;
            s.inUse.store (0, relaxed);
            s.generation.fetch_add (1);
            leaveBus (bus, s.mode.load (relaxed));
        }
    }

    // With no hook call under way this ends an open gesture and clears the hooks here; otherwise
    // the thread finishing that call does it from endCall.
    runPending (index);

    std::unique_lock<std::mutex> lock (mutex);
    retiredCondition.wait (lock, [&] { return hooks[index] != caller; });
}

// A role change drops any lease and advances the epoch, so handles taken before it no longer
// match.
void GroupRegistry::setSlotMode (int index, int newRole)
{
    if (index < 0 || index >= maxSlots)
        return;

    {
        std::lock_guard<std::mutex> lock (mutex);
        auto& s = slots[index];
        const auto stored = newRole == busRole ? busRole : channelRole;

        if (s.inUse.load (relaxed) == 0 || s.mode.load (relaxed) == stored)
            return;

        const auto bus = clampBus (s.bus.load (relaxed));
        clearLeaseLocked (index);
        ++controls[index].epoch;

        // The Bus is never soloed: its solo leaves with it, as on departure.
        if (stored == busRole)
            applySoloLocked (index, false);

        // leaveBus must see the old role and joinBus the new one, or busMembers would drift.
        leaveBus (bus, s.mode.load (relaxed));
        s.mode.store (stored, relaxed);
        joinBus (bus, stored);

        if (stored == channelRole)
            refreshLane (index, bus);
    }

    runPending (index);
}

// Moves the slot with its solo: going from group 0 to group 2 while soloed lowers the first
// soloCount by one and raises the second by one, leaving the slot's own flag set.
void GroupRegistry::setSlotBus (int index, int newBus)
{
    if (index < 0 || index >= maxSlots)
        return;

    {
        std::lock_guard<std::mutex> lock (mutex);
        auto& s = slots[index];

        if (s.inUse.load (relaxed) == 0)
            return;

        const auto oldBus = clampBus (s.bus.load (relaxed));
        const auto target = clampBus (newBus);

        if (oldBus == target)
            return;

        const auto role = s.mode.load (relaxed);
        const bool soloed = s.solo.load (relaxed) != 0;
        clearLeaseLocked (index);
        ++controls[index].epoch;

        if (soloed)
        {
            auto& count = busRecords[oldBus].soloCount;
            count.store (std::max (0, count.load (relaxed) - 1), relaxed);
        }

        leaveBus (oldBus, role);
        s.bus.store (target, relaxed);
        joinBus (target, role);

        if (soloed)
            busRecords[target].soloCount.fetch_add (1, relaxed);

        if (role == channelRole)
            refreshLane (index, target);
    }

    runPending (index);
}

void GroupRegistry::setSlotSolo (int index, bool on)
{
    if (index < 0 || index >= maxSlots)
        return;

    std::lock_guard<std::mutex> lock (mutex);

    if (slots[index].inUse.load (relaxed) != 0)
        applySoloLocked (index, on);
}

// Expects the mutex to be held. The early return on an unchanged state keeps repeated requests
// from counting one slot twice.
void GroupRegistry::applySoloLocked (int index, bool on) noexcept
{
    auto& s = slots[index];

    if ((s.solo.load (relaxed) != 0) == on)
        return;

    s.solo.store (on ? 1 : 0, relaxed);
    auto& count = busRecords[clampBus (s.bus.load (relaxed))].soloCount;
    count.store (std::max (0, count.load (relaxed) + (on ? 1 : -1)), relaxed);
}

// Choosing a lane by hand turns automatic placement off until the slot is registered again, so
// later group or role changes leave the lane alone.
void GroupRegistry::setSlotLane (int index, int lane)
{
    if (index < 0 || index >= maxSlots)
        return;

    std::lock_guard<std::mutex> lock (mutex);

    if (slots[index].inUse.load (relaxed) == 0)
        return;

    slots[index].lane.store (lane, relaxed);
    controls[index].laneAuto = 0;
}

void GroupRegistry::setSlotOrder (int index, int64_t order)
{
    if (index < 0 || index >= maxSlots || order == 0)
        return;

    std::lock_guard<std::mutex> lock (mutex);

    if (slots[index].inUse.load (relaxed) == 0)
        return;

    slots[index].order.store (order, relaxed);

    // Keeps later registrations behind a restored order: with the counter at 3, setting order 10
    // makes the next instance 11.
    if (orderCounter < order)
        orderCounter = order;
}

void GroupRegistry::setSlotColour (int index, uint32_t colour)
{
    if (index < 0 || index >= maxSlots)
        return;

    std::lock_guard<std::mutex> lock (mutex);

    if (slots[index].inUse.load (relaxed) != 0)
        slots[index].colour.store (colour, relaxed);
}

void GroupRegistry::writeSlotLabel (int index, const char* text)
{
    if (index < 0 || index >= maxSlots)
        return;

    std::lock_guard<std::mutex> lock (mutex);

    if (slots[index].inUse.load (relaxed) != 0)
        slots[index].publishLabel (text);
}

// The handle carries no lease, so it identifies the slot but can't be used with sendTrim until
// acquireTrimLease returns a leased copy.
SlotHandle GroupRegistry::getHandle (int index)
{
    if (index < 0 || index >= maxSlots)
        return {};

    std::lock_guard<std::mutex> lock (mutex);
    const auto& s = slots[index];

    if (s.inUse.load (relaxed) == 0)
        return {};

    SlotHandle h;
    h.index = index;
    h.generation = s.generation.load (relaxed);
    h.epoch = controls[index].epoch;
    h.bus = s.bus.load (relaxed);
    h.mode = s.mode.load (relaxed);
    h.lease = 0;
    return h;
}

// The epoch catches what the other fields can't: a slot moved from group 1 to 2 and back has the
// same bus again, yet its epoch is two higher.
bool GroupRegistry::isCurrentLocked (const SlotHandle& h) const noexcept
{
    if (h.index < 0 || h.index >= maxSlots)
        return false;

    const auto& s = slots[h.index];
    return s.inUse.load (relaxed) != 0
           && s.generation.load (relaxed) == h.generation
           && controls[h.index].epoch == h.epoch
           && s.bus.load (relaxed) == h.bus
           && s.mode.load (relaxed) == h.mode;
}

bool GroupRegistry::isHandleCurrent (const SlotHandle& h)
{
    std::lock_guard<std::mutex> lock (mutex);
    return isCurrentLocked (h);
}

bool GroupRegistry::isHandleIdle (const SlotHandle& h)
{
    std::lock_guard<std::mutex> lock (mutex);
    return isCurrentLocked (h) && controls[h.index].busy == 0;
}

// The mutex must be held. Zero means no lease on both sides, so it is ruled out first; otherwise
// an unleased handle would match an unleased slot.
bool GroupRegistry::leaseMatches (const SlotHandle& h) const noexcept
{
    return h.lease != 0 && isCurrentLocked (h) && controls[h.index].lease == h.lease && hooks[h.index] != nullptr;
}

bool GroupRegistry::isLeaseCurrent (const SlotHandle& h)
{
    std::lock_guard<std::mutex> lock (mutex);
    return leaseMatches (h);
}

void GroupRegistry::setSoloForHandle (const SlotHandle& h, bool on)
{
    std::lock_guard<std::mutex> lock (mutex);

    if (isCurrentLocked (h))
        applySoloLocked (h.index, on);
}

// The hook runs with the mutex held, which keeps it from being retired meanwhile; it must not call
// back into registry methods that lock.
bool GroupRegistry::readTrimDb (const SlotHandle& h, float& out)
{
    std::lock_guard<std::mutex> lock (mutex);

    if (! isCurrentLocked (h) || hooks[h.index] == nullptr)
        return false;

    out = hooks[h.index]->getTrimDb();
    return true;
}

bool GroupRegistry::renameInstance (const SlotHandle& h, const char* text)
{
    std::lock_guard<std::mutex> lock (mutex);

    if (! isCurrentLocked (h) || hooks[h.index] == nullptr)
        return false;

    char buffer[labelBytes] {};
    hooks[h.index]->setLabel (text, buffer);
    buffer[labelBytes - 1] = 0;
    slots[h.index].publishLabel (buffer);
    return true;
}

// Takes the trim over from any present holder and opens a gesture on the instance. An empty handle
// and a trimDb of 0 mean it failed, either because the slot was unavailable or because the lease
// was lost while the hooks ran.
SlotHandle GroupRegistry::acquireTrimLease (const SlotHandle& h, float& trimDb)
{
    trimDb = 0.0f;
    cancelLease (h);

    SlotHandle leased = h;
    InstanceHooks* target = nullptr;

    {
        std::lock_guard<std::mutex> lock (mutex);

        if (! isCurrentLocked (h) || h.mode != channelRole)
            return {};

        auto& c = controls[h.index];

        // The cancelled gesture may still be waiting for another thread's hook call to return; a
        // new one must not begin before it has ended.
        if (c.busy != 0 || c.gestureOpen != 0 || c.endRequested != 0 || hooks[h.index] == nullptr)
            return {};

        if (++leaseCounter == 0)
            leaseCounter = 1;

        c.lease = leaseCounter;
        c.gestureOpen = 1;
        // Holds off retirement and the gesture's end while the hooks are called without the mutex,
        // so a cancellation during beginTrimGesture is followed by its endTrimGesture from
        // endCall.
        c.busy += 1;
        leased.lease = leaseCounter;
        target = hooks[h.index];
    }

    const auto current = target->getTrimDb();
    target->beginTrimGesture();
    endCall (h.index);

    if (isLeaseCurrent (leased))
    {
        trimDb = current;
        return leased;
    }

    return {};
}

// False doesn't prove the value was dropped: the lease can also be lost during setTrimDb, after
// the hook has received it.
bool GroupRegistry::sendTrim (const SlotHandle& h, float dB)
{
    if (! std::isfinite (dB))
        return false;

    dB = params::trim.clamp (dB);
    InstanceHooks* target = nullptr;

    {
        std::lock_guard<std::mutex> lock (mutex);

        if (! leaseMatches (h) || controls[h.index].busy != 0)
            return false;

        controls[h.index].busy = 1;
        target = hooks[h.index];
    }

    target->setTrimDb (dB);
    endCall (h.index);
    return isLeaseCurrent (h);
}

void GroupRegistry::releaseLease (const SlotHandle& h)
{
    {
        std::lock_guard<std::mutex> lock (mutex);

        if (h.lease == 0 || ! isCurrentLocked (h) || controls[h.index].lease != h.lease || hooks[h.index] == nullptr)
            return;

        clearLeaseLocked (h.index);
    }

    runPending (h.index);
}

// Unlike releaseLease, this ignores the handle's own lease number: a current handle to the slot
// ends whichever lease is active.
void GroupRegistry::cancelLease (const SlotHandle& h)
{
    {
        std::lock_guard<std::mutex> lock (mutex);

        if (! isCurrentLocked (h) || hooks[h.index] == nullptr)
            return;

        clearLeaseLocked (h.index);
    }

    runPending (h.index);
}

// Records that an end is owed only if a gesture is open, so runPending never sends an end without
// a beginning. Callers follow up with runPending after unlocking.
void GroupRegistry::clearLeaseLocked (int index) noexcept
{
    auto& c = controls[index];
    c.lease = 0;
    c.endRequested = (c.endRequested != 0 || c.gestureOpen != 0) ? 1 : 0;
}

void GroupRegistry::joinBus (int bus, int role) noexcept
{
    if (role == busRole)
        busRecords[clampBus (bus)].busMembers.fetch_add (1);
}

void GroupRegistry::leaveBus (int bus, int role) noexcept
{
    if (role != busRole)
        return;

    auto& record = busRecords[clampBus (bus)];

    // fetch_sub returns the earlier count, so 1 or less means the last Bus has just left and its
    // drive goes back to unity.
    if (record.busMembers.fetch_sub (1) <= 1)
        record.busDrive.store (1.0f, relaxed);
}

// Picks the least occupied lane of the group, the lowest on a tie, but keeps `current` if it is
// equally empty. With one slot in lane 0 and none elsewhere, current 2 stays at 2, while current 0
// or -1 gives lane 1.
int GroupRegistry::pickLane (int bus, int self, int current) const noexcept
{
    int counts[maxLanes] {};

    for (int i = 0; i < maxSlots; ++i)
    {
        if (i == self || slots[i].inUse.load (relaxed) == 0 || clampBus (slots[i].bus.load (relaxed)) != bus)
            continue;

        const auto lane = slots[i].lane.load (relaxed);
        // Stored lanes aren't range-checked, so outliers are counted in the nearest end lane: 40
        // counts as 31.
        counts[lane < 0 ? 0 : (lane > maxLanes - 1 ? maxLanes - 1 : lane)] += 1;
    }

    int candidate = 0;

    for (int lane = 1; lane < maxLanes; ++lane)
        if (counts[lane] < counts[candidate])
            candidate = lane;

    if (current >= 0 && current < maxLanes && counts[current] == counts[candidate])
        return current;

    return candidate;
}

void GroupRegistry::refreshLane (int index, int bus) noexcept
{
    if (controls[index].laneAuto == 1)
        slots[index].lane.store (pickLane (bus, index, slots[index].lane.load (relaxed)), relaxed);
}

void GroupRegistry::endCall (int index)
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        controls[index].busy -= 1;
    }

    runPending (index);
}

// Does at most one deferred step per pass: end the gesture, or else retire the slot. It must be
// called without the mutex, which it takes itself.
void GroupRegistry::runPending (int index)
{
    if (index < 0 || index >= maxSlots)
        return;

    InstanceHooks* target = nullptr;

    {
        std::lock_guard<std::mutex> lock (mutex);
        auto& c = controls[index];

        if (c.busy != 0)
            return;

        if (c.endRequested != 0 && c.gestureOpen != 0)
        {
            c.endRequested = 0;
            c.gestureOpen = 0;
            // Marks the coming end call as busy, so no other thread can start a lease or retire
            // the hooks before it returns.
            c.busy = 1;
            target = hooks[index];
        }
        else
        {
            // Reached only when no call is running and no gesture end is owed, so the hooks can be
            // dropped and the waiting unregisterInstance woken.
            if (c.retired != 0)
            {
                hooks[index] = nullptr;
                c.retired = 0;
                retiredCondition.notify_all();
            }

            return;
        }
    }

    if (target != nullptr)
        target->endTrimGesture();

    // Leads back into runPending; gestureOpen is now clear, so that pass can complete a retirement
    // that was held up by the gesture.
    endCall (index);
}
} // namespace corvane::group
