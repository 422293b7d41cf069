/*
 * Checks the slots, groups and remote trim of a registry through fake instances that log the calls
 * made on them. A test adds instances, gets slot indexes back, changes role, group, solo or order
 * through the registry and reads the effect from the slot and bus records. Remote trim has a fixed
 * order: a handle is exchanged for a lease, which begins a gesture on the instance; values are
 * sent under that lease; and ending it ends the gesture once. Threads come in where calls must
 * overlap, with the fake holding one open until the test releases it.
 */
#include "processor/group/GroupRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace corvane::group;

namespace
{
// Records every hook call; setTrimDb can be made to wait inside the call so a test can
// decide what another thread does meanwhile.
struct RecordingHooks : InstanceHooks
{
    // Guards `calls` and the two flags that the sending thread and the test use to signal each
    // other.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> calls;
    float trim = 0.0f;
    bool holdInSetTrim = false;
    bool insideSetTrim = false;
    bool releaseSetTrim = false;

    void record (std::string what)
    {
        // Takes the lock itself, and `std::mutex` is not recursive, so a caller must not already
        // hold `m`.
        std::lock_guard<std::mutex> l (m);
        calls.push_back (std::move (what));
    }

    void beginTrimGesture() override { record ("begin"); }
    void endTrimGesture() override { record ("end"); }
    float getTrimDb() override { return trim; }

    void setTrimDb (float dB) override
    {
        // Logged before the lock is taken and before any waiting, so the entry is there while the
        // call is still in progress. `std::to_string` writes six decimals, so 12 becomes "set
        // 12.000000".
        record ("set " + std::to_string (dB));
        std::unique_lock<std::mutex> l (m);
        trim = dB;

        if (holdInSetTrim)
        {
            insideSetTrim = true;
            cv.notify_all();
            // Waiting gives up `m`, so other threads can still log and take snapshots while this
            // call is held. The predicate covers spurious wakeups and a release that came before
            // the wait.
            cv.wait (l, [this] { return releaseSetTrim; });
        }
    }

    void setLabel (const char* text, char* out) override
    {
        std::strncpy (out, text, labelBytes - 1);
        // `strncpy` writes no terminator when the text fills the space it is given, so the last
        // byte is set by hand.
        out[labelBytes - 1] = 0;
    }

    void waitUntilInsideSetTrim()
    {
        std::unique_lock<std::mutex> l (m);
        // The predicate makes this return at once if the call got inside before the test began to
        // wait.
        cv.wait (l, [this] { return insideSetTrim; });
    }

    void letSetTrimReturn()
    {
        {
            std::lock_guard<std::mutex> l (m);
            // The flag stays set, so an instance can hold only one call; later ones pass straight
            // through.
            releaseSetTrim = true;
        }
        cv.notify_all();
    }

    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> l (m);
        // A copy made under the lock, so a test can compare it while other threads go on logging.
        return calls;
    }

    int count (const std::string& what)
    {
        int n = 0;
        for (auto& c : snapshot())
            n += c == what ? 1 : 0;
        return n;
    }
};

struct RegistryTest : ::testing::Test
{
    std::unique_ptr<GroupRegistry> registry = std::make_unique<GroupRegistry>();
    std::vector<std::unique_ptr<RecordingHooks>> hooks;

    int add()
    {
        hooks.push_back (std::make_unique<RecordingHooks>());
        return registry->registerInstance (hooks.back().get());
    }

    // Relies on an instance's position in `hooks` being its slot index. That holds until a slot is
    // reused: the new instance is then appended at the end, while `hooks[index]` is still the old
    // one.
    void remove (int index) { registry->unregisterInstance (index, hooks[(size_t) index].get()); }

    // Leases slot `index` and starts a send whose setTrimDb call stays inside the
    // instance until letSetTrimReturn.
    std::thread startHeldSend (int index, float dB)
    {
        auto& h = *hooks[(size_t) index];
        float trim = 0;
        const auto leased = registry->acquireTrimLease (registry->getHandle (index), trim);
        // An ASSERT would return without a value, which does not compile in a function that
        // returns a thread, so this is an EXPECT.
        EXPECT_FALSE (leased.isEmpty());
        // Has to be set before the thread starts, or the send could run through without stopping.
        h.holdInSetTrim = true;
        // The lease and the value are captured by copy because this function returns while the
        // send is still running. The caller must let the call return and then join, since
        // destroying a joinable thread ends the program.
        std::thread sender ([this, leased, dB] { registry->sendTrim (leased, dB); });
        h.waitUntilInsideSetTrim();
        currentLease = leased;
        return sender;
    }

    SlotHandle currentLease;
};
} // namespace

TEST_F (RegistryTest, RegistrationHandsOutLowestFreeSlotsAndRefusesThe129th)
{
    for (int i = 0; i < maxSlots; ++i)
        ASSERT_EQ (add(), i);

    // A full registry answers -1 and leaves the existing slots alone.
    EXPECT_EQ (add(), -1);

    remove (5);
    EXPECT_EQ (add(), 5);

    const auto& s = registry->slotAt (5);
    EXPECT_EQ (s.inUse.load(), 1);
    EXPECT_EQ (s.mode.load(), 0);
    EXPECT_EQ (s.bus.load(), 0);
    // The first 128 registrations took orders 1 to 128 and the refused one took none, so the
    // newcomer in slot 5 gets 129: a reused slot does not inherit the old order.
    EXPECT_EQ (s.order.load(), 129);
}

TEST_F (RegistryTest, SlotAtAboveTheRangeIsTheSpareRecord)
{
    // 128 is one past the last slot. Every index outside the range, negative ones included, leads
    // to this same record, which reads as not in use.
    auto& spare = registry->slotAt (128);
    EXPECT_EQ (&spare, &registry->slotAt (500));
    EXPECT_EQ (&spare, &registry->slotAt (-1));
    EXPECT_EQ (spare.inUse.load(), 0);
    EXPECT_EQ (&registry->busRecord (-3), &registry->busRecord (0));
    // Bus indexes are clamped instead: -3 becomes 0 and 12 becomes 7.
    EXPECT_EQ (&registry->busRecord (12), &registry->busRecord (7));
}

TEST_F (RegistryTest, LanesSpreadOverTheGroup)
{
    const int a = add(), b = add();
    EXPECT_EQ (registry->slotAt (a).lane.load(), 0);
    EXPECT_EQ (registry->slotAt (b).lane.load(), 1);

    const int self = add();
    // Lanes 0 and 1 are taken, and -1 and 40 are not valid lanes, so each case ends at 2, the
    // lowest unused one. `self` must not count itself: it already sits on lane 2, and counting it
    // would push the answer to 3.
    for (int current : { -1, 0, 1, 40 })
        EXPECT_EQ (GroupRegistry::TestAccess { *registry }.pickLane (0, self, current), 2) << current;

    // A current lane as little used as the best candidate is kept.
    EXPECT_EQ (GroupRegistry::TestAccess { *registry }.pickLane (0, self, 5), 5);

    // Every lane used once by the others: a current lane is kept, none gives lane 0.
    auto fresh = std::make_unique<GroupRegistry>();
    // Sized at construction because the hooks contain a mutex and cannot be moved, which growing
    // the vector would require.
    std::vector<RecordingHooks> many (33);
    for (int i = 0; i < 33; ++i)
        ASSERT_EQ (fresh->registerInstance (&many[(size_t) i]), i);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (fresh->slotAt (i).lane.load(), i);

    // The other 32 instances use lanes 0 to 31 once each, so all lanes tie. Keeping the current
    // lane on a tie avoids a change that gains nothing.
    EXPECT_EQ (GroupRegistry::TestAccess { *fresh }.pickLane (0, 32, 5), 5);
    EXPECT_EQ (GroupRegistry::TestAccess { *fresh }.pickLane (0, 32, -1), 0);

    // `many` is destroyed before `fresh`, so the instances have to leave while their hooks still
    // exist.
    for (int i = 0; i < 33; ++i)
        fresh->unregisterInstance (i, &many[(size_t) i]);
}

TEST_F (RegistryTest, OutOfRangeStoredLanesCountAsTheNearestEnd)
{
    const int a = add();
    // A stored 40 counts as lane 31, so asking to keep 31 finds it used and falls back to 0.
    // Below, -4 counts as lane 0 in the same way, which makes 1 the first free lane.
    registry->setSlotLane (a, 40);
    const int self = add();
    EXPECT_EQ (GroupRegistry::TestAccess { *registry }.pickLane (0, self, 31), 0);
    registry->setSlotLane (a, -4);
    EXPECT_EQ (GroupRegistry::TestAccess { *registry }.pickLane (0, self, 0), 1);
}

TEST_F (RegistryTest, BusMembershipAndDrive)
{
    const int bus1 = add(), bus2 = add(), channel = add();
    (void) channel;
    registry->setSlotMode (bus1, 1);
    registry->setSlotMode (bus2, 1);
    auto& record = registry->busRecord (0);
    // Three instances share the group, but only those in mode 1 count as bus members.
    EXPECT_EQ (record.busMembers.load(), 2);

    // The drive belongs to the group, not to one instance: it survives as long as one Bus is left
    // and returns to 1.0 when the member count reaches 0, whether through departure, a role change
    // or a move.
    record.busDrive.store (1.7f);
    remove (bus2);
    EXPECT_EQ (record.busMembers.load(), 1);
    EXPECT_FLOAT_EQ (record.busDrive.load(), 1.7f) << "a Bus remains";

    registry->setSlotMode (bus1, 0);
    EXPECT_EQ (record.busMembers.load(), 0);
    EXPECT_FLOAT_EQ (record.busDrive.load(), 1.0f) << "the last Bus became a Channel";

    registry->setSlotMode (bus1, 1);
    record.busDrive.store (0.4f);
    registry->setSlotBus (bus1, 3);
    EXPECT_FLOAT_EQ (record.busDrive.load(), 1.0f) << "the last Bus moved away";
    EXPECT_EQ (registry->busRecord (3).busMembers.load(), 1);
}

TEST_F (RegistryTest, SoloCountFollowsGroupMovesAndDepartures)
{
    const int a = add(), b = add();
    registry->setSlotSolo (a, true);
    // Setting solo twice must count once, giving 2 for the pair and not 3.
    registry->setSlotSolo (a, true);
    registry->setSlotSolo (b, true);
    EXPECT_EQ (registry->busRecord (0).soloCount.load(), 2);

    // The solo travels with the slot: the old group loses one and the new group gains one in the
    // same move.
    registry->setSlotBus (a, 4);
    EXPECT_EQ (registry->busRecord (0).soloCount.load(), 1);
    EXPECT_EQ (registry->busRecord (4).soloCount.load(), 1);

    remove (a);
    EXPECT_EQ (registry->busRecord (4).soloCount.load(), 0);

    registry->setSlotSolo (b, false);
    // Clearing twice must not take the count below zero.
    registry->setSlotSolo (b, false);
    EXPECT_EQ (registry->busRecord (0).soloCount.load(), 0);
}

TEST_F (RegistryTest, HandlesGoStaleOnRoleGroupAndDeparture)
{
    const int a = add();
    auto h = registry->getHandle (a);
    EXPECT_TRUE (registry->isHandleCurrent (h));

    registry->setSlotBus (a, 0); // same group: nothing changes
    EXPECT_TRUE (registry->isHandleCurrent (h));

    registry->setSlotBus (a, 2);
    EXPECT_FALSE (registry->isHandleCurrent (h));

    // A new handle is taken after each change, so each kind of change is shown to make a valid
    // handle stale by itself.
    h = registry->getHandle (a);
    registry->setSlotMode (a, 1);
    EXPECT_FALSE (registry->isHandleCurrent (h));

    h = registry->getHandle (a);
    remove (a);
    EXPECT_FALSE (registry->isHandleCurrent (h));
    EXPECT_TRUE (registry->getHandle (a).isEmpty());

    float trim = 5.0f;
    // `h` still names the slot from before the departure, so reading, renaming and leasing through
    // it must all be refused.
    EXPECT_FALSE (registry->readTrimDb (h, trim));
    EXPECT_FALSE (registry->renameInstance (h, "x"));
    EXPECT_TRUE (registry->acquireTrimLease (h, trim).isEmpty());
}

TEST_F (RegistryTest, LabelsArePublishedWholeUnderConcurrentReaders)
{
    const int a = add();
    // 63 characters fill a label apart from its terminator. The two texts share neither length nor
    // letters, so a copy that mixes them matches neither and counts as torn.
    const std::string longLabel (63, 'L');
    const std::string shortLabel = "Kick";
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 }, good { 0 };

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back ([&] {
            char copy[labelBytes];
            while (! stop.load())
            {
                // A read that returns false gave no stable copy and counts neither way.
                if (registry->slotAt (a).readLabel (copy, 64))
                {
                    const std::string text (copy);
                    if (text == longLabel || text == shortLabel || text.empty())
                        good.fetch_add (1);
                    else
                        torn.fetch_add (1);
                }
            }
        });

    // Keep writing until the readers have made enough stable copies to mean something.
    for (int i = 0; good.load() < 2000 && i < 50000000; ++i)
        registry->writeSlotLabel (a, (i & 1) ? longLabel.c_str() : shortLabel.c_str());

    // The readers loop until this is set, so it has to come before the joins.
    stop.store (true);
    for (auto& t : readers)
        t.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GE (good.load(), 2000);
    // The sequence is even when no write is in progress; an odd value here would mean that a write
    // was left open.
    EXPECT_EQ (registry->slotAt (a).labelSeq.load() % 2, 0);

    // Longer texts are cut at 63 bytes.
    registry->writeSlotLabel (a, std::string (100, 'x').c_str());
    char copy[labelBytes];
    ASSERT_TRUE (registry->slotAt (a).readLabel (copy, 4));
    EXPECT_EQ (std::strlen (copy), 63u);
}

TEST_F (RegistryTest, RenameCallsTheInstanceAndPublishesItsAnswer)
{
    const int a = add();
    // The text goes through the instance's `setLabel`, and what that writes to its output is what
    // the slot publishes, so the instance has the last word on its own label.
    ASSERT_TRUE (registry->renameInstance (registry->getHandle (a), "Snare"));
    char copy[labelBytes];
    ASSERT_TRUE (registry->slotAt (a).readLabel (copy, 4));
    EXPECT_STREQ (copy, "Snare");
}

TEST_F (RegistryTest, RemoteTrimLeaseSendsClampedFiniteValuesAndEndsOnce)
{
    const int a = add();
    hooks[0]->trim = -2.5f;
    float trim = 0.0f;
    const auto leased = registry->acquireTrimLease (registry->getHandle (a), trim);
    ASSERT_FALSE (leased.isEmpty());
    EXPECT_NE (leased.lease, 0u);
    // Acquiring the lease also reads the instance's present trim, so the remote side starts from
    // the real value.
    EXPECT_FLOAT_EQ (trim, -2.5f);
    EXPECT_EQ (hooks[0]->count ("begin"), 1);

    // Infinity and NaN are refused before they reach the instance, which is why the log below
    // holds no entry for them.
    EXPECT_FALSE (registry->sendTrim (leased, std::numeric_limits<float>::infinity()));
    EXPECT_FALSE (registry->sendTrim (leased, std::numeric_limits<float>::quiet_NaN()));
    // Finite values outside the range are sent all the same, limited to 12 and -12 dB, and the
    // send counts as successful.
    EXPECT_TRUE (registry->sendTrim (leased, 20.0f));
    EXPECT_TRUE (registry->sendTrim (leased, -30.0f));
    EXPECT_EQ (hooks[0]->snapshot(), (std::vector<std::string> { "begin", "set 12.000000", "set -12.000000" }));

    registry->releaseLease (leased);
    // The second release finds no open lease and does nothing, so the instance sees a single
    // "end".
    registry->releaseLease (leased);
    EXPECT_EQ (hooks[0]->count ("end"), 1);
    EXPECT_FALSE (registry->sendTrim (leased, 1.0f));
}

TEST_F (RegistryTest, RoleOrGroupChangeEndsAnOpenRemoteGestureExactlyOnce)
{
    for (int change = 0; change < 2; ++change)
    {
        const int a = add();
        // The first round's instance stays registered, so the second round gets another slot;
        // `back` picks the hooks that belong to it.
        auto& h = *hooks.back();
        float trim = 0;
        const auto leased = registry->acquireTrimLease (registry->getHandle (a), trim);
        ASSERT_FALSE (leased.isEmpty());

        if (change == 0)
            registry->setSlotMode (a, 1);
        else
            registry->setSlotBus (a, 6);

        // The gesture ends within the change itself, without waiting for the holder of the lease.
        // The late release and cancel below must not end it again.
        EXPECT_EQ (h.count ("end"), 1);
        EXPECT_FALSE (registry->isHandleCurrent (leased));
        EXPECT_FALSE (registry->sendTrim (leased, 1.0f));
        registry->releaseLease (leased);
        registry->cancelLease (leased);
        EXPECT_EQ (h.count ("end"), 1);
    }
}

TEST_F (RegistryTest, LeasesAreRefusedForABusAndNeverZeroAfterWrap)
{
    const int bus = add();
    registry->setSlotMode (bus, 1);
    float trim = 0;
    EXPECT_TRUE (registry->acquireTrimLease (registry->getHandle (bus), trim).isEmpty());

    const int channel = add();
    // Adding one to the largest value wraps to 0, the number reserved for "no lease", so the
    // counter has to skip it and hand out 1.
    GroupRegistry::TestAccess { *registry }.setLeaseCounter (std::numeric_limits<uint64_t>::max());
    const auto leased = registry->acquireTrimLease (registry->getHandle (channel), trim);
    ASSERT_FALSE (leased.isEmpty());
    EXPECT_EQ (leased.lease, 1u);
}

TEST_F (RegistryTest, AcquiringAgainCancelsTheStaleGestureOfTheSameHandle)
{
    const int a = add();
    float trim = 0;
    const auto handle = registry->getHandle (a);
    const auto first = registry->acquireTrimLease (handle, trim);
    ASSERT_FALSE (first.isEmpty());
    // The handle is still current, so a second request takes over: the first gesture is ended
    // before the new one begins, and the first lease can send no more.
    const auto second = registry->acquireTrimLease (handle, trim);
    ASSERT_FALSE (second.isEmpty());
    EXPECT_NE (first.lease, second.lease);
    EXPECT_EQ (hooks[0]->snapshot(), (std::vector<std::string> { "begin", "end", "begin" }));
    EXPECT_FALSE (registry->sendTrim (first, 1.0f));
    EXPECT_TRUE (registry->sendTrim (second, 1.0f));
}

TEST_F (RegistryTest, BusySlotRefusesLeaseAndSendInsteadOfWaiting)
{
    const int a = add();
    auto sender = startHeldSend (a, 3.0f);

    // The other thread is still inside the instance. A send that waited here would hang the test,
    // because only the lines below let the held call return.
    EXPECT_FALSE (registry->sendTrim (currentLease, 4.0f));
    EXPECT_FALSE (registry->isHandleIdle (registry->getHandle (a)));

    hooks[0]->letSetTrimReturn();
    sender.join();
    // Checked after the join, when the send has returned completely and not just left the hook.
    EXPECT_TRUE (registry->isHandleIdle (registry->getHandle (a)));
}

TEST_F (RegistryTest, DyingInstanceWaitsForTheCallInFlightAndGetsItsGestureEnded)
{
    const int a = add();
    auto& h = *hooks[0];
    auto sender = startHeldSend (a, 3.0f);

    std::atomic<bool> unregistered { false };
    std::thread dying ([&] {
        registry->unregisterInstance (a, &h);
        // Logged only once `unregisterInstance` has returned, so its place in the log shows what
        // the registry did before returning.
        h.record ("unregistered");
        unregistered.store (true);
    });

    // The departure itself is visible at once; returning has to wait for the call.
    while (registry->slotAt (a).inUse.load() != 0)
        std::this_thread::yield();

    EXPECT_FALSE (unregistered.load());
    // The slot no longer reads as in use, but its hooks pointer stays until the held call is over,
    // as that call is still running inside the instance.
    EXPECT_EQ (registry->hooksAt (a), &h);

    h.letSetTrimReturn();
    sender.join();
    dying.join();

    // The gesture opened by the lease is closed after the held send and before the departure
    // returns, so the instance is not called once it may be destroyed.
    EXPECT_EQ (h.snapshot(), (std::vector<std::string> { "begin", "set 3.000000", "end", "unregistered" }));
    EXPECT_EQ (registry->hooksAt (a), nullptr);
    EXPECT_EQ (add(), a) << "the retired slot is free again";
}

TEST_F (RegistryTest, UnregisterBySomeoneElseIsIgnored)
{
    const int a = add();
    RecordingHooks stranger;
    // A slot is given up only when the hooks passed in are the ones registered there. Indexes
    // outside the range are ignored as well.
    registry->unregisterInstance (a, &stranger);
    EXPECT_EQ (registry->slotAt (a).inUse.load(), 1);
    registry->unregisterInstance (-1, &stranger);
    registry->unregisterInstance (300, &stranger);
}

TEST_F (RegistryTest, RestoredOrderRaisesTheCounter)
{
    const int a = add();
    registry->setSlotOrder (a, 0);
    // Orders start at 1, so asking for 0 leaves the slot at 1.
    EXPECT_EQ (registry->slotAt (a).order.load(), 1);
    registry->setSlotOrder (a, 40);
    EXPECT_EQ (add(), 1);
    // Restoring 40 lifts the counter to at least that value, so the next instance gets 41 and
    // sorts after the restored one instead of sharing a low number.
    EXPECT_EQ (registry->slotAt (1).order.load(), 41);
}
