/*
 * Paints a key's caption at a spot derived from the key's artwork, and provides helpers for key
 * titles and the controller menu. `paint` asks `textCentre` for the spot, which looks the key up
 * in the art store on each call. It then measures the text, snaps it to physical pixels and picks
 * a colour from the key's state. Without a key, a visible key or matching artwork, nothing is
 * drawn.
 */
#include "editor/desk/KeyCaption.h"

#include "editor/PixelRounding.h"
#include "editor/desk/DeskText.h"
#include "family/art/Store.h"
#include "midi-learn/command/LearnControllerCommand.h"

#include <cmath>

namespace corvane::desk
{
namespace
{
constexpr float captionKerning = 0.08f;
constexpr int disabledLegendTuning = 17;

const ostrel::family::art::Region* keyRegion (const KeyCaption& c)
{
    const auto* r = ostrel::family::art::Store::get().region (c.artSet, c.region);

    if (r == nullptr || c.keyIndex < 0 || c.keyIndex >= static_cast<int> (r->keys.size()))
        return nullptr;

    return r;
}

// Rounds v to a multiple of 1/d: with d = 2, 10.3 becomes 10.5.
float snapped (float v, float d) { return static_cast<float> (roundHalfAway (v * d)) / d; }
} // namespace

std::optional<juce::Point<float>> KeyCaption::textCentre() const
{
    const auto* r = keyRegion (*this);

    if (r == nullptr)
        return std::nullopt;

    const auto& k = r->keys[static_cast<size_t> (keyIndex)];
    // Lower limit of the text space when the region has no light for this index; a light replaces
    // it with its own centre line less 1.
    float e = k.getY() + k.getHeight() - 8.0f;

    if (keyIndex < static_cast<int> (r->lights.size()))
    {
        const auto& light = r->lights[static_cast<size_t> (keyIndex)].rect;
        e = static_cast<float> (light.getY()) + static_cast<float> (light.getHeight()) / 2.0f - 1.0f;
    }

    // Halfway between 4.2 below the key's top and 1.5 above e. A key at y 100, 40 high and without
    // a light, has e = 132 and a centre of 117.35.
    return juce::Point<float> (k.getX() + k.getWidth() / 2.0f, (k.getY() + 1.8f + 2.4f + e - 1.5f) / 2.0f);
}

void KeyCaption::paint (juce::Graphics& g, const ostrel::family::Face& face, float s, float ox, float oy) const
{
    if (key == nullptr || ! key->isVisible())
        return;

    const auto centre = textCentre();

    if (! centre.has_value())
        return;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (deskFont (s * size, false, captionKerning), text, 0.0f, 0.0f);
    const auto b = glyphs.getBoundingBox (0, -1, true);

    const float d = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const bool lit = isLit ? isLit() : key->getToggleState();
    const auto state = key->getState();
    const bool down = state == juce::Button::buttonDown;
    const bool hovered = down || state == juce::Button::buttonOver;

    // Moves the centre of the measured box, not the text origin, onto the target. The box was
    // measured with its baseline at 0, so its own offset must be taken out.
    const float dx = snapped ((centre->x * s - ox) - (b.getWidth() / 2.0f + b.getX()), d);
    float dy = snapped ((centre->y * s - oy) - (b.getHeight() / 2.0f + b.getY()), d);

    // A held key lowers the text by about one design pixel, but at least one physical pixel: s =
    // 0.4 with d = 1 still moves it by 1. Whole physical steps keep the snapping intact.
    if (down)
        dy += static_cast<float> (std::max (1, roundHalfAway (d * s))) / d;

    const auto area = juce::Rectangle<float> (dx + b.getX() - 2.0f, dy + b.getY() - 2.0f, b.getWidth() + 4.0f, b.getHeight() + 4.0f);

    if (! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    if (key->isEnabled())
    {
        g.setColour (face.toneForState (lit ? 4 : 2, lit ? 5 : 4, hovered, down));
    }
    else
    {
        // Capped at 255 before the cast, since a larger value would wrap around in eight bits.
        const float alpha = static_cast<float> (face.grey.getAlpha()) * face.tuning[disabledLegendTuning];
        g.setColour (face.grey.withAlpha (static_cast<juce::uint8> (std::min (255, roundHalfEven (alpha)))));
    }

    glyphs.draw (g, juce::AffineTransform::translation (dx, dy));
}

void moveTextToTitle (juce::Button& button)
{
    // The title must be taken before the text is cleared. A second call finds a title and leaves
    // it alone.
    if (button.getTitle().isEmpty())
        button.setTitle (button.getButtonText());

    button.setButtonText ({});
}

bool buildControllerMenu (juce::Component& component, juce::PopupMenu& menu)
{
    menu.setLookAndFeel (&component.getLookAndFeel());
    return ostrel::midi::showLearnMenu (menu, component);
}

bool showControllerMenu (juce::Component& component)
{
    juce::PopupMenu menu;

    if (! buildControllerMenu (component, menu))
        return false;

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&component));
    return true;
}
} // namespace corvane::desk
