/*
 * Tests the nine factory programs through the host's program calls. Each test loads a program and
 * compares parameters, shown preset, counters and listener calls with a table of expected values.
 * The controls are scrambled beforehand, which lets the tests tell the Bus controls a program
 * writes from the Channel controls and bypass it must leave alone. The last tests cover indices
 * outside the table and what a saved state carries over.
 */
#include "StateTestSupport.h"
#include "group/GroupTestSupport.h"

#include <climits>

using namespace corvane::test;

namespace
{
// Rows are filled by position, so the order of these fields must match the columns of the table
// below.
struct ProgramRow
{
    const char* name;
    float allsat, mix, eqLow, eqLowMid, eqHighMid, eqAir, push, width, space, busout;
};

// The position of a row is its program index, 0 to 8.
const ProgramRow programs[] = {
    { "Default", 100, 100, 0, 0, 0, 0, 0, 0, 0, 0 },
    { "Mix Bus Glue", 100, 100, 0, 0, 0, 0, 45, 0, 15, 0 },
    { "Drum Bus Weight", 140, 100, 2, 0, 0, 0, 70, 0, 25, 0 },
    { "Analog Touch Master", 80, 100, 0, 0, 0, 1, 20, 15, 20, 0 },
    { "Push Forward Rock", 130, 100, 1, 0, 1.5f, 0, 100, 0, 10, 0 },
    { "Warm Low End", 120, 100, 2.5f, 0, 0, 0, 30, 0, 40, 0 },
    { "Open Air", 90, 100, 0, 0, 0, 3, 15, 25, 35, 0 },
    { "Subtle Sum", 60, 100, 0, 0, 0, 0, 10, 0, 10, 0 },
    { "Clean Console Off", 0, 100, 0, 0, 0, 0, 0, 0, 0, 0 },
};

class FactoryProgramTest : public ::testing::Test
{
protected:
    ProcessorGroup group;
    CorvaneSummingAudioProcessor& p = group.add();
    HostSpy spy;

    // The spy is declared after the group and so is destroyed before the processor; TearDown has
    // to unregister it while both still exist.
    void SetUp() override { p.addListener (&spy); }
    void TearDown() override { p.removeListener (&spy); }

    // Channel controls and bypass away from their defaults, Bus controls scrambled.
    void scramble()
    {
        // Tone, mute, trim, comp and bypass must survive a program change. The other fifteen
        // values differ from what any program sets, so each of them has to move.
        const struct
        {
            const char* id;
            float value;
        } values[] = {
            { "tone", 33 },
            { "mute", 1 },
            { "trim", -4.5f },
            { "comp", 20 },
            { "bypass", 1 },
            { "allsat", 7 },
            { "mix", 12 },
            { "eq_low", -5 },
            { "eq_lowmid", 4 },
            { "eq_highmid", -3 },
            { "eq_air", 5 },
            { "push", 88 },
            { "width", 77 },
            { "space", 66 },
            { "busout", -9 },
            { "eq_on", 0 },
            { "push_on", 0 },
            { "space_on", 0 },
            { "width_on", 0 },
            { "flood", 1 },
        };

        for (const auto& v : values)
            setValue (p, v.id, v.value);
    }
};
} // namespace

TEST_F (FactoryProgramTest, EveryProgramSetsOnlyTheBusControls)
{
    EXPECT_EQ (p.getNumPrograms(), 9);

    for (int index = 0; index < 9; ++index)
    {
        const auto& row = programs[index];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (p.getProgramName (index), row.name);

        scramble();
        // A leftover user name that the program must clear when it becomes the shown preset.
        p.shownPreset.set (-1, "User Thing");
        const auto revisions = p.programRevision.load();
        const auto changes = p.changeCounter.load();
        // Reset after scramble, so whatever that caused is not counted.
        spy.begins = 0;
        spy.ends = 0;
        spy.changes = 0;

        p.setCurrentProgram (index);

        // Ten values come from the row. The five switches are the same for every program, and the
        // last five entries repeat the values scramble gave to the untouched controls.
        const struct
        {
            const char* id;
            float value;
        } expected[] = {
            { "allsat", row.allsat },
            { "mix", row.mix },
            { "eq_low", row.eqLow },
            { "eq_lowmid", row.eqLowMid },
            { "eq_highmid", row.eqHighMid },
            { "eq_air", row.eqAir },
            { "push", row.push },
            { "width", row.width },
            { "space", row.space },
            { "busout", row.busout },
            { "eq_on", 1 },
            { "push_on", 1 },
            { "space_on", 1 },
            { "width_on", 1 },
            { "flood", 0 },
            { "tone", 33 },
            { "mute", 1 },
            { "trim", -4.5f },
            { "comp", 20 },
            { "bypass", 1 },
        };

        for (const auto& e : expected)
            EXPECT_NEAR (valueOf (p, e.id), e.value, 1.0e-4f) << e.id;

        // A program change is not a user's drag, so it must not open or close a gesture.
        EXPECT_EQ (spy.begins.load() + spy.ends.load(), 0);
        // Ten row values plus five switches; every one was moved away by scramble, so each sends
        // one change.
        EXPECT_EQ (spy.changes.load(), 15);
        EXPECT_EQ (p.getCurrentProgram(), index);
        EXPECT_EQ (p.getShownPreset().factoryIndex, index);
        EXPECT_EQ (p.getShownPreset().userPresetName, "");
        // Both counters go up once per program, not once per parameter.
        EXPECT_EQ (p.programRevision.load(), revisions + 1);
        EXPECT_EQ (p.changeCounter.load(), changes + 1);
    }
}

TEST_F (FactoryProgramTest, IndicesOutsideTheTableAreIgnored)
{
    // Starts from a program other than 0, so a bad index that fell back to the first one would be
    // noticed.
    p.setCurrentProgram (4);
    scramble();
    p.shownPreset.set (-1, "Kept");
    const auto before = fingerprint (p);
    spy.changes = 0;

    // -1 and 9 lie just outside the valid 0 to 8; the extremes catch arithmetic on the index
    // before the range check.
    for (const int index : { -1, 9, 10, INT_MIN, INT_MAX })
    {
        p.setCurrentProgram (index);
        EXPECT_EQ (p.getProgramName (index), "") << index;
    }

    EXPECT_EQ (fingerprint (p), before);
    EXPECT_EQ (spy.changes.load(), 0);
    EXPECT_EQ (p.getCurrentProgram(), 4);
    EXPECT_EQ (p.getShownPreset().userPresetName, "Kept");
}

TEST_F (FactoryProgramTest, ProgramIsNotSavedButShownPresetIs)
{
    p.setCurrentProgram (6);
    auto& other = group.add();
    restoreState (other, saveState (p));
    // The new processor still reports program 0, although its shown preset is index 6 and its EQ
    // Air has the 3 dB of "Open Air".
    EXPECT_EQ (other.getCurrentProgram(), 0);
    EXPECT_EQ (other.getShownPreset().factoryIndex, 6);
    EXPECT_FLOAT_EQ (valueOf (other, "eq_air"), 3.0f);
}
