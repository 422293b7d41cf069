/*
 * Tests the A/B comparison of the processor: one side is live in the parameter tree, the other
 * waits in abOther, and switchAB exchanges them. Values belong to a side, while MIDI mappings,
 * kept as a "Controller" child of the same tree, stay with whichever side is live. The helpers put
 * mappings into the live tree and read them back, so the tests can tell carried mappings from
 * stale ones stored with the incoming side.
 */
#include "StateTestSupport.h"

using namespace corvane::test;

namespace
{
// The cc number is what makes two of these trees differ, so isEquivalentTo tells which mapping
// survived a switch.
juce::ValueTree mappingTree (int cc)
{
    juce::ValueTree controller ("Controller");
    controller.setProperty ("version", 1, nullptr);
    juce::ValueTree mapping ("Mapping");
    mapping.setProperty ("cc", cc, nullptr);
    controller.appendChild (mapping, nullptr);
    return controller;
}

// What MIDI learn does when it stores mappings: one "Controller" child, or none.
void installMappings (CorvaneSummingAudioProcessor& p, const juce::ValueTree& controller)
{
    // Held across the removal and the append, so other holders of stateLock do not see the tree
    // between the two steps.
    const juce::ScopedLock lock (p.stateLock);
    auto& state = p.parameters.state;
    // With no such child the lookup gives an invalid tree and the removal does nothing.
    state.removeChild (state.getChildWithName ("Controller"), nullptr);

    if (controller.isValid())
        state.appendChild (controller, nullptr);
}

juce::ValueTree liveMappings (CorvaneSummingAudioProcessor& p) { return p.parameters.state.getChildWithName ("Controller"); }

// Needed because getChildWithName returns the first match and would hide a second "Controller"
// child.
int controllerChildren (const juce::ValueTree& tree)
{
    int n = 0;
    for (const auto& child : tree)
        n += child.hasType ("Controller") ? 1 : 0;
    return n;
}

class ABSettingsTest : public ::testing::Test
{
protected:
    ProcessorGroup group;
    CorvaneSummingAudioProcessor& p = group.add();
};
} // namespace

TEST_F (ABSettingsTest, FirstSwitchStartsTheNewSideAsACopy)
{
    setValue (p, "tone", 40.0f);
    setValue (p, "busout", -2.0f);
    // copyState makes a deep copy, so the switches below cannot alter this reference.
    const auto live = p.parameters.copyState();
    const auto changes = p.changeCounter.load();

    // No other side exists yet, so the live values are stored as A and also carry on as B; both
    // must equal the copy taken above.
    p.switchAB (true);

    EXPECT_TRUE (p.usingB.load());
    EXPECT_EQ (p.changeCounter.load(), changes + 1);
    EXPECT_TRUE (p.parameters.copyState().isEquivalentTo (live));
    ASSERT_TRUE (p.abOther.isValid());
    EXPECT_TRUE (p.abOther.isEquivalentTo (live));

    p.switchAB (false);
    EXPECT_FALSE (p.usingB.load());
    EXPECT_TRUE (p.parameters.copyState().isEquivalentTo (live));
    EXPECT_EQ (p.changeCounter.load(), changes + 2);
}

TEST_F (ABSettingsTest, SwitchingToTheLiveSideChangesNothing)
{
    const auto before = fingerprint (p);
    p.switchAB (false);
    EXPECT_EQ (fingerprint (p), before);
    EXPECT_FALSE (p.abOther.isValid());

    p.switchAB (true);
    // Makes B differ from the stored A, so a needless exchange in the second switchAB (true) would
    // show up in the fingerprint.
    setValue (p, "tone", 70.0f);
    const auto onB = fingerprint (p);
    // A plain ValueTree assignment would share the node and compare it with itself, hence the
    // copy.
    const auto other = p.abOther.createCopy();
    p.switchAB (true);
    EXPECT_EQ (fingerprint (p), onB);
    EXPECT_TRUE (p.abOther.isEquivalentTo (other));
}

TEST_F (ABSettingsTest, EachSideKeepsItsOwnValues)
{
    setValue (p, "tone", 40.0f);
    p.switchAB (true);
    // B began as a copy of A with tone 40; this edit must stay on B, so the switches read 40 on A
    // and then 60 on B again.
    setValue (p, "tone", 60.0f);
    p.switchAB (false);
    EXPECT_FLOAT_EQ (valueOf (p, "tone"), 40.0f);
    p.switchAB (true);
    EXPECT_FLOAT_EQ (valueOf (p, "tone"), 60.0f);
}

TEST_F (ABSettingsTest, CopyMakesBothSidesEqualWithoutSwitching)
{
    setValue (p, "tone", 40.0f);
    p.switchAB (true);
    setValue (p, "tone", 60.0f);
    setValue (p, "space", 35.0f);
    const auto changes = p.changeCounter.load();

    // Overwrites the waiting side A with B's values: tone on A goes from 40 to 60. Unlike a
    // switch, it leaves changeCounter alone.
    p.snapshotState();

    EXPECT_TRUE (p.usingB.load());
    EXPECT_EQ (p.changeCounter.load(), changes);
    EXPECT_TRUE (p.abOther.isEquivalentTo (p.parameters.copyState()));

    p.switchAB (false);
    EXPECT_FLOAT_EQ (valueOf (p, "tone"), 60.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "space"), 35.0f);
}

TEST_F (ABSettingsTest, MappingsFollowTheLiveSide)
{
    installMappings (p, mappingTree (1));
    p.switchAB (true);
    EXPECT_TRUE (liveMappings (p).isEquivalentTo (mappingTree (1)));

    // Learned on B, still in force on A.
    installMappings (p, mappingTree (2));
    p.switchAB (false);
    EXPECT_TRUE (liveMappings (p).isEquivalentTo (mappingTree (2)));
    // A was stored while it held cc 1, so a plain exchange would bring that back in place of, or
    // beside, cc 2.
    EXPECT_EQ (controllerChildren (p.parameters.state), 1);

    // Removed on A, gone on B too.
    installMappings (p, {});
    p.switchAB (true);
    EXPECT_FALSE (liveMappings (p).isValid());
    EXPECT_FALSE (p.abOther.getChildWithName ("Controller").isValid());
}

TEST_F (ABSettingsTest, IncomingSideDropsEveryStaleMapping)
{
    // An other side restored with two mapping children of its own.
    auto state = editedState (p, [] (juce::ValueTree& root) {
        juce::ValueTree other ("AB_OTHER");
        // A tree node can have just one parent, so the stored side needs its own copy; that also
        // keeps the edits below off the live values.
        auto side = root.getChildWithName ("PARAMETERS").createCopy();
        side.appendChild (mappingTree (8), nullptr);
        side.appendChild (mappingTree (9), nullptr);
        // Tone 12 marks the stored side, which proves that the switch really loaded it.
        param (side, "tone").setProperty ("value", 12.0, nullptr);
        other.appendChild (side, nullptr);
        root.appendChild (other, nullptr);
    });
    restoreState (p, state);
    // Live cc 3 has to replace both 8 and 9; removing just the first stale child would leave a
    // count of two.
    installMappings (p, mappingTree (3));

    p.switchAB (true);

    EXPECT_FLOAT_EQ (valueOf (p, "tone"), 12.0f);
    EXPECT_EQ (controllerChildren (p.parameters.state), 1);
    EXPECT_TRUE (liveMappings (p).isEquivalentTo (mappingTree (3)));
}

TEST_F (ABSettingsTest, SidesSurviveSaveAndRestore)
{
    setValue (p, "width", 10.0f);
    p.switchAB (true);
    setValue (p, "width", 90.0f);

    auto& other = group.add();
    restoreState (other, saveState (p));
    // Which side is live is part of the saved state, along with both sets of values: 90 on B and
    // 10 on A.
    EXPECT_TRUE (other.usingB.load());
    EXPECT_FLOAT_EQ (valueOf (other, "width"), 90.0f);
    other.switchAB (false);
    EXPECT_FLOAT_EQ (valueOf (other, "width"), 10.0f);
}
