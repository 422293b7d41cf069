/*
 * Renders single knob frames by resampling a master body image to the wanted size, then redoing
 * only the region under the cap with the cap and its light laid on. Scaled bodies and finished
 * frames are both kept in renderCache, so frames of one knob share the body work. A paint goes
 * through requestKnobFrame, which either returns the frame or queues a bake job that calls
 * renderKnob again later. The store's lock is held only around cache access here, not while pixels
 * are computed.
 */
#include "family/art/KnobArt.h"

#include "family/art/Store.h"

#include <cmath>

namespace ostrel::family::art
{
namespace
{
struct KnobArtChoice
{
    const Store::SetEntry* set = nullptr;
    const KnobSpec* spec = nullptr;
    bool dim = false;
    int scaleIndex = 0;
};

// Picks the art for one request; a null spec in the result means there is nothing to draw, and
// callers test just that. Dimmed art is used only when both its body and its cap exist, so the two
// never mix.
KnobArtChoice chooseKnobArt (Store& store, const juce::String& setName, int px, int pixelSize, bool dim)
{
    KnobArtChoice choice;
    choice.set = store.findKnobContract (setName, px);

    if (choice.set == nullptr || pixelSize <= 1)
        return {};

    choice.spec = &choice.set->contract.knobs.at (px);
    choice.dim = dim && choice.spec->dimBody.isNotEmpty() && choice.spec->dimCap.isNotEmpty();
    choice.scaleIndex = choice.spec->frame > 0.0f && store.prefersX36 (choice.set, choice.spec->body, pixelSize / choice.spec->frame) ? 1 : 0;
    return choice;
}

// resampleImage refuses a source and destination of different formats, and the scaled body is
// ARGB. A null image passes through for the caller to test.
juce::Image asArgb (const juce::Image& image)
{
    return image.isValid() && image.getFormat() != juce::Image::ARGB ? image.convertedToFormat (juce::Image::ARGB) : image;
}

// Premultiplied "over" in stored values, integer arithmetic.
void layCapCell (const juce::Image& sheet, juce::Point<int> cell, int width, int height, juce::Image& destination, juce::Point<int> at)
{
    const juce::Image::BitmapData src (sheet, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (destination, juce::Image::BitmapData::readWrite);

    if (src.pixelStride != 4 || dst.pixelStride != 4)
        return;

    for (int y = 0; y < height; ++y)
    {
        const int sy = cell.y + y, dy = at.y + y;

        if (sy < 0 || sy >= src.height || dy < 0 || dy >= dst.height)
            continue;

        for (int x = 0; x < width; ++x)
        {
            const int sx = cell.x + x, dx = at.x + x;

            if (sx < 0 || sx >= src.width || dx < 0 || dx >= dst.width)
                continue;

            const auto* cap = src.getPixelPointer (sx, sy);
            const unsigned a = reinterpret_cast<const juce::PixelARGB*> (cap)->getAlpha();

            if (a == 0)
                continue;

            auto* out = dst.getPixelPointer (dx, dy);

            // Alpha goes through the same sum as colour. With a = 128, cap 100 over 200 gives (200
            // * 127 + 127) / 255 + 100 = 200, and an opaque destination stays at 255.
            for (int k = 0; k < 4; ++k)
                out[k] = static_cast<juce::uint8> (std::min (255u, (out[k] * (255u - a) + 127u) / 255u + cap[k]));
        }
    }
}
} // namespace

// Leaves out frame and light, since neither touches the body: a set "A" at 48 and 96 pixels gives
// "A|body|48|96" for all its frames.
juce::String knobBodyKey (const juce::String& setName, int px, int pixelSize, bool dim)
{
    return setName + (dim ? "|bodydim|" : "|body|") + juce::String (px) + "|" + juce::String (pixelSize);
}

juce::String knobFrameKey (const juce::String& setName, int px, int pixelSize, int frame, const LightStyle& style, bool dim)
{
    return setName + (dim ? "|knobdim|" : "|knob|") + juce::String (px) + "|" + juce::String (pixelSize) + "|"
           + juce::String (frame) + styleKey (style);
}

juce::String knobRequestKey (const KnobFrame& frame)
{
    return frame.set + "|" + juce::String (frame.px) + "|" + juce::String (frame.frame) + "|" + juce::String (frame.pixelSize)
           + styleKey (frame.style);
}

juce::Image Store::renderKnob (const juce::String& setName, int px, int frame, const LightStyle& style, int pixelSize, bool dim)
{
    const auto choice = chooseKnobArt (*this, setName, px, pixelSize, dim);

    if (choice.spec == nullptr)
        return {};

    const auto& spec = *choice.spec;
    const auto& master = spec.masters[choice.scaleIndex];
    // Out-of-range frames show the nearest end: with 64 frames, 70 becomes 63.
    const int index = juce::jlimit (0, std::max (0, spec.frames - 1), frame);
    // Built from the chosen set and the effective dim flag, so a dim request that fell back to
    // normal art shares the normal entry.
    const auto frameKey = knobFrameKey (choice.set->name, px, pixelSize, index, style, choice.dim);

    {
        const juce::ScopedLock sl (storeLock);
        if (auto hit = renderCache.get (frameKey); hit.isValid())
            return hit;
    }

    const auto body = asArgb (loadImage (choice.set, choice.dim ? spec.dimBody : spec.body, choice.scaleIndex));
    const auto cap = loadImage (choice.set, choice.dim ? spec.dimCap : spec.cap, choice.scaleIndex);
    const auto light = loadImage (choice.set, spec.light, choice.scaleIndex);

    // Returning before any put keeps a frame with missing images out of the cache.
    if (imagesMissing() || body.isNull() || master.size < 1)
        return {};

    const double f = static_cast<double> (pixelSize) / master.size;
    const auto bodyKey = knobBodyKey (choice.set->name, px, pixelSize, choice.dim);
    juce::Image scaledBody;
    {
        const juce::ScopedLock sl (storeLock);
        scaledBody = renderCache.get (bodyKey);
    }

    if (scaledBody.isNull())
    {
        auto made = makeImage (juce::Image::ARGB, pixelSize, pixelSize);
        juce::Rectangle<int> area (0, 0, pixelSize, pixelSize);
        resampleImage (body, {}, made, {}, area, f, f);

        // The lock was free during resampling, so another thread may have stored this body
        // meanwhile; its copy then wins and this one is dropped.
        const juce::ScopedLock sl (storeLock);
        scaledBody = renderCache.get (bodyKey);
        if (scaledBody.isNull())
        {
            renderCache.put (bodyKey, made);
            scaledBody = made;
        }
    }

    // The cached body is shared by other frames, so the cap must go onto a copy.
    auto result = scaledBody.createCopy();

    if (cap.isValid() && index < static_cast<int> (master.positions.size()))
    {
        const auto at = master.positions[static_cast<size_t> (index)];
        const int cw = master.cellWidth, ch = master.cellHeight;
        // How far, in master pixels, a changed pixel can influence the filtered output, plus one.
        // At f = 0.5 the filter reaches 6, so the margin is 7.
        const int margin = static_cast<int> (std::ceil (3.0 * std::max (1.0 / f, 1.0))) + 1;
        // One margin covers the output pixels to redo and the second the source pixels those read;
        // the rest absorbs rounding to whole output pixels. At f = 0.5 this is 14 + 2 + 1 = 17.
        const int q = 2 * margin + static_cast<int> (std::ceil (1.0 / f)) + 1;
        const auto crop = juce::Rectangle<int> (at.x - q, at.y - q, std::max (cw + 2 * q, 0), std::max (ch + 2 * q, 0))
                              .getIntersection ({ 0, 0, master.size, master.size });
        auto composite = cropToArgb (body, crop);

        const int columns = std::max (1, master.columns);
        // Cells run row by row: with 5 columns, index 7 is column 2 of row 1. The light sheet is
        // read at the same cell.
        const juce::Point<int> cell ((index % columns) * cw, (index / columns) * ch);
        const auto offset = at - crop.getPosition();

        // The cap goes down first so that the light falls on it as well as on the body.
        layCapCell (cap, cell, cw, ch, composite, offset);
        addLight (*colourTables, light, cell, composite, offset, cw, ch, style);

        // Rounded outwards to whole output pixels: at f = 0.5, a cell of width 100 at x = 94
        // redoes columns 43 up to 101.
        const int x0 = static_cast<int> (std::floor ((at.x - margin) * f));
        const int y0 = static_cast<int> (std::floor ((at.y - margin) * f));
        juce::Rectangle<int> area (x0, y0, static_cast<int> (std::ceil ((at.x + cw + margin) * f)) - x0,
                                   static_cast<int> (std::ceil ((at.y + ch + margin) * f)) - y0);
        // Passing the crop's position as origin keeps the sampling grid of the full body, so the
        // redone region joins the rest without a seam.
        resampleImage (composite, crop.getPosition(), result, {}, area, f, f);
    }

    const juce::ScopedLock sl (storeLock);
    if (auto stored = renderCache.get (frameKey); stored.isValid())
        return stored;

    renderCache.put (frameKey, result);
    return result;
}

void Store::prewarmKnob (const juce::String& setName, int px, int pixelSize, bool dim)
{
    const auto choice = chooseKnobArt (*this, setName, px, pixelSize, dim);

    if (choice.spec == nullptr)
        return;

    const auto& spec = *choice.spec;
    loadImage (choice.set, choice.dim ? spec.dimBody : spec.body, choice.scaleIndex);
    loadImage (choice.set, choice.dim ? spec.dimCap : spec.cap, choice.scaleIndex);
    loadImage (choice.set, spec.light, choice.scaleIndex);
}

KnobFrameResult Store::requestKnobFrame (const KnobFrame& frame, juce::Component& requester, juce::Rectangle<int> repaintArea,
                                         bool onScreen)
{
    if (! onScreen)
        return { renderKnob (frame.set, frame.px, frame.frame, frame.style, frame.pixelSize, false), false };

    // Must be alive while renderKnob runs, because its missingKey tells afterwards whether art was
    // lacking.
    RequestScope scope;
    auto image = renderKnob (frame.set, frame.px, frame.frame, frame.style, frame.pixelSize, false);

    if (scope.missingKey.isEmpty())
        return { image, false };

    // Registered before the bake is queued, so the requester is already waiting whenever the bake
    // ends.
    addPendingRepaint (&requester, repaintArea);
    bake (knobRequestKey (frame), makeKnobBakeJob (frame.set, frame.px, frame.frame, frame.style, frame.pixelSize, false), false);
    return { {}, true };
}

Store::Job makeKnobBakeJob (const juce::String& setName, int px, int frame, const LightStyle& style, int pixelSize, bool dim)
{
    return [setName, px, frame, style, pixelSize, dim] (Store& store) { store.renderKnob (setName, px, frame, style, pixelSize, dim); };
}

Store::Job makeKnobPrewarmJob (const juce::String& setName, int px, int pixelSize, bool dim)
{
    return [setName, px, pixelSize, dim] (Store& store) { store.prewarmKnob (setName, px, pixelSize, dim); };
}
} // namespace ostrel::family::art
