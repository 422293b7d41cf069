#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace moskin7::glass
{
// The glass look's typefaces: the ones registered here (the family's embedded TTFs),
// else the default sans-serif family with its styles picked explicitly. Message thread.
void registerGlassTypefaces (juce::Typeface::Ptr regular, juce::Typeface::Ptr bold);

juce::Font glassFont (float height, bool bold);
juce::Font glassFontWithKerning (float height, float extraKerning, bool bold);

// 10.5 for a component whose "m7TightValue" property is true, else 13.5.
float tightValueFontHeight (const juce::Component& component);
} // namespace moskin7::glass
