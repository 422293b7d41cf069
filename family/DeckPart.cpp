/*
 * Places a control over one region of a deck's art and draws its patches, legends and focus ring.
 * The owner calls regionBounds first: it stores deckBounds and scale, which the mapping and
 * drawing then read. Contract positions are in design pixels; toComponent turns them into the
 * control's own logical pixels, while drawPatch works in device pixels of the whole deck.
 */
#include "family/DeckPart.h"

#include "ui-toolkit/FocusRing.h"

#include "family/art/DrawBakedArt.h"
#include "family/art/Store.h"

#include <cmath>

namespace ostrel::family::detail
{
namespace
{
int roundEven (double v) { return static_cast<int> (std::nearbyint (v)); }
} // namespace

DeckPart::DeckPart (const Face& faceToUse, const juce::String& deckSetName, const juce::String& regionName)
    : face (faceToUse), deckSet (deckSetName), region (regionName)
{
}

const art::Region* DeckPart::findRegion() const { return art::Store::get().region (deckSet, region); }

juce::Rectangle<int> DeckPart::regionBounds (juce::Rectangle<int> deck)
{
    deckBounds = deck;
    const auto* set = art::Store::get().findContract (deckSet);
    const int frameWidth = set != nullptr ? set->contract.frame[0] : 0;
    // A missing set or zero frame width falls back to scale 1, which avoids dividing by zero.
    scale = frameWidth > 0 ? static_cast<float> (deck.getWidth()) / static_cast<float> (frameWidth) : 1.0f;

    const auto* r = findRegion();
    if (r == nullptr)
        return {};

    const auto& rect = r->rect;
    const juce::Rectangle<float> grown (static_cast<float> (rect.getX() - 1), static_cast<float> (rect.getY() - 1),
                                        static_cast<float> (std::max (rect.getWidth() + 2, 0)),
                                        static_cast<float> (std::max (rect.getHeight() + 2, 0)));
    // A 1000-wide frame on a 500-wide deck at (10, 20): a region (100, 40, 60, 20) grows to (99,
    // 39, 62, 22), halves to (49.5, 19.5, 31, 11), rounds outwards to (49, 19, 32, 12) and returns
    // as (59, 39, 32, 12).
    return (grown * scale).getSmallestIntegerContainer() + deck.getPosition();
}

juce::Point<float> DeckPart::toComponent (const juce::Component& c, juce::Point<float> design) const
{
    // Both positions must be in the same parent's coordinates. With the deck at x 10, the control
    // at x 59 and scale 0.5, design x 100 lands on -49 + 50 = 1.
    return { static_cast<float> (deckBounds.getX() - c.getX()) + scale * design.x,
             static_cast<float> (deckBounds.getY() - c.getY()) + scale * design.y };
}

juce::Rectangle<float> DeckPart::toComponent (const juce::Component& c, juce::Rectangle<float> design) const
{
    const auto p = toComponent (c, design.getPosition());
    return { p.x, p.y, scale * design.getWidth(), scale * design.getHeight() };
}

void DeckPart::drawPatch (juce::Graphics& g, juce::Component& owner, const juce::String& state,
                          const std::vector<art::PatchLight>& lights, const std::vector<art::Lift>& lifts) const
{
    const float a = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const art::PatchRequest request { deckSet, state, lights, roundEven (deckBounds.getWidth() * static_cast<double> (a)),
                                      roundEven (deckBounds.getHeight() * static_cast<double> (a)), lifts };
    auto& store = art::Store::get();

    art::Patch patch;
    // In a window, a patch still to be baked is requested and this pass draws nothing; without a
    // peer there is no window to repaint later, so the result is drawn at once.
    if (owner.getPeer() != nullptr)
    {
        juce::String missing;
        {
            art::RequestScope scope;
            patch = store.renderPatch (request.set, request.state, request.lights, request.deckWidth, request.deckHeight, request.lifts);
            missing = scope.missingKey;
        }
        if (missing.isNotEmpty())
        {
            store.addPendingRepaint (&owner, {});
            store.bake (missing, art::patchJob (request), false);
            return;
        }
    }
    else
        patch = store.renderPatch (request.set, request.state, request.lights, request.deckWidth, request.deckHeight, request.lifts);

    // The patch position counts device pixels from the deck's corner, so the owner's offset is
    // multiplied by a before it is subtracted: patch.x 98 with an owner 49 to the right at a = 2
    // lands on 0.
    if (patch.image.isValid())
        drawImageCrisp (g, patch.image, a, static_cast<float> (patch.x) - static_cast<float> (owner.getX() - deckBounds.getX()) * a,
                        static_cast<float> (patch.y) - static_cast<float> (owner.getY() - deckBounds.getY()) * a);
}

juce::Colour DeckPart::legendColour (bool lit, bool highlighted, bool pressed) const
{
    // A pressed legend gets tone 3 whether lit or not, as toneForState works out 4 - 1 for both
    // pairs.
    return lit ? face.toneForState (4, 5, highlighted, pressed) : face.toneForState (2, 4, highlighted, pressed);
}

juce::Colour DeckPart::keyLegendColour (const juce::Component& c, bool lit, bool highlighted, bool pressed) const
{
    if (c.isEnabled())
        return legendColour (lit, highlighted, pressed);
    // The cap keeps a tuning factor above 1 from wrapping the 8-bit alpha.
    const int alpha = std::min (255, juce::roundToInt (face.grey.getAlpha() * face.tuning[17]));
    return face.grey.withAlpha (static_cast<juce::uint8> (alpha));
}

void DeckPart::drawLegend (juce::Graphics& g, const juce::Component& owner, const juce::String& text,
                           juce::Point<float> centre, juce::Colour colour, bool pressed) const
{
    const auto p = toComponent (owner, centre);
    const auto font = art::Store::get().font (12.0f * scale, false);
    const float fh = font.getHeight();
    juce::Rectangle<float> box (static_cast<float> (roundEven (p.x - 150.0f * scale)), static_cast<float> (roundEven (p.y - fh)),
                                static_cast<float> (roundEven (300.0f * scale)), static_cast<float> (roundEven (2.0f * fh)));
    // Applied after the box is rounded, or a drop of half a logical pixel could be lost.
    if (pressed)
        box.translate (0.0f, pressedLegendDrop (g.getInternalContext().getPhysicalPixelScaleFactor(), scale));

    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, false);
}

void DeckPart::drawFocusRing (juce::Graphics& g, juce::Rectangle<float> r) const
{
    g.setColour (face.grey.withAlpha (static_cast<juce::uint8> (0xd9)));
    g.drawRoundedRectangle (r.reduced (3.0f * scale), 2.5f * scale, 1.0f);
}

art::Lift DeckPart::pressLift (juce::Rectangle<float> k) const
{
    return { k.getX() + 1.8f, k.getY() + 1.8f, std::max (0.0f, k.getWidth() - 3.6f), std::max (0.0f, k.getHeight() - 3.6f),
             2.2f, face.tuning[19], 0.0f };
}

art::Lift DeckPart::hoverLift (juce::Rectangle<float> k) const
{
    // The inset is 4.2 design pixels on each side, as 3.6 + 4.8 = 8.4 comes off each dimension: a
    // 40-wide key gives 31.6, and a 6-wide one stops at 0.
    return { k.getX() + 4.2f, k.getY() + 4.2f, std::max (0.0f, std::max (0.0f, k.getWidth() - 3.6f) - 4.8f),
             std::max (0.0f, std::max (0.0f, k.getHeight() - 3.6f) - 4.8f), 0.5f, face.tuning[18], 0.0f };
}

art::PatchLight DeckPart::keyLight (const juce::String& file, juce::Colour colour) const
{
    return { file, { colour.getARGB(), face.tuning[4], 0.0f, 1.0f } };
}

float pressedLegendDrop (float physicalScale, float scale)
{
    const float s = std::max (1.0f, physicalScale);
    // Rounded in device pixels, then converted back to logical ones: scale 0.7 at physicalScale 2
    // gives round (1.4) / 2 = 0.5.
    return std::max (1.0f, std::round (s * scale)) / s;
}

bool showsFocus (const juce::Component& c)
{
    return moskin7::ui::showsFocusRing (c, true) || c.getProperties().contains (forceFocusProperty);
}
} // namespace ostrel::family::detail
