/*
 * Draws the desk header from the layout, captions and button states the component already holds.
 * paint calls one helper per part, and these multiply design positions by scale and round many of
 * them to whole pixels so that edges stay sharp. Hover and press come from the caps and choose the
 * tones. The raised spots under the preset box and the options lights take another path: they are
 * sent as shapes to the art store, which may need a bake first, so they can be absent from a
 * paint. currentLayout must match config before painting.
 */
#include "editor/desk/DeskHeader.h"

#include "editor/desk/DeskHeaderTuning.h"
#include "editor/PixelRounding.h"
#include "editor/desk/DeskView.h"
#include "family/DeckPart.h"
#include "family/art/DrawBakedArt.h"
#include "family/art/Store.h"

#include <cmath>

namespace corvane::desk
{
using namespace deskheader;

void DeskHeader::paint (juce::Graphics& g)
{
    // Physical pixels per logical pixel, held at 1 or more because it is used as a divisor below.
    const float d = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const float s = scale;
    const auto& l = currentLayout;

    paintLogo (g);

    const auto title = headerTitle (config.mode);

    if (title.isNotEmpty())
    {
        g.setFont (headerTitleFont (s));
        g.setColour (face.lightGrey);
        // The left edge repeats the sum in computeLayout, so a change to either must be made in
        // both.
        g.drawText (title, designToPixels (leftMargin() + logoWidth() + titleGap, 14.0f, 200.0f, 20.0f),
                    juce::Justification::centredLeft, false);
    }

    if (config.isBus)
        paintPresetBrowser (g, d);

    // Makes the line a whole number of physical pixels and at least one. With s = 1.25 and d = 2,
    // floor (2.5) = 2 physical pixels, which is 1 logical pixel.
    const float hairline = std::max (1.0f, std::floor (s * d)) / d;
    g.setColour (juce::Colours::white.withAlpha (0.16f));

    for (auto x : l.separators)
        g.fillRect (static_cast<float> (roundHalfEven (x * s)), 15.0f * s, hairline, 18.0f * s);

    paintButtons (g);

    if (chipShown)
        paintUpdateChip (g);

    paintOptionsLights (g, d);
}

void DeskHeader::paintLogo (juce::Graphics& g) const
{
    const auto& chain = logoMipChain();

    if (chain.empty())
        return;

    const float s = scale;
    // The top edge puts the logo's middle on the header's centre line at 24, half of its height of
    // 16 above it.
    const juce::Rectangle<float> target (static_cast<float> (roundHalfEven (leftMargin() * s)),
                                         static_cast<float> (roundHalfEven (24.0f * s - 8.0f * s)), logoWidth() * s, logoHeight * s);
    const float d = g.getInternalContext().getPhysicalPixelScaleFactor();
    const bool software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) != nullptr;
    // The small subtraction lets a level of exactly the wanted height pass despite float rounding:
    // 16 design pixels at s = 1 and d = 2 ask for 31.999, so a level 32 high is accepted.
    const float deviceHeight = target.getHeight() * d - 0.001f;
    size_t level = 0;

    // Walks to the smallest level that is still as tall as the target, so a halved level is not
    // enlarged. From heights 128, 64, 32 and 16 with 31.999 wanted, it stops at 32. Other
    // renderers get the full-size logo.
    if (software)
        while (level + 1 < chain.size() && static_cast<float> (chain[level + 1].getHeight()) >= deviceHeight)
            ++level;

    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (chain[level], target, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
}

// Called for a bus only, which is why the bus art set is named outright here and is the same one
// paintDeckLifts looks up from config.
void DeskHeader::paintPresetBrowser (juce::Graphics& g, float d) const
{
    const float s = scale;
    const auto& l = currentLayout;
    const bool hovered = capHovered (presets.get());
    const bool pressed = capPressed (presets.get());
    const float stroke = 1.2f * s;

    for (int side = 0; side < 2; ++side)
    {
        const auto* cap = side == 0 ? previous.get() : next.get();
        const float c = static_cast<float> (roundHalfEven ((l.presetsLeft + (side == 0 ? 0.0f : 16.0f)) * s));
        // dir mirrors one shape: at 1 the tip lies left of c and the arrow points left, at -1 it
        // points right.
        const float dir = side == 0 ? 1.0f : -1.0f;
        g.setColour (face.toneForState (1, 4, capHovered (cap), capPressed (cap)));
        g.strokePath (chevron ({ c + dir * 1.75f * s, 20.5f * s }, { c - dir * 1.75f * s, 24.0f * s }, { c + dir * 1.75f * s, 27.5f * s }),
                      juce::PathStrokeType (stroke));
    }

    // capHovered is also true while the cap is held, so the second test is what removes the raised
    // box during a press.
    if (hovered && ! pressed)
    {
        const auto* set = ostrel::family::art::Store::get().findContract (deskArtSet (true));

        if (set != nullptr && set->contract.frame[0] >= 1 && set->contract.frame[1] >= 1)
        {
            // Design pixels per unit of the art frame; dividing by it turns design sizes into
            // frame units. With a frame 1880 wide and a design width of 940, k is 0.5 and x = 100
            // becomes 200.
            const float k = designWidth() / static_cast<float> (set->contract.frame[0]);
            const float x = l.presetsLeft + 24.0f, y = 12.0f, w = l.presetsRight - l.presetsLeft - 20.0f, h = 24.0f;
            paintDeckLifts (g, d, { { x / k, y / k, w / k, h / k, 5.0f / k, face.tuning[tuningPit], 3.0f / k } });
        }
    }

    g.setFont (headerPresetFont (s));
    g.setColour (face.toneForState (4, 5, hovered, pressed));
    g.drawText (presetText,
                juce::Rectangle<int> (roundHalfEven ((l.presetsLeft + 32.0f) * s), roundHalfEven (12.0f * s),
                                      roundHalfEven ((l.presetsWidth - 16.5f) * s), roundHalfEven (24.0f * s)),
                juce::Justification::centredLeft, true);

    const float hairline = std::max (1.0f, std::floor (s * d)) / d;
    const float x0 = static_cast<float> (roundHalfEven ((l.presetsLeft - 6.0f) * s));
    // Both ends are rounded before the width is taken from them, so the line's right end does not
    // drift with the rounding of the left.
    const float x1 = static_cast<float> (roundHalfEven (l.presetsRight * s));
    g.setColour (juce::Colours::white.withAlpha (hovered ? 0.34f : 0.22f));
    g.fillRect (x0, static_cast<float> (roundHalfEven (35.0f * s)), x1 - x0, hairline);

    const float x = static_cast<float> (roundHalfEven ((l.presetsRight - 7.0f) * s));
    g.setColour (face.toneForState (1, 4, hovered, pressed));
    g.strokePath (chevron ({ x - 3.5f * s, 24.0f * s - 1.75f * s }, { x, 24.0f * s + 1.75f * s }, { x + 3.5f * s, 24.0f * s - 1.75f * s }),
                  juce::PathStrokeType (stroke));
}

// Runs over buttonCaps but reads buttonRanges, litButtons and config.buttons at the same index, so
// these must have an entry for each cap.
void DeskHeader::paintButtons (juce::Graphics& g) const
{
    const float s = scale;
    g.setFont (headerFont (s));

    for (size_t i = 0; i < buttonCaps.size(); ++i)
    {
        const auto [left, right] = currentLayout.buttonRanges[i];
        const auto* cap = buttonCaps[i].get();
        const bool hovered = capHovered (cap), pressed = capPressed (cap);
        const bool lit = litButtons[i];

        g.setColour (lit ? face.toneForState (4, 5, hovered, pressed) : face.toneForState (1, 3, hovered, pressed));
        // The box grows by 4 on both sides, which leaves the label's centre in place and gives it
        // room beyond its measured width.
        g.drawText (config.buttons[i].label, juce::Rectangle<float> ((left - 4.0f) * s, 14.0f * s, (right - left + 8.0f) * s, 20.0f * s),
                    juce::Justification::centred, false);

        if (lit)
        {
            // The bar is centred on the label whatever its width: a range from 100 to 140 has its
            // middle at 120 and the bar runs from 111 to 129.
            const float mid = (left + right) / 2.0f;
            g.setColour (face.accent);
            g.fillRect (designToPixels (mid - 9.0f, 34.0f, 18.0f, 2.0f));
        }
    }
}

// Reads the chip through its pointer without a null test, so the chip must exist whenever
// chipShown is set. Keyboard focus lights it in the same way as hover.
void DeskHeader::paintUpdateChip (juce::Graphics& g) const
{
    const float s = scale;
    const bool active = capHovered (chip.get()) || ostrel::family::detail::showsFocus (*chip);
    const bool pressed = capPressed (chip.get());
    const auto colour = face.lightColour (active, pressed);
    const auto font = headerFont (s);
    const int y0 = roundHalfEven (12.0f * s), h = roundHalfEven (24.0f * s);
    // Works out where centred text has its baseline in the 24-high box, so the triangle and the
    // chevron can share one middle line, cy, with the text.
    const float baseline = static_cast<float> (y0) + (static_cast<float> (h) - font.getHeight()) / 2.0f + font.getAscent();
    const float ch = capHeight (font);
    const float cy = baseline - ch / 2.0f;
    float x = static_cast<float> (roundHalfEven (currentLayout.chipLeft * s));

    // The triangle's flat base is rounded to a whole pixel to keep it sharp; its tip is 5 design
    // pixels above.
    const float b = static_cast<float> (roundHalfEven (cy + 2.5f * s));
    juce::Path mark;
    mark.addTriangle (x, b, x + 6.0f * s, b, x + 3.0f * s, b - 5.0f * s);
    g.setColour (colour);
    g.fillPath (mark);
    x = static_cast<float> (roundHalfEven (x + chipMarkWidth * s));

    const auto text = chipLabel.toUpperCase();
    const float w = ostrel::family::textWidth (font, text);
    g.setFont (font);
    // The box is a little wider than the text to avoid cutting it off, but x then moves on by the
    // measured width alone, as computeLayout assumed.
    g.drawText (text, juce::Rectangle<float> (x, static_cast<float> (y0), std::ceil (4.0f * s + w), static_cast<float> (h)),
                juce::Justification::centredLeft, false);
    x += w;

    // v is both half the chevron's height and its full width, so its arms slope at 45 degrees.
    const float v = ch * 0.8f * 0.5f;
    const float xc = static_cast<float> (roundHalfEven (x + 6.0f * s));
    g.strokePath (chevron ({ xc, cy - v }, { xc + v, cy }, { xc, cy + v }),
                  juce::PathStrokeType (1.2f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void DeskHeader::paintOptionsLights (juce::Graphics& g, float d) const
{
    const bool hovered = capHovered (options.get());

    if (! hovered)
        return;

    const auto* set = ostrel::family::art::Store::get().findContract (deskArtSet (config.isBus));

    if (set == nullptr || set->contract.frame[0] < 1 || set->contract.frame[1] < 1 || ! set->contract.hasHeader)
        return;

    const float k = designWidth() / static_cast<float> (set->contract.frame[0]);
    // The pits are given in frame units, so the radius is converted too: 1.95 at k = 0.5 becomes
    // 3.9. A box of side 2r with corner radius r makes each light round.
    const float r = optionsLightRadius / k;
    const float amount = face.tuning[capPressed (options.get()) ? tuningLightPressed : tuningLightHovered];
    std::vector<std::array<float, 7>> shapes;

    for (const auto& p : set->contract.headerPits)
        shapes.push_back ({ p.x - r, p.y - r, 2.0f * r, 2.0f * r, r, amount, 0.0f });

    if (! shapes.empty())
        paintDeckLifts (g, d, shapes);
}

// Shapes are in art frame units: x, y, width, height and corner radius, then the strength and one
// further value passed on unchanged. Nothing is drawn if the art set is not found.
void DeskHeader::paintDeckLifts (juce::Graphics& g, float d, const std::vector<std::array<float, 7>>& shapes) const
{
    namespace art = ostrel::family::art;
    auto& store = art::Store::get();
    const auto setName = deskArtSet (config.isBus);
    const auto* set = store.findContract (setName);

    if (set == nullptr || set->contract.frame[0] < 1)
        return;

    const float frameW = static_cast<float> (set->contract.frame[0]), frameH = static_cast<float> (set->contract.frame[1]);
    art::PatchRequest request;
    request.set = setName;
    request.deckWidth = roundHalfEven (static_cast<float> (getWidth()) * d);
    // The height follows the frame's proportions, not the component's height. A frame of 1880 by
    // 1200 in a component 940 wide at d = 2 gives 1880 by 1200 pixels. A frame without height
    // gives 0 and ends at the test below.
    request.deckHeight = roundHalfEven (frameH * static_cast<float> (getWidth()) / frameW * d);

    for (const auto& v : shapes)
        request.lifts.push_back ({ v[0], v[1], v[2], v[3], v[4], v[5], v[6] });

    if (request.deckWidth < 1 || request.deckHeight < 1)
        return;

    art::Patch patch;

    // On screen, a picture that is not ready is left out of this paint: the header is registered
    // for a repaint, then the bake is requested. Without a peer nothing is scheduled, and whatever
    // renderPatch returns is used at once.
    if (getPeer() != nullptr)
    {
        juce::String missing;
        {
            art::RequestScope scope;
            patch = store.renderPatch (request.set, {}, {}, request.deckWidth, request.deckHeight, request.lifts);
            // The key is copied out because the scope object ends with this block.
            missing = scope.missingKey;
        }

        if (missing.isNotEmpty())
        {
            store.addPendingRepaint (const_cast<DeskHeader*> (this), {});
            store.bake (missing, art::patchJob (request), false);
            return;
        }
    }
    else
        patch = store.renderPatch (request.set, {}, {}, request.deckWidth, request.deckHeight, request.lifts);

    if (patch.image.isValid())
        ostrel::family::drawImageCrisp (g, patch.image, d, static_cast<float> (patch.x), static_cast<float> (patch.y));
}
} // namespace corvane::desk
