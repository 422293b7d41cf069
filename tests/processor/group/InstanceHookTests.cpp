/*
 * Checks what a processor does when the registry or host calls into it: trim gestures, labels,
 * track properties, roles, groups and solo. Calls go in through the processor or through the
 * registry with a handle, and the results are read from the processor, its slot and the group's
 * record, which have to agree. Two counters recur: changeCounter steps when the processor's state
 * changes, and the registry's epoch steps when a role or group change outdates existing handles.
 * Group numbers run from 1 on the processor but from 0 in slots and records, so group 5 is
 * busRecord (4).
 */
#include "GroupTestSupport.h"

#include <climits>
#include <cstring>

using namespace corvane::test;
using Role = CorvaneSummingAudioProcessor::Role;

namespace
{
class InstanceHookTest : public ::testing::Test
{
protected:
    ProcessorGroup group;
    corvane::group::GroupRegistry& registry = *group.registry;
    CorvaneSummingAudioProcessor& p = group.add();

    // Fetched anew each time, because a role or group change makes an older handle stale.
    corvane::group::SlotHandle handle() { return registry.getHandle (p.getSlotIndex()); }
};
} // namespace

TEST_F (InstanceHookTest, TrimIsClampedAndSnappedToTheParameterSteps)
{
    const struct
    {
        // Values outside -12 to 12 stop at the limit, and those inside go to the nearest step:
        // 3.46 becomes 3.5, -0.04 becomes 0 and 11.99 becomes 12.
        float in, out;
    } cases[] = { { 20, 12 }, { -20, -12 }, { -0.04f, 0 }, { 3.46f, 3.5f }, { -3.5f, -3.5f }, { 11.99f, 12 } };

    for (const auto& c : cases)
    {
        p.setTrimDb (c.in);
        EXPECT_NEAR (p.getTrimDb(), c.out, 1.0e-5f) << c.in;
        EXPECT_NEAR (p.parameters.getRawParameterValue ("trim")->load(), c.out, 1.0e-5f) << c.in;
    }
}

TEST_F (InstanceHookTest, TrimGestureLetsTheEditorCloseItsOwnFirst)
{
    HostSpy spy;
    p.addListener (&spy);
    std::vector<juce::String> events;
    // Records how many gesture begins the host had seen when the hook ran. The expected "editor 0"
    // shows that the hook comes before the host hears of the new gesture, and the single entry
    // that it runs once per gesture.
    p.remoteTrimHook = [&] { events.push_back ("editor " + juce::String (spy.begins.load())); };

    p.beginTrimGesture();
    p.setTrimDb (2.0f);
    p.endTrimGesture();

    EXPECT_EQ (events, std::vector<juce::String> { "editor 0" });
    EXPECT_EQ (spy.begins.load(), 1);
    EXPECT_EQ (spy.ends.load(), 1);
    // The spy lives on this test's stack while p belongs to the fixture, so p must forget it
    // before it goes.
    p.removeListener (&spy);
}

TEST_F (InstanceHookTest, RemoteTrimGestureEndsOnceWhenTheChannelChangesRole)
{
    HostSpy spy;
    p.addListener (&spy);
    // A value the trim does not have, so the check below proves that taking the lease filled it
    // in.
    float trim = -1.0f;
    p.setTrimDb (1.5f);

    const auto lease = registry.acquireTrimLease (handle(), trim);
    ASSERT_NE (lease.lease, 0u);
    EXPECT_NEAR (trim, 1.5f, 1.0e-5f);
    EXPECT_TRUE (registry.sendTrim (lease, 20.0f));
    EXPECT_NEAR (p.getTrimDb(), 12.0f, 1.0e-5f);

    // The role change ends the open gesture itself and makes the lease stale.
    p.setMode (Role::busRole);

    EXPECT_EQ (spy.begins.load(), 1);
    EXPECT_EQ (spy.ends.load(), 1);
    EXPECT_FALSE (registry.isHandleCurrent (lease));
    EXPECT_FALSE (registry.sendTrim (lease, 0.0f));
    // Releasing the stale lease must not send the host a second gesture end.
    registry.releaseLease (lease);
    EXPECT_EQ (spy.ends.load(), 1);
    p.removeListener (&spy);
}

TEST_F (InstanceHookTest, SetLabelKeepsTheWholeTextButWritesWholeCharacters)
{
    const auto hundredBytes = repeated ("\xc3\xa9", 50);
    char out[corvane::group::labelBytes];
    // Filled with a non-zero byte, so strlen stops only at a terminator that setLabel wrote.
    std::memset (out, 'x', sizeof (out));
    const auto changes = p.changeCounter.load();

    p.setLabel (hundredBytes.toRawUTF8(), out);

    EXPECT_EQ (p.getLabel(), hundredBytes);
    // The text is 100 bytes long, but the published form holds at most 63. 31 characters of two
    // bytes make 62, and the remaining byte would be half a character.
    EXPECT_EQ (std::strlen (out), 62u);
    EXPECT_EQ (juce::String::fromUTF8 (out), repeated ("\xc3\xa9", 31));
    EXPECT_EQ (p.changeCounter.load(), changes + 1);

    juce::AudioProcessor::TrackProperties track;
    track.name = "Kick";
    p.updateTrackProperties (track);
    // Null removes the user label. The buffer then receives the name to show instead, which is the
    // track name.
    p.setLabel (nullptr, out);
    EXPECT_EQ (p.getLabel(), "");
    EXPECT_STREQ (out, "Kick");
}

TEST_F (InstanceHookTest, PublishedLabelsAreCutBetweenWholeCharacters)
{
    const auto euros = repeated ("\xe2\x82\xac", 30);
    ASSERT_TRUE (registry.renameInstance (handle(), euros.toRawUTF8()));
    // 21 characters of three bytes fill the 63 bytes exactly.
    EXPECT_EQ (slotLabel (p.ownSlot()), repeated ("\xe2\x82\xac", 21));

    // Written straight into the registry, the cut still falls between characters.
    const auto pianos = "a" + repeated ("\xf0\x9f\x8e\xb9", 20);
    registry.writeSlotLabel (p.getSlotIndex(), pianos.toRawUTF8());
    // One byte and 15 * 4 make 61; a sixteenth character would need 65.
    EXPECT_EQ (slotLabel (p.ownSlot()), "a" + repeated ("\xf0\x9f\x8e\xb9", 15));

    const auto exact = juce::String::repeatedString ("z", 63);
    registry.writeSlotLabel (p.getSlotIndex(), (exact + "tail").toRawUTF8());
    EXPECT_EQ (slotLabel (p.ownSlot()), exact);
}

TEST_F (InstanceHookTest, TrackNameShowsOnlyWithoutAUserLabel)
{
    ASSERT_TRUE (registry.renameInstance (handle(), "Lead"));
    const auto changes = p.changeCounter.load();

    juce::AudioProcessor::TrackProperties track;
    track.name = "Vox 2";
    track.colour = juce::Colour (0xff3366cc);
    p.updateTrackProperties (track);

    EXPECT_EQ (slotLabel (p.ownSlot()), "Lead");
    EXPECT_EQ (p.ownSlot().colour.load(), 0xff3366ccu);
    // Name and colour arrive in one update and step the counter once, even though the user label
    // hides the new name.
    EXPECT_EQ (p.changeCounter.load(), changes + 1);

    // An empty name removes the user label, and the track name stored meanwhile comes to light.
    ASSERT_TRUE (registry.renameInstance (handle(), ""));
    EXPECT_EQ (slotLabel (p.ownSlot()), "Vox 2");

    // No name and no colour: the old ones stay.
    p.updateTrackProperties ({});
    EXPECT_EQ (slotLabel (p.ownSlot()), "Vox 2");
    EXPECT_EQ (p.ownSlot().colour.load(), 0xff3366ccu);
}

TEST_F (InstanceHookTest, RoleChangeStepsCounterAndEpochOnlyWhenTheRoleChanges)
{
    const auto index = p.getSlotIndex();
    auto changes = p.changeCounter.load();
    auto epoch = epochOf (registry, index);

    // The processor already has this role, so nothing may step: a needless epoch step would make
    // handles stale for no reason.
    p.setMode (Role::channelRole);
    EXPECT_EQ (p.changeCounter.load(), changes);
    EXPECT_EQ (epochOf (registry, index), epoch);

    p.setMode (Role::busRole);
    EXPECT_EQ (p.getMode(), 1);
    EXPECT_EQ (p.ownSlot().mode.load(), 1);
    EXPECT_EQ (registry.busRecord (0).busMembers.load(), 1);
    // The increment moves the expected value along, so it also serves as the base for the next
    // role change.
    EXPECT_EQ (p.changeCounter.load(), ++changes);
    EXPECT_EQ (epochOf (registry, index), ++epoch);

    registry.busRecord (0).busDrive.store (1.7f);
    p.setMode (7); // anything but 1 is a Channel
    EXPECT_EQ (p.getMode(), 0);
    EXPECT_EQ (registry.busRecord (0).busMembers.load(), 0);
    // When the last bus leaves the group, its drive goes back to the neutral 1.0.
    EXPECT_EQ (registry.busRecord (0).busDrive.load(), 1.0f);
    EXPECT_EQ (p.changeCounter.load(), ++changes);
    EXPECT_EQ (epochOf (registry, index), ++epoch);
}

TEST_F (InstanceHookTest, GroupChangeClampsAndAlwaysStepsTheCounter)
{
    const auto index = p.getSlotIndex();
    const auto epoch = epochOf (registry, index);
    const auto changes = p.changeCounter.load();

    // Group 1 is where the processor already is: the counter steps anyway, but the epoch does not.
    p.setBusIndex (1);
    EXPECT_EQ (p.changeCounter.load(), changes + 1);
    EXPECT_EQ (epochOf (registry, index), epoch);

    const struct
    {
        int asked, got;
    } cases[] = { { 3, 3 }, { 0, 1 }, { -5, 1 }, { 9, 8 }, { INT_MIN, 1 }, { INT_MAX, 8 }, { 8, 8 } };

    for (const auto& c : cases)
    {
        p.setBusIndex (c.asked);
        EXPECT_EQ (p.getBusNumber(), c.got) << c.asked;
        EXPECT_EQ (p.ownSlot().bus.load(), c.got - 1) << c.asked;
    }

    // Asking for -5 while in group 1 and for 8 while in group 8 moves nothing, so five of the
    // seven cases change the group.
    EXPECT_EQ (epochOf (registry, index), epoch + 5); // five real moves
}

TEST_F (InstanceHookTest, SoloLeavesWithTheRoleAndMovesWithTheGroup)
{
    auto& other = group.add();
    p.setSoloed (true);
    other.setSoloed (true);
    EXPECT_EQ (registry.busRecord (0).soloCount.load(), 2);
    EXPECT_TRUE (p.isSoloed());

    p.setMode (Role::busRole);
    EXPECT_FALSE (p.isSoloed());
    EXPECT_EQ (registry.busRecord (0).soloCount.load(), 1);

    // Returning to the channel role does not bring the old solo back.
    p.setMode (Role::channelRole);
    EXPECT_FALSE (p.isSoloed());
    EXPECT_EQ (registry.busRecord (0).soloCount.load(), 1);

    other.setBusIndex (5);
    EXPECT_EQ (registry.busRecord (0).soloCount.load(), 0);
    EXPECT_EQ (registry.busRecord (4).soloCount.load(), 1);

    // Set through the registry rather than the processor, a role change must still drop the solo
    // and its count.
    registry.setSlotMode (other.getSlotIndex(), 1);
    EXPECT_EQ (registry.busRecord (4).soloCount.load(), 0);
    EXPECT_EQ (other.ownSlot().solo.load(), 0);
}

TEST_F (InstanceHookTest, ChannelsUseTheBusDriveOnlyWhileTheGroupHasABus)
{
    auto& record = registry.busRecord (2);
    record.busDrive.store (1.6f);
    // The record holds 1.6, but a group without a bus gives its channels the neutral drive.
    EXPECT_EQ (record.channelDrive(), 1.0f);

    p.setBusIndex (3);
    p.setMode (Role::busRole);
    // Stored again, so the check does not depend on the earlier value surviving the bus's arrival.
    record.busDrive.store (1.6f);
    EXPECT_EQ (record.channelDrive(), 1.6f);

    p.setBusIndex (4);
    EXPECT_EQ (record.channelDrive(), 1.0f);
    EXPECT_EQ (record.busDrive.load(), 1.0f);
}

TEST (UngroupedInstanceTest, KeepsEverythingInItsPrivateSlot)
{
    FullRegistry full;

    {
        auto loner = makeProcessor (full.registry);
        // With no slot free, the processor gets the index -1 and keeps its state in a slot of its
        // own.
        ASSERT_EQ (loner->getSlotIndex(), -1);
        EXPECT_EQ (loner->getBusNumber(), 1);

        loner->setMode (Role::busRole);
        loner->setBusIndex (5);
        loner->setSoloed (true);
        juce::AudioProcessor::TrackProperties track;
        track.name = "Solo Track";
        track.colour = juce::Colour (0xff112233);
        loner->updateTrackProperties (track);

        const auto& own = loner->ownSlot();
        EXPECT_EQ (own.mode.load(), 1);
        EXPECT_EQ (loner->getBusNumber(), 5);
        EXPECT_TRUE (loner->isSoloed());
        EXPECT_EQ (own.colour.load(), 0xff112233u);
        EXPECT_EQ (slotLabel (own), "Solo Track");
        EXPECT_NE (&own, &full.registry.slotAt (0));

        for (int g = 0; g < corvane::group::maxGroups; ++g)
        {
            // The loner is a soloed bus in group 5, yet none of the shared records may count it.
            EXPECT_EQ (full.registry.busRecord (g).busMembers.load(), 0);
            EXPECT_EQ (full.registry.busRecord (g).soloCount.load(), 0);
        }

        loner->setTrimDb (-6.0f);
        EXPECT_NEAR (loner->getTrimDb(), -6.0f, 1.0e-5f);
    }
}
