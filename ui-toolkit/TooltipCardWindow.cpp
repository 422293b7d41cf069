/*
 * Decides when a tooltip card appears, what it says and what it must not cover. The framework
 * polls getTipFor, which takes one reading of clock, mouse and buttons, runs it through a small
 * state machine of resting and showing, and returns the card text or an empty string for no card.
 * A press or handleMouseGesture closes the card, marks its key as dismissed and starts a quiet
 * period. The look calls back for the anchor, the areas to avoid and a tint, which are worked out
 * from the parent's component tree.
 */
#include "ui-toolkit/TooltipCardWindow.h"

namespace moskin7::ui
{
namespace
{
constexpr size_t maxSeenKeys = 1024;

template <typename Type>
bool isA (const juce::Component& c) noexcept
{
    return dynamic_cast<const Type*> (&c) != nullptr;
}
} // namespace

// Joins the component's address with the tip's title, or with the whole text if there is no title.
// A tip whose detail changes under the same title thus keeps its key and its card; an empty key
// means there is no tip.
juce::String tooltipKey (const juce::Component* component, const juce::String& text)
{
    if (text.isEmpty())
        return {};

    const auto parts = parseTooltipParts (text);
    return juce::String::toHexString (static_cast<juce::pointer_sized_int> (reinterpret_cast<juce::pointer_sized_uint> (component)))
           + "|" + (parts.title.isNotEmpty() ? parts.title : text);
}

const juce::String& TooltipCardWindow::tooltipsOffHint()
{
    static const juce::String hint = juce::String::fromUTF8 ("Turn tooltips off in the options menu (\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2).");
    return hint;
}

// The base class gets a delay of 0 because getTipFor applies the delays itself; its own delay is
// at least 100 ms.
TooltipCardWindow::TooltipCardWindow (juce::Component* parent, int delayMs)
    : juce::TooltipWindow (parent, 0), showDelayMs (std::max (100, delayMs))
{
    world.clock = [] { return juce::Time::getMillisecondCounter(); };
    world.mousePosition = [] {
        auto& desktop = juce::Desktop::getInstance();
        auto p = desktop.getMainMouseSource().getScreenPosition();
        const float scale = desktop.getGlobalScaleFactor();
        return scale != 1.0f ? p / scale : p;
    };
    world.anyButtonDown = [] { return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown(); };
    // The qualified call reaches the base version; an unqualified one would come back into this
    // class's override and recurse.
    world.frameworkTip = [this] (juce::Component& c) { return juce::TooltipWindow::getTipFor (c); };

    setOpaque (false);
    // The card lets the mouse through, so it does not become the component under the pointer
    // itself.
    setInterceptsMouseClicks (false, false);

    look.anchorCallback = [this] (const juce::String& tip, juce::Point<int> p) { return findAnchor (tip, p); };
    look.avoidCallback = [this] (juce::Rectangle<int> anchor) { return collectAvoids (anchor); };
    look.tintCallback = [this] { return sampleTint(); };
    setLookAndFeel (&look);

    juce::Desktop::getInstance().addGlobalMouseListener (&watch);
}

TooltipCardWindow::~TooltipCardWindow()
{
    // Both registrations hold pointers to members, so they are undone before those members are
    // destroyed.
    juce::Desktop::getInstance().removeGlobalMouseListener (&watch);
    setLookAndFeel (nullptr);
}

juce::String TooltipCardWindow::clientTip (juce::Component& component)
{
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        if (! component.isCurrentlyBlockedByAnotherModalComponent())
            return client->getTooltip();

    return {};
}

void TooltipCardWindow::startQuietPeriod (juce::uint32 now)
{
    quietUntilMs = now + static_cast<juce::uint32> (pressQuietMs);
    quietActive = true;
}

bool TooltipCardWindow::inQuietPeriod (juce::uint32 now)
{
    // A signed difference of the wrapping 32-bit counter; the flag keeps a long-past
    // deadline from reading as future once the counter has moved 2^31 ms on.
    if (quietActive && static_cast<juce::int32> (quietUntilMs - now) <= 0)
        quietActive = false;

    return quietActive;
}

// Records the time of closing, which rest uses for the shorter delay. hasClosed is needed because
// a lastHideMs of 0 could otherwise pass for a recent close.
void TooltipCardWindow::closeCard (juce::uint32 now)
{
    if (state != CardState::showing)
        return;

    state = CardState::resting;
    hasClosed = true;
    lastHideMs = now;
}

void TooltipCardWindow::restartRest (const Tick& tick)
{
    restStartMs = tick.now;
    restPos = tick.mouse;
}

juce::String TooltipCardWindow::getTipFor (juce::Component& c)
{
    const Tick tick { world.clock(), world.mousePosition(), world.anyButtonDown() };

    // Comes first, so that the state is up to date before the press or movement is judged.
    noticeFrameworkHide (tick.now);
    const auto tip = tipUnderMouse (c, tick.buttonDown);
    const auto key = tooltipKey (&c, tip);
    const auto mode = tick.buttonDown ? pressed (key, tick) : followMouse (key, tick);

    if (mode == CardMode::none)
    {
        // Clearing the text makes cardFor build a new card, with its own hint, next time.
        cardText.clear();
        return {};
    }

    return cardFor (c, tip, key, mode);
}

void TooltipCardWindow::noticeFrameworkHide (juce::uint32 now)
{
    if (state != CardState::showing)
        return;

    // The state turns to showing before the window is on screen, so an invisible window counts as
    // hidden only after it has been seen visible.
    if (isVisible())
    {
        wasVisible = true;
    }
    else if (wasVisible)
    {
        // The framework hid the card by itself.
        closeCard (now);
        restStartMs = now;
        wasVisible = false;
    }
}

juce::String TooltipCardWindow::tipUnderMouse (juce::Component& c, bool buttonDown)
{
    if (! enabled)
        return {};

    // At rest only what the framework would show counts; a press dismisses whatever is under it.
    if (! buttonDown && world.frameworkTip (c).isEmpty())
        return {};

    return clientTip (c);
}

// Runs on each poll with a button down, so the quiet period is counted from the last of them. The
// dismissed key stays silent until the mouse reaches a different key.
TooltipCardWindow::CardMode TooltipCardWindow::pressed (const juce::String& key, const Tick& tick)
{
    closeCard (tick.now);
    dismissedKey = key;
    startQuietPeriod (tick.now);
    currentKey = key;
    restartRest (tick);
    return CardMode::none;
}

TooltipCardWindow::CardMode TooltipCardWindow::followMouse (const juce::String& key, const Tick& tick)
{
    // A new key ends the old card and starts the rest anew. It also lifts an earlier dismissal:
    // after a press on A, moving to B and back lets A show again.
    if (key != currentKey)
    {
        closeCard (tick.now);
        currentKey = key;
        restartRest (tick);

        if (key != dismissedKey)
            dismissedKey.clear();
    }

    if (key.isEmpty())
        return CardMode::none;

    switch (state)
    {
        case CardState::showing: return keepOrClose (tick);
        case CardState::resting: return rest (key, tick);
    }

    return CardMode::none;
}

TooltipCardWindow::CardMode TooltipCardWindow::keepOrClose (const Tick& tick)
{
    // Distance is measured from where the card appeared, not from the last poll, so slow drifting
    // closes it as well.
    if (shownPos.getDistanceFrom (tick.mouse) <= hideTolerance)
        return shownMode;

    closeCard (tick.now);
    restartRest (tick);
    return CardMode::none;
}

// Shows a card once the mouse has stayed within restTolerance for the delay that applies. Moving
// further restarts the wait from the new position.
TooltipCardWindow::CardMode TooltipCardWindow::rest (const juce::String& key, const Tick& tick)
{
    if (restPos.getDistanceFrom (tick.mouse) > restTolerance)
    {
        restartRest (tick);
        return CardMode::none;
    }

    if (key == dismissedKey || inQuietPeriod (tick.now))
        return CardMode::none;

    const bool seen = seenKeys.count (key) != 0;
    const bool quick = hasClosed && tick.now - lastHideMs < static_cast<juce::uint32> (recentCloseMs);
    // A seen key takes precedence over a recent close.
    const int delay = seen ? seenDelayMs : (quick ? quickDelayMs : showDelayMs);

    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (tick.now - restStartMs < static_cast<juce::uint32> (delay))
        return CardMode::none;

    return show (key, tick, seen);
}

TooltipCardWindow::CardMode TooltipCardWindow::show (const juce::String& key, const Tick& tick, bool seen)
{
    state = CardState::showing;
    shownPos = tick.mouse;
    shownMode = seen ? CardMode::seen : CardMode::fresh;

    // The cap bounds the set; once it is full, new keys keep being treated as unseen.
    if (seenKeys.size() < maxSeenKeys)
        seenKeys.insert (key);

    return shownMode;
}

juce::String TooltipCardWindow::cardFor (juce::Component& c, const juce::String& tip, const juce::String& key, CardMode mode)
{
    // Builds the text once per card, so that polling an open card does not use up hintCountdown or
    // call onHintShown again.
    if (cardText.isEmpty() || shownKey != key)
    {
        auto hint = mode == CardMode::seen ? CardHint::brief : CardHint::none;

        if (mode == CardMode::fresh && hintCountdown > 0)
        {
            --hintCountdown;

            if (onHintShown)
                onHintShown();

            hint = CardHint::tooltipsOff;
        }

        cardText = buildCardText (c, tip, hint);
        shownKey = key;
        shownTip = tip;
        hintMode = hint;
        // The new card has not been on screen yet, so noticeFrameworkHide must wait to see it.
        wasVisible = false;
        lastShown = &c;
    }
    else if (tip != shownTip)
    {
        // The detail changed under the same key: the text is renewed with the hint the card
        // already has.
        cardText = buildCardText (c, tip, hintMode);
        shownTip = tip;
    }

    return cardText;
}

juce::String TooltipCardWindow::buildCardText (juce::Component&, const juce::String& tooltip, CardHint mode) const
{
    auto parts = splitTooltipText (tooltip);

    // A card seen before leaves out the detail; the off hint instead replaces the extra part.
    if (mode == CardHint::brief)
        parts.detail.clear();
    else if (mode == CardHint::tooltipsOff)
        parts.extra = tooltipsOffHint();

    return makeCardText (parts);
}

void TooltipCardWindow::handleMouseGesture (const juce::MouseEvent& e)
{
    auto* parent = getParentComponent();

    // Gestures outside the parent's tree leave the card alone, as does a window without a parent.
    if (parent == nullptr || e.eventComponent == nullptr
        || (e.eventComponent != parent && ! parent->isParentOf (e.eventComponent)))
        return;

    const auto key = tooltipKey (e.eventComponent, clientTip (*e.eventComponent));
    const auto now = world.clock();

    closeCard (now);
    dismissedKey = key;
    startQuietPeriod (now);
    restStartMs = now;

    cardText.clear();
    hideTip();
}

void TooltipCardWindow::setTooltipsEnabled (bool on)
{
    if (on == enabled)
        return;

    enabled = on;
    closeCard (world.clock());
    // Forgetting both keys makes the next poll start a new rest, with no dismissal left over from
    // before the switch.
    currentKey.clear();
    dismissedKey.clear();
    hideTip();
}

std::optional<TooltipCardLookAndFeel::Anchor> TooltipCardWindow::findAnchor (const juce::String& tip, juce::Point<int> position) const
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return std::nullopt;

    juce::Component* target = nullptr;

    // Finished card text belongs to the component cardFor noted last; for other text the nearest
    // component with a tip is searched for, from the position upwards.
    if (tip.isNotEmpty() && tip[0] == cardTextStart && lastShown != nullptr)
    {
        target = lastShown.getComponent();
    }
    else
    {
        for (auto* c = parent->getComponentAt (position); c != nullptr && c != parent; c = c->getParentComponent())
        {
            if (clientTip (*c).isNotEmpty())
            {
                target = c;
                break;
            }
        }
    }

    if (target == nullptr || target == parent || ! parent->isParentOf (target))
        return std::nullopt;

    TooltipCardLookAndFeel::Anchor anchor;
    // getBounds is relative to the target's own parent, so that is the source of the conversion.
    anchor.bounds = parent->getLocalArea (target->getParentComponent(), target->getBounds());
    anchor.isControl = isA<juce::Slider> (*target) || isA<juce::Button> (*target) || isA<juce::ComboBox> (*target);
    anchor.clearance = isA<juce::Slider> (*target) ? 20.0f : 0.0f;
    return anchor;
}

std::vector<detail::Avoid> TooltipCardWindow::collectAvoids (juce::Rectangle<int> anchor) const
{
    std::vector<detail::Avoid> avoids;
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return avoids;

    const auto parentArea = static_cast<float> (parent->getWidth()) * static_cast<float> (parent->getHeight());

    // A std::function is used because the walk calls itself by name.
    std::function<void (juce::Component&)> walk = [&] (juce::Component& container) {
        for (auto* c : container.getChildren())
        {
            if (c == this || ! c->isVisible() || c->getWidth() <= 0 || c->getHeight() <= 0)
                continue;

            const auto r = parent->getLocalArea (c->getParentComponent(), c->getBounds());
            const auto area = static_cast<float> (r.getWidth()) * static_cast<float> (r.getHeight());

            // The order of tests matters. A child covering 60% or more of the parent is treated as
            // a container and searched, the anchor is skipped, and recognised controls are taken
            // whole without looking inside.
            if (area >= 0.6f * parentArea)
                walk (*c);
            else if (r == anchor)
                continue;
            else if (isA<juce::Slider> (*c))
                avoids.push_back ({ r.toFloat().withY (static_cast<float> (r.getY() - 20)).withHeight (static_cast<float> (r.getHeight() + 40)), 1.0f });
            else if (isA<juce::Button> (*c) || isA<juce::ComboBox> (*c) || isA<juce::TextEditor> (*c) || isA<juce::Label> (*c))
                avoids.push_back ({ r.toFloat(), 1.0f });
            else if (clientTip (*c).isNotEmpty())
                avoids.push_back ({ r.toFloat(), area > 0.12f * parentArea ? 0.35f : 1.0f });
            else
                walk (*c);
        }
    };

    walk (*parent);
    return avoids;
}

std::optional<juce::Colour> TooltipCardWindow::sampleTint() const
{
    auto* parent = getParentComponent();

    // A visible card could colour its own sample, and under 8 pixels the eighth-size snapshot
    // would be less than one pixel across.
    if (parent == nullptr || isVisible() || parent->getWidth() < 8 || parent->getHeight() < 8)
        return std::nullopt;

    const auto snapshot = parent->createComponentSnapshot (parent->getLocalBounds(), true, 0.125f);
    const juce::Image::BitmapData pixels (snapshot, juce::Image::BitmapData::readOnly);

    // Weighting by alpha keeps transparent pixels from darkening the mean: one opaque red and one
    // clear pixel average to red.
    double red = 0, green = 0, blue = 0, alphaSum = 0;

    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto colour = pixels.getPixelColour (x, y);
            const double alpha = colour.getFloatAlpha();
            red += colour.getFloatRed() * alpha;
            green += colour.getFloatGreen() * alpha;
            blue += colour.getFloatBlue() * alpha;
            alphaSum += alpha;
        }
    }

    // A fully transparent snapshot has no colour to give, and the division below would be by zero.
    if (alphaSum <= 0)
        return std::nullopt;

    return juce::Colour::fromFloatRGBA (static_cast<float> (red / alphaSum), static_cast<float> (green / alphaSum),
                                        static_cast<float> (blue / alphaSum), 1.0f);
}
} // namespace moskin7::ui
