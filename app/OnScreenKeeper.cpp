#include "app/OnScreenKeeper.h"

namespace corvane::app
{
juce::Point<int> placeInside (juce::Rectangle<int> frame, juce::Rectangle<int> area)
{
    const auto along = [] (int start, int length, int areaStart, int areaLength) {
        return juce::jmax (areaStart, juce::jmin (start, areaStart + areaLength - length));
    };
    return { along (frame.getX(), frame.getWidth(), area.getX(), area.getWidth()),
             along (frame.getY(), frame.getHeight(), area.getY(), area.getHeight()) };
}

OnScreenKeeper::OnScreenKeeper (juce::Component& w) : window (w), lastBounds (w.getBounds())
{
    window.addComponentListener (this);
}

OnScreenKeeper::~OnScreenKeeper() { window.removeComponentListener (this); }

void OnScreenKeeper::keepOnScreen()
{
    lastBounds = window.getBounds();

    if (! window.isOnDesktop() || juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
        return;

    // The window manager's frame (when there is one) must fit as well; the window's own
    // bounds are its client area.
    juce::BorderSize<int> frame;

    if (auto* peer = window.getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;

    const auto outer = frame.addedTo (window.getScreenBounds());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);

    if (display == nullptr)
        return;

    const auto placed = placeInside (outer, display->userArea);

    if (placed != outer.getPosition())
        window.setTopLeftPosition (placed.x + frame.getLeft(), placed.y + frame.getTop());

    lastBounds = window.getBounds();
}

void OnScreenKeeper::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    const auto before = lastBounds;
    lastBounds = window.getBounds();

    if (wasResized && (lastBounds.getWidth() > before.getWidth() || lastBounds.getHeight() > before.getHeight()))
        keepOnScreen();
}
} // namespace corvane::app
