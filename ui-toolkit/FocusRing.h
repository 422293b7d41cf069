#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace moskin7::ui
{
// Focus rings as desktop tools draw them: for a focus that came from the keyboard (the
// Tab key), never for one that a click or the program gave. The framework tells only the
// component that gains the focus, and its parents, how the focus moved; whoever hears it
// reports it here: the widgets that draw rings from their focusGained, and a top-level
// owner (the editor) from focusOfChildComponentChanged for everything below it.
//
// Message thread only.

// Records how the focus moved to the component that holds it now.
void noteFocusChange (juce::Component::FocusChangeType cause);

// True when c holds the keyboard focus (or, with includeChildren, contains the component
// that does) and that focus came from the Tab key. A focus whose move nobody reported
// (a window without an owner that reports) shows its ring, as the framework would.
bool showsFocusRing (const juce::Component& c, bool includeChildren = false);
} // namespace moskin7::ui
