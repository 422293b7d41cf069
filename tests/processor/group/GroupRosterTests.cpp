/*
 * Checks the roster that snapshotGroupRoster builds from the shared registry: who is listed, in
 * what order, and with what name, colour, level and flags. Tests change slot atomics, registry
 * records or processor state, then take a snapshot into a vector. That vector is input as well as
 * output: the return value tells whether the new roster differs from the one passed in, and levels
 * are smoothed from the levels it holds. A test that needs an unsmoothed level therefore has to
 * clear the vector first.
 */
#include "../StateTestSupport.h"
#include "GroupTestSupport.h"

#include <cmath>

using namespace corvane::test;
using corvane::group::RosterEntry;
using Role = CorvaneSummingAudioProcessor::Role;

namespace
{
class GroupRosterTest : public ::testing::Test
{
protected:
    // Must stay the first member: registry and bus are references initialised from it, and it has
    // to outlive them.
    ProcessorGroup group;
    corvane::group::GroupRegistry& registry = *group.registry;
    CorvaneSummingAudioProcessor& bus = group.add();
    std::vector<RosterEntry> roster;

    // The bus role keeps this observer out of its own roster, so the first channel a test adds is
    // entry 0.
    void SetUp() override { bus.setMode (Role::busRole); }

    // A Channel as the audio thread would leave it after prepareToPlay.
    CorvaneSummingAudioProcessor& addChannel()
    {
        auto& p = group.add();
        p.ownSlot().active.store (1);
        return p;
    }

    // True when the roster changed in something other than level since the last call with this
    // vector.
    bool snapshot() { return bus.snapshotGroupRoster (roster); }
};

// JUCE gives hue as a fraction of a turn, so green's 1/3 becomes 120 degrees.
float hueDegrees (uint32_t argb) { return juce::Colour (argb).getHue() * 360.0f; }
} // namespace

TEST_F (GroupRosterTest, TheBusIsNeverListed)
{
    // An empty roster that stays empty counts as unchanged.
    EXPECT_FALSE (snapshot());
    EXPECT_TRUE (roster.empty());

    addChannel();
    addChannel();
    EXPECT_TRUE (snapshot());
    ASSERT_EQ (roster.size(), 2u);

    for (const auto& e : roster)
        EXPECT_NE (e.slot, bus.getSlotIndex());
}

TEST_F (GroupRosterTest, UnnamedChannelsGetNumbersAndTheHueTable)
{
    for (int i = 0; i < 13; ++i)
        addChannel();

    snapshot();
    ASSERT_EQ (roster.size(), 13u);
    // One hue for each place in the roster. The thirteenth value is 0 again, because the place
    // after the twelfth starts over at the first hue.
    const float hues[] = { 0, 28, 44, 57, 88, 140, 168, 188, 210, 232, 272, 318, 0 };

    for (size_t i = 0; i < roster.size(); ++i)
    {
        const juce::Colour colour (roster[i].colour);
        EXPECT_EQ (roster[i].name, "CH " + juce::String ((int) i + 1));
        EXPECT_EQ (roster[i].upperName, roster[i].name);
        // Zero stands for a channel whose host gave no colour.
        EXPECT_EQ (roster[i].hostColour, 0u);
        EXPECT_NEAR (hueDegrees (roster[i].colour), hues[i], 1.0f) << i;
        EXPECT_NEAR (colour.getSaturation(), 0.85f, 0.01f);
        EXPECT_NEAR (colour.getBrightness(), 1.0f, 0.01f);
        EXPECT_EQ (colour.getAlpha(), 255);
    }
}

TEST_F (GroupRosterTest, HostColoursAreUsedWhenTheyAreColourful)
{
    // Pairs a host colour with what is shown. 0xff1a0000 is fully saturated, but its brightness is
    // only 26/255, about 0.1, so it falls back to the place's hue. 0xffff8080 has saturation
    // 127/255, about 0.5, which is enough to keep its hue but is raised to 0.8.
    const struct
    {
        uint32_t host;
        float hue, saturation;
    } cases[] = {
        { 0xff808080, 0, 0.85f },  // grey: the position's hue
        { 0xff1a0000, 0, 0.85f },  // too dark
        { 0x00ff0000, 0, 0.85f },  // transparent
        { 0xffff8080, 0, 0.8f },   // saturation 0.5 shown at 0.8
        { 0xff00ff00, 120, 1.0f }, // saturated green stays
    };

    for (const auto& c : cases)
    {
        auto& p = addChannel();
        juce::AudioProcessor::TrackProperties track;
        track.colour = juce::Colour (c.host);
        p.updateTrackProperties (track);
        registry.setSlotColour (p.getSlotIndex(), c.host); // transparent colours are not carried by the host record
    }

    snapshot();
    ASSERT_EQ (roster.size(), std::size (cases));
    const float positionHues[] = { 0, 28, 44, 57, 88 };

    for (size_t i = 0; i < roster.size(); ++i)
    {
        const auto& c = cases[i];
        const juce::Colour shown (roster[i].colour);
        // The expected saturation 0.85 doubles as the mark of a fallback case. The exact
        // comparison works because both sides come from the same literal; a new case that keeps
        // its host hue must not expect 0.85.
        const auto expectedHue = c.saturation == 0.85f ? positionHues[i] : c.hue;
        // The raw host colour is reported even where the shown colour ignores it.
        EXPECT_EQ (roster[i].hostColour, c.host);
        EXPECT_NEAR (hueDegrees (roster[i].colour), expectedHue, 1.0f) << i;
        EXPECT_NEAR (shown.getSaturation(), c.saturation, 0.01f) << i;
        EXPECT_NEAR (shown.getBrightness(), 1.0f, 0.01f) << i;
        EXPECT_EQ (shown.getAlpha(), 255);
    }
}

TEST_F (GroupRosterTest, LevelsFollowPeaksWithFastRiseAndSlowFall)
{
    auto& slot = addChannel().ownSlot();
    // The louder side decides, and the level is linear in decibels from -60 to 0. An amplitude of
    // 10^-1.5 is -30 dB and gives 0.5, 0.001 is -60 dB and gives 0, and 4.0 is about +12 dB and
    // stops at 1. Silence must give 0, although its logarithm is not finite.
    const struct
    {
        float peakL, peakR, level;
    } fresh[] = {
        { 1.0f, 0.0f, 1.0f },
        { 0.0f, 0.001f, 0.0f },
        { std::pow (10.0f, -1.5f), 0.0f, 0.5f },
        { 0.0f, 0.0f, 0.0f },
        { 4.0f, 4.0f, 1.0f },
    };

    for (const auto& f : fresh)
    {
        // Without an earlier entry there is nothing to smooth from, so the level lands on its
        // target at once.
        roster.clear();
        slot.peakL.store (f.peakL);
        slot.peakR.store (f.peakR);
        snapshot();
        EXPECT_NEAR (roster[0].level, f.level, 1.0e-4f) << f.peakL << " " << f.peakR;
    }

    // Leaves an entry with level 0 in the roster, from which the rise is measured. One snapshot
    // takes a jump from 0 to 1 only as far as 0.55.
    slot.peakL.store (0.0f);
    slot.peakR.store (0.0f);
    roster.clear();
    snapshot();
    slot.peakL.store (1.0f);
    EXPECT_FALSE (snapshot()) << "a level change alone is no change";
    EXPECT_NEAR (roster[0].level, 0.55f, 1.0e-5f);

    // The previous level is read from the caller's vector, so writing it here sets the start of
    // the fall. One snapshot then drops from 1 only to 0.9, much slower than the rise.
    roster[0].level = 1.0f;
    slot.peakL.store (0.0f);
    snapshot();
    EXPECT_NEAR (roster[0].level, 0.9f, 1.0e-5f);
}

TEST_F (GroupRosterTest, ChangesThatTheDesksDrawAreReported)
{
    auto& a = addChannel();
    auto& b = addChannel();
    // The first call reports the two new entries. The second finds nothing new, which gives the
    // steps below a settled roster to start from.
    EXPECT_TRUE (snapshot());
    EXPECT_FALSE (snapshot());

    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool changed;
    };
    // The steps build on each other, so their order matters: each is compared with the roster the
    // step before it left. A trim of 0.003 dB is too small to report, while 0.008 dB is reported.
    // Writing the same name again is no change, because the content counts and not the write.
    const Step steps[] = {
        { "trim by 0.003 dB", [&] { a.ownSlot().levelDb.store (0.003f); }, false },
        { "trim by 0.005 dB more", [&] { a.ownSlot().levelDb.store (0.008f); }, true },
        { "mute", [&] { b.ownSlot().mute.store (1); }, true },
        { "bypass", [&] { b.ownSlot().bypass.store (1); }, true },
        { "inactive", [&] { a.ownSlot().active.store (0); }, true },
        { "solo", [&] { a.setSoloed (true); }, true },
        { "host colour", [&] { registry.setSlotColour (b.getSlotIndex(), 0xff00ff00); }, true },
        { "rename", [&] { registry.renameInstance (registry.getHandle (b.getSlotIndex()), "Keys"); }, true },
        { "same name again", [&] { registry.renameInstance (registry.getHandle (b.getSlotIndex()), "Keys"); }, false },
        { "peaks", [&] { b.ownSlot().peakL.store (0.5f); }, false },
        { "group change", [&] { b.setBusIndex (2); }, true },
        { "nothing", [] {}, false },
    };

    for (const auto& s : steps)
    {
        s.act();
        EXPECT_EQ (snapshot(), s.changed) << s.what;
    }

    // The group change took b away. Channel a is still listed although an earlier step made it
    // inactive.
    ASSERT_EQ (roster.size(), 1u);
    EXPECT_EQ (roster[0].slot, a.getSlotIndex());
}

TEST_F (GroupRosterTest, SoloDimsTheOthersAndInactiveChannelsAreDimmed)
{
    auto& a = addChannel();
    auto& b = addChannel();
    auto& c = addChannel();
    c.ownSlot().active.store (0);

    snapshot();
    EXPECT_FALSE (roster[0].dimmed);
    EXPECT_FALSE (roster[1].dimmed);
    EXPECT_TRUE (roster[2].dimmed);
    EXPECT_TRUE (roster[2].inactive);

    // Solo dims the channels that are not soloed. The third stays dimmed as before, now for two
    // reasons.
    b.setSoloed (true);
    snapshot();
    EXPECT_TRUE (roster[0].dimmed);
    EXPECT_FALSE (roster[1].dimmed);
    EXPECT_TRUE (roster[2].dimmed);
    EXPECT_TRUE (roster[1].solo);
    EXPECT_EQ (roster[0].slot, a.getSlotIndex());
}

TEST_F (GroupRosterTest, OrderDecidesThePlaceAndARestoredOrderMovesAhead)
{
    // The channel added first is named B, so a sort by name would give the opposite of the
    // expected order.
    auto& b = addChannel();
    auto& a = addChannel();
    registry.renameInstance (registry.getHandle (b.getSlotIndex()), "B");
    registry.renameInstance (registry.getHandle (a.getSlotIndex()), "A");
    snapshot();
    ASSERT_EQ (roster.size(), 2u);
    EXPECT_EQ (roster[0].name, "B");
    EXPECT_EQ (roster[1].name, "A");

    // An order of -3 sorts ahead of the other channel. Swapping places counts as a change even
    // though the same two channels are listed.
    restoreState (a, editedState (a, [] (juce::ValueTree& root) { root.setProperty ("laneOrder", "-3", nullptr); }));
    EXPECT_TRUE (snapshot());
    EXPECT_EQ (roster[0].name, "A");
    EXPECT_EQ (roster[1].name, "B");
}

TEST_F (GroupRosterTest, EachDeskSeesItselfAndTheSameChannels)
{
    auto& a = addChannel();
    auto& b = addChannel();
    group.add().setBusIndex (2); // another group's Channel

    std::vector<RosterEntry> seenByA, seenByB;
    a.snapshotGroupRoster (seenByA);
    b.snapshotGroupRoster (seenByB);
    snapshot();

    ASSERT_EQ (seenByA.size(), 2u);
    ASSERT_EQ (seenByB.size(), 2u);
    // The flag follows the caller while the order stays the same: a finds itself at 0 and b at 1.
    // The bus is not in the list, so its own roster marks nobody.
    EXPECT_TRUE (seenByA[0].isSelf);
    EXPECT_FALSE (seenByA[1].isSelf);
    EXPECT_FALSE (seenByB[0].isSelf);
    EXPECT_TRUE (seenByB[1].isSelf);
    EXPECT_FALSE (roster[0].isSelf || roster[1].isSelf);

    // Registry calls such as renameInstance take a handle, so the one in each entry has to be
    // usable.
    for (const auto& e : roster)
        EXPECT_TRUE (registry.isHandleCurrent (e.handle));
}

TEST_F (GroupRosterTest, NamesAreShownInUpperCaseBeyondAscii)
{
    auto& p = addChannel();
    // The escapes are UTF-8 bytes of accented Latin and Greek letters, which an ASCII-only
    // conversion would leave in lower case. When editing, keep the letters a to f and digits from
    // directly following an escape, as the compiler would read them as part of it.
    registry.renameInstance (registry.getHandle (p.getSlotIndex()), "Dr\xc3\xbcms \xc3\xa9t\xc3\xa9 \xce\xb1\xce\xb2");
    snapshot();
    EXPECT_EQ (roster[0].upperName, juce::String::fromUTF8 ("DR\xc3\x9cMS \xc3\x89T\xc3\x89 \xce\x91\xce\x92"));
}

TEST_F (GroupRosterTest, ALabelBeingWrittenShowsTheDefaultNameForThatFrame)
{
    auto& p = addChannel();
    registry.renameInstance (registry.getHandle (p.getSlotIndex()), "Bass");
    snapshot();
    EXPECT_EQ (roster[0].name, "Bass");

    // A writer that never finishes: every one of the reader's attempts clashes.
    p.ownSlot().labelSeq.fetch_add (1);
    // The raised count looks like a write in progress, so the reader gives up on the label and
    // uses the default name for the place. That differs from the last roster and is reported.
    EXPECT_TRUE (snapshot());
    EXPECT_EQ (roster[0].name, "CH 1");
    // Completes the pair, as the end of a write would. The label bytes were not touched, so the
    // old name can be read again.
    p.ownSlot().labelSeq.fetch_add (1);

    EXPECT_TRUE (snapshot());
    EXPECT_EQ (roster[0].name, "Bass");
}

TEST_F (GroupRosterTest, UngroupedCallerListsItsGroupWithoutItself)
{
    FullRegistry full;

    {
        auto loner = makeProcessor (full.registry);
        std::vector<RosterEntry> seen;
        loner->snapshotGroupRoster (seen);

        for (const auto& e : seen)
            EXPECT_FALSE (e.isSelf);

        // The idle slots share the default group with the caller. The caller has no slot of its
        // own, so it is neither counted nor marked.
        EXPECT_EQ (seen.size(), (size_t) corvane::group::maxSlots);
    }
}
