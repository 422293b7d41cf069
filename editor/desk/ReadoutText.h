#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane::desk
{
// The desks' numeric readouts, with the infinity sign (U+221E) at the digits' height.
// Typefaces draw that sign about half as tall as their digits, too small to read in a
// meter's "−∞"; the desk draws it itself as a stroked figure of eight as tall as the
// font's "0", its top and bottom edges on whole device pixels. The text stays as given.

// The width of `text` in `font` as drawReadoutText draws it, in the font's pixels.
float readoutTextWidth (const juce::Font& font, const juce::String& text);

// Draws one line of `text` in the context's font and colour, left-aligned in `box` and
// centred on its height, as `juce::Graphics::drawText` does with
// `juce::Justification::centredLeft` (which it uses for a text without the sign).
void drawReadoutText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box);

// The sign for `font` as a filled outline, with its pen at (left, baseline) and
// `pixelScale` device pixels per unit, and the advance to the next character.
struct InfinitySign
{
    juce::Path outline;
    float advance = 0.0f;
};

InfinitySign makeInfinitySign (const juce::Font& font, float left, float baseline, float pixelScale);
} // namespace corvane::desk
