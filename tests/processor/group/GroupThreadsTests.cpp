// Tests whose suite names end in "Threads" run in the ThreadSanitizer build as well.
#include "../StateTestSupport.h"
#include "GroupTestSupport.h"

#include <condition_variable>
#include <thread>

using namespace corvane::test;
using corvane::group::RosterEntry;
using Role = CorvaneSummingAudioProcessor::Role;

namespace
{
// Holds the first parameter change it sees until released, so a test can keep a call
// into the processor in flight.
struct GateSpy : juce::AudioProcessorListener
{
    // Guards the three flags below. The count of gesture ends is atomic instead, so a test can
    // read it without the lock.
    std::mutex mutex;
    std::condition_variable condition;
    bool armed = false, entered = false, released = false;
    std::atomic<int> ends { 0 };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        std::unique_lock<std::mutex> lock (mutex);

        // Until a test arms the gate, changes pass straight through and setup cannot block.
        if (! armed)
            return;

        // Disarming first means that just one change is held. The wait gives up the mutex while it
        // sleeps, which lets waitUntilEntered and release take it.
        armed = false;
        entered = true;
        condition.notify_all();
        condition.wait (lock, [this] { return released; });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }

    void waitUntilEntered()
    {
        std::unique_lock<std::mutex> lock (mutex);
        // The flag is tested before sleeping, so an entry that came earlier is not missed.
        condition.wait (lock, [this] { return entered; });
    }

    void release()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released = true;
        condition.notify_all();
    }
};

bool isRetiring (corvane::group::GroupRegistry& registry, int index)
{
    // Takes the registry's mutex for the read, because the test polls this while another thread is
    // unregistering the slot.
    std::lock_guard<std::mutex> lock (registry.getMutex());
    return registry.controlAt (index).retired != 0;
}
} // namespace

TEST (RegistryThreads, DestructorWaitsForTheTrimCallInFlightAndItsGestureEnd)
{
    ProcessorGroup group;
    auto& registry = *group.registry;
    group.add().setMode (Role::busRole);
    // Made outside the group so that the test owns it and can destroy it at a chosen moment.
    auto target = makeProcessor (registry);
    const auto index = target->getSlotIndex();
    GateSpy spy;
    target->addListener (&spy);

    float trim = 0.0f;
    const auto lease = registry.acquireTrimLease (registry.getHandle (index), trim);
    ASSERT_NE (lease.lease, 0u);
    // Set after the lease is taken, so the change that gets held is the one sendTrim makes. No
    // lock is needed yet, as the desk thread starts later.
    spy.armed = true;

    std::atomic<bool> destroyed { false };
    // Both start at the value that would fail the test, so it passes only if the threads really
    // write them.
    bool sent = true, destroyedEarly = true;
    std::thread desk ([&] { sent = registry.sendTrim (lease, 6.0f); });
    spy.waitUntilEntered();

    // Releases the call only once the destructor is provably inside unregistration.
    std::thread releaser ([&] {
        while (! isRetiring (registry, index))
            std::this_thread::yield();

        // Read before the gate opens. If the destructor did not wait for the held call, it could
        // already have returned here.
        destroyedEarly = destroyed.load();
        spy.release();
    });

    target.reset();
    destroyed = true;
    // Taken before the joins, so the gesture end counts only if it arrived before the destructor
    // returned.
    const auto endsWhenDestroyed = spy.ends.load();

    desk.join();
    releaser.join();
    EXPECT_FALSE (destroyedEarly);
    EXPECT_EQ (endsWhenDestroyed, 1);
    // The target was retired during the call, so the call reports failure even though it had
    // reached the processor.
    EXPECT_FALSE (sent);
    EXPECT_EQ (registry.hooksAt (index), nullptr);
}

TEST (RegistryThreads, RenamesNeverTearALabelADeskReads)
{
    ProcessorGroup group;
    auto& registry = *group.registry;
    auto& bus = group.add();
    bus.setMode (Role::busRole);
    auto& channel = group.add();
    channel.ownSlot().active.store (1);

    // The two labels differ in length, 63 bytes against 31 * 2 = 62, and share no byte value, so a
    // mixture of them can match neither.
    const auto plain = juce::String::repeatedString ("a", 63);
    const auto accented = repeated ("\xc3\xa9", 31);
    std::atomic<bool> stop { false };

    std::thread renamer ([&] {
        const auto handle = registry.getHandle (channel.getSlotIndex());

        for (int i = 0; i < 3000; ++i)
            registry.renameInstance (handle, (i % 2 == 0 ? plain : accented).toRawUTF8());

        stop = true;
    });

    // The host reports a track name meanwhile; the user label hides it.
    std::thread host ([&] {
        juce::AudioProcessor::TrackProperties track;

        for (int i = 0; ! stop.load(); ++i)
        {
            track.name = "Track " + juce::String (i % 7);
            channel.updateTrackProperties (track);
        }
    });

    std::vector<RosterEntry> roster;
    int torn = 0, frames = 0;

    // Takes at least 100 frames even when the renaming finishes first.
    while (! stop.load() || frames < 100)
    {
        bus.snapshotGroupRoster (roster);
        ++frames;

        if (roster.size() != 1)
            continue;

        const auto& name = roster[0].name;
        // Besides the two labels, a frame may show the default name, when the reader clashes with
        // a write, or a track name, before the first rename lands. Any other text is a mixture.
        torn += (name == plain || name == accented || name == "CH 1" || name.startsWith ("Track ")) ? 0 : 1;
    }

    renamer.join();
    host.join();
    EXPECT_EQ (torn, 0);
    bus.snapshotGroupRoster (roster);
    // The last pass has i = 2999, which is odd, so the accented label is the one that remains.
    EXPECT_EQ (roster[0].name, accented);
}

TEST (RegistryThreads, MetersWrittenByTheAudioThreadReadAsValidLevels)
{
    ProcessorGroup group;
    auto& bus = group.add();
    bus.setMode (Role::busRole);
    auto& channel = group.add();
    std::atomic<bool> stop { false };

    std::thread audio ([&] {
        auto& slot = channel.ownSlot();
        juce::Random random (7);

        for (int block = 0; block < 20000; ++block)
        {
            // Reaches up to 2.0, twice full scale, so the level has to be limited to stay within
            // 1.
            slot.peakL.store (random.nextFloat() * 2.0f);
            slot.peakR.store (block % 50 == 0 ? 0.0f : random.nextFloat());
            slot.levelDb.store (random.nextFloat() * 24.0f - 12.0f);
            slot.mute.store ((uint8_t) (block & 1));
            slot.active.store (1);
        }

        stop = true;
    });

    std::vector<RosterEntry> roster;
    int frames = 0;

    while (! stop.load() || frames < 100)
    {
        bus.snapshotGroupRoster (roster);
        ++frames;
        // The channel is listed from the first frame, even before the audio thread has marked it
        // active.
        ASSERT_EQ (roster.size(), 1u);
        ASSERT_TRUE (roster[0].level >= 0.0f && roster[0].level <= 1.0f) << roster[0].level;
    }

    audio.join();
}

// The group's solo count is kept next to the solo flags of its slots, so an update that races with
// another could leave the two apart for good. Three threads change the solo and role of p, while q
// stays soloed throughout.
TEST (RegistryThreads, SoloCountStaysTrueWhileRoleAndSoloChangeOnTwoThreads)
{
    ProcessorGroup group;
    auto& registry = *group.registry;
    auto& p = group.add();
    auto& q = group.add();
    q.setSoloed (true);

    std::thread soloing ([&] {
        for (int i = 0; i < 3000; ++i)
            p.setSoloed (i % 2 == 0);
    });

    std::thread roles ([&] {
        for (int i = 0; i < 3000; ++i)
            p.setMode (i % 3 == 0 ? Role::busRole : Role::channelRole);
    });

    // A desk toggling solo through handles that keep going stale.
    std::thread desk ([&] {
        for (int i = 0; i < 3000; ++i)
            registry.setSoloForHandle (registry.getHandle (p.getSlotIndex()), i % 5 == 0);
    });

    soloing.join();
    roles.join();
    desk.join();

    // Which solo call came last depends on scheduling, so the count is compared with the flags
    // rather than with a fixed number.
    const auto soloed = (int) p.ownSlot().solo.load() + (int) q.ownSlot().solo.load();
    EXPECT_EQ (registry.busRecord (0).soloCount.load(), soloed);
    EXPECT_EQ (registry.busRecord (0).busMembers.load(), p.getMode() == Role::busRole ? 1 : 0);

    p.setMode (Role::busRole);
    // Taking the bus role clears the solo of p, whatever it was, and leaves q as the only one
    // counted.
    EXPECT_EQ (p.ownSlot().solo.load(), 0);
    EXPECT_EQ (registry.busRecord (0).soloCount.load(), 1);
}

TEST (StateThreads, CaptureNeverSeesHalfARestore)
{
    ProcessorGroup group;
    auto& p = group.add();

    // Changes the label, two parameters and the program together, so a capture taken halfway
    // through a restore would match neither state.
    auto makeState = [&] (const char* label, float tone, int program) {
        char out[corvane::group::labelBytes];
        p.setLabel (label, out);
        setValue (p, "tone", tone);
        setValue (p, "space", tone / 2.0f);
        p.setCurrentProgram (program);
        return saveState (p);
    };

    const auto x = makeState ("first side", 10.0f, 1);
    const auto y = makeState ("second side", 90.0f, 5);
    // The references are captured after a restore, like those in the loop, so the comparison does
    // not rely on a restore reproducing its input exactly.
    restoreState (p, x);
    const auto capturedX = saveState (p);
    restoreState (p, y);
    const auto capturedY = saveState (p);
    ASSERT_NE (capturedX, capturedY);

    std::thread restorer ([&] {
        for (int i = 0; i < 150; ++i)
        {
            restoreState (p, x);
            restoreState (p, y);
        }
    });

    int mixed = 0;

    for (int i = 0; i < 300; ++i)
    {
        const auto captured = saveState (p);
        mixed += (captured == capturedX || captured == capturedY) ? 0 : 1;
    }

    restorer.join();
    EXPECT_EQ (mixed, 0);
    // The restorer finishes with y, so that is the state left behind.
    EXPECT_EQ (saveState (p), capturedY);
}

TEST (StateThreads, SwitchesAndProgramsSerialiseWithCapture)
{
    ProcessorGroup group;
    auto& p = group.add();
    // Gives the first side a tone of 30 and, after the switch, the B side 70. The programs
    // selected below leave both values alone.
    setValue (p, "tone", 30.0f);
    p.switchAB (true);
    setValue (p, "tone", 70.0f);

    std::thread editor ([&] {
        for (int i = 0; i < 300; ++i)
        {
            p.switchAB (i % 2 == 0 ? false : true);
            p.setCurrentProgram (i % 9);
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        const auto tree = stateTree (saveState (p));
        const auto live = tree.getChildWithName ("PARAMETERS");
        const auto other = tree.getChildWithName ("AB_OTHER").getChild (0);
        const auto liveTone = (float) param (live, "tone")["value"];
        const auto otherTone = (float) param (other, "tone")["value"];
        // The two sides must always show one value each. A capture in the middle of a switch could
        // show the same tone twice.
        ASSERT_TRUE ((liveTone == 30.0f && otherTone == 70.0f) || (liveTone == 70.0f && otherTone == 30.0f)) << liveTone << " " << otherTone;
        // The flag has to belong to the same moment as the values: B is in use exactly when the
        // live tone is 70.
        ASSERT_EQ (liveTone == 70.0f, tree.getChildWithName ("AB_OTHER")["usingB"].toString() == "1");
    }

    editor.join();
}
