/*
 * Checks the path a tooltip takes from plain text to a drawn card: the text is split into title,
 * body, detail and extra, packed with control characters, shaped with no-break spaces, laid out,
 * and given a width. Two parameterised tables cover splitting and shaping, each row holding an
 * input and its exact result. The width tests share a fixture whose look object holds the style
 * and chooses the widths, so a changed style affects later layouts but not a width already chosen.
 */
#include "ui-toolkit/TooltipCardLookAndFeel.h"
#include "ui-toolkit/TooltipText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace moskin7::ui;

// Literals with bytes above 0x7f go through fromUTF8, because juce::String's plain char
// constructor expects ASCII.
juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

// The dash carries a space on each side, so this separator is three characters long.
const juce::String emDash = u8 (" \xe2\x80\x94 ");
const juce::String nbsp = juce::String::charToString (0x00a0);
// U+2060 forbids a line break where it stands and has no width; U+00A0 also forbids the break but
// shows as a space.
const juce::String joiner = juce::String::charToString (0x2060);

struct SplitCase
{
    const char* name;
    juce::String text;
    juce::String title, body, detail;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be shown as
// the raw bytes of the struct.
void PrintTo (const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitTooltipCases : public ::testing::TestWithParam<SplitCase>
{};

TEST_P (SplitTooltipCases, SplitsIntoTitleBodyAndDetail)
{
    const auto& c = GetParam();
    const auto parts = splitTooltipText (c.text);
    EXPECT_EQ (parts.title, c.title);
    EXPECT_EQ (parts.body, c.body);
    EXPECT_EQ (parts.detail, c.detail);
    EXPECT_TRUE (parts.extra.isEmpty());
}

const juce::String mixTip = "MIX" + emDash + "parallel blend of the whole Bus chain; 0-100 %. Double-click = 100 %";
// These pairs stand on both sides of two limits. A separator at index 47 still ends a title and
// one at 48 does not; a first line of 40 characters is a title and one of 41 belongs to the body.
const juce::String title47 = juce::String::repeatedString ("A", 47);
const juce::String title48 = juce::String::repeatedString ("A", 48);
const juce::String line40 = juce::String::repeatedString ("x", 40);
const juce::String line41 = juce::String::repeatedString ("x", 41);

// The detail starts after the first full stop that a space follows. In "Use e.g. a knob" the stop
// inside "e.g." is followed by a letter and passed over, so the body is "Use e.g." and the detail
// "A knob". The body gets a capital when a title precedes it; without a title it keeps its case,
// while the detail is still capitalised.
INSTANTIATE_TEST_SUITE_P (
    Convention, SplitTooltipCases,
    ::testing::Values (
        SplitCase { "EmDashTitle", mixTip, "MIX", "Parallel blend of the whole Bus chain; 0-100 %.", "Double-click = 100 %" },
        SplitCase { "FurtherLinesJoinTheBody", mixTip + "\nClick or press Return to type an exact value.", "MIX",
                    "Parallel blend of the whole Bus chain; 0-100 %.\nClick or press Return to type an exact value.",
                    "Double-click = 100 %" },
        SplitCase { "CapitalHeadBeforeHyphen", "LOW - shelf at 45 Hz", "LOW", "Shelf at 45 Hz", "" },
        SplitCase { "MixedCaseHeadIsNoTitle", "Low - shelf", "", "Low - shelf", "" },
        SplitCase { "HeadWithoutCapitalIsNoTitle", "3 - 4 dB", "", "3 - 4 dB", "" },
        SplitCase { "SeparatorAt47Splits", title47 + emDash + "body", title47, "Body", "" },
        SplitCase { "SeparatorAt48DoesNot", title48 + emDash + "body", "", title48 + emDash + "body", "" },
        SplitCase { "SeparatorAfterLineFeedDoesNot", "first\n"
                                                     "X" + emDash
                                                         + "y",
                    "first", "X" + emDash + "y", "" },
        SplitCase { "ShortFirstLineIsTitle", "Short title\nBody text", "Short title", "Body text", "" },
        SplitCase { "FirstLineOf40IsTitle", line40 + "\nbody", line40, "Body", "" },
        SplitCase { "FirstLineOf41IsNoTitle", line41 + "\nbody", "", line41 + "\nbody", "" },
        SplitCase { "FirstFullStopSplitsDetail", "Use e.g. a knob", "", "Use e.g.", "A knob" },
        SplitCase { "NoTitleKeepsBodyCase", "gain of the stage. drag to set", "", "gain of the stage.", "Drag to set" },
        SplitCase { "TrailingFullStopIsNoDetail", "One sentence. ", "", "One sentence.", "" },
        SplitCase { "NonAsciiLetterCapitalised", "EQ" + emDash + u8 ("\xc3\xa9tage"), "EQ", u8 ("\xc3\x89tage"), "" },
        SplitCase { "TitleOnlySeparatorAtStartIsNoTitle", emDash.trimStart() + "x", "", emDash.trim() + " x", "" }),
    [] (const auto& p) { return std::string (p.param.name); });

TEST (TooltipText, CardTextCarriesPartsIncludingEmptyOnes)
{
    // 0x1f opens packed card text and 0x1e stands between the parts, so two separators in a row
    // mean an empty body and keep "detail" in third place.
    const auto text = juce::String::charToString (0x1f) + "TITLE" + juce::String::charToString (0x1e)
                      + juce::String::charToString (0x1e) + "detail";
    const auto parts = parseTooltipParts (text);
    EXPECT_EQ (parts.title, "TITLE");
    EXPECT_TRUE (parts.body.isEmpty());
    EXPECT_EQ (parts.detail, "detail");
    EXPECT_TRUE (parts.extra.isEmpty());

    // Nothing stands between title and detail.
    TooltipCardStyle style;
    EXPECT_EQ (layoutTooltip (text, 278.0f, style).getNumLines(), 2);

    // The empty detail lies between two filled parts: if packing dropped it, "x" would come back
    // as detail instead of extra.
    const TooltipParts round { "A", "b", "", "x" };
    const auto again = parseTooltipParts (makeCardText (round));
    EXPECT_EQ (again.title, "A");
    EXPECT_EQ (again.body, "b");
    EXPECT_EQ (again.detail, "");
    EXPECT_EQ (again.extra, "x");
}

struct ShapeCase
{
    const char* name;
    juce::String in, out;
};

void PrintTo (const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ShapeParagraphCases : public ::testing::TestWithParam<ShapeCase>
{};

TEST_P (ShapeParagraphCases, BindsNumbersUnitsAndShortPhrases)
{
    EXPECT_EQ (shapeCardParagraph (GetParam().in), GetParam().out);
}

// The last word is bound when three ordinary spaces remain after units are bound. "one two three
// four" has three and binds "four"; "set 3 dB now" loses one to the unit, and the two left stay as
// they are. A hyphen between letters gets a joiner after it, one between digits does not.
INSTANTIATE_TEST_SUITE_P (
    Shaping, ShapeParagraphCases,
    ::testing::Values (
        ShapeCase { "UnitWithFullStop", "boost 3 dB.", "boost 3" + nbsp + "dB." },
        ShapeCase { "UnitWithParenthesis", "in 10 ms)", "in 10" + nbsp + "ms)" },
        ShapeCase { "UnitsAreCaseSensitive", "3 db", "3 db" },
        ShapeCase { "NumberMustPrecede", "A dB", "A dB" },
        ShapeCase { "Multiplier", "2 x", "2" + nbsp + "x" },
        ShapeCase { "NoOrdinarySpaceLeft", "Double-click = 100 %", "Double-" + joiner + "click" + nbsp + "=" + nbsp + "100" + nbsp + "%" },
        ShapeCase { "NumberRangeKeepsHyphen", "0-100", "0-100" },
        ShapeCase { "TwoSpacesUnchanged", "one two three", "one two three" },
        ShapeCase { "ThreeSpacesBindLastWord", "one two three four", "one two three" + nbsp + "four" },
        ShapeCase { "EachLineOnItsOwn", "a b c d\ne f g h", "a b c" + nbsp + "d\ne f g" + nbsp + "h" },
        ShapeCase { "BoundSpacesDoNotCount", "set 3 dB now", "set 3" + nbsp + "dB now" }),
    [] (const auto& p) { return std::string (p.param.name); });

TEST (TooltipText, ParagraphsAreJoinedByOneLineFeedAndEmptyOnesAddNothing)
{
    juce::AttributedString text;
    CardParagraphSink sink { text };
    const juce::Font font (12.0f);

    // An empty paragraph before the first real one must leave started false, or the text would
    // open with a stray line feed.
    appendCardParagraph (sink, {}, font, juce::Colours::white);
    EXPECT_FALSE (sink.started);
    EXPECT_TRUE (text.getText().isEmpty());

    appendCardParagraph (sink, "first", font, juce::Colours::white);
    appendCardParagraph (sink, {}, font, juce::Colours::white);
    appendCardParagraph (sink, "second", font, juce::Colours::grey);
    EXPECT_TRUE (sink.started);
    EXPECT_EQ (text.getText(), "first\nsecond");
    // Each non-empty paragraph has one attribute; the line feed between them adds no third.
    EXPECT_EQ (text.getNumAttributes(), 2);
}

TEST (TooltipText, TitleIsUpperCasedOnlyWhenTheStyleSaysSo)
{
    TooltipCardStyle style;
    const auto card = makeCardText ({ u8 ("mix \xc3\xa9"), "", "", "" });

    // The layout's own glyph runs carry the text; compare widths of both forms.
    const auto upper = layoutTooltip (card, 278.0f, style).getWidth();
    style.upperCaseTitle = false;
    const auto asWritten = layoutTooltip (card, 278.0f, style).getWidth();
    EXPECT_GT (upper, asWritten);
}

// GoogleTest builds a new fixture for each test, so a style edited in one test does not reach the
// next.
struct WidthFixture : ::testing::Test
{
    TooltipCardLookAndFeel look;

    int linesAt (const juce::String& text, float width) { return layoutTooltip (text, width, look.style).getNumLines(); }
};

TEST_F (WidthFixture, OneLineTipGetsItsNaturalWidthPlusOneAndIsCached)
{
    const juce::String tip ("GAIN" + emDash + "input level");
    const auto natural = layoutTooltip (tip, 278.0f, look.style);
    ASSERT_EQ (natural.getNumLines(), 2); // title and body

    const juce::String oneLine ("Short body");
    const auto single = layoutTooltip (oneLine, 278.0f, look.style);
    ASSERT_EQ (single.getNumLines(), 1);
    // The width is rounded up and one pixel is added: a natural width of 61.3 would give 63.
    EXPECT_FLOAT_EQ (look.chooseWidth (oneLine), std::ceil (single.getWidth()) + 1.0f);

    // A cached width comes back even though the layout would now differ.
    const float first = look.chooseWidth (oneLine);
    look.style.bodyHeight = 30.0f;
    EXPECT_FLOAT_EQ (look.chooseWidth (oneLine), first);
}

TEST_F (WidthFixture, LongTipNarrowsOnlyWhileItKeepsItsLineCount)
{
    const juce::String tip ("SPACE" + emDash
                            + "adds the console's room around the mix bus; higher values widen the image and soften the "
                              "transients of the whole chain. Double-click = 0 %");
    // The count at the full 278 pixels is the reference. Three lines or more mean that the body
    // wraps below its title, so narrowing too far has a line count to break.
    const int lines = linesAt (tip, 278.0f);
    ASSERT_GE (lines, 3);

    const float width = look.chooseWidth (tip);
    EXPECT_GE (width, 40.0f);
    EXPECT_LE (width, 278.0f);
    EXPECT_EQ (linesAt (tip, width), lines);
    // Two pixels less would add a line (the bisection stops within one pixel).
    EXPECT_GT (linesAt (tip, width - 2.0f), lines);
}

TEST_F (WidthFixture, WordJoinersAreNotDrawn)
{
    // Shaping puts a joiner after the hyphen, which makes 13 characters; the 12 glyphs expected
    // are those of the text as written.
    int glyphs = 0;
    for (const auto& line : layoutTooltip ("Double-click", 278.0f, look.style))
        for (const auto* run : line.runs)
            glyphs += run->glyphs.size();
    EXPECT_EQ (glyphs, juce::String ("Double-click").length());
}

TEST_F (WidthFixture, NarrowingStopsAt40)
{
    // Three one-letter lines need far less than 40 pixels, so the lower bound decides this width.
    const juce::String tip ("a\nb\nc");
    EXPECT_GE (look.chooseWidth (tip), 40.0f);
}
} // namespace
