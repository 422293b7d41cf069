// The meters' "−∞" readouts: the infinity sign as tall as the digits beside it and open
// enough to read at the smallest window size (90 %) and at 100 %.

#include "BusTestSupport.h"
#include "DeskTypefaces.h"

#include "editor/desk/ChannelDeskView.h"
#include "editor/desk/DeskColours.h"
#include "editor/desk/DeskText.h"
#include "editor/desk/MasterMeters.h"
#include "editor/desk/ReadoutText.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
using corvane::desk::holdReadoutText;

// At 0.9 many scaled design coordinates fall between pixels, so the areas built from them need
// rounding.
const float readoutScales[] = { 0.9f, 1.0f };
// Serves both as the backdrop handed to paintAtScale and as the zero point of isInk, so both uses
// must keep the same colour.
const juce::Colour ground { 0xff15171b };

// The whole-number weights add up to 10, so the result stays within 0 to 255. The ground gives (21
// * 3 + 23 * 6 + 27) / 10 = 22.
int luminance (juce::Colour c) { return (c.getRed() * 3 + c.getGreen() * 6 + c.getBlue()) / 10; }

// The ink of light text on the dark ground inside one area: pixels at least 40 % of the
// way from the ground to the text, grouped into runs of columns with ink.
struct Ink
{
    // Stays empty when no pixel counted as ink.
    juce::Rectangle<int> bounds;
    // Ordered left to right and half-open: ink in columns 3 to 5 is stored as 3 to 6.
    std::vector<juce::Range<int>> columnGroups;
};

bool isInk (const juce::Image& image, int x, int y)
{
    const int g = luminance (ground), t = luminance (corvane::desk::colours::nearWhite);
    // Multiplying before dividing keeps the fraction in whole numbers: a text luminance of 232
    // over the ground's 22 would put the limit at 22 + 210 * 2 / 5 = 106.
    return luminance (image.getPixelAt (x, y)) >= g + (t - g) * 2 / 5;
}

Ink inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    Ink ink;
    // An area reaching past the image is cut to it, so one wholly outside gives no ink.
    area = area.getIntersection (image.getBounds());
    int groupStart = -1;
    // Runs one column past the right edge: that last pass reads no pixel, finds no ink and so
    // closes a group that touches the edge.
    for (int x = area.getX(); x <= area.getRight(); ++x)
    {
        bool column = false;
        for (int y = area.getY(); x < area.getRight() && y < area.getBottom(); ++y)
            if (isInk (image, x, y))
            {
                column = true;
                // A pixel counts as a 1 x 1 box, so ink from row 4 to row 12 gives a height of 9.
                ink.bounds = ink.bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.bounds.getUnion ({ x, y, 1, 1 });
            }
        if (column && groupStart < 0)
            groupStart = x;
        if (! column && groupStart >= 0)
        {
            ink.columnGroups.push_back ({ groupStart, x });
            groupStart = -1;
        }
    }
    return ink;
}

// How many separate stretches of ink one row of the columns holds.
int inkRuns (const juce::Image& image, juce::Range<int> columns, int y)
{
    int runs = 0;
    bool inside = false;
    for (int x = columns.getStart(); x < columns.getEnd(); ++x)
    {
        const bool now = isInk (image, x, y);
        // Counts only the step from ground to ink: ink, ink, ground, ink, ground, ink gives 3.
        runs += now && ! inside ? 1 : 0;
        inside = now;
    }
    return runs;
}

// The sign of a "−∞" readout: its height against the digits' ink height, and its middle
// row crossing the left loop, the crossing and the right loop apart (both loops open).
void expectReadableInfinity (const juce::Image& image, juce::Rectangle<int> signArea, juce::Rectangle<int> digitsInk,
                             const juce::String& what)
{
    // A failed ASSERT below leaves only this helper; the calling test goes on with its next
    // readout.
    const auto sign = inkIn (image, signArea);
    ASSERT_FALSE (digitsInk.isEmpty()) << what << ": no digits drawn";
    // Nothing drawn gives 0 groups and a minus touching the sign gives 1. Stopping here also keeps
    // back() below from reading an empty list.
    ASSERT_EQ (sign.columnGroups.size(), 2u) << what << ": the minus and the sign, apart";

    const auto signColumns = sign.columnGroups.back();
    // Measured again over the sign's columns alone, because the bounds found above take in the
    // minus as well.
    const auto signInk = inkIn (image, signArea.withLeft (signColumns.getStart()).withRight (signColumns.getEnd())).bounds;
    EXPECT_NEAR (signInk.getHeight(), digitsInk.getHeight(), 1) << what << ": sign " << signInk.toString() << ", digits "
                                                                << digitsInk.toString();
    EXPECT_NEAR (signInk.getBottom(), digitsInk.getBottom(), 1) << what << ": the sign sits on the digits' baseline";
    EXPECT_GE (signInk.getWidth(), signInk.getHeight()) << what << ": the figure of eight lies on its side";
    // The row cuts the outer left edge, the crossing and the outer right edge. A filled loop joins
    // two of these and leaves fewer than 3 runs.
    EXPECT_EQ (inkRuns (image, signColumns, signInk.getCentreY()), 3) << what << ": both loops open on the middle row";
}

// A readout's neighbourhood, magnified without smoothing, for a person to review.
void writeMagnified (const juce::Image& image, juce::Rectangle<int> area, const juce::String& name)
{
    constexpr int zoom = 6;
    const auto crop = image.getClippedImage (area.getIntersection (image.getBounds()));
    juce::Image big (juce::Image::ARGB, crop.getWidth() * zoom, crop.getHeight() * zoom, true, juce::SoftwareImageType());
    // Integer division repeats each source pixel as a 6 x 6 block: x from 0 to 5 reads source
    // column 0, x from 6 to 11 column 1.
    for (int y = 0; y < big.getHeight(); ++y)
        for (int x = 0; x < big.getWidth(); ++x)
            big.setPixelAt (x, y, crop.getPixelAt (x / zoom, y / zoom));
    EXPECT_TRUE (editor_test::writeSnapshot (big, name));
}

// Turns a centre and half extents in design units into whole pixels, rounded outwards, then moves
// them into the painted component by taking off its origin. For (878, 82, 24, 10) at 0.9 the box
// 768.6 to 811.8 by 64.8 to 82.8 becomes 768 to 812 by 64 to 83; with the origin (658, 55) it
// starts at (110, 9).
juce::Rectangle<int> around (float cx, float cy, float halfWidth, float halfHeight, float s, juce::Point<int> origin)
{
    return juce::Rectangle<float> ((cx - halfWidth) * s, (cy - halfHeight) * s, 2.0f * halfWidth * s, 2.0f * halfHeight * s)
               .getSmallestIntegerContainer()
           - origin;
}
} // namespace

TEST (ReadoutText, TheSignIsMeasuredAsItIsDrawn)
{
    const editor_test::DeskTypefaces faces;
    const auto font = corvane::desk::deskFont (12.0f);
    const auto text = holdReadoutText (-120.0f);
    const auto sign = corvane::desk::makeInfinitySign (font, 0.0f, 0.0f, 1.0f);

    EXPECT_EQ (text, editor_test::minus + juce::String::charToString (static_cast<juce::juce_wchar> (0x221e)))
        << "the readout's text stays the system's own";
    // The width is the minus as the font measures it plus the drawn sign's own advance, not the
    // width of the font's infinity glyph.
    EXPECT_NEAR (corvane::desk::readoutTextWidth (font, text), ostrel::family::textWidth (font, editor_test::minus) + sign.advance, 0.01f);
    EXPECT_FLOAT_EQ (corvane::desk::readoutTextWidth (font, "12.5"), ostrel::family::textWidth (font, "12.5"))
        << "texts without the sign measure as before";
    // The digit's height comes from its outline, since the font's nominal height also covers space
    // that a zero leaves blank.
    juce::GlyphArrangement zero;
    zero.addLineOfText (font, "0", 0.0f, 0.0f);
    juce::Path zeroInk;
    zero.createPath (zeroInk);
    EXPECT_NEAR (sign.outline.getBounds().getHeight(), zeroInk.getBounds().getHeight(), 1.0f)
        << "as tall as the digits, not the typeface's half-height sign";
}

TEST (ReadoutText, BusMeterHoldsShowALegibleInfinityAtNinetyAndOneHundredPercent)
{
    const editor_test::DeskTypefaces faces;

    for (const float s : readoutScales)
    {
        corvane::desk::MasterMeters meters { nullptr, nullptr };
        meters.setScale (s);
        // The same outward rounding as in around(): at 0.9 the bounds become (658, 55, 174, 250),
        // and that position is the origin taken off below.
        meters.setBounds (juce::Rectangle<float> (732.0f * s, 62.0f * s, 192.0f * s, 276.0f * s).getSmallestIntegerContainer());
        const corvane::desk::MasterMeters::TestAccess access { meters };
        // The texts are set directly, so no audio or tick is needed. At -100 the readout must show
        // the sign just as at -120.
        access.inText() = holdReadoutText (-120.0f);
        access.outText() = holdReadoutText (-100.0f);
        access.gainText() = "0.0";

        // Painted at 1.0 because setScale has already sized the meters; a second scaling would
        // move the readouts away from the measured areas.
        const auto image = editor_test::paintAtScale (meters, 1.0f, ground);
        const auto origin = meters.getPosition();
        const auto what = "Bus meters at " + juce::String (s);
        // The gain readout supplies the reference digits. It shares the row at y 82 with IN and
        // OUT, so heights and baselines compare directly.
        const auto gain = inkIn (image, around (878.0f, 82.0f, 24.0f, 10.0f, s, origin)).bounds;
        expectReadableInfinity (image, around (762.0f, 82.0f, 24.0f, 10.0f, s, origin), gain, what + ", IN");
        expectReadableInfinity (image, around (820.0f, 82.0f, 24.0f, 10.0f, s, origin), gain, what + ", OUT");

        writeMagnified (image, around (821.0f, 82.0f, 82.0f, 12.0f, s, origin), "readouts-bus-x" + juce::String (s));
    }
}

TEST (ReadoutText, ChannelHoldShowsALegibleInfinityAtNinetyAndOneHundredPercent)
{
    corvane::test::TempHome home;
    editor_test::registerDeskArt();
    editor_test::ProcessorFixture fixture;
    const editor_test::DeskTypefaces faces;

    for (const float s : readoutScales)
    {
        auto& slot = fixture.processor->ownSlot();
        // Peaks of zero give the silent readout. They are set anew in each round because the round
        // before left them at 0.5; active stays at 1 after the first round.
        slot.peakL.store (0.0f);
        slot.peakR.store (0.0f);
        corvane::desk::ChannelDeskView view (*fixture.processor);
        view.setBounds (0, 0, juce::roundToInt (540.0f * s), juce::roundToInt (430.0f * s));
        view.tick (16.666666f);
        // Makes sure the silent picture really holds the sign before it is measured.
        ASSERT_EQ (corvane::desk::ChannelDeskView::TestAccess { view }.holdText(), holdReadoutText (-120.0f));
        const auto silent = editor_test::paintAtScale (view, 1.0f, ground);

        slot.active.store (1);
        slot.peakL.store (0.5f);
        slot.peakR.store (0.5f);
        view.tick (16.666666f);
        const auto holdText = corvane::desk::ChannelDeskView::TestAccess { view }.holdText();
        // Without a digit in the playing picture there would be nothing to compare the sign with.
        ASSERT_TRUE (holdText.containsAnyOf ("0123456789")) << holdText;
        const auto playing = editor_test::paintAtScale (view, 1.0f, ground);

        // The readout's own row, clear of the meter scale below it.
        const auto area = around (493.0f, 303.0f, 20.0f, 8.0f, s, {});
        const auto what = "Channel hold at " + juce::String (s);
        // A silent readout has no digits of its own, so the reference comes from the playing
        // picture, measured in the same area of a view of the same size.
        expectReadableInfinity (silent, area, inkIn (playing, area).bounds, what);

        const auto review = around (493.0f, 310.0f, 48.0f, 18.0f, s, {});
        writeMagnified (silent, review, "readouts-channel-silent-x" + juce::String (s));
        writeMagnified (playing, review, "readouts-channel-playing-x" + juce::String (s));
    }
}
