#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace corvane::app
{
// Keeps the application's window wholly inside the work area of the display it is on:
// once when it opens (a saved position may lie partly off a smaller or missing display)
// and whenever it grows (a role switch or a chosen window size grows it from its top-left
// corner, past the screen's edge on a small display). It moves the window, never resizes
// it. A window larger than the area keeps its top-left corner inside, so its title bar
// stays reachable. While a mouse button is down (the user dragging the window's corner)
// the window is left where the hand puts it.
//
// Message thread only.
class OnScreenKeeper : private juce::ComponentListener
{
public:
    explicit OnScreenKeeper (juce::Component& window);
    ~OnScreenKeeper() override;

    // Moves the window into the work area of its display now, if it lies partly outside.
    void keepOnScreen();

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    juce::Component& window;
    juce::Rectangle<int> lastBounds;
};

// The top-left corner that puts `frame` inside `area` with the least move; where a side
// does not fit, the frame's left or top edge goes to the area's.
juce::Point<int> placeInside (juce::Rectangle<int> frame, juce::Rectangle<int> area);

// The area a window is kept inside: the display's user area less what the window manager's
// work area (in the same coordinates) leaves out, or the whole user area when there is no
// work area or it lies off this display.
juce::Rectangle<int> areaToKeepInside (juce::Rectangle<int> userArea, std::optional<juce::Rectangle<int>> workArea);
} // namespace corvane::app
