#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvane
{
// The view the editor shows and drives: one tick per display frame, a notice when the Bus
// changed this instance's trim, and a request to end every gesture in flight before the
// view is replaced. Message thread only.
class CorvaneView : public juce::Component
{
public:
    ~CorvaneView() override = default;

    // Per-frame update; ms is the frame's duration in milliseconds.
    virtual void tick (float ms) = 0;
    // The Bus has changed this instance's trim remotely.
    virtual void remoteTrimChanged() {}
    // Ends drags, wheel runs and value edits in flight; false when the view was deleted
    // meanwhile (the caller must not touch it then).
    virtual bool finishGestures() { return true; }
    // The slider of the role's main control, or null.
    virtual juce::Slider* primarySlider() { return nullptr; }

    // Fills the Options menu that the desk opens from its header; set by the editor.
    std::function<void (juce::PopupMenu&)> fillOptionsMenu;
};
} // namespace corvane
