/*
 * Pins down how desk values become text and how a control's record and step feel follow from its
 * unit kind. Tables of inputs and expected results drive the decibel and percent formatters, then
 * makeControlSpec. The last test passes the stepSpec made by that factory on to snapValue, so it
 * checks the numbers by their effect on a dragged value. No state is shared between the tests.
 */
#include "EditorTestSupport.h"

#include "editor/desk/ValueTexts.h"

#include <gtest/gtest.h>

using namespace corvane::desk;
using editor_test::minus;

TEST (DeskValueTexts, DbTextsUseTheMinusSignAndZeroBelowAHalfTenth)
{
    struct Case
    {
        float x;
        juce::String signedText, plainText;
    };
    // The sign follows the rounded value, not the input: -0.04 rounds to zero and loses its minus,
    // while 0.05 rounds up to 0.1 and gets its plus.
    const Case cases[] = {
        { 0.0f, "0.0", "0.0" },
        { 0.04f, "0.0", "0.0" },
        { -0.04f, "0.0", "0.0" },
        { -0.0f, "0.0", "0.0" },
        { -3.0f, minus + "3.0", minus + "3.0" },
        { 6.0f, "+6.0", "6.0" },
        { 0.05f, "+0.1", "0.1" },
        { -12.0f, minus + "12.0", minus + "12.0" },
        { 12.0f, "+12.0", "12.0" },
        { -0.26f, minus + "0.3", minus + "0.3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_EQ (formatSignedDb (c.x), c.signedText);
        EXPECT_EQ (formatDb (c.x), c.plainText);
    }

    // The minus is U+2212, never the hyphen-minus.
    EXPECT_EQ (formatDb (-3.0f)[0], static_cast<juce::juce_wchar> (0x2212));
    EXPECT_FALSE (formatSignedDb (-3.0f).containsChar ('-'));
}

// The halves used here are exact in a float, so they are true ties: 0.5 goes down to 0 and 1.5 up
// to 2. Rounding halves up would give 1 and 3 for 0.5 and 2.5.
TEST (DeskValueTexts, PercentRoundsHalvesToEven)
{
    const std::pair<float, const char*> cases[] = { { 0.5f, "0" }, { 1.5f, "2" }, { 2.5f, "2" }, { 99.5f, "100" }, { 50.0f, "50" }, { 0.4f, "0" }, { 200.0f, "200" } };
    for (const auto& [x, text] : cases)
        EXPECT_EQ (formatPercent (x), juce::String (text)) << x;
}

TEST (DeskValueTexts, ControlSpecOfEachUnitKind)
{
    struct Case
    {
        // A plain int, so that the table can also hold a kind without a name.
        int kind;
        const char* sixText;
        const char* unit;
        double coarse, fine, snap, radius;
    };
    const Case cases[] = {
        { percentUnit, "6", "%", 5.0, 1.0, 0.0, 0.0 },
        { signedDbUnit, "+6.0", "dB", 0.5, 0.1, 1.0, 0.35 },
        { plainDbUnit, "6.0", "dB", 0.5, 0.1, 1.0, 0.35 },
        // Every kind other than 0 is dB; only kind 2 drops the "+".
        { 7, "+6.0", "dB", 0.5, 0.1, 1.0, 0.35 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        const auto spec = makeControlSpec (76, "TONE", "Tone tip", c.kind, 25.0);
        EXPECT_EQ (spec.px, 76);
        EXPECT_EQ (spec.title, "TONE");
        EXPECT_EQ (spec.tooltip, "Tone tip");
        EXPECT_FALSE (spec.showLabel);
        EXPECT_FALSE (spec.showValue);
        EXPECT_TRUE (spec.hasStepSpec);
        EXPECT_FALSE (spec.textToValue);
        // Fatal, because the next checks call the function.
        ASSERT_TRUE (spec.valueToText);
        EXPECT_EQ (spec.valueToText (6.0f).text, c.sixText);
        EXPECT_EQ (spec.valueToText (6.0f).unit, c.unit);

        const auto& s = spec.stepSpec;
        EXPECT_EQ (s.kind, moskin7::ui::StepKind::linear);
        EXPECT_EQ (s.coarseStep, c.coarse);
        EXPECT_EQ (s.fineStep, c.fine);
        EXPECT_EQ (s.origin, 0.0);
        EXPECT_EQ (s.fineDragFactor, 0.1);
        EXPECT_EQ (s.snapStep, c.snap);
        EXPECT_EQ (s.snapTolerance, 0.15);
        // The value that attracts a drag stays at 0 although the reset goes to the 25 passed in;
        // the two are independent.
        EXPECT_EQ (s.defaultValue, 0.0);
        EXPECT_EQ (s.defaultRadius, c.radius);
        EXPECT_TRUE (s.resetEnabled);
        EXPECT_EQ (s.resetValue, 25.0);

        // The record's own defaults stay for what the factory does not set.
        EXPECT_EQ (spec.labelSize, 13.0f);
        EXPECT_EQ (spec.valueSize, 15.0f);
        EXPECT_EQ (spec.captionKerning, 0.08f);
    }
}

TEST (DeskValueTexts, DbStepFeelSnapsToWholeDecibelsAndToZero)
{
    // Two rules act here. Zero attracts within 0.35, so 0.3 and -0.34 land on it although they
    // miss the 0.15 tolerance. Other whole decibels attract within 0.15: 2.9 is 0.1 away from 3
    // and snaps, 2.8 is 0.2 away and stays.
    const auto s = makeControlSpec (58, "TRIM", {}, signedDbUnit, 0.0).stepSpec;
    EXPECT_DOUBLE_EQ (moskin7::ui::snapValue (0.3, s), 0.0);
    EXPECT_DOUBLE_EQ (moskin7::ui::snapValue (-0.34, s), 0.0);
    EXPECT_DOUBLE_EQ (moskin7::ui::snapValue (2.9, s), 3.0);
    EXPECT_DOUBLE_EQ (moskin7::ui::snapValue (2.8, s), 2.8);

    // Percent controls never snap.
    const auto p = makeControlSpec (58, "COMP", {}, percentUnit, 0.0).stepSpec;
    EXPECT_DOUBLE_EQ (moskin7::ui::snapValue (0.1, p), 0.1);
    EXPECT_DOUBLE_EQ (moskin7::ui::snapValue (49.95, p), 49.95);
}
