#pragma once

#include "ui-toolkit/TooltipCardLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>

namespace moskin7::ui
{
// Identifies a (component, tooltip) pair: the address and the tip's title (or whole text).
juce::String tooltipKey (const juce::Component* component, const juce::String& text);

// The editor's tooltip window: a hidden child that shows the tip under the mouse as a
// card after a rest, and keeps cards away for a moment after a press, drag or wheel.
class TooltipCardWindow : public juce::TooltipWindow
{
public:
    // How a card shows: not at all, as a tip new to this window, or as one seen before.
    enum class CardMode
    {
        none,
        fresh,
        seen
    };

    // What a card's text carries besides the tip: nothing, the line on turning tooltips
    // off, or (for a tip seen before) the tip without its detail.
    enum class CardHint
    {
        none,
        tooltipsOff,
        brief
    };

    TooltipCardWindow (juce::Component* parent, int delayMs);
    ~TooltipCardWindow() override;

    juce::String getTipFor (juce::Component& component) override;

    void setTooltipsEnabled (bool on);
    bool areTooltipsEnabled() const noexcept { return enabled; }

    juce::String buildCardText (juce::Component& component, const juce::String& tooltip, CardHint mode) const;
    void handleMouseGesture (const juce::MouseEvent& event);

    std::optional<TooltipCardLookAndFeel::Anchor> findAnchor (const juce::String& tip, juce::Point<int> position) const;
    std::vector<detail::Avoid> collectAvoids (juce::Rectangle<int> anchor) const;
    std::optional<juce::Colour> sampleTint() const;

    bool isShowingCard() const noexcept { return state == CardState::showing; }
    TooltipCardLookAndFeel& getCardLook() noexcept { return look; }

    static const juce::String& tooltipsOffHint();

    int hintCountdown = 0;
    std::function<void()> onHintShown;

    // What the window reads of the world.
    struct World
    {
        std::function<juce::uint32()> clock;
        std::function<juce::Point<float>()> mousePosition;
        std::function<bool()> anyButtonDown;
        std::function<juce::String (juce::Component&)> frameworkTip;
    };

    // For tests: the world replaced for exact timing and a mouse of their own.
    struct TestAccess
    {
        static World& world (TooltipCardWindow& window) noexcept { return window.world; }
    };

private:
    // The card under the mouse: hidden while a rest is timed (or nothing has a tip), or shown.
    enum class CardState
    {
        resting,
        showing
    };

    // One tick's reading of the world.
    struct Tick
    {
        juce::uint32 now;
        juce::Point<float> mouse;
        bool buttonDown;
    };

    struct Watch : juce::MouseListener
    {
        explicit Watch (TooltipCardWindow& w) : window (w) {}
        void mouseDown (const juce::MouseEvent& e) override { window.handleMouseGesture (e); }
        void mouseDrag (const juce::MouseEvent& e) override { window.handleMouseGesture (e); }
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override { window.handleMouseGesture (e); }
        TooltipCardWindow& window;
    };

    // The steps of one tick.
    void noticeFrameworkHide (juce::uint32 now);
    juce::String tipUnderMouse (juce::Component& component, bool buttonDown);
    CardMode pressed (const juce::String& key, const Tick& tick);
    CardMode followMouse (const juce::String& key, const Tick& tick);
    CardMode keepOrClose (const Tick& tick);
    CardMode rest (const juce::String& key, const Tick& tick);
    CardMode show (const juce::String& key, const Tick& tick, bool seen);
    juce::String cardFor (juce::Component& component, const juce::String& tip, const juce::String& key, CardMode mode);

    void restartRest (const Tick& tick);
    void closeCard (juce::uint32 now);
    void startQuietPeriod (juce::uint32 now);
    bool inQuietPeriod (juce::uint32 now);
    static juce::String clientTip (juce::Component& component);

    TooltipCardLookAndFeel look;
    Watch watch { *this };
    World world;

    const int showDelayMs;
    const int quickDelayMs = 400;
    const int seenDelayMs = 1800;
    const int pressQuietMs = 1200;
    const int recentCloseMs = 900;
    const float restTolerance = 3.0f;
    const float hideTolerance = 10.0f;

    CardState state = CardState::resting;
    juce::String currentKey, dismissedKey;
    juce::uint32 restStartMs = 0, quietUntilMs = 0, lastHideMs = 0;
    bool quietActive = false;
    juce::Point<float> restPos, shownPos;
    bool hasClosed = false;
    CardMode shownMode = CardMode::none;
    std::set<juce::String> seenKeys;
    juce::Component::SafePointer<juce::Component> lastShown;
    juce::String cardText, shownKey, shownTip;
    CardHint hintMode = CardHint::none;
    bool wasVisible = false;
    bool enabled = true;

    JUCE_DECLARE_NON_COPYABLE (TooltipCardWindow)
};
} // namespace moskin7::ui
