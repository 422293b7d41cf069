/*
 * Moves a window back inside the usable part of its display. keepOnScreen measures the window with
 * its frame, has areaToKeepInside choose the limits and placeInside the corner, then moves the
 * window. The component listener calls it again after growth, judged against lastBounds.
 */
#include "app/OnScreenKeeper.h"

#include "app/X11WorkArea.h"

namespace corvane::app
{
juce::Point<int> placeInside (juce::Rectangle<int> frame, juce::Rectangle<int> area)
{
    const auto along = [] (int start, int length, int areaStart, int areaLength) {
        // The inner minimum pulls the far edge in and the outer maximum then wins: in an area from
        // 0 to 1920, start 1800 with length 400 gives 1520, while length 2000 gives 0.
        return juce::jmax (areaStart, juce::jmin (start, areaStart + areaLength - length));
    };
    return { along (frame.getX(), frame.getWidth(), area.getX(), area.getWidth()),
             along (frame.getY(), frame.getHeight(), area.getY(), area.getHeight()) };
}

juce::Rectangle<int> areaToKeepInside (juce::Rectangle<int> userArea, std::optional<juce::Rectangle<int>> workArea)
{
    const auto inside = workArea.has_value() ? userArea.getIntersection (*workArea) : juce::Rectangle<int>();
    return inside.isEmpty() ? userArea : inside;
}

OnScreenKeeper::OnScreenKeeper (juce::Component& w) : window (w), lastBounds (w.getBounds())
{
    window.addComponentListener (this);
}

OnScreenKeeper::~OnScreenKeeper() { window.removeComponentListener (this); }

void OnScreenKeeper::keepOnScreen()
{
    // Recorded before the early returns, so the next resize is compared with the present size even
    // when nothing is moved.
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
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect (outer);

    if (display == nullptr)
        return;

    // The framework's user area on Linux still holds the window manager's panels.
    auto workArea = readX11WorkArea();

    // The work area comes in physical pixels, while the window and user area are in logical ones.
    if (workArea.has_value())
        workArea = displays.physicalToLogical (*workArea, display);

    const auto placed = placeInside (outer, areaToKeepInside (display->userArea, workArea));

    // The placed corner is the frame's, so the left and top borders are added back to get the
    // client corner.
    if (placed != outer.getPosition())
        window.setTopLeftPosition (placed.x + frame.getLeft(), placed.y + frame.getTop());

    lastBounds = window.getBounds();
}

void OnScreenKeeper::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    const auto before = lastBounds;
    lastBounds = window.getBounds();

    // The move made by keepOnScreen changes no size, so its own notification does not start
    // another round.
    if (wasResized && (lastBounds.getWidth() > before.getWidth() || lastBounds.getHeight() > before.getHeight()))
        keepOnScreen();
}
} // namespace corvane::app
