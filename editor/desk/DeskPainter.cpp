/*
 * Turns design coordinates into whole pixels and draws the desk's names, values, lines, meters and
 * dB scales with them. The larger text routines first test their area against the clip region and
 * return early, which saves measuring and fitting text that would not show. Fonts are passed or
 * built at pixel size, so text widths are compared with design widths only after these are
 * multiplied by scale. The methods set font and colour on the shared graphics context and do not
 * restore them.
 */
#include "editor/desk/DeskPainter.h"

#include "editor/desk/DeskColours.h"
#include "editor/desk/DeskText.h"
#include "editor/desk/ReadoutText.h"
#include "editor/desk/ValueTexts.h"
#include "family/Face.h"

#include <cmath>

namespace corvane::desk
{
namespace
{
constexpr float scaleRangeDb = 60.0f;
constexpr float meterLiveTrack = 0.92f;
constexpr float meterIdleTrack = 0.5f;
// At or below this level a live meter shows its track alone.
constexpr float meterFloor = 0.004f;
constexpr float meterShadeShare = 0.26f;
constexpr juce::uint8 meterShadeAlpha = 0x66;
} // namespace

// The sign of the mark is dropped, so 12 and -12 give the same text.
juce::String dbMarkText (int mark)
{
    if (mark == 0)
        return "0";

    return juce::String::charToString (minusSign) + juce::String (std::abs (mark));
}

// The loop bounds keep a character on both sides of the split, and names shorter than three
// characters give -1. "LEAD VOX L" has length 10 and middle 5; its spaces are at 4 and 8, so 4
// wins.
int nameSplitIndex (const juce::String& t)
{
    const int n = t.length();
    const int middle = n / 2;
    int split = -1;

    for (int i = 1; i <= n - 2; ++i)
        if (t[i] == ' ' && (split < 0 || std::abs (i - middle) < std::abs (split - middle)))
            split = i;

    return split;
}

// Position and size are rounded separately, so touching design rectangles may overlap or part by a
// pixel. At scale 1.5 with no origin, x = 1 and w = 1 give 2 and 2, ending at 4, while a neighbour
// at x = 2 starts at 3.
juce::Rectangle<int> DeskPainter::map (float x, float y, float w, float h) const
{
    return { roundHalfEven (scale * x - originX), roundHalfEven (scale * y - originY), roundHalfEven (scale * w), roundHalfEven (scale * h) };
}

void DeskPainter::text (const juce::String& t, float x, float y, float w, float h, juce::Justification justification,
                        const juce::Font& font, juce::Colour colour) const
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (t, map (x, y, w, h), justification, false);
}

bool DeskPainter::isOutsideClip (float x, float y, float w, float h) const
{
    const auto r = map (x, y, w, h);
    return ! g.clipRegionIntersects ({ r.getX() - 1, r.getY() - 1, r.getWidth() + 2, r.getHeight() + 2 });
}

void DeskPainter::nameLabel (const juce::String& t, float cx, float cy, float w, const juce::Font& font, juce::Colour colour,
                             float lineGap, float lift) const
{
    // The tested area starts 16 above cy and the upper line's box starts at lift + 10 above it, so
    // lift must not exceed 6 or a visible line could be skipped.
    if (isOutsideClip (cx - w / 2.0f - 4.0f, cy - 16.0f, w + 8.0f, lineGap + 32.0f))
        return;

    const float boxWidth = w + 4.0f;
    const float left = cx - boxWidth / 2.0f;
    auto line = [&] (const FittedText& fitted, float top) { text (fitted.text, left, top, boxWidth, 20.0f, juce::Justification::centred, scaledFont (font, fitted.fontScale), colour); };

    if (ostrel::family::textWidth (font, t) <= w * scale)
    {
        line ({ t, 1.0f }, cy - 10.0f);
        return;
    }

    const int split = nameSplitIndex (t);

    // With no usable space the whole name is fitted to a single line.
    if (split < 0)
    {
        line (fitText (*this, t, font, w), cy - 10.0f);
        return;
    }

    // The parts are fitted on their own, so the two lines can end up with different font sizes.
    // The space at the split is dropped.
    line (fitText (*this, t.substring (0, split), font, w), cy - lift - 10.0f);
    line (fitText (*this, t.substring (split + 1), font, w), cy - lift + lineGap - 10.0f);
}

void DeskPainter::valueReadout (const juce::String& t, const juce::String& unit, float cx, float cy, float z,
                                juce::Colour colour) const
{
    // Takes the readout to be at most 160 design pixels wide; a wider one could be skipped while
    // its end is still in view.
    if (isOutsideClip (cx - 80.0f, cy - 1.5f * z, 160.0f, 3.0f * z))
        return;

    using ostrel::family::textWidth;
    const auto numberFont = deskFont (z * scale);
    // The unit is 0.72 of the number's size but not below 10 design pixels: z = 20 gives 14.4, z =
    // 12 gives 10 instead of 8.64.
    const auto unitFont = deskFont (std::max (0.72f * z, 10.0f) * scale);
    const float numberWidth = readoutTextWidth (numberFont, t);
    const bool hasUnit = unit.isNotEmpty();
    const float gap = hasUnit ? 4.0f * scale : 0.0f;
    const float unitWidth = hasUnit ? textWidth (unitFont, unit) : 0.0f;
    const float total = numberWidth + gap + unitWidth;
    const float height = numberFont.getHeight();

    // Number, gap and unit are centred as one block. Widths of 40, 4 and 16 make 60, so the number
    // starts 30 pixels left of the centre.
    const int x0 = roundHalfAway (scale * cx - originX - total / 2.0f);
    const int top = roundHalfEven (scale * cy - originY - height / 2.0f);
    const int boxHeight = roundHalfEven (height);

    g.setFont (numberFont);
    g.setColour (colour);
    drawReadoutText (g, t, { x0, top, static_cast<int> (std::ceil (numberWidth)) + 2, boxHeight });

    if (! hasUnit)
        return;

    g.setFont (unitFont);
    g.setColour (colours::unitGrey);
    // The smaller unit is centred in a box as tall as the number's and would sit too high, so it
    // is moved down by a tenth of z: 2 pixels for z = 20 at scale 1.
    g.drawText (unit, static_cast<int> (static_cast<float> (x0) + numberWidth + gap), top + roundHalfEven (0.1f * z * scale),
                static_cast<int> (std::ceil (unitWidth)) + 2, boxHeight, juce::Justification::centredLeft, false);
}

void DeskPainter::hairline (float x, float y, float w, float k) const
{
    // Together with the lower limit on the next line this keeps the alpha within 0 to 255; the
    // narrowing cast would otherwise wrap for a large or negative k.
    const int a = std::min (255, roundHalfEven (static_cast<float> (colours::translucentWhite.getAlpha()) * k));
    g.setColour (colours::translucentWhite.withAlpha (static_cast<juce::uint8> (std::max (0, a))));
    g.fillRect (roundHalfEven (scale * x - originX), roundHalfEven (scale * y - originY), roundHalfEven (scale * w), 1);
}

void DeskPainter::drawMeterBar (juce::Rectangle<float> bar, float level, juce::Colour c, float a, bool live) const
{
    const auto r = map (bar.getX(), bar.getY(), bar.getWidth(), bar.getHeight());
    g.setColour (colours::deepBackground.withAlpha (alphaFromFraction (live ? meterLiveTrack : meterIdleTrack)));
    g.fillRect (r);

    if (! live || level <= meterFloor)
        return;

    // A level above 1 fills the bar and no more. A bar 200 pixels high at level 0.25 gets 50,
    // measured up from the bottom.
    const int fill = roundHalfEven (static_cast<float> (r.getHeight()) * juce::jlimit (0.0f, 1.0f, level));

    // Too little to show as a whole pixel: the cap would sit below the bar.
    if (fill < 1)
        return;

    const float x = static_cast<float> (r.getX()), w = static_cast<float> (r.getWidth());
    const float top = static_cast<float> (r.getBottom() - fill), f = static_cast<float> (fill);

    // The gradient spans the fill and not the track, so its brightest end moves with the level.
    g.setGradientFill (juce::ColourGradient (c.withAlpha (alphaFromFraction (0.94f * a)), x, top,
                                             c.withAlpha (alphaFromFraction (0.8f * a)), x, top + f, false));
    g.fillRect (juce::Rectangle<float> (x, top, w, f));

    // Each side strip takes 26% of the width, leaving the middle 48% unshaded. Both gradient ends
    // use the same colour, so only the alpha changes across a strip.
    const float shade = meterShadeShare * w;
    const auto dark = colours::deepBackground.withAlpha (meterShadeAlpha);
    const auto clear = colours::deepBackground.withAlpha (static_cast<juce::uint8> (0));
    g.setGradientFill (juce::ColourGradient (dark, x, top, clear, x + shade, top, false));
    g.fillRect (juce::Rectangle<float> (x, top, shade, f));
    g.setGradientFill (juce::ColourGradient (clear, x + w - shade, top, dark, x + w, top, false));
    g.fillRect (juce::Rectangle<float> (x + w - shade, top, shade, f));

    // Drawn last so that the side shading does not darken the cap.
    g.setColour (c.withAlpha (alphaFromFraction (a)));
    g.fillRect (juce::Rectangle<float> (x, top, w, static_cast<float> (std::max (1, roundHalfAway (2.0f * scale)))));
}

void DeskPainter::dbScale (float labelRight, float yTop, float yBottom, const std::vector<int>& marks, float lineStart,
                           float lineEnd) const
{
    const auto font = deskFont (10.0f * scale);
    const auto guide = colours::translucentWhite.withAlpha (
        static_cast<juce::uint8> (roundHalfEven (static_cast<float> (colours::translucentWhite.getAlpha()) * 0.55f)));

    for (const int m : marks)
    {
        // Marks count downwards as positive dB: with yTop = 100 and yBottom = 400, mark 12 lies at
        // 100 + 12 / 60 * 300 = 160. Nothing limits the range, so a mark above 60 lands below
        // yBottom.
        const float y = yTop + static_cast<float> (m) / scaleRangeDb * (yBottom - yTop);
        const juce::Rectangle<int> box (roundHalfEven (scale * (labelRight - 30.0f) - originX), roundHalfEven ((y - 7.0f) * scale - originY),
                                        roundHalfEven (30.0f * scale), roundHalfEven (14.0f * scale));

        if (g.clipRegionIntersects (box))
        {
            g.setFont (font);
            g.setColour (colours::grey);
            g.drawText (dbMarkText (m), box, juce::Justification::centredRight, false);
        }

        // Passing a lineStart that is not less than lineEnd gives labels without guide lines.
        if (lineStart < lineEnd)
        {
            g.setColour (guide);
            g.fillRect (roundHalfEven (scale * lineStart - originX), roundHalfEven (y * scale - originY),
                        roundHalfEven ((lineEnd - lineStart) * scale), 1);
        }
    }
}
} // namespace corvane::desk
