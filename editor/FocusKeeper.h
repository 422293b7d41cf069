#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
// Keeps the keyboard focus where the user put it when the framework moves it on its own.
// It acts from the framework's focus callback, which comes after each move has settled.
//
// Two moves of the framework are undone:
// - When the window gets the input focus back (after a dialog, whose window had it), the
//   framework restores the component that held the focus before, without telling the one
//   that holds it now: the knob a click has just focused loses it and the arrow keys go
//   to the old holder. A component robbed that way gets the focus back.
// - A top-level window wants the focus itself and takes it when the desktop gives the
//   window the input focus with no component to return it to (at start, when the window
//   manager's focus arrives after the editor took it, or after a click on the wrapper's
//   frame). Keys sent there reach no shortcut, so the focus goes on to the owner (the
//   editor); keys it does not use still travel on up to the window.
//
// Message thread only.
class FocusKeeper : private juce::FocusChangeListener
{
public:
    explicit FocusKeeper (juce::Component& owner);
    ~FocusKeeper() override;

private:
    void globalFocusChanged (juce::Component* focused) override;

    juce::Component& owner;
};
} // namespace corvane
