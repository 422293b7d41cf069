/*
 * Handles a deck key that stands alone, sending popup presses to a callback and other mouse input
 * to the framework button. That button keeps the toggle and press state, while findRegion()
 * supplies the artwork. Both hitTest() and paintButton() use the region's first key rectangle, so
 * without one the key neither draws nor takes the mouse.
 */
#include "family/Key.h"

#include "ui-toolkit/FocusRing.h"

#include "family/art/Store.h"

namespace ostrel::family
{
Key::Key (const juce::String& name, const Face& faceToUse, const juce::String& deckSetName,
          const juce::String& regionName, bool clickingToggles)
    : juce::Button (name), detail::DeckPart (faceToUse, deckSetName, regionName)
{
    setButtonText (name);
    setTitle (name);
    setClickingTogglesState (clickingToggles);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Key::~Key() = default;

void Key::mouseDown (const juce::MouseEvent& e)
{
    // The base class never sees a popup press, with or without a callback set, so it cannot push
    // the key down or click it.
    if (e.mods.isPopupMenu())
    {
        if (onPopupClick)
            onPopupClick (*this, e);
        return;
    }
    juce::Button::mouseDown (e);
}

void Key::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    juce::Button::mouseDrag (e);
}

void Key::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    juce::Button::mouseUp (e);
}

bool Key::hitTest (int x, int y)
{
    const auto* r = findRegion();
    if (r == nullptr || r->keys.empty())
        return false;

    // The key rectangle grown by two design pixels; the rest of the region belongs to the desk.
    const auto k = r->keys.front();
    // At scale 1.5, with deck and component sharing a left edge, a key at x 10 and 20 wide gives
    // left 15 - 3 = 12 and width 30 + 6 = 36, so pixels 12 to 47 hit.
    const float s = scale;
    const float left = static_cast<float> (deckBounds.getX() - getX()) + s * k.getX() - 2.0f * s;
    const float top = static_cast<float> (deckBounds.getY() - getY()) + s * k.getY() - 2.0f * s;
    const float width = std::max (0.0f, s * k.getWidth() + 4.0f * s);
    const float height = std::max (0.0f, s * k.getHeight() + 4.0f * s);
    const auto px = static_cast<float> (x), py = static_cast<float> (y);
    return left <= px && px < left + width && top <= py && py < top + height;
}

void Key::focusGained (FocusChangeType cause)
{
    moskin7::ui::noteFocusGained (*this, cause);
    repaint();
}

void Key::focusLost (FocusChangeType)
{
    moskin7::ui::noteFocusLost (*this);
    repaint();
}

void Key::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto* r = findRegion();
    if (r == nullptr || r->keys.empty())
        return;

    const auto k = r->keys.front();
    const bool lit = getToggleState();

    // Lit and held keys share states[1]; the stem stays empty at rest or when the region has fewer
    // than two states.
    const juce::String stem = (lit || down) && r->states.size() >= 2 ? r->states[1] : juce::String();
    std::vector<art::PatchLight> lights;
    if (lit && ! r->lights.empty())
        lights.push_back (keyLight (r->lights.front().file, face.accent));
    std::vector<art::Lift> lifts;
    // A disabled key gets no lift, and a press takes precedence over hovering.
    if (isEnabled())
    {
        if (down)
            lifts.push_back (pressLift (k));
        else if (highlighted)
            lifts.push_back (hoverLift (k));
    }

    drawPatch (g, *this, stem, lights, lifts);
    drawLegend (g, *this, getButtonText(), { k.getX() + k.getWidth() / 2.0f, k.getY() + k.getHeight() / 2.0f - 3.0f },
                keyLegendColour (*this, lit, highlighted, down), down);

    if (detail::showsFocus (*this))
        drawFocusRing (g, toComponent (*this, k));
}
} // namespace ostrel::family
