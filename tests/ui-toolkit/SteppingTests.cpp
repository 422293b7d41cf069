/*
 * Pins down the arithmetic that turns wheel and step input into parameter values. Most tests are
 * tables: each row feeds a pure function and compares its result, printing the row's label or
 * input when it fails. Grid stepping, snapping and modifier choice keep no state between calls.
 * Wheel travel does, so its smooth part is one ordered sequence on a single accumulator in which
 * each event's time and remainder depend on the events before it.
 */
#include "ui-toolkit/Stepping.h"

#include "ParameterProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace moskin7::ui;

namespace
{
// Fields not named here keep their defaults, so a row that relies on this helper still has the
// default fine step and snapping.
StepSpec spec (StepKind kind, double coarse, double origin = 0.0)
{
    StepSpec s;
    s.kind = kind;
    s.coarseStep = coarse;
    s.origin = origin;
    return s;
}
} // namespace

TEST (Stepping, DefaultSpecMatchesTheDocumentedFeel)
{
    // The literals are repeated on purpose: rows further down that use a plain StepSpec() count on
    // 0.05 and 0.01, and fail along with this test if a default moves.
    const StepSpec s;
    EXPECT_EQ (s.kind, StepKind::fraction);
    EXPECT_DOUBLE_EQ (s.coarseStep, 0.05);
    EXPECT_DOUBLE_EQ (s.fineStep, 0.01);
    EXPECT_DOUBLE_EQ (s.fineDragFactor, 0.1);
    EXPECT_DOUBLE_EQ (s.snapStep, 0.0);
    EXPECT_DOUBLE_EQ (s.snapTolerance, 0.15);
    EXPECT_DOUBLE_EQ (s.defaultRadius, 0.0);
    EXPECT_TRUE (s.resetEnabled);
}

TEST (Stepping, StepValueWalksEachKindOfGrid)
{
    struct Case
    {
        const char* what;
        StepSpec spec;
        double x;
        int direction;
        bool fine;
        double lo, hi, expected;
    };

    // Left at the defaults. The row's fine flag is what selects the 0.01 step, taking 0.37 to 0.38
    // where the coarse step would give 0.40.
    StepSpec fineFraction;
    StepSpec unknownKind;
    unknownKind.kind = (StepKind) 7;

    // A fraction step works on the position in the range: 37 in 0 to 100 is 0.37, the next
    // multiple of 0.05 is 0.40, so the result is 40. Linear grids start at the origin: 0.25 plus
    // steps of 0.5 puts 0.3 between 0.25 and 0.75. Logarithmic grids multiply: 1500 lies between
    // 1000 and 1000 * 2. Zero has no logarithm, yet a step up from it must land on a tiny finite
    // grid point, about 0.0000019.
    const Case cases[] = {
        { "fraction up from between grid points", StepSpec(), 0.37, 1, false, 0, 1, 0.40 },
        { "fraction down from between grid points", StepSpec(), 0.37, -1, false, 0, 1, 0.35 },
        { "fraction up from a grid point", StepSpec(), 0.40, 1, false, 0, 1, 0.45 },
        { "fraction down from a grid point", StepSpec(), 0.40, -1, false, 0, 1, 0.35 },
        { "fraction within 0.001 counts as on the grid", StepSpec(), 0.40004, 1, false, 0, 1, 0.45 },
        { "fraction measured over the range", StepSpec(), 37.0, 1, false, 0, 100, 40.0 },
        { "fraction with reversed range ends", StepSpec(), 37.0, 1, false, 100, 0, 40.0 },
        { "fraction fine step", fineFraction, 0.37, 1, true, 0, 1, 0.38 },
        { "fraction clamps at the top", StepSpec(), 0.99, 1, false, 0, 1, 1.0 },
        { "fraction on a degenerate range only clamps", StepSpec(), 3.0, 1, false, 2, 2, 2.0 },
        { "linear up", spec (StepKind::linear, 0.5, 0.25), 0.3, 1, false, -10, 10, 0.75 },
        { "linear down", spec (StepKind::linear, 0.5, 0.25), 0.3, -1, false, -10, 10, 0.25 },
        { "linear clamps to the range", spec (StepKind::linear, 0.5, 0.25), 9.9, 1, false, -10, 10, 10.0 },
        { "linear zero step only clamps", spec (StepKind::linear, 0.0), 12.0, 1, false, -10, 10, 10.0 },
        { "log up", spec (StepKind::logarithmic, 2, 1000), 1500, 1, false, 20, 20000, 2000 },
        { "log down", spec (StepKind::logarithmic, 2, 1000), 1500, -1, false, 20, 20000, 1000 },
        { "log from zero", spec (StepKind::logarithmic, 2, 1000), 0, 1, false, 0, 20000, 1000 * std::pow (2.0, -29.0) },
        { "log origin 0 means 1", spec (StepKind::logarithmic, 10, 0), 5, 1, false, 0, 1000, 10 },
        { "log step of 1 only clamps", spec (StepKind::logarithmic, 1, 1000), 1500, 1, false, 20, 20000, 1500 },
        { "unknown kind leaves the value", unknownKind, 0.37, 1, false, 0, 1, 0.37 },
    };

    for (auto& c : cases)
        EXPECT_NEAR (stepValue (c.x, c.direction, c.spec, c.fine, c.lo, c.hi), c.expected, 1e-9) << c.what;
}

TEST (Stepping, NextGridIndex)
{
    struct Case
    {
        double x;
        int direction;
        double expected;
    };
    // An index within 0.001 of a whole number counts as that number, so 2.0009 goes up to 3 just
    // as 2.0 does. In between, the step goes to the neighbouring whole number, also below zero:
    // -1.5 goes up to -1 and down to -2.
    const Case cases[] = { { 2.0, 1, 3.0 }, { 2.0, -1, 1.0 }, { 2.0009, 1, 3.0 }, { 2.4, 1, 3.0 }, { 2.4, -1, 2.0 }, { -1.5, 1, -1.0 }, { -1.5, -1, -2.0 } };

    for (auto& c : cases)
        EXPECT_DOUBLE_EQ (nextGridIndex (c.x, c.direction), c.expected) << c.x << " " << c.direction;
}

TEST (Stepping, SnapValueAppliesGridToleranceAndDetent)
{
    StepSpec grid;
    // With a grid of 1 the default tolerance of 0.15 pulls 2.1 to 2.0 and leaves 2.2 alone.
    grid.snapStep = 1.0;

    StepSpec detent = grid;
    detent.defaultValue = 0.3;
    // The detent reaches 0.5 either side of 0.3. 0.7 is 0.4 away and is pulled in; 0.9 is 0.6
    // away, so the grid decides and takes it to 1.0.
    detent.defaultRadius = 0.5;

    StepSpec detentWithoutSnap = detent;
    // 0.5 is well inside the detent radius, but a snap step of zero switches off both kinds of
    // pull.
    detentWithoutSnap.snapStep = 0.0;

    struct Case
    {
        const char* what;
        const StepSpec& s;
        double x;
        double expected;
    };
    const Case cases[] = {
        { "within tolerance", grid, 2.1, 2.0 },
        { "outside tolerance", grid, 2.2, 2.2 },
        { "exactly at tolerance", grid, 2.15, 2.0 },
        { "negative near grid", grid, -1.9, -2.0 },
        { "detent pulls to the default", detent, 0.7, 0.3 },
        { "outside detent snaps to grid", detent, 0.9, 1.0 },
        { "no snapping means no detent", detentWithoutSnap, 0.5, 0.5 },
    };

    for (auto& c : cases)
        EXPECT_NEAR (snapValue (c.x, c.s), c.expected, 1e-12) << c.what;
}

TEST (Stepping, HostModifierRules)
{
    const auto standalone = hostModifiersFor (false);
    EXPECT_EQ (standalone.fine, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (standalone.reset, juce::ModifierKeys::commandModifier);

    const auto proTools = hostModifiersFor (true);
    EXPECT_EQ (proTools.fine, juce::ModifierKeys::commandModifier);
    EXPECT_EQ (proTools.reset, juce::ModifierKeys::altModifier);

    // The test program is a standalone host.
    EXPECT_EQ (hostModifierKeys().fine, standalone.fine);
    EXPECT_EQ (hostModifierKeys().reset, standalone.reset);

    // The button flag is part of a click's modifiers, so the comparison with the reset key holds
    // only if keyboardModifierFlags drops it. JUCE uses one flag for ctrl and command on Windows
    // and Linux.
    const juce::ModifierKeys ctrlClick (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys ctrlShiftClick (ctrlClick.getRawFlags() | juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (keyboardModifierFlags (ctrlClick), standalone.reset);
    // The match is on the exact set of keys: adding shift must not count as a reset.
    EXPECT_NE (keyboardModifierFlags (ctrlShiftClick), standalone.reset);
}

TEST (Stepping, WheelNotchesAndSmoothTravel)
{
    using toolkit_test::notch;

    struct Case
    {
        const char* what;
        juce::MouseWheelDetails d;
        int expected;
    };
    auto reversed = notch (0.5f);
    reversed.isReversed = true;

    // A notch of 0.5 is still one step while 0.9 is two. Horizontal travel counts with its sign
    // turned round, so -0.5 sideways beats 0.1 and gives +1.
    const Case notched[] = {
        { "small notch is one step", notch (0.1f), 1 },
        { "large notch is two steps", notch (1.0f), 2 },
        { "negative large notch", notch (-0.9f), -2 },
        { "horizontal wins when larger, right tilt lowers", notch (0.1f, -0.5f), 1 },
        { "reversed wheel", reversed, -1 },
        { "no movement", notch (0.0f), 0 },
    };

    for (auto& c : notched)
    {
        // A new accumulator for each row keeps one row's remainder and time out of the next.
        WheelAccumulator w;
        EXPECT_EQ (w.takeSteps (c.d, 1000), c.expected) << c.what;
    }

    WheelAccumulator smooth;
    EXPECT_EQ (smooth.takeSteps (notch (0.025f, 0, true), 1000), 0);
    EXPECT_EQ (smooth.takeSteps (notch (0.025f, 0, true), 1010), 0);
    // Three events of 0.025 add up to 0.075; one step uses 0.06 and 0.015 is carried on.
    EXPECT_EQ (smooth.takeSteps (notch (0.025f, 0, true), 1020), 1);
    EXPECT_NEAR (smooth.remainder, 0.015f, 1e-6f);

    // A reversal drops the carried remainder.
    EXPECT_EQ (smooth.takeSteps (notch (-0.05f, 0, true), 1030), 0);
    EXPECT_NEAR (smooth.remainder, -0.05f, 1e-6f);

    // So does a pause of more than 500 ms.
    EXPECT_EQ (smooth.takeSteps (notch (-0.02f, 0, true), 1531), 0);
    // This event comes 501 ms after the last one. Had the -0.05 been kept, the sum of -0.07 would
    // have produced a step.
    EXPECT_NEAR (smooth.remainder, -0.02f, 1e-6f);
    // Exactly 500 ms is not yet a pause, so -0.02 and -0.05 add up to -0.07 and pass one step of
    // 0.06.
    EXPECT_EQ (smooth.takeSteps (notch (-0.05f, 0, true), 2031), -1);

    // A zero event leaves the state alone.
    const auto before = smooth;
    EXPECT_EQ (smooth.takeSteps (notch (0.0f, 0, true), 9000), 0);
    EXPECT_EQ (smooth.lastEventMs, before.lastEventMs);
}
