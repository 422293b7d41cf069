#pragma once

#include "processor/group/InstanceHooks.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace corvane::group
{
inline constexpr int maxSlots = 128;
inline constexpr int maxGroups = 8;
inline constexpr int maxLanes = 32;
inline constexpr int labelBytes = 64;

// An instance's role as `mode` holds it.
inline constexpr int32_t channelRole = 0;
inline constexpr int32_t busRole = 1;

// `bus` fields and parameters hold a group index, 0..maxGroups - 1; the group number
// the user sees is the index + 1.
inline int clampBus (int bus) noexcept { return bus < 0 ? 0 : (bus > maxGroups - 1 ? maxGroups - 1 : bus); }

// One registered instance. Fields crossing threads without the mutex are relaxed
// atomics: each has one writer and is read whole.
struct alignas (64) Slot
{
    std::atomic<int32_t> inUse { 0 };
    std::atomic<int32_t> generation { 0 };
    std::atomic<int32_t> mode { channelRole };
    std::atomic<int32_t> bus { 0 };
    std::atomic<int64_t> order { 0 };
    std::atomic<int32_t> lane { 0 };
    std::atomic<uint8_t> active { 0 };
    std::atomic<uint8_t> bypass { 0 };
    std::atomic<uint8_t> mute { 0 };
    std::atomic<uint8_t> solo { 0 };
    std::atomic<float> peakL { 0.0f };
    std::atomic<float> peakR { 0.0f };
    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<float> levelDb { 0.0f };
    std::atomic<float> tone { 0.0f };
    std::atomic<uint32_t> colour { 0 };
    std::atomic<int32_t> labelSeq { 0 };
    std::atomic<char> label[labelBytes] {};

    // Copies the label between two atomic increments of labelSeq.
    void publishLabel (const char* text) noexcept;
    // Copies the label without a lock; false when no stable copy was had within
    // maxAttempts tries (the output then holds an empty text).
    bool readLabel (char* out, int maxAttempts) const noexcept;
    void clearRecord() noexcept;
};

struct alignas (64) BusRecord
{
    std::atomic<int32_t> soloCount { 0 };
    std::atomic<float> busDrive { 1.0f };
    std::atomic<int32_t> busMembers { 0 };

    // The drive a Channel of the group applies: the Bus's only while the group has one.
    float channelDrive() const noexcept
    {
        return busMembers.load (std::memory_order_relaxed) >= 1 ? busDrive.load (std::memory_order_relaxed) : 1.0f;
    }
};

struct SlotControl
{
    int64_t epoch = 0;
    uint64_t lease = 0;
    int32_t busy = 0;
    uint8_t gestureOpen = 0;
    uint8_t endRequested = 0;
    uint8_t retired = 0;
    uint8_t laneAuto = 0;
};

struct SlotHandle
{
    int32_t index = -1;
    int32_t generation = 0;
    int64_t epoch = 0;
    int32_t bus = -1;
    int32_t mode = channelRole;
    uint64_t lease = 0;

    bool isEmpty() const noexcept { return index < 0; }
};

class GroupRegistry
{
public:
    GroupRegistry();

    // The process-wide registry; it exists from program start and is never destroyed.
    static GroupRegistry& processWide() noexcept;

    int registerInstance (InstanceHooks* hooks);
    void unregisterInstance (int index, InstanceHooks* hooks);

    BusRecord& busRecord (int bus) noexcept { return busRecords[clampBus (bus)]; }
    Slot& slotAt (int index) noexcept { return (index >= 0 && index < maxSlots) ? slots[index] : slots[maxSlots]; }
    const Slot& slotAt (int index) const noexcept { return (index >= 0 && index < maxSlots) ? slots[index] : slots[maxSlots]; }

    void setSlotMode (int index, int role);
    void setSlotBus (int index, int bus);
    void setSlotSolo (int index, bool on);
    void setSlotLane (int index, int lane);
    void setSlotOrder (int index, int64_t order);
    void setSlotColour (int index, uint32_t colour);
    void writeSlotLabel (int index, const char* text);

    // Label publication whose text is produced by `fill` (given a zeroed 64-byte buffer)
    // while the mutex is held, so that two publications racing each other can never
    // leave the older text in the slot. `fill` may take the owner's label lock.
    template <typename FillLabel>
    void writeSlotLabelWith (int index, FillLabel&& fill)
    {
        if (index < 0 || index >= maxSlots)
            return;

        std::lock_guard<std::mutex> lock (mutex);

        if (slots[index].inUse.load (std::memory_order_relaxed) == 0)
            return;

        char text[labelBytes] {};
        fill (text);
        text[labelBytes - 1] = 0;
        slots[index].publishLabel (text);
    }

    SlotHandle getHandle (int index);
    bool isHandleCurrent (const SlotHandle& handle);
    bool isHandleIdle (const SlotHandle& handle);
    bool leaseMatches (const SlotHandle& handle) const noexcept;
    bool isLeaseCurrent (const SlotHandle& handle);
    void setSoloForHandle (const SlotHandle& handle, bool on);
    bool readTrimDb (const SlotHandle& handle, float& out);
    bool renameInstance (const SlotHandle& handle, const char* text);
    SlotHandle acquireTrimLease (const SlotHandle& handle, float& trimDb);
    bool sendTrim (const SlotHandle& handle, float dB);
    void releaseLease (const SlotHandle& handle);
    void cancelLease (const SlotHandle& handle);

    // The mutex guards the slot, control and group bookkeeping; the roster takes it
    // to copy a consistent picture of a group.
    std::mutex& getMutex() noexcept { return mutex; }
    const SlotControl& controlAt (int index) const noexcept { return controls[index]; }
    InstanceHooks* hooksAt (int index) const noexcept { return hooks[index]; }

    // Reaches the lane choice and the lease counter for tests; the program never uses it.
    struct TestAccess
    {
        GroupRegistry& registry;

        int pickLane (int bus, int self, int current) const
        {
            std::lock_guard<std::mutex> l (registry.mutex);
            return registry.pickLane (bus, self, current);
        }

        void setLeaseCounter (uint64_t value) const
        {
            std::lock_guard<std::mutex> l (registry.mutex);
            registry.leaseCounter = value;
        }
    };

private:
    bool isCurrentLocked (const SlotHandle& handle) const noexcept;
    void joinBus (int bus, int role) noexcept;
    void leaveBus (int bus, int role) noexcept;
    int pickLane (int bus, int self, int current) const noexcept;
    void refreshLane (int index, int bus) noexcept;
    void endCall (int index);
    void runPending (int index);
    void clearLeaseLocked (int index) noexcept;
    void applySoloLocked (int index, bool on) noexcept;

    Slot slots[maxSlots + 1];
    BusRecord busRecords[maxGroups];
    InstanceHooks* hooks[maxSlots] {};
    SlotControl controls[maxSlots];
    uint64_t leaseCounter = 0;
    std::condition_variable retiredCondition;
    mutable std::mutex mutex;
    int64_t orderCounter = 0;
};
} // namespace corvane::group
