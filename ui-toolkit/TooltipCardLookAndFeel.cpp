/*
 * Sizes, places and paints a tooltip card. getTooltipBounds picks a compact text width, asks the
 * callbacks for an anchor and for areas to avoid, and hands both to placeCard, which scores
 * candidate positions and returns the cheapest. drawTooltip then lays the text out again at the
 * same cached width, so the insets and widths used in the two methods have to agree. The tint is
 * sampled while the bounds are worked out and used when painting.
 */
#include "ui-toolkit/TooltipCardLookAndFeel.h"

#include <cmath>
#include <limits>

namespace moskin7::ui
{
namespace
{
constexpr float maxTextWidth = 278.0f;

enum class Side
{
    above,
    below,
    right,
    left,
    corner
};

struct Candidate
{
    float x, y, penalty;
    Side side;
};

bool overlapsStrictly (juce::Rectangle<float> a, juce::Rectangle<float> b) noexcept
{
    if (a.getWidth() <= 0 || a.getHeight() <= 0 || b.getWidth() <= 0 || b.getHeight() <= 0)
        return false;

    return a.getX() < b.getRight() && b.getX() < a.getRight() && a.getY() < b.getBottom() && b.getY() < a.getBottom();
}

// Gives the free distance between two spans on one axis, or 0 where they touch or overlap.
float axisGap (float pos, float size, float anchorPos, float anchorSize) noexcept
{
    const float before = anchorPos - (pos + size);
    const float after = pos - (anchorPos + anchorSize);
    return before > 0 ? std::max (after, before) : std::max (after, 0.0f);
}
} // namespace

juce::Rectangle<int> placeCard (const PlacementRequest& r)
{
    const auto cw = static_cast<float> (r.cardWidth), ch = static_cast<float> (r.cardHeight);
    const float ax = r.anchor.getX(), ay = r.anchor.getY(), aw = r.anchor.getWidth(), ah = r.anchor.getHeight();
    const auto bx = static_cast<float> (r.bounds.getX()), by = static_cast<float> (r.bounds.getY());
    const auto bw = static_cast<float> (r.bounds.getWidth()), bh = static_cast<float> (r.bounds.getHeight());

    // The margin shrinks to a quarter of small bounds, so at least half of each dimension stays
    // usable.
    const float e = std::min ({ r.margin, bw / 4.0f, bh / 4.0f });
    const float innerW = std::max (0.0f, bw - 2.0f * e), innerH = std::max (0.0f, bh - 2.0f * e);
    const float minX = bx + e, minY = by + e;
    // For a card larger than the inner area the maximum collapses onto the minimum, which pins the
    // card to the top left.
    const float maxX = std::max (minX, minX + innerW - cw), maxY = std::max (minY, minY + innerH - ch);

    const auto clampX = [&] (float v) { return v < minX ? minX : std::min (maxX, v); };
    const auto clampY = [&] (float v) { return v < minY ? minY : std::min (maxY, v); };

    std::vector<Candidate> candidates;
    // Room for 12 base positions, up to 12 pushed copies and 4 corners.
    candidates.reserve (28);

    const float centredX = ax + aw / 2.0f - cw / 2.0f;

    for (const float x : { centredX, ax, ax + aw - cw })
    {
        // These small penalties rank otherwise equal places: centred before edge-aligned, and
        // above or below before the sides. A penalty of 0.01 weighs as much as 5 pixels of extra
        // distance in the score below.
        const float alignment = x == centredX ? 0.0f : 0.01f;
        candidates.push_back ({ clampX (x), ay - 8.0f - ch, alignment + (r.preferBelow ? 0.03f : 0.0f), Side::above });
        candidates.push_back ({ clampX (x), ay + ah + 8.0f, alignment + (r.preferBelow ? 0.0f : 0.03f), Side::below });
    }

    const float centredY = ay + ah / 2.0f - ch / 2.0f;

    for (const float y : { centredY, ay, ay + ah - ch })
    {
        const float alignment = y == centredY ? 0.0f : 0.01f;
        candidates.push_back ({ ax + aw + 8.0f, clampY (y), alignment + 0.05f, Side::right });
        candidates.push_back ({ ax - 8.0f - cw, clampY (y), alignment + 0.06f, Side::left });
    }

    // Visits just the base positions while pushed copies are appended behind them. A copy moves
    // past the union of the heavy areas its original overlaps, away from the anchor; the original
    // stays in the running.
    for (size_t i = 0; i < 12; ++i)
    {
        const auto c = candidates[i];
        const juce::Rectangle<float> area (c.x, c.y, cw, ch);
        std::optional<juce::Rectangle<float>> pushed;

        for (const auto& avoid : r.avoids)
            if (avoid.weight >= 1.5f && overlapsStrictly (area, avoid.area))
                pushed = pushed ? pushed->getUnion (avoid.area) : avoid.area;

        if (! pushed || pushed->isEmpty())
            continue;

        auto moved = c;
        moved.penalty += 0.02f;

        switch (c.side)
        {
            case Side::above: moved.y = pushed->getY() - 8.0f - ch; break;
            case Side::below: moved.y = pushed->getBottom() + 8.0f; break;
            case Side::right: moved.x = pushed->getRight() + 8.0f; break;
            case Side::left: moved.x = pushed->getX() - 8.0f - cw; break;
            case Side::corner: break;
        }

        candidates.push_back (moved);
    }

    if (r.region)
    {
        const float left = r.region->getX() + 8.0f, top = r.region->getY() + 8.0f;
        const float right = left + std::max (0.0f, r.region->getWidth() - 16.0f) - cw;
        const float bottom = top + std::max (0.0f, r.region->getHeight() - 16.0f) - ch;

        for (const auto& [x, y] : { std::pair { left, top }, { right, top }, { left, bottom }, { right, bottom } })
            candidates.push_back ({ clampX (x), clampY (y), 0.04f, Side::corner });
    }

    float best = std::numeric_limits<float>::max();
    std::optional<juce::Point<float>> choice;

    // Drops positions that leave the inner bounds or cover the anchor, then scores the rest by
    // penalty, overlap and distance.
    for (const auto& c : candidates)
    {
        if (c.x < minX || c.y < minY || c.x + cw > minX + innerW || c.y + ch > minY + innerH)
            continue;

        const juce::Rectangle<float> area (c.x, c.y, cw, ch);

        if (overlapsStrictly (area, r.anchor))
            continue;

        float score = c.penalty;

        for (const auto& avoid : r.avoids)
        {
            const float ow = std::min (area.getRight(), avoid.area.getRight()) - std::max (area.getX(), avoid.area.getX());
            const float oh = std::min (area.getBottom(), avoid.area.getBottom()) - std::max (area.getY(), avoid.area.getY());

            // Overlap is measured against the smaller of the two areas, so covering half of a
            // small area of weight 1 costs 0.5. The inner and outer minimum of 1 prevent a
            // division by zero.
            if (ow >= 0 && oh >= 0)
                score += ow * oh * avoid.weight
                         / std::max (1.0f, std::min (avoid.area.getWidth() * avoid.area.getHeight(), std::max (cw * ch, 1.0f)));
        }

        const float gx = axisGap (c.x, cw, ax, aw), gy = axisGap (c.y, ch, ay, ah);
        // The normal 8 pixel gap is free; beyond it, 500 pixels cost 1, so a gap of 58 adds 0.1.
        score += std::max (0.0f, std::sqrt (gx * gx + gy * gy) - 8.0f) / 500.0f;

        // The small threshold lets the earlier candidate win a tie, which makes the order of
        // insertion matter.
        if (best - 0.0001f > score)
        {
            best = score;
            choice = juce::Point<float> (c.x, c.y);
        }
    }

    // When no candidate fits, the card goes to the roomier side and is clamped into the bounds,
    // even if it then covers the anchor.
    if (! choice)
    {
        const float roomBelow = (minY + innerH) - (ay + ah), roomAbove = ay - minY;
        const float y = roomBelow >= roomAbove ? ay + ah + 8.0f : ay - 8.0f - ch;
        choice = juce::Point<float> (clampX (centredX), clampY (y));
    }

    // Rounds outwards so no fraction of the card is cut off: x 10.5 with width 100 becomes 10 to
    // 111, which is 101 wide.
    const auto left = static_cast<int> (std::floor (choice->x)), top = static_cast<int> (std::floor (choice->y));
    const auto right = static_cast<int> (std::ceil (choice->x + cw)), bottom = static_cast<int> (std::ceil (choice->y + ch));
    return { left, top, right - left, bottom - top };
}

TooltipCardLookAndFeel::~TooltipCardLookAndFeel() = default;

// Finds a narrow width that needs no more lines than the text takes at maxTextWidth. Only the last
// text is remembered, which suits repeated calls for the same card.
float TooltipCardLookAndFeel::chooseWidth (const juce::String& text)
{
    if (text == cachedText)
        return cachedWidth;

    cachedText = text;

    const auto linesAt = [&] (float width) { return layoutTooltip (text, width, style).getNumLines(); };

    const auto full = layoutTooltip (text, maxTextWidth, style);
    const int lines = full.getNumLines();
    float b = std::ceil (full.getWidth()) + 1.0f;

    b = std::min (b, maxTextWidth);

    // Wrapping at the measured width may still add a line, so the width grows until the line count
    // is back or the maximum is reached.
    while (b < maxTextWidth && linesAt (b) > lines)
        b = std::min (b + 2.0f, maxTextWidth);

    float result = b;

    if (lines >= 2)
    {
        float lo = std::max (0.45f * b, 40.0f);

        if (linesAt (lo) <= lines)
        {
            result = lo;
        }
        else
        {
            // Bisects with b as a width that fits and lo as one that is too narrow. From b 278 and
            // lo 125.1 the first trial is 201. It stops within a pixel or after nine rounds, and b
            // is the answer because it is known to fit.
            for (int i = 0; i < 9 && b - lo > 1.0f; ++i)
            {
                const float mid = std::floor ((lo + b) / 2.0f);

                if (linesAt (mid) <= lines)
                    b = mid;
                else
                    lo = mid;
            }

            result = b;
        }
    }

    cachedWidth = result;
    return result;
}

juce::Rectangle<int> TooltipCardLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> position,
                                                               juce::Rectangle<int> parentArea)
{
    // Sampled until a colour is found, then kept; an empty answer is asked for again next time.
    if (style.tint && ! cachedTint && tintCallback)
        cachedTint = tintCallback();

    const auto layout = layoutTooltip (tipText, chooseWidth (tipText), style);

    PlacementRequest request;
    // 22 and 16 are twice the text insets of 11 and 8 in drawTooltip; the extra 2 leave slack
    // against rewrapping.
    request.cardWidth = static_cast<int> (std::ceil (layout.getWidth() + 2.0f + 22.0f));
    request.cardHeight = static_cast<int> (std::ceil (layout.getHeight() + 16.0f));
    request.bounds = parentArea;
    request.margin = style.screenMargin;

    const auto anchor = anchorCallback ? anchorCallback (tipText, position) : std::nullopt;

    if (avoidCallback)
        request.avoids = avoidCallback (anchor ? anchor->bounds : juce::Rectangle<int>());

    const juce::Rectangle<float> mouseBox (static_cast<float> (position.x - 26), static_cast<float> (position.y - 26), 52.0f, 52.0f);

    if (anchor)
    {
        const auto a = anchor->bounds.toFloat();
        const auto pw = static_cast<float> (parentArea.getWidth()), ph = static_cast<float> (parentArea.getHeight());

        // A large area that is not a control is a poor anchor, so the card is placed by the
        // pointer instead and the area becomes the region for corner positions. In an 800 by 600
        // parent the limit is 57600 square pixels, which 300 by 200 exceeds.
        if (! anchor->isControl && (a.getWidth() * a.getHeight() > pw * 0.12f * ph || a.getHeight() > ph * 0.45f))
        {
            request.anchor = mouseBox;
            request.preferBelow = a.getY() + a.getHeight() / 2.0f > static_cast<float> (position.y);
            request.region = a;
            // The weight of 2.5 is above placeCard's limit of 1.5, so this square around the
            // pointer pushes candidates away.
            request.avoids.push_back ({ { static_cast<float> (position.x - 70), static_cast<float> (position.y - 70), 140.0f, 140.0f }, 2.5f });
        }
        else
        {
            request.anchor = a;

            // Strips above and below the anchor keep the card clear of what is drawn just outside
            // its bounds, as weight 4 also pushes.
            if (const float c = anchor->clearance; c > 0)
            {
                request.avoids.push_back ({ { a.getX(), a.getY() - c, a.getWidth(), c }, 4.0f });
                request.avoids.push_back ({ { a.getX(), a.getBottom(), a.getWidth(), c }, 4.0f });
            }
        }
    }
    else
    {
        request.anchor = mouseBox;
        request.preferBelow = position.y < parentArea.getY() + parentArea.getHeight() / 2;
    }

    return placeCard (request);
}

void TooltipCardLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The tint goes into a copy, so style keeps its own colours. Saturation is capped and
    // brightness fixed, which keeps the card dark whatever colour was sampled.
    auto painted = style;

    if (style.tint && cachedTint)
    {
        const float hue = cachedTint->getHue();
        const float saturation = std::min (cachedTint->getSaturation(), 0.45f);
        painted.background = juce::Colour::fromHSV (hue, saturation, 0.075f, 1.0f);
        painted.border = juce::Colour::fromHSV (hue, saturation * 0.6f, 0.25f, 1.0f);
    }

    const auto w = static_cast<float> (width), h = static_cast<float> (height);

    // The layers go from back to front: the shadow at full size, the background one pixel in, then
    // a border centred at 1.5 so that its one-pixel line falls on whole pixels.
    g.setColour (painted.shadow);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, painted.cornerRadius + 1.0f);

    g.setColour (painted.background);
    g.fillRoundedRectangle (1.0f, 1.0f, std::max (0.0f, w - 2.0f), std::max (0.0f, h - 2.0f), painted.cornerRadius);

    g.setColour (painted.border);
    g.drawRoundedRectangle (1.5f, 1.5f, std::max (0.0f, w - 3.0f), std::max (0.0f, h - 3.0f), painted.cornerRadius, 1.0f);

    layoutTooltip (text, chooseWidth (text), painted)
        .draw (g, { 11.0f, 8.0f, std::max (0.0f, w - 22.0f), std::max (0.0f, h - 16.0f) });
}
} // namespace moskin7::ui
