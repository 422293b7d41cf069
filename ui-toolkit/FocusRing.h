#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace moskin7::ui
{
// Focus rings as desktop tools draw them: for a focus that came from the keyboard (the
// Tab key), never for one that a click or the program gave. The framework tells only the
// component that gains the focus how the focus moved (and a parent, when the focus enters
// or leaves it); whoever hears it reports it here: the widgets that draw rings from their
// focusGained and focusLost, and a top-level owner (the editor) from its focusGained and
// focusOfChildComponentChanged.
//
// Message thread only.

// Records how the focus moved to the component that holds it now.
void noteFocusChange (juce::Component::FocusChangeType cause);

// The same from a widget's own focusGained and focusLost. A widget that reports both also
// lets the record see a focus taken from it without a word: see
// componentRobbedOfAClickFocus.
void noteFocusGained (juce::Component& c, juce::Component::FocusChangeType cause);
void noteFocusLost (juce::Component& c);

// The reporting widget that a click gave the focus and that lost it to the framework, not
// to the user: when its window gets the input focus back, the framework restores the
// component that held the focus before without telling the current holder, or the
// top-level window takes the focus itself. Null when there is none.
juce::Component* componentRobbedOfAClickFocus();

// True when c holds the keyboard focus (or, with includeChildren, contains the component
// that does) and that focus came from the Tab key. For a focus whose move nobody reported
// (the framework's own widgets, a window without an owner that reports), a ring unless
// the last mouse press was on the focused component and the focus has not left it since
// (a Shift-Tab back to a clicked field shows its ring).
bool showsFocusRing (const juce::Component& c, bool includeChildren = false);
} // namespace moskin7::ui
