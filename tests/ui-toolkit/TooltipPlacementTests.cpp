/*
 * Checks where a tooltip card is placed and how its background is coloured. Some tests hand
 * placeCard a request with an anchor, an area and regions to avoid; others go through the
 * look-and-feel, whose callbacks supply the anchor or the tint. The expected positions follow from
 * a gap of 8 pixels to the anchor, a margin of 6 to the edge of the area and a square of 52 pixels
 * kept free around the pointer.
 */
#include "ui-toolkit/TooltipCardLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using namespace moskin7::ui;

// Margin, region, avoids and the preferred side keep their defaults unless a test sets them on the
// result.
PlacementRequest requestAround (juce::Rectangle<float> anchor, int cw = 120, int ch = 40,
                                juce::Rectangle<int> bounds = { 0, 0, 800, 600 })
{
    PlacementRequest r;
    r.cardWidth = cw;
    r.cardHeight = ch;
    r.anchor = anchor;
    r.bounds = bounds;
    return r;
}

juce::Rectangle<int> centredAbove (juce::Rectangle<float> a, int cw, int ch)
{
    // For the control at (340, 280) sized 120 by 30 and a card of 120 by 40 this gives x = 400 -
    // 60 = 340 and y = 280 - 8 - 40 = 232. Fractions are rounded outwards.
    return juce::Rectangle<float> (a.getCentreX() - (float) cw / 2, a.getY() - 8 - (float) ch, (float) cw, (float) ch)
        .getSmallestIntegerContainer();
}

TEST (TooltipPlacement, ControlGetsCardCentredAboveAndBelowWhenNoRoomAbove)
{
    const juce::Rectangle<float> control (340, 280, 120, 30);
    EXPECT_EQ (placeCard (requestAround (control)), centredAbove (control, 120, 40));

    // A card above would start at 20 - 8 - 40 = -28, outside the area, so it goes below.
    const juce::Rectangle<float> nearTop (340, 20, 120, 30);
    const auto below = placeCard (requestAround (nearTop));
    EXPECT_EQ (below.getY(), 20 + 30 + 8);
    EXPECT_EQ (below.getCentreX(), 400);
}

TEST (TooltipPlacement, PreferBelowSwapsTheThreeHundredthsPenalty)
{
    const juce::Rectangle<float> control (340, 280, 120, 30);
    auto request = requestAround (control);
    request.preferBelow = true;
    EXPECT_EQ (placeCard (request).getY(), 280 + 30 + 8);

    // Anything above that costs more than the 0.03 moves the card below.
    request.preferBelow = false;
    // The card above would span y 232 to 272 and overlap this area, which ends at 260; the card
    // below starts at 318 and is clear of it.
    request.avoids.push_back ({ { 300, 200, 200, 60 }, 0.35f });
    EXPECT_EQ (placeCard (request).getY(), 280 + 30 + 8);
}

TEST (TooltipPlacement, SliderClearanceKeepsTheStripsFree)
{
    TooltipCardLookAndFeel look;
    const juce::Rectangle<int> knob (370, 270, 60, 60);
    look.anchorCallback = [&] (const juce::String&, juce::Point<int>) { return std::optional<TooltipCardLookAndFeel::Anchor> ({ knob, true, 20.0f }); };

    const auto card = look.getTooltipBounds ("GAIN - level", { 400, 300 }, { 0, 0, 800, 600 });
    // The clearance of 20 keeps these strips free as well as the knob itself.
    const juce::Rectangle<int> stripAbove (370, 250, 60, 20), stripBelow (370, 330, 60, 20);
    EXPECT_FALSE (card.intersects (knob));
    EXPECT_FALSE (card.intersects (stripAbove));
    EXPECT_FALSE (card.intersects (stripBelow));
}

TEST (TooltipPlacement, LargePanelIsPlacedAroundTheMouseAndItsCornersAreCandidates)
{
    TooltipCardLookAndFeel look;
    const juce::Rectangle<int> panel (100, 100, 600, 400);
    look.anchorCallback = [&] (const juce::String&, juce::Point<int>) { return std::optional<TooltipCardLookAndFeel::Anchor> ({ panel, false, 0.0f }); };

    // Above the panel's middle: the card sits below the pointer, clear of it.
    const juce::Point<int> mouse (400, 200);
    const auto card = look.getTooltipBounds ("Panel tip", mouse, { 0, 0, 800, 600 });
    EXPECT_GT (card.getY(), mouse.y);
    // 26 pixels to each side of the pointer at (400, 200). The panel's middle is at y = 300, so
    // this pointer is in its upper half.
    EXPECT_FALSE (card.toFloat().intersects (juce::Rectangle<float> (374, 174, 52, 52)));

    // Below the middle it goes above.
    const juce::Point<int> low (400, 420);
    EXPECT_LT (look.getTooltipBounds ("Panel tip", low, { 0, 0, 800, 600 }).getBottom(), low.y);

    // Corners: with the pointer boxed in by heavy avoids, the inner corner of the panel wins.
    PlacementRequest r = requestAround ({ 374, 274, 52, 52 }, 100, 30);
    r.region = panel.toFloat();
    r.avoids.push_back ({ { 0, 0, 800, 440 }, 4.0f });
    // Together the two avoids leave only x from 560 and y from 440 free. The panel's bottom right
    // corner, 8 pixels in, puts the card at x 592 to 692 and y 462 to 492, clear of both.
    r.avoids.push_back ({ { 0, 0, 560, 600 }, 4.0f });
    const auto corner = placeCard (r);
    EXPECT_EQ (corner.getRight(), 100 + 8 + (600 - 16));
    EXPECT_EQ (corner.getBottom(), 100 + 8 + (400 - 16));
}

TEST (TooltipPlacement, WithoutAnchorTheHalfOfThePointerDecides)
{
    TooltipCardLookAndFeel look;
    const auto upper = look.getTooltipBounds ("Plain", { 400, 100 }, { 0, 0, 800, 600 });
    // The area's middle is at y = 300. A pointer at 100 gets its card at 134 or lower down; one at
    // 500 gets a card that ends at 466 or higher up.
    EXPECT_GE (upper.getY(), 100 + 26 + 8);

    const auto lower = look.getTooltipBounds ("Plain", { 400, 500 }, { 0, 0, 800, 600 });
    EXPECT_LE (lower.getBottom(), 500 - 26 - 8);
}

TEST (TooltipPlacement, CardLargerThanTheAreaFallsBackToTheInnerEdge)
{
    auto r = requestAround ({ 40, 40, 20, 20 }, 300, 30, { 0, 0, 200, 100 });
    const auto card = placeCard (r);
    // 300 pixels cannot fit into 200, so the card starts at the margin and runs over the far edge.
    // The same holds for the height below.
    EXPECT_EQ (card.getX(), 6);

    r.cardHeight = 400;
    EXPECT_EQ (placeCard (r).getY(), 6);
}

TEST (TooltipPlacement, MarginIsAtMostAQuarterOfTheArea)
{
    auto r = requestAround ({ 2, 40, 4, 4 }, 100, 10, { 0, 0, 16, 200 });
    r.margin = 6.0f;
    // A quarter of the width of 16 is 4, less than the requested 6.
    EXPECT_EQ (placeCard (r).getX(), 4);
}

TEST (TooltipPlacement, NeverCoversTheAnchor)
{
    // Everywhere but the anchor is expensive; the card still keeps off the anchor.
    auto r = requestAround ({ 300, 250, 200, 100 });
    r.avoids.push_back ({ { 0, 0, 800, 250 }, 1.0f });
    r.avoids.push_back ({ { 0, 350, 800, 250 }, 1.0f });
    r.avoids.push_back ({ { 0, 0, 300, 600 }, 1.0f });
    // The four avoids cover the whole area except the anchor, so their cost alone would favour
    // putting the card on it.
    r.avoids.push_back ({ { 500, 0, 300, 600 }, 1.0f });
    EXPECT_FALSE (placeCard (r).toFloat().intersects (r.anchor));
}

juce::Colour paintedBackground (std::optional<juce::Colour> tint)
{
    TooltipCardLookAndFeel look;
    look.tintCallback = [tint] { return tint; };
    look.getTooltipBounds ("", { 10, 10 }, { 0, 0, 400, 300 });

    juce::Image image (juce::Image::ARGB, 200, 60, true);
    juce::Graphics g (image);
    look.drawTooltip (g, "", 200, 60);
    // The centre of the card, away from its border.
    return image.getPixelAt (100, 30);
}

TEST (TooltipPlacement, TintTakesHueFromTheEditor)
{
    const auto red = paintedBackground (juce::Colour (0xffe01010));
    // The tint is far brighter and stronger than this: brightness and saturation are held down,
    // and the hue carries over.
    EXPECT_NEAR (red.getBrightness(), 0.075f, 0.01f);
    EXPECT_LE (red.getSaturation(), 0.46f);
    EXPECT_GT (red.getRed(), red.getGreen());

    const auto grey = paintedBackground (juce::Colour (0xff808080));
    // Grey has no hue to take, so the three channels must stay equal.
    EXPECT_EQ (grey.getRed(), grey.getGreen());
    EXPECT_EQ (grey.getGreen(), grey.getBlue());

    EXPECT_EQ (paintedBackground (std::nullopt), juce::Colour (0xff0f1115));
}

TEST (TooltipPlacement, CardSizeLeavesElevenAndEightPixelsAroundTheText)
{
    TooltipCardLookAndFeel look;
    const juce::String tip ("Short body");
    const auto card = look.getTooltipBounds (tip, { 400, 100 }, { 0, 0, 800, 600 });
    const auto layout = layoutTooltip (tip, look.chooseWidth (tip), look.style);
    // A centred card of odd width starts half-way into a pixel: the result contains it.
    const int cardWidth = (int) std::ceil (layout.getWidth() + 2.0f + 22.0f);
    EXPECT_GE (card.getWidth(), cardWidth);
    EXPECT_LE (card.getWidth(), cardWidth + 1);
    EXPECT_EQ (card.getHeight(), (int) std::ceil (layout.getHeight() + 16.0f));
}
} // namespace
