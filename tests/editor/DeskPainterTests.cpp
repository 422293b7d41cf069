/*
 * Draws with the desk's painters into transparent in-memory images and reads the pixels back, so
 * most expectations are whole-pixel rectangles, rows of ink or colours. The helpers at the top
 * reduce an image to those facts, and the tests compare them with positions worked out from design
 * coordinates and a scale. A shared fixture rebuilds the process-wide art store around each test,
 * because key captions and deck renders look up their art there by name. Later tests build real
 * buttons, views and editors to check how they are wired. The last ones write picture sheets at
 * scales 1 and 2 under names that carry the scale.
 */
#include "EditorTestSupport.h"

#include "editor/desk/DeskColours.h"
#include "editor/desk/DeskPainter.h"
#include "editor/desk/DeskText.h"
#include "editor/desk/DeskView.h"
#include "editor/desk/KeyCaption.h"
#include "editor/desk/ValueTexts.h"
#include "family/art/Store.h"
#include "midi-learn/command/LearnControllerCommand.h"
#include "ui-toolkit/ControllerContext.h"

#include <gtest/gtest.h>

using namespace corvane::desk;
using ostrel::family::textWidth;

namespace
{
// A single character, so dropLastCharacters (1) removes the whole mark from a shortened text.
const juce::String ellipsis = juce::String::charToString (static_cast<juce::juce_wchar> (0x2026));

// The image starts cleared to transparent, which is what lets the helpers below treat alpha above
// zero as ink. The software type keeps the pixels in memory for getPixelAt.
juce::Image blank (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType()); }

// The smallest rectangle holding every pixel with some alpha.
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    // The corners start inside out: the minimum at the image's size, the maximum at -1. The first
    // ink pixel then sets all four, and an image without ink leaves x1 at -1, which gives the
    // empty rectangle.
    int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                // Both corners are updated for the same pixel, with no else between them, so that
                // a single dot still yields a 1 by 1 rectangle.
                x0 = std::min (x0, x), y0 = std::min (y0, y);
                x1 = std::max (x1, x), y1 = std::max (y1, y);
            }
    // The corners are inclusive, hence the + 1: ink in columns 10 to 29 has a width of 20.
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// Rows that hold some ink, as runs [first, last].
std::vector<juce::Range<int>> inkRows (const juce::Image& image)
{
    // Range ends are exclusive here: ink in rows 40 to 49 is stored as { 40, 50 }. One empty row
    // is enough to start a new run.
    std::vector<juce::Range<int>> runs;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool ink = false;
        // The scan of a row stops at its first ink pixel, since only the presence of ink matters.
        for (int x = 0; x < image.getWidth() && ! ink; ++x)
            ink = image.getPixelAt (x, y).getAlpha() > 0;
        if (! ink)
            continue;
        // The last run grows only if it ended exactly at this row. After a gap its end is smaller
        // than y and a new run begins.
        if (! runs.empty() && runs.back().getEnd() == y)
            runs.back().setEnd (y + 1);
        else
            runs.push_back ({ y, y + 1 });
    }
    return runs;
}

// Colours equal within a step of rounding on each channel.
::testing::AssertionResult sameColour (juce::Colour a, juce::Colour b)
{
    // The channels are 8-bit but are subtracted as int, so a negative difference does not wrap.
    // The largest of the four decides, which means one channel that is 3 off fails the whole
    // colour.
    const int d = std::max ({ std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                              std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
    if (d <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.toDisplayString (true) << " vs " << b.toDisplayString (true);
}

// Gives each test a fresh art store holding the channel and bus bundles, under the same names that
// the captions and renderDeck calls below pass in.
class Painting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old store has to go before get() is called, so that the bundles are registered with
        // a new one and not with whatever earlier code left behind.
        ostrel::family::art::Store::TestAccess::destroy();
        ostrel::family::art::Store::get().registerBundle ("corvanechannel", ostrel::family::art::channelArtBundle::bundle());
        ostrel::family::art::Store::get().registerBundle ("corvanebus", ostrel::family::art::busArtBundle::bundle());
    }
    void TearDown() override { ostrel::family::art::Store::TestAccess::destroy(); }
};

// A parent that offers controller learning, as the editor does.
class LearnHost : public juce::Component, public moskin7::ui::ControllerContext
{
public:
    // Only records the id, so a test can see both that learning was requested and for which
    // control.
    void beginControllerLearn (const juce::String& id) override { learned.add (id); }
    juce::StringArray learned;
};
} // namespace

TEST_F (Painting, DesignRectanglesMapToWholePixelsWithTiesToEven)
{
    auto image = blank (100, 100);
    juce::Graphics g (image);

    const DeskPainter one (g, 1.0f);
    // Halves go to the even neighbour: 10.5 becomes 10 and 20.5 becomes 20, while below 11.5
    // becomes 12, 21.5 becomes 22, 30.5 becomes 30 and 14.5 becomes 14.
    EXPECT_EQ (one.map (10.5f, 20.5f, 30, 14), juce::Rectangle<int> (10, 20, 30, 14));
    EXPECT_EQ (one.map (11.5f, 21.5f, 30.5f, 14.5f), juce::Rectangle<int> (12, 22, 30, 14));

    // A child painter subtracts its own position times the scale.
    const DeskPainter child (g, 2.0f, 40.0f, 20.0f);
    // 30 * 2 - 40 = 20 and 30 * 2 - 20 = 40. The size is only scaled.
    EXPECT_EQ (child.map (30, 30, 10, 10), juce::Rectangle<int> (20, 40, 20, 20));
    const DeskPainter half (g, 0.5f);
    // The scaled values are 2.5, 3.5, 1.5 and 0.5, which round to 2, 4, 2 and 0. A height of one
    // design pixel can therefore vanish at small scales.
    EXPECT_EQ (half.map (5, 7, 3, 1), juce::Rectangle<int> (2, 4, 2, 0));

    // The clip test looks at (9, 19, 32, 16) for (10.5, 20.5, 30, 14).
    struct Case
    {
        juce::Rectangle<int> clip;
        bool outside;
    };
    // The tested box is the mapped one grown by a pixel on each side, covering columns 9 to 40 and
    // rows 19 to 34. The clips come in pairs, one just touching it and one a pixel short: a clip
    // from x 40 meets it and one from 41 does not, and a 10 by 20 clip shares just the corner
    // pixel (9, 19).
    const Case cases[] = { { { 40, 0, 10, 40 }, false }, { { 41, 0, 10, 40 }, true }, { { 0, 34, 50, 10 }, false }, { { 0, 35, 50, 10 }, true }, { { 0, 0, 10, 20 }, false }, { { 0, 0, 9, 40 }, true } };
    for (const auto& c : cases)
    {
        // A new context for each case, because reduceClipRegion can only narrow a clip and the
        // cases would otherwise add up.
        juce::Graphics clipped (image);
        clipped.reduceClipRegion (c.clip);
        EXPECT_EQ (DeskPainter (clipped, 1.0f).isOutsideClip (10.5f, 20.5f, 30, 14), c.outside) << c.clip.toString();
    }

    // Text lands in the mapped box.
    const DeskPainter p (g, 1.0f);
    // Drawn through the first context, whose clip was not reduced. The clip cases drew nothing, so
    // the ink found is the text alone.
    p.text ("Text", 10.5f, 20.5f, 30, 14, juce::Justification::centred, deskFont (12.0f), juce::Colours::white);
    const auto ink = inkBounds (image);
    EXPECT_TRUE (juce::Rectangle<int> (10, 20, 30, 14).contains (ink)) << ink.toString();
}

TEST_F (Painting, FitTextShrinksToThreeQuartersThenShortens)
{
    const auto font = deskFont (14.0f);
    const juce::String text ("MASTER BUS GLUE");
    const float width = textWidth (font, text);

    // Fits: unchanged.
    const auto same = fitTextToPixels (text, font, width);
    EXPECT_EQ (same.text, text);
    EXPECT_EQ (same.fontScale, 1.0f);

    // A little too wide: the largest 0.01 step below the ratio at which it fits.
    const auto shrunk = fitTextToPixels (text, font, width * 0.9f);
    EXPECT_EQ (shrunk.text, text);
    EXPECT_LE (shrunk.fontScale, 0.9f);
    EXPECT_GE (shrunk.fontScale, 0.75f);
    EXPECT_LE (textWidth (scaledFont (font, shrunk.fontScale), text), width * 0.9f);
    // The next step up is checked only while it stays within the ratio. At a scale of 0.89 the
    // text must be too wide at 0.90, but at 0.90 the next step would be 0.91, which was not a
    // candidate.
    if (shrunk.fontScale + 0.01f <= 0.9f)
    {
        EXPECT_GT (textWidth (scaledFont (font, shrunk.fontScale + 0.01f), text), width * 0.9f);
    }

    // Twice too wide: never below 0.75, shortened from its end with "…".
    const auto cut = fitTextToPixels (text, font, width / 2.0f);
    EXPECT_EQ (cut.fontScale, 0.75f);
    EXPECT_TRUE (cut.text.endsWith (ellipsis));
    const auto kept = cut.text.dropLastCharacters (1);
    EXPECT_TRUE (text.startsWith (kept));
    // The blank before the mark is trimmed, so a cut after a whole word does not leave a space in
    // front of the ellipsis.
    EXPECT_EQ (kept, kept.trimEnd());
    EXPECT_LE (textWidth (scaledFont (font, 0.75f), cut.text), width / 2.0f);
    // The cut keeps as much as it can: with one more character of the original the text would pass
    // the limit.
    EXPECT_GT (textWidth (scaledFont (font, 0.75f), text.substring (0, kept.length() + 1) + ellipsis), width / 2.0f);

    // Never empty: at worst one character and "…".
    const auto tiny = fitTextToPixels (text, font, 1.0f);
    // One pixel cannot hold even this much, so at this extreme the result is allowed to be wider
    // than its limit.
    EXPECT_EQ (tiny.text, "M" + ellipsis);

    // The painter's limit is the width in design pixels times its scale.
    auto image = blank (10, 10);
    juce::Graphics g (image);
    // The font is given in pixels and the width in design pixels. At scale 2 the limit is twice
    // the width measured at 14, which is what the text needs at 28, so nothing is cut.
    const auto atTwo = fitText (DeskPainter (g, 2.0f), text, deskFont (28.0f), width);
    EXPECT_EQ (atTwo.text, text);
    // A factor above 1 leaves the height alone: scaledFont shrinks but does not enlarge.
    EXPECT_EQ (scaledFont (font, 1.5f).getHeight(), font.getHeight());
}

TEST_F (Painting, NameLabelsSplitAtTheSpaceNearestTheMiddle)
{
    // 17 characters, spaces at 4 and 10: 10 is 2 from the middle index 8, 4 is 4 from it.
    EXPECT_EQ (nameSplitIndex ("ABCD EFGHI JKLMNO"), 10);
    // 10 characters, spaces at 3 and 7, both 2 from index 5: the earlier wins.
    EXPECT_EQ (nameSplitIndex ("ABC DEF GH"), 3);
    // -1 stands for no usable split, which is the case that keeps a label on one line.
    EXPECT_EQ (nameSplitIndex ("NOSPACES"), -1);
    // Spaces at the ends do not count.
    EXPECT_EQ (nameSplitIndex (" ABCDEF "), -1);

    auto render = [] (const juce::String& name, float width) {
        auto image = blank (200, 100);
        juce::Graphics g (image);
        // The label is centred on (100, 50). The last two arguments are the distance between two
        // lines and the lift of the first one, used only when the name is split.
        DeskPainter (g, 1.0f).nameLabel (name, 100, 50, width, deskFont (12.0f), juce::Colours::white, 14.0f, 7.0f);
        return image;
    };

    // Fits: one line in the box from cy - 10 to cy + 10.
    auto rows = inkRows (render ("LEAD VOX", 150));
    // A fatal check, since reading rows[0] from an empty list would be undefined.
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_GE (rows[0].getStart(), 40);
    EXPECT_LE (rows[0].getEnd(), 60);

    // Too wide: two lines, the first lifted by 7, the second 14 below it.
    rows = inkRows (render ("BACKING VOCALS LEFT", 70));
    // The two line boxes, 33 to 53 and 47 to 67, overlap by six rows. Two runs are found only
    // because the capitals leave at least one empty row between the lines.
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_GE (rows[0].getStart(), 33);
    EXPECT_LE (rows[0].getEnd(), 53);
    EXPECT_GE (rows[1].getStart(), 47);
    EXPECT_LE (rows[1].getEnd(), 67);

    // One word that does not fit: one shrunk or shortened line at cy - 10, no lift.
    const auto single = render ("SUPERCALIFRAGILISTIC", 50);
    rows = inkRows (single);
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_GE (rows[0].getStart(), 40);
    EXPECT_LE (rows[0].getEnd(), 60);
    EXPECT_LE (inkBounds (single).getWidth(), 54);

    // Outside the clip nothing is drawn.
    auto image = blank (200, 100);
    juce::Graphics g (image);
    // The clip ends at row 20, while a label centred on 70 has its line box from 60 to 80.
    g.reduceClipRegion (0, 0, 200, 20);
    DeskPainter (g, 1.0f).nameLabel ("LEAD VOX", 100, 70, 150, deskFont (12.0f), juce::Colours::white, 14.0f, 7.0f);
    EXPECT_TRUE (inkBounds (image).isEmpty());
}

TEST_F (Painting, ValueReadoutsCentreNumberAndUnit)
{
    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        auto image = blank (juce::roundToInt (200 * scale), juce::roundToInt (60 * scale));
        juce::Graphics g (image);
        const DeskPainter p (g, scale);
        p.valueReadout ("12.5", {}, 100, 30, 15, juce::Colours::white);
        const auto alone = inkBounds (image);
        // The tolerance grows with the scale, so it is the same distance in design pixels both
        // times. The vertical one is wider because the ink of digits need not sit in the middle of
        // its line box.
        EXPECT_NEAR (alone.toFloat().getCentreX(), 100.0f * scale, 1.5f * scale);
        EXPECT_NEAR (alone.toFloat().getCentreY(), 30.0f * scale, 3.0f * scale);

        // The context still draws into this image, so clearing the pixels is enough to use both
        // again.
        image.clear (image.getBounds());
        p.valueReadout ("12.5", "dB", 100, 30, 15, juce::Colours::white);
        const auto both = inkBounds (image);
        // Number and unit are centred as one group, so the number moves left when a unit is added.
        EXPECT_NEAR (both.toFloat().getCentreX(), 100.0f * scale, 1.5f * scale);
        EXPECT_GT (both.getWidth(), alone.getWidth());

        // The unit is the unit grey, the number the given colour.
        bool unitGrey = false;
        // Only the right half is searched, as the unit follows the number. Some of the number's
        // own pixels may lie there too, so one grey match is enough.
        for (int x = both.getCentreX(); x < both.getRight(); ++x)
            for (int y = both.getY(); y < both.getBottom(); ++y)
                if (auto c = image.getPixelAt (x, y); c.getAlpha() > 100)
                    unitGrey = unitGrey || sameColour (c.withAlpha ((juce::uint8) 255), colours::unitGrey);
        EXPECT_TRUE (unitGrey);
    }
}

TEST_F (Painting, HairlinesAndGuideLines)
{
    auto image = blank (100, 50);
    juce::Graphics g (image);
    DeskPainter (g, 2.0f).hairline (5.25f, 10.0f, 20.0f, 2.0f);
    // 5.25 * 2 = 10.5 rounds to 10, and the 20 wide line becomes 40. The height stays one device
    // pixel at scale 2 and is not scaled.
    EXPECT_EQ (inkBounds (image), juce::Rectangle<int> (10, 20, 40, 1));
    EXPECT_EQ (image.getPixelAt (20, 20), juce::Colour (0x28ffffff));

    image.clear (image.getBounds());
    DeskPainter (g, 1.0f).hairline (0, 5, 50, 100.0f);
    // The fourth argument sets the strength. A huge value has to stop at full alpha instead of
    // wrapping round.
    EXPECT_EQ (image.getPixelAt (10, 5).getAlpha(), 255);
}

TEST_F (Painting, MeterBarsFillFromTheBottomWithACap)
{
    const juce::Colour red (0xffff3030);
    auto render = [&] (float level, bool live) {
        auto image = blank (40, 120);
        juce::Graphics g (image);
        DeskPainter (g, 1.0f).drawMeterBar ({ 10, 10, 20, 100 }, level, red, 1.0f, live);
        return image;
    };

    // Level 0.004: only the track, at 0.92 when live and 0.5 when not.
    auto image = render (0.004f, true);
    EXPECT_EQ (inkBounds (image), juce::Rectangle<int> (10, 10, 20, 100));
    // 0.92 * 255 = 234.6, so 235. The dimmed track further down is 0.5 * 255 = 127.5, so 128.
    EXPECT_TRUE (sameColour (image.getPixelAt (20, 60), colours::deepBackground.withAlpha ((juce::uint8) 235)));
    EXPECT_TRUE (sameColour (image.getPixelAt (20, 12), colours::deepBackground.withAlpha ((juce::uint8) 235)));
    image = render (0.8f, false);
    EXPECT_TRUE (sameColour (image.getPixelAt (20, 12), colours::deepBackground.withAlpha ((juce::uint8) 128)));
    // At level 0.8 a fill would reach from row 30 to row 109, so track colour at row 100 shows
    // that a bar that is not live gets no fill at all.
    EXPECT_TRUE (sameColour (image.getPixelAt (20, 100), colours::deepBackground.withAlpha ((juce::uint8) 128)));

    // Level 1: the fill covers the bar, the cap (2 pixels at scale 1) sits on its top.
    image = render (1.0f, true);
    // The same bounds as the bare track: the cap lies inside the bar and does not stick out above
    // row 10.
    EXPECT_EQ (inkBounds (image), juce::Rectangle<int> (10, 10, 20, 100));
    EXPECT_EQ (image.getPixelAt (20, 10), red);
    EXPECT_EQ (image.getPixelAt (20, 11), red);
    // Ends the cap after exactly two rows. Row 12 belongs to the fill, which is shaded and
    // therefore not the pure colour.
    EXPECT_NE (image.getPixelAt (20, 12), red);
    EXPECT_GT (image.getPixelAt (20, 60).getRed(), 200);
    // The sides are shaded darker than the middle.
    EXPECT_LT (image.getPixelAt (10, 60).getRed(), image.getPixelAt (20, 60).getRed());
    EXPECT_LT (image.getPixelAt (29, 60).getRed(), image.getPixelAt (20, 60).getRed());

    // Level 0.3: 30 pixels of fill, cap at their top.
    image = render (0.3f, true);
    // The bar ends at 110, so 30 pixels of fill begin at row 80. Row 78 is still bare track.
    EXPECT_EQ (image.getPixelAt (20, 80), red);
    EXPECT_TRUE (sameColour (image.getPixelAt (20, 78), colours::deepBackground.withAlpha ((juce::uint8) 235)));
    EXPECT_GT (image.getPixelAt (20, 105).getRed(), 150);

    // Too little for a whole pixel: nothing but the track, and nothing below the bar.
    image = render (0.0049f, true);
    EXPECT_EQ (inkBounds (image), juce::Rectangle<int> (10, 10, 20, 100));
    // 0.0049 of 100 pixels is 0.49, which rounds to no fill. Row 109 is the bar's last row, where
    // a stray cap or fill would show first.
    EXPECT_TRUE (sameColour (image.getPixelAt (20, 109), colours::deepBackground.withAlpha ((juce::uint8) 235)));
}

TEST_F (Painting, DbScaleLabelsAndGuidesSitAtTheirLevels)
{
    EXPECT_EQ (dbMarkText (0), "0");
    // The mark is given as a positive distance below zero, and the text adds the minus sign. Zero
    // has no sign.
    EXPECT_EQ (dbMarkText (12), editor_test::minus + "12");

    auto image = blank (200, 240);
    juce::Graphics g (image);
    // The 122 pixels from 94 to 216 span 60 dB, so 12 dB is 24.4 pixels and the mark for 24 lies
    // at 94 + 48.8 = 142.8.
    DeskPainter (g, 1.0f).dbScale (40, 94, 216, { 0, 12, 24, 36, 48 }, 50, 150);

    // Guides at 94, 118.4, 142.8, 167.2 and 191.6, rounded; 0x0b of white.
    for (int row : { 94, 118, 143, 167, 192 })
    {
        SCOPED_TRACE (row);
        EXPECT_EQ (image.getPixelAt (100, row), juce::Colour (0x0bffffff));
        // The row below is empty, so each guide is one pixel thick.
        EXPECT_EQ (image.getPixelAt (100, row + 1).getAlpha(), 0);
    }
    // The guide runs from column 50 up to but not including 150.
    EXPECT_EQ (image.getPixelAt (49, 94).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (150, 94).getAlpha(), 0);

    // Labels right-aligned against 40, centred on their levels.
    juce::Image labels = image.getClippedImage ({ 0, 0, 45, 240 }).createCopy();
    const auto rows = inkRows (labels);
    ASSERT_EQ (rows.size(), 5u);
    const float levels[] = { 94.0f, 118.4f, 142.8f, 167.2f, 191.6f };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR ((float) (rows[i].getStart() + rows[i].getEnd()) / 2.0f, levels[i], 2.0f) << i;
    EXPECT_LE (inkBounds (labels).getRight(), 40);

    // No guide line when the line would be empty.
    image.clear (image.getBounds());
    DeskPainter (g, 1.0f).dbScale (40, 94, 216, { 0 }, 150, 150);
    EXPECT_EQ (image.getPixelAt (150, 94).getAlpha(), 0);
}

TEST_F (Painting, KeyCaptionsSitUnderTheirKeysAndFollowTheirState)
{
    juce::ToggleButton key ("MUTE");
    key.setBounds (332, 318, 88, 28);
    key.setVisible (true);
    // The empty last field means that the caption has no lit test of its own, so the key's toggle
    // state decides.
    KeyCaption caption { &key, "corvanechannel", "ms", 0, "MUTE", 14.0f, {} };

    // Key (332, 318, 88, 28) with its light at (362, 334, 28, 11): centre (376, 329.6).
    const auto centre = caption.textCentre();
    ASSERT_TRUE (centre.has_value());
    EXPECT_FLOAT_EQ (centre->x, 376.0f);
    EXPECT_FLOAT_EQ (centre->y, 329.6f);

    const ostrel::family::Face face = makeDeskFace (false);
    // Each call paints into a new image with the origin at zero, so ink positions are desk
    // coordinates times the scale.
    auto render = [&] (const KeyCaption& c, float scale = 1.0f) {
        auto image = blank (juce::roundToInt (540 * scale), juce::roundToInt (430 * scale));
        juce::Graphics g (image);
        c.paint (g, face, scale, 0.0f, 0.0f);
        return image;
    };

    const auto normal = render (caption);
    const auto ink = inkBounds (normal);
    // The pressed caption is measured against this rectangle below, which would mean nothing if it
    // were empty.
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.toFloat().getCentreX(), 376.0f, 1.5f);
    EXPECT_NEAR (ink.toFloat().getCentreY(), 329.6f, 2.0f);
    EXPECT_TRUE (sameColour (editor_test::strongestPixel (normal), face.toneForState (2, 4, false, false)));

    key.setState (juce::Button::buttonOver);
    EXPECT_TRUE (sameColour (editor_test::strongestPixel (render (caption)), face.toneForState (2, 4, true, false)));

    key.setState (juce::Button::buttonDown);
    const auto down = render (caption);
    EXPECT_GE (inkBounds (down).getY(), ink.getY() + 1);
    // The two flags are over and down, and a pressed key counts as both.
    EXPECT_TRUE (sameColour (editor_test::strongestPixel (down), face.toneForState (2, 4, true, true)));
    // The state has to be reset, as the tones below are looked up with both flags false.
    key.setState (juce::Button::buttonNormal);

    // Lit by the toggle state, or by the caption's own test.
    key.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (sameColour (editor_test::strongestPixel (render (caption)), face.toneForState (4, 5, false, false)));
    key.setToggleState (false, juce::dontSendNotification);
    // The toggle is off again and the copy still points to the same key, so its own test is the
    // only thing that can light it.
    auto lit = caption;
    lit.isLit = [] { return true; };
    EXPECT_TRUE (sameColour (editor_test::strongestPixel (render (lit)), face.toneForState (4, 5, false, false)));

    // Disabled: the grey at the face's disabled-legend alpha.
    key.setEnabled (false);
    EXPECT_TRUE (sameColour (editor_test::strongestPixel (render (caption)), face.grey.withAlpha ((juce::uint8) juce::roundToInt (255 * face.tuning[17]))));
    key.setEnabled (true);

    // Scale 2 doubles the position; the second key of the bay sits 40 below the first.
    EXPECT_NEAR (inkBounds (render (caption, 2.0f)).toFloat().getCentreX(), 752.0f, 3.0f);
    auto solo = caption;
    solo.keyIndex = 1;
    // Only the difference between the two centres is checked, so the key's own position plays no
    // part in it.
    EXPECT_NEAR (solo.textCentre()->y - centre->y, 40.0f, 1.0e-4f);

    // Nothing for a hidden key, a missing region or key, or no key at all.
    auto missing = caption;
    missing.region = "nothing";
    EXPECT_TRUE (inkBounds (render (missing)).isEmpty());
    // Each case starts again from the good caption, so just one thing is wrong at a time. The bay
    // has keys 0 and 1, which puts 2 just past its end and -1 before it.
    missing = caption;
    missing.keyIndex = 2;
    EXPECT_TRUE (inkBounds (render (missing)).isEmpty());
    missing.keyIndex = -1;
    EXPECT_TRUE (inkBounds (render (missing)).isEmpty());
    missing = caption;
    missing.key = nullptr;
    EXPECT_TRUE (inkBounds (render (missing)).isEmpty());
    // Hiding comes last because the copies share this key and would all stop drawing.
    key.setVisible (false);
    EXPECT_TRUE (inkBounds (render (caption)).isEmpty());
}

TEST_F (Painting, AddingACaptionMovesTheKeysTextToItsTitle)
{
    editor_test::ProcessorFixture fixture;
    // The flag selects the desk: false is the channel and true the bus, which decides the art set
    // its captions use. The fixture is declared first so that it outlives the views built on its
    // processor.
    editor_test::PlainDeskView view (*fixture.processor, false);
    juce::TextButton mute ("MUTE"), solo ("SOLO");
    solo.setButtonText ("S");
    view.addKeyCaption (mute, "ms", 0, "MUTE", 10.0f);
    view.addKeyCaption (solo, "ms", 1, "SOLO", 10.0f, [] { return true; });

    EXPECT_EQ (mute.getTitle(), "MUTE");
    // The key must not draw its own text under the painted caption. The title still gives it a
    // name for accessibility.
    EXPECT_TRUE (mute.getButtonText().isEmpty());
    // A key that already has a title keeps it.
    solo.setTitle ("Solo");
    moveTextToTitle (solo);
    EXPECT_EQ (solo.getTitle(), "Solo");

    const auto& keyCaptions = DeskView::TestAccess { view }.keyCaptions();
    ASSERT_EQ (keyCaptions.size(), 2u);
    EXPECT_EQ (keyCaptions[0].key, &mute);
    EXPECT_EQ (keyCaptions[0].artSet, "corvanechannel");
    EXPECT_EQ (keyCaptions[1].keyIndex, 1);
    EXPECT_TRUE (keyCaptions[1].isLit());
    editor_test::PlainDeskView bus (*fixture.processor, true);
    EXPECT_EQ (DeskView::TestAccess { bus }.isBus(), true);
    EXPECT_EQ (deskArtSet (true), "corvanebus");
}

TEST_F (Painting, ControllerMenuOffersLearningForTaggedKeysOnly)
{
    LearnHost host;
    juce::TextButton tagged ("MUTE"), untagged ("SOLO"), orphan ("FLOOD");
    // The three buttons separate the two conditions: the first has a tag and a host, the second a
    // host but no tag, the third a tag but no parent to search.
    host.addAndMakeVisible (tagged);
    host.addAndMakeVisible (untagged);
    ostrel::midi::tagControl (tagged, "mute");
    ostrel::midi::tagControl (orphan, "flood");

    juce::PopupMenu menu;
    ASSERT_TRUE (buildControllerMenu (tagged, menu));
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Learn controller");
    // Fatal, because calling an empty function would throw.
    ASSERT_TRUE (items.getItem().action);
    // Runs the item directly, with no menu on screen. The call has to travel from the button up to
    // its parent and reach the host with the tag's id.
    items.getItem().action();
    EXPECT_EQ (host.learned, juce::StringArray ("mute"));
    EXPECT_FALSE (items.next());

    // Untagged, or with no controller context above it: no item and no menu shown.
    juce::PopupMenu none;
    EXPECT_FALSE (buildControllerMenu (untagged, none));
    EXPECT_EQ (none.getNumItems(), 0);
    // False means that no menu was opened, so the test has no popup to dismiss.
    EXPECT_FALSE (showControllerMenu (untagged));
    EXPECT_FALSE (showControllerMenu (orphan));
}

TEST_F (Painting, SmallEditorsTakeTheDeskStyle)
{
    juce::TextEditor editor;
    const juce::Colour accent (0xffffa033);
    // Scale and font size are passed apart: 12 design pixels at scale 2 give the height of 24
    // expected below.
    styleValueEditor (editor, 2.0f, 12.0f, accent);
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), 24.0f);
    EXPECT_EQ (editor.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), colours::deepBackground);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), colours::nearWhite);
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightedTextColourId), colours::nearWhite);
    // The selection is the accent at alpha 0x59, 89 of 255. The text stays near white on it, since
    // its highlighted colour is set to the same as its normal one.
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), accent.withAlpha ((juce::uint8) 0x59));
    EXPECT_EQ (editor.findColour (juce::CaretComponent::caretColourId), accent);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), juce::Colour (0x4cffffff));
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), accent);
    EXPECT_EQ (editor.getLeftIndent(), 8);
    EXPECT_EQ (editor.getTopIndent(), 0);
    EXPECT_EQ (editor.getBorder(), juce::BorderSize<int> (1));
}

namespace
{
// Every painter on one sheet, in design pixels at the sheet's scale.
class PainterSheet : public juce::Component
{
public:
    // The component is sized in device pixels, so it has already grown by the scale before
    // anything paints it.
    explicit PainterSheet (float s) : scale (s) { setSize (juce::roundToInt (420 * s), juce::roundToInt (250 * s)); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff15171b));
        const DeskPainter p (g, scale);
        // Fonts for text and nameLabel are multiplied by the scale here, while their positions
        // stay in design pixels. The sizes passed to valueReadout below are not multiplied. Mixing
        // the two up would scale text twice or not at all.
        const auto caption = deskFont (12.0f * scale, false, 0.08f);

        p.text ("TEXT BOXES", 10, 8, 160, 20, juce::Justification::centredLeft, caption, colours::captionGrey);
        p.text ("TONE", 10, 30, 60, 20, juce::Justification::centred, caption, colours::captionGrey);
        p.text ("COMP", 70, 30, 60, 20, juce::Justification::centred, caption, colours::captionGrey);
        p.hairline (10, 56, 180, 1.0f);
        p.hairline (10, 58, 180, 3.0f);

        const auto names = deskFont (12.0f * scale, true);
        p.text ("NAME LABELS", 10, 66, 160, 20, juce::Justification::centredLeft, caption, colours::captionGrey);
        // The same width for a short name, a long one with spaces to split at and a long one with
        // none.
        p.nameLabel ("LEAD VOX", 40, 104, 56, names, colours::nearWhite, 14.0f, 7.0f);
        p.nameLabel ("BACKING VOCALS LEFT", 105, 104, 56, names, colours::nearWhite, 14.0f, 7.0f);
        p.nameLabel ("SUPERCALIFRAGILISTIC", 170, 104, 56, names, colours::nearWhite, 14.0f, 7.0f);

        p.text ("VALUE READOUTS", 10, 128, 160, 20, juce::Justification::centredLeft, caption, colours::captionGrey);
        p.valueReadout (editor_test::minus + "3.0", "dB", 50, 164, 15, colours::nearWhite);
        p.valueReadout ("25", "%", 130, 164, 15, colours::nearWhite);
        p.valueReadout (editor_test::minus + juce::String::charToString ((juce::juce_wchar) 0x221e), {}, 50, 200, 13, colours::nearWhite);
        p.valueReadout ("1.25", "kHz", 130, 200, 13, colours::nearWhite);

        p.text ("METERS", 230, 8, 160, 20, juce::Justification::centredLeft, caption, colours::captionGrey);
        // The ends 40 and 220 are those of the bars below, which start at 40 and are 180 high, so
        // marks and levels share one range.
        p.dbScale (262, 40, 220, { 0, 6, 12, 24, 36, 48 }, 264, 410);
        const float levels[] = { 0.0f, 0.004f, 0.3f, 0.7f, 1.0f, 0.8f };
        // The bars are 14 wide and 23 apart, so the last one ends at 399, within the guides. The
        // full one at index 4 has its own colour, and the last is not live, so its 0.8 shows only
        // a dimmed track.
        for (int i = 0; i < 6; ++i)
            p.drawMeterBar ({ 270.0f + 23.0f * (float) i, 40, 14, 180 }, levels[i], i == 4 ? juce::Colour (0xffff6a3a) : juce::Colour (0xffffa033),
                            1.0f, i != 5);
    }

    float scale;
};
} // namespace

TEST_F (Painting, SnapshotsOfThePaintersAtScalesOneAndTwo)
{
    for (float scale : { 1.0f, 2.0f })
    {
        PainterSheet sheet (scale);
        // Painted at 1.0 because the sheet applies the scale itself. Passing the scale here too
        // would double it.
        const auto image = editor_test::paintAtScale (sheet, 1.0f, juce::Colours::black);
        EXPECT_TRUE (editor_test::writeSnapshot (image, "desk-painters-x" + juce::String ((int) scale)));
    }
}

TEST_F (Painting, SnapshotsOfKeyCaptionsOnTheChannelDeck)
{
    // The MUTE/SOLO bay of the Channel deck in four states, as the desk paints it.
    const ostrel::family::Face face = makeDeskFace (false);
    const juce::Rectangle<int> bay (325, 310, 105, 85);
    juce::ToggleButton mute, solo;
    // A new component is hidden, and a caption draws nothing for a hidden key.
    mute.setVisible (true);
    solo.setVisible (true);
    // The captions point to the two keys, so changing a key between paints is enough to change
    // what they draw.
    KeyCaption captions[] = { { &mute, "corvanechannel", "ms", 0, "MUTE", 10.0f, {} },
                              { &solo, "corvanechannel", "ms", 1, "SOLO", 10.0f, {} } };

    struct State
    {
        bool muteLit;
        juce::Button::ButtonState muteState, soloState;
        bool enabled;
    };
    const State states[] = { { false, juce::Button::buttonNormal, juce::Button::buttonNormal, true },
                             { true, juce::Button::buttonNormal, juce::Button::buttonOver, true },
                             { false, juce::Button::buttonDown, juce::Button::buttonNormal, true },
                             { false, juce::Button::buttonNormal, juce::Button::buttonNormal, false } };

    for (float scale : { 1.0f, 2.0f })
    {
        auto& store = ostrel::family::art::Store::get();
        const auto deck = store.renderDeck ("corvanechannel", juce::roundToInt (540 * scale), juce::roundToInt (430 * scale));
        ASSERT_TRUE (deck.isValid());
        // The bay is scaled before it is widened to whole pixels: at scale 2 it is (650, 620, 210,
        // 170).
        const auto crop = deck.getClippedImage ((bay.toFloat() * scale).getSmallestIntegerContainer());
        const int w = crop.getWidth(), h = crop.getHeight();
        auto sheet = blank (w * 4, h);
        juce::Graphics g (sheet);

        for (int i = 0; i < 4; ++i)
        {
            const auto& st = states[i];
            mute.setToggleState (st.muteLit, juce::dontSendNotification);
            mute.setState (st.muteState);
            solo.setState (st.soloState);
            mute.setEnabled (st.enabled);
            solo.setEnabled (st.enabled);

            // Origin and clip changes add up within one context. Without restoring them, the third
            // picture would start at w + 2w instead of 2w.
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (i * w, 0);
            g.reduceClipRegion (0, 0, w, h);
            // The deck goes down first, since the captions are drawn over it.
            g.drawImageAt (crop, 0, 0);
            for (const auto& c : captions)
                c.paint (g, face, scale, (float) bay.getX() * scale, (float) bay.getY() * scale);
        }

        EXPECT_TRUE (editor_test::writeSnapshot (sheet, "key-captions-x" + juce::String ((int) scale)));
    }
}

TEST_F (Painting, SnapshotsOfValueBoxesInEachState)
{
    editor_test::ProcessorFixture fixture;
    fixture.set ("trim", -3.0f);
    fixture.set ("tone", 25.0f);

    for (float scale : { 1.0f, 2.0f })
    {
        juce::Component sheet;
        // Four cells of 120 by 40 design pixels, each holding a 104 by 24 box set in by 8.
        sheet.setSize (juce::roundToInt (4 * 120 * scale), juce::roundToInt (40 * scale));
        std::vector<std::unique_ptr<DeskValue>> boxes;
        const char* ids[] = { "trim", "tone", "trim", "trim" };
        for (int i = 0; i < 4; ++i)
        {
            // Only the text function is taken from the spec. The second box shows the percent
            // parameter, the others the one in dB.
            auto f = makeControlSpec (58, "BOX", {}, i == 1 ? percentUnit : signedDbUnit, 0.0).valueToText;
            auto box = std::make_unique<DeskValue> (fixture.parameter (ids[i]), "BOX", std::move (f));
            box->scale = scale;
            box->accent = juce::Colour (0xffff6a3a);
            const int bw = juce::roundToInt (104 * scale), bh = juce::roundToInt (24 * scale);
            box->setBounds (juce::roundToInt ((8 + 120 * i) * scale), juce::roundToInt (8 * scale), bw, bh);
            box->centreX = (float) bw / 2.0f;
            box->centreY = (float) bh / 2.0f;
            // setBounds has already laid the box out, before its centre was known, so the layout
            // is run again now that the fields are set.
            box->resized();
            sheet.addAndMakeVisible (*box);
            // The sheet does not own its children. Moving the pointer into the list leaves the box
            // at the same address, so the sheet's link to it stays valid.
            boxes.push_back (std::move (box));
        }

        // A value, a percent, an open editor and a rejected entry.
        boxes[2]->beginEditing();
        boxes[3]->beginEditing();
        boxes[3]->getEditor().setText ("abc", true);
        // The text holds no number, so the commit is refused, and the box shows its error state in
        // the snapshot.
        EXPECT_FALSE (boxes[3]->commitEditing());

        const auto image = editor_test::paintAtScale (sheet, 1.0f, juce::Colour (0xff15171b));
        EXPECT_TRUE (editor_test::writeSnapshot (image, "desk-value-boxes-x" + juce::String ((int) scale)));

        // The rejected box draws its red outline; the shown value its near-white number.
        EXPECT_EQ (image.getPixelAt (juce::roundToInt ((8 + 360) * scale), juce::roundToInt (20 * scale)), colours::error);
        boxes.clear();
    }
}
