#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane::desk
{
class DeskPainter;

// The glass look's typeface at a pixel height, "Bold" or "Regular", with extra kerning
// when it is not 0.
juce::Font deskFont (float size, bool bold = false, float kerning = 0.0f);

// The font at factor x its height when factor < 1, else the font itself.
juce::Font scaledFont (const juce::Font& font, float factor);

struct FittedText
{
    juce::String text;
    float fontScale = 1.0f;
};

// A one-line text fitted into `width` design pixels: shrunk in 0.01 steps down to 0.75 of
// the font, then shortened from its end with "…". Never empty for a non-empty text.
FittedText fitText (const DeskPainter& painter, const juce::String& text, const juce::Font& font, float width);
// The same against a limit in pixels.
FittedText fitTextToPixels (const juce::String& text, const juce::Font& font, float limit);

// The desks' small text editors (rename and trim boxes): centred text on the deep
// background, an accent caret and focus outline, at `size` design pixels times `scale`.
void styleValueEditor (juce::TextEditor& editor, float scale, float size, juce::Colour accent);
} // namespace corvane::desk
