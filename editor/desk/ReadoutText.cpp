#include "editor/desk/ReadoutText.h"
#include "editor/desk/ValueTexts.h"

#include "family/Face.h"

#include <algorithm>
#include <cmath>

namespace corvane::desk
{
namespace
{
// Proportions against the height of the font's "0": the stroke of a regular digit's
// bowl, the figure's width, and the space either side of it.
constexpr float strokeToHeight = 0.118f;
constexpr float widthToHeight = 1.5f;
constexpr float sideBearingToHeight = 0.07f;
constexpr int curveSegments = 96;

// The ink of the font's "0" above (negative) and below its baseline.
juce::Range<float> zeroInk (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "0", 0.0f, 0.0f);
    juce::Path zero;
    glyphs.createPath (zero);
    const auto bounds = zero.getBounds();

    if (bounds.isEmpty())
        return { -0.7f * font.getAscent(), 0.0f };

    return { bounds.getY(), bounds.getBottom() };
}

// The sign's advance: its width and a side bearing either side, before its edges are
// moved onto device pixels, so what follows it does not depend on where it lands.
float infinityAdvance (float zeroHeight) { return (widthToHeight + 2.0f * sideBearingToHeight) * zeroHeight; }

float toDevicePixel (float v, float pixelScale) { return std::round (v * pixelScale) / pixelScale; }

// Calls `run` for each stretch of text between signs and `sign` for each sign, in order.
template <typename Run, typename Sign>
void forEachPart (const juce::String& text, Run&& run, Sign&& sign)
{
    int start = 0;
    const int n = text.length();

    for (int i = 0; i <= n; ++i)
    {
        if (i < n && text[i] != infinitySign)
            continue;

        if (i > start)
            run (text.substring (start, i));

        if (i < n)
            sign();

        start = i + 1;
    }
}
} // namespace

InfinitySign makeInfinitySign (const juce::Font& font, float left, float baseline, float pixelScale)
{
    const float k = pixelScale > 0.0f ? pixelScale : 1.0f;
    const auto ink = zeroInk (font);
    const float h = ink.getLength();
    const float side = sideBearingToHeight * h;
    const float stroke = strokeToHeight * h;

    // Edges on whole device pixels, at least one pixel tall and wide.
    const float top = toDevicePixel (baseline + ink.getStart(), k);
    const float height = std::max (1.0f / k, toDevicePixel (h, k));
    const float x0 = toDevicePixel (left + side, k);
    const float width = std::max (1.0f / k, toDevicePixel (widthToHeight * h, k));

    // The centre line, a lemniscate of Gerono on its side: two loops through the centre,
    // the stroke's outer edge touching the box on all four sides.
    const float cx = x0 + width / 2.0f, cy = top + height / 2.0f;
    const float rx = (width - stroke) / 2.0f, ry = height - stroke;
    juce::Path centreLine;

    for (int i = 0; i <= curveSegments; ++i)
    {
        const float t = juce::MathConstants<float>::twoPi * static_cast<float> (i) / static_cast<float> (curveSegments);
        const juce::Point<float> p (cx + rx * std::cos (t), cy + ry * std::sin (t) * std::cos (t));

        if (i == 0)
            centreLine.startNewSubPath (p);
        else
            centreLine.lineTo (p);
    }
    centreLine.closeSubPath();

    InfinitySign sign;
    juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (sign.outline, centreLine);
    sign.advance = infinityAdvance (h);
    return sign;
}

float readoutTextWidth (const juce::Font& font, const juce::String& text)
{
    if (! text.containsChar (infinitySign))
        return ostrel::family::textWidth (font, text);

    float width = 0.0f;
    forEachPart (
        text, [&] (const juce::String& run) { width += ostrel::family::textWidth (font, run); },
        [&] { width += infinityAdvance (zeroInk (font).getLength()); });
    return width;
}

void drawReadoutText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box)
{
    if (! text.containsChar (infinitySign))
    {
        g.drawText (text, box, juce::Justification::centredLeft, false);
        return;
    }

    // The framework centres a line's ascent-to-descent box in the area.
    const auto font = g.getCurrentFont();
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float baseline = static_cast<float> (box.getY()) + (static_cast<float> (box.getHeight()) - font.getHeight()) / 2.0f + font.getAscent();
    float x = static_cast<float> (box.getX());

    juce::GlyphArrangement glyphs;
    juce::Path signs;
    forEachPart (
        text,
        [&] (const juce::String& run) {
            glyphs.addLineOfText (font, run, x, baseline);
            x += ostrel::family::textWidth (font, run);
        },
        [&] {
            const auto sign = makeInfinitySign (font, x, baseline, pixelScale);
            signs.addPath (sign.outline);
            x += sign.advance;
        });

    glyphs.draw (g);
    g.fillPath (signs);
}
} // namespace corvane::desk
