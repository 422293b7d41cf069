#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace moskin7::ui
{
// Whether a component is showing (visible up to its window, and the window on the desktop
// and not minimised), cheap enough for a gate asked on every display frame. On X11 the
// framework's Component::isShowing asks the server for the window's WM_STATE on every
// call: a round trip that wakes the message thread and the server at the frame rate.
// Here the visibility flags are read on every call and the window is asked again only
// after recheckSeconds, or at once after recheck(). So a window minimised in between may
// get frames for up to recheckSeconds, and a restored one resumes at most that late.
// Message thread only.
class ShowingTest
{
public:
    explicit ShowingTest (const juce::Component& component) : watched (component) {}

    // nowSeconds: any steadily rising clock (the frame clock's).
    bool isShowing (double nowSeconds);

    // The next isShowing asks the window again: call it when the component's window may
    // have changed (its parent hierarchy or visibility changed).
    void recheck() noexcept { askedAt = -1.0; }

    static constexpr double defaultRecheckSeconds = 0.1;
    double recheckSeconds = defaultRecheckSeconds;

    // The window questions, asked of the top-level component; replaced by tests, which
    // have no window server. hasWindow must be cheap (it is asked on every call).
    std::function<bool (const juce::Component& topLevel)> hasWindow;
    std::function<bool (const juce::Component& topLevel)> isMinimised;

    // How often the window's minimised state was asked (the costly question).
    int minimisedQueries = 0;

private:
    const juce::Component& watched;
    const juce::Component* askedTop = nullptr;
    double askedAt = -1.0;
    bool minimised = false;
};
} // namespace moskin7::ui
