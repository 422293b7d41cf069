#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::midi
{
// Marks a control as editing a parameter, so its right-click menu can offer learning.
void tagControl (juce::Component& control, const juce::String& parameterId);

// Adds "Learn controller" to a menu being built when the component is marked and a
// parent offers a moskin7::ui::ControllerContext; never shows the menu.
bool showLearnMenu (juce::PopupMenu& menu, juce::Component& component);
} // namespace ostrel::midi

namespace moskin7::ui
{
// Accessible title, and the description only when there is one.
void setAccessibleText (juce::Component& component, const juce::String& title, const juce::String& description);
} // namespace moskin7::ui
