/*
 * Runs a group of keys as one control, with the lit mask as the record that painting reads. In
 * independent mode a cap toggles itself and capClicked() copies the result into the mask; in the
 * other modes capClicked() changes the mask and syncCapsToMask() carries it to the caps. Changes
 * by the user are then reported through onToggle or onSelect. Cap placement, seams and painting
 * all work from the same region, deck bounds and scale, so they must be laid out together.
 */
#include "family/KeyBay.h"

#include <cmath>

namespace ostrel::family
{
namespace
{
// Bits stop at 30 so that the mask stays non-negative as an int; a higher index gives 0 and cannot
// be lit.
juce::uint32 bitOf (int i) noexcept { return i >= 0 && i < 31 ? 1u << i : 0u; }
// Ties go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int roundEven (double v) { return static_cast<int> (std::nearbyint (v)); }
} // namespace

KeyBay::KeyBay (const Face& faceToUse, const juce::String& deckSetName, const juce::String& regionName,
                const juce::StringArray& keyNames, Mode bayMode)
    : detail::DeckPart (faceToUse, deckSetName, regionName), mode (bayMode)
{
    // The bay itself lets the mouse through, so a press between the caps reaches whatever lies
    // behind.
    setInterceptsMouseClicks (false, true);

    for (int i = 0; i < keyNames.size(); ++i)
    {
        auto* c = caps.add (new detail::Cap (keyNames[i]));
        // Elsewhere the mask decides, so a click that the mode refuses leaves the cap's toggle
        // state alone.
        c->setClickingTogglesState (mode == independent);
        // Without this, roleOf() would report an atMostOne cap as a plain button, since it has no
        // radio group and does not toggle on clicks.
        c->setToggleable (true);
        if (mode == alwaysOne)
            c->setRadioGroupId (1);
        c->onVisualChange = [this] { repaint(); };
        c->paintFocus = [this, i] (juce::Graphics& g) { paintCapFocus (g, i); };
        c->onClick = [this, i] { capClicked (i); };
        c->onPopupClick = [this, c] (const juce::MouseEvent& e) {
            if (onKeyPopupClick)
                onKeyPopupClick (*c, e);
        };
        addAndMakeVisible (c);
    }

    if (mode == alwaysOne && ! caps.isEmpty())
        selectKey (0);
}

KeyBay::~KeyBay() = default;

detail::Cap* KeyBay::cap (int index) const { return caps[index]; }

juce::uint32 KeyBay::allKeys() const noexcept
{
    // Three caps give (1 << 3) - 1 = 7. From 31 caps on the result is fixed, because shifting by
    // 32 or more is undefined.
    return caps.size() >= 31 ? 0x7fffffffu : (1u << caps.size()) - 1u;
}

void KeyBay::setLitMask (int mask)
{
    // Bits without a cap are dropped: with three caps, 12 & 7 leaves 4, so key 2 alone is lit.
    lit = static_cast<juce::uint32> (mask) & allKeys();
    syncCapsToMask();
    repaint();
}

// Does not call onSelect; a caller that needs the report makes it. An index outside the caps, such
// as -1, turns all keys off.
void KeyBay::selectKey (int index)
{
    lit = index >= 0 && index < caps.size() ? bitOf (index) : 0u;
    syncCapsToMask();
    repaint();
}

void KeyBay::setKeyColour (int index, std::optional<juce::Colour> colour)
{
    if (index < 0 || index >= caps.size())
        return;
    // The list gets its size on first use; a key without an entry or a colour of its own is lit in
    // the accent.
    keyColours.resize (static_cast<size_t> (caps.size()));
    keyColours[static_cast<size_t> (index)] = colour;
    repaint();
}

void KeyBay::syncCapsToMask()
{
    // While the bay is disabled only the mask changes; enablementChanged() brings the caps up to
    // date later.
    if (! isEnabled())
        return;
    for (int i = 0; i < caps.size(); ++i)
    {
        const bool on = (lit & bitOf (i)) != 0;
        // With a notification this would run onClick and re-enter capClicked().
        if (caps[i]->getToggleState() != on)
            caps[i]->setToggleState (on, juce::dontSendNotification);
    }
}

void KeyBay::enablementChanged()
{
    syncCapsToMask();
    repaint();
}

void KeyBay::capClicked (int index)
{
    auto* c = caps[index];
    if (mode == independent)
    {
        const bool on = c->getToggleState();
        lit = on ? (lit | bitOf (index)) : (lit & ~bitOf (index));
        repaint();
        // A toggle made by code has updated the mask by now, but it is not reported as the user's.
        if (c->userClickDepth <= 0)
            return;
        if (onToggle)
            onToggle (index, on);
        return;
    }

    if (c->userClickDepth <= 0)
    {
        // Code has flipped a cap that does not own its state, so the cap is put back to what the
        // mask says.
        syncCapsToMask();
        return;
    }

    const bool wasLit = (lit & bitOf (index)) != 0;
    if (wasLit && mode == alwaysOne)
        return;

    // Only atMostOne gets here with a lit key; -1 then clears the mask and tells the owner that no
    // key is lit.
    const int next = wasLit ? -1 : index;
    selectKey (next);
    if (onSelect)
        onSelect (next); // may delete the bay
}

bool KeyBay::keyPressed (const juce::KeyPress& key)
{
    if (mode == independent)
        return false;

    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    int direction = 0;
    if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::upKey))
        direction = -1;
    else if (key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::downKey))
        direction = 1;
    if (direction == 0 || caps.isEmpty())
        return false;

    int lowestLit = -1;
    for (int i = 0; i < caps.size() && lowestLit < 0; ++i)
        if ((lit & bitOf (i)) != 0)
            lowestLit = i;

    int next;
    // Stops at the ends instead of wrapping: left from key 0 gives -1, limited to 0. As that key
    // is lit already, onSelect is not called, but the press is still consumed and the key takes
    // focus.
    if (lowestLit >= 0)
        next = juce::jlimit (0, caps.size() - 1, lowestLit + direction);
    else
    {
        int focused = -1;
        for (int i = 0; i < caps.size() && focused < 0; ++i)
            if (caps[i]->hasKeyboardFocus (false))
                focused = i;
        // With nothing lit, an arrow lights the focused key itself; with no focus either, both
        // directions end at key 0.
        next = focused >= 0 ? focused : juce::jlimit (0, caps.size() - 1, -1 + direction);
    }

    // onSelect may delete the bay, so the focus step has to check that it still exists.
    const SafePointer<KeyBay> self (this);
    if (next != lowestLit)
    {
        lit = bitOf (next);
        syncCapsToMask();
        repaint();
        if (onSelect)
            onSelect (next);
    }

    if (self != nullptr)
        caps[next]->grabKeyboardFocus();
    return true;
}

void KeyBay::resized() { placeCaps(); }

void KeyBay::placeOnDeck (juce::Rectangle<int> deck)
{
    setBounds (regionBounds (deck));
    // setBounds() calls resized() only when the size changes, so a plain move relies on this call.
    placeCaps();
    repaint();
}

void KeyBay::placeCaps()
{
    const auto* r = findRegion();
    if (r == nullptr)
        return;

    const double s = scale;
    const double dx = deckBounds.getX() - getX(), dy = deckBounds.getY() - getY();
    // The counts of names and region keys may differ; a cap without a rectangle keeps the bounds
    // it had.
    const int n = std::min (caps.size(), static_cast<int> (r->keys.size()));
    for (int i = 0; i < n; ++i)
    {
        // A cap reaches 1.5 design pixels past its key: at scale 2, x 10 and width 20 give 20 - 3
        // = 17 and 40 + 6 = 46, before the bay's offset.
        const auto& k = r->keys[static_cast<size_t> (i)];
        caps[i]->setBounds (roundEven (dx + s * k.getX() - 1.5 * s), roundEven (dy + s * k.getY() - 1.5 * s),
                            roundEven (std::max (0.0, s * k.getWidth() + 3.0 * s)),
                            roundEven (std::max (0.0, s * k.getHeight() + 3.0 * s)));
    }
}

void KeyBay::paintCapFocus (juce::Graphics& g, int index) const
{
    const auto* r = findRegion();
    if (r == nullptr || index >= static_cast<int> (r->keys.size()))
        return;
    const auto* c = caps[index];
    // The ring is drawn from the cap's own paint call, whose origin is the cap's corner, so bay
    // coordinates are shifted back by the cap's position.
    drawFocusRing (g, toComponent (*this, r->keys[static_cast<size_t> (index)]).translated (static_cast<float> (-c->getX()), static_cast<float> (-c->getY())));
}

// A held key counts as active before its click lights it, so its crop and seams change at the
// press.
juce::uint32 KeyBay::activeMask() const
{
    const auto* r = findRegion();
    const int n = r != nullptr ? std::min (caps.size(), static_cast<int> (r->keys.size())) : 0;
    const juce::uint32 limit = n >= 31 ? 0x7fffffffu : (1u << n) - 1u;
    juce::uint32 active = lit & limit;
    for (int i = 0; i < n; ++i)
        if (caps[i]->getState() == juce::Button::buttonDown)
            active |= bitOf (i);
    return active;
}

bool KeyBay::isHorizontal (const art::Region& r) const
{
    const int n = std::min (caps.size(), static_cast<int> (r.keys.size()));
    // A single key counts as vertical; being both first and last, it still gets the whole region
    // in paint().
    if (n < 2)
        return false;
    const auto a = r.keys[0].getCentre(), b = r.keys[1].getCentre();
    return std::abs (a.x - b.x) > std::abs (a.y - b.y);
}

int KeyBay::seamPosition (int i) const
{
    const auto* r = findRegion();
    if (r == nullptr || i < 0 || i + 1 >= static_cast<int> (r->keys.size()))
        return 0;

    const auto& a = r->keys[static_cast<size_t> (i)];
    const auto& b = r->keys[static_cast<size_t> (i + 1)];
    const double s = scale;
    const double x = isHorizontal (*r) ? deckBounds.getX() - getX() + s * ((a.getRight() + static_cast<double> (b.getX())) / 2.0)
                                       : deckBounds.getY() - getY() + s * ((a.getBottom() + static_cast<double> (b.getY())) / 2.0);

    // A seam between two pixels goes to the active key.
    const auto active = activeMask();
    // With the seam at 20.5, an active first key gives floor (21.0) = 21 and gains the pixel; an
    // active second key gives ceil (20.0) = 20. If both or neither are active, rounding to even
    // gives 20.
    const bool first = (active & bitOf (i)) != 0, second = (active & bitOf (i + 1)) != 0;
    if (first && ! second)
        return static_cast<int> (std::floor (x + 0.5));
    if (second && ! first)
        return static_cast<int> (std::ceil (x - 0.5));
    return roundEven (x);
}

void KeyBay::paint (juce::Graphics& g)
{
    const auto* r = findRegion();
    if (r == nullptr)
        return;

    const int n = std::min (caps.size(), static_cast<int> (r->keys.size()));
    const juce::uint32 limit = n >= 31 ? 0x7fffffffu : (1u << n) - 1u;
    const juce::uint32 shownLit = lit & limit;
    const juce::uint32 active = activeMask();

    const double s = scale;
    const double L = deckBounds.getX() - getX() + s * r->rect.getX();
    const double T = deckBounds.getY() - getY() + s * r->rect.getY();
    const int left = roundEven (L), right = roundEven (L + s * r->rect.getWidth());
    const int top = roundEven (T), bottom = roundEven (T + s * r->rect.getHeight());
    const bool horizontal = isHorizontal (*r);

    for (int i = 0; i < n; ++i)
    {
        const auto* c = caps[i];
        const auto& k = r->keys[static_cast<size_t> (i)];
        const bool showLight = (shownLit & bitOf (i)) != 0 && i < static_cast<int> (r->lights.size());

        // The states are indexed by a mask with just this key's bit, so an active key 2 takes
        // states[4].
        const int stateNumber = (active & bitOf (i)) != 0 ? (1 << i) : 0;
        const juce::String stem = stateNumber < r->states.size() ? r->states[stateNumber] : juce::String();

        std::vector<art::Lift> lifts;
        if (c->isEnabled())
        {
            if (c->getState() == juce::Button::buttonDown)
                lifts.push_back (pressLift (k));
            else if (c->getState() == juce::Button::buttonOver)
                lifts.push_back (hoverLift (k));
        }

        std::vector<art::PatchLight> lights;
        if (showLight)
        {
            const auto& own = static_cast<size_t> (i) < keyColours.size() ? keyColours[static_cast<size_t> (i)] : std::nullopt;
            lights.push_back (keyLight (r->lights[static_cast<size_t> (i)].file, own.value_or (face.accent)));
        }

        if (stem.isEmpty() && lights.empty() && lifts.empty())
            continue;

        // The outer slices run to the region's edges and neighbours share one seam value, so
        // slices neither overlap nor leave a gap.
        const int from = i == 0 ? (horizontal ? left : top) : seamPosition (i - 1);
        const int to = i == n - 1 ? (horizontal ? right : bottom) : seamPosition (i);
        const auto slice = horizontal ? juce::Rectangle<int>::leftTopRightBottom (from, top, to, bottom)
                                      : juce::Rectangle<int>::leftTopRightBottom (left, from, right, to);

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (slice);
        drawPatch (g, *this, stem, lights, lifts);
    }

    // Legends get a pass of their own, after the patches and outside the slice clips, so a
    // neighbour's patch cannot cover them.
    for (int i = 0; i < n; ++i)
    {
        const auto* c = caps[i];
        const auto& k = r->keys[static_cast<size_t> (i)];
        const bool down = c->getState() == juce::Button::buttonDown;
        const bool over = down || c->getState() == juce::Button::buttonOver;
        drawLegend (g, *this, c->getButtonText(), { k.getX() + k.getWidth() / 2.0f, k.getY() + k.getHeight() / 2.0f - 3.0f },
                    keyLegendColour (*this, (shownLit & bitOf (i)) != 0, over, down), down);
    }
}
} // namespace ostrel::family
