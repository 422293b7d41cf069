/*
 * Builds the desks' fonts, fits one-line texts into a given width and styles small text editors.
 * Fitting is measured in pixels: fitText multiplies its design width by the painter's scale and
 * hands over to fitTextToPixels, so the font passed in must already be at pixel size. The result
 * carries only a text and a factor; the caller gets the matching font from scaledFont.
 */
#include "editor/desk/DeskText.h"

#include "editor/desk/DeskColours.h"
#include "editor/desk/DeskPainter.h"
#include "family/Face.h"
#include "ui-toolkit/GlassFonts.h"

#include <cmath>

namespace corvane::desk
{
namespace
{
constexpr float smallestFontScale = 0.75f;
constexpr float fontScaleStep = 0.01f;
const juce::String ellipsis = juce::String::charToString (static_cast<juce::juce_wchar> (0x2026));
} // namespace

juce::Font deskFont (float size, bool bold, float kerning)
{
    auto font = moskin7::glass::glassFont (size, bold);
    return kerning != 0.0f ? font.withExtraKerningFactor (kerning) : font;
}

juce::Font scaledFont (const juce::Font& font, float factor)
{
    return factor < 1.0f ? font.withHeight (font.getHeight() * factor) : font;
}

FittedText fitTextToPixels (const juce::String& text, const juce::Font& font, float limit)
{
    using ostrel::family::textWidth;
    const float width = textWidth (font, text);

    if (width <= limit)
        return { text, 1.0f };

    // Width 200 against limit 170 starts at 0.85; limit 100 would give 0.5 and is held at 0.75.
    float f = std::max (smallestFontScale, limit / width);

    // Text width need not follow the font height exactly, so the first guess is measured and
    // lowered until it fits or reaches the floor.
    while (f > smallestFontScale && textWidth (scaledFont (font, f), text) > limit)
        f = std::max (smallestFontScale, f - fontScaleStep);

    const auto shrunk = scaledFont (font, f);

    if (textWidth (shrunk, text) <= limit)
        return { text, f };

    auto t = text;

    // One character is kept even when it and the ellipsis are still too wide.
    while (t.length() >= 2 && textWidth (shrunk, t + ellipsis) > limit)
        t = t.dropLastCharacters (1);

    return { t.trimEnd() + ellipsis, f };
}

FittedText fitText (const DeskPainter& painter, const juce::String& text, const juce::Font& font, float width)
{
    return fitTextToPixels (text, font, width * painter.scale);
}

void styleValueEditor (juce::TextEditor& editor, float scale, float size, juce::Colour accent)
{
    const auto font = deskFont (size * scale);
    editor.setFont (font);
    // setFont covers newly added text only; text already in the editor needs this call.
    editor.applyFontToAllText (font);
    editor.setJustification (juce::Justification::centred);

    editor.setColour (juce::TextEditor::backgroundColourId, colours::deepBackground);
    editor.setColour (juce::TextEditor::textColourId, colours::nearWhite);
    editor.setColour (juce::TextEditor::highlightedTextColourId, colours::nearWhite);
    editor.setColour (juce::TextEditor::highlightColourId, accent.withAlpha (static_cast<juce::uint8> (0x59)));
    editor.setColour (juce::CaretComponent::caretColourId, accent);
    // withAlpha replaces the colour's own alpha instead of multiplying it.
    editor.setColour (juce::TextEditor::outlineColourId, colours::translucentWhite.withAlpha (static_cast<juce::uint8> (0x4c)));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, accent);

    editor.setIndents (roundHalfEven (4.0f * scale), 0);
    editor.setBorder (juce::BorderSize<int> (1));
    editor.resized();
}
} // namespace corvane::desk
