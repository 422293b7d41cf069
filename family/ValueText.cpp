/*
 * Draws a parameter's value as a number with a smaller unit beside it, and styles the inherited
 * text editor to match. setConverters() feeds one formatter both to paint() and to the base
 * class's text conversion, so the readout and the editable text agree. resized() sets the editor's
 * font and colours from textHeight, uiScale and face, so it has to be called again after those
 * change, while paint() reads them afresh.
 */
#include "family/ValueText.h"

#include "family/art/Store.h"

#include <cmath>

namespace ostrel::family
{
namespace
{
// Ties go to the even neighbour under the default rounding mode: 10.5 gives 10 and 17.5 gives 18,
// where roundHalfAway gives 11 and 18.
int roundHalfEven (float v) { return static_cast<int> (std::nearbyint (v)); }
int roundHalfAway (float v) { return static_cast<int> (std::lround (v)); }

juce::String nameOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.getName (64);
}
} // namespace

ValueText::ValueText (juce::RangedAudioParameter& p)
    : ParameterValueEntry (p, nameOf (p), nameOf (p) + "\nClick or press Return to type an exact value."),
      parameter (&p)
{
    showTitle = false;
    resized();
    repaint();
    drawPanel = false;
    editor.setJustification (juce::Justification::centred);
    editor.setInputRestrictions (64);
}

ValueText::~ValueText() = default;

void ValueText::setConverters (Formatter newFormatter, Parser parser)
{
    // The fallback lambdas hold this bare pointer and not `this`, so the parameter has to outlive
    // them.
    auto* p = parameter;
    formatter = newFormatter ? std::move (newFormatter) : Formatter ([p] (float v) { return shownFromParameter (*p, v); });

    if (! parser)
        parser = [p] (const juce::String& text) { return parseParameterText (*p, text); };

    // The converter keeps its own copy, so assigning the public formatter directly changes paint()
    // but not the editor's text; setConverters() changes both.
    auto shown = formatter;
    setTextConverters ([shown] (float v) {
        const auto s = shown (v);
        return s.unit.isEmpty() ? s.text : s.text + " " + s.unit;
    },
                       std::move (parser));
}

void ValueText::resized()
{
    const auto font = art::Store::get().font (textHeight * uiScale, true);
    editor.setFont (font);
    // setFont() only governs text entered from now on; this restyles what is already there.
    editor.applyFontToAllText (font);
    // The one-pixel inset leaves the outline from paint() visible. The constructor gets here too,
    // and at zero width the limit turns -2 into 0.
    editor.setBounds (1, 1, std::max (0, getWidth() - 2), std::max (0, getHeight() - 2));

    const juce::Colour clear (0x00000000);
    editor.setColour (juce::TextEditor::backgroundColourId, clear);
    editor.setColour (juce::TextEditor::outlineColourId, clear);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, clear);
    editor.setColour (juce::TextEditor::textColourId, face.nearWhite);
    editor.setColour (juce::TextEditor::highlightColourId, face.accent.withAlpha (static_cast<juce::uint8> (0x4c)));
    editor.setColour (juce::TextEditor::highlightedTextColourId, face.nearWhite);
    editor.setColour (juce::CaretComponent::caretColourId, face.accent);
}

void ValueText::paint (juce::Graphics& g)
{
    auto& store = art::Store::get();
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());

    if (editing || errorShown)
    {
        const juce::Rectangle<float> panel (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f));
        const float corner = 3.0f * uiScale;
        const auto outline = errorShown ? face.red : face.grey.withAlpha (static_cast<juce::uint8> (0x99));

        g.setColour (juce::Colour (0xff0b0d11));
        g.fillRoundedRectangle (panel, corner);
        g.setColour (outline);
        g.drawRoundedRectangle (panel, corner, 1.0f);

        if (errorShown)
        {
            const int m = std::min (getWidth(), roundHalfEven (14.0f * uiScale));
            g.setFont (store.font (13.0f * uiScale, false));
            g.drawText ("!", getWidth() - m, 0, m, getHeight(), juce::Justification::centred, false);
        }

        // While editing, the editor shows the text, so the readout is left out. An error without
        // editing goes on to draw the readout over the panel.
        if (editing)
            return;
    }

    const auto shown = formatter ? formatter (value) : shownFromParameter (*parameter, value);
    const auto numberFont = store.font (textHeight * uiScale, true);
    const float tw = textWidth (numberFont, shown.text);
    float gap = 0.0f, uw = 0.0f;
    juce::Font unitFont (numberFont);

    if (shown.unit.isNotEmpty())
    {
        gap = 4.0f * uiScale;
        // With textHeight 15 the unit is 10.8 high before scaling; below a textHeight of about
        // 13.9 the floor of 10 takes over.
        unitFont = store.font (std::max (10.0f, 0.72f * textHeight) * uiScale, false);
        uw = textWidth (unitFont, shown.unit);
    }

    const float total = tw + gap + uw;
    const float fh = numberFont.getHeight();
    // Number, gap and unit are centred as one block: widths 30 + 4 + 15 around x = 40 start at
    // 15.5, rounded to 16, and the unit then begins at 50.
    const int x = roundHalfAway (textCentre.x - total / 2.0f);
    const int y = roundHalfEven (textCentre.y - fh / 2.0f);
    const int hb = roundHalfEven (fh);
    const bool enabled = isEnabled();
    const float opacity = enabled ? 1.0f : 0.4f;

    g.setFont (numberFont);
    g.setColour (face.nearWhite.withMultipliedAlpha (opacity));
    g.drawText (shown.text, x, y, static_cast<int> (std::ceil (tw)) + 2, hb, juce::Justification::centredLeft, false);

    if (shown.unit.isNotEmpty())
    {
        g.setFont (unitFont);
        g.setColour (face.grey.interpolatedWith (face.lightGrey, face.tuning[16]).withMultipliedAlpha (opacity));
        g.drawText (shown.unit, static_cast<int> (static_cast<float> (x) + tw + gap), y + roundHalfEven (textHeight * 0.1f * uiScale),
                    static_cast<int> (std::ceil (uw)) + 2, hb, juce::Justification::centredLeft, false);
    }

    if (enabled && (isMouseOver (true) || hasKeyboardFocus (true)))
    {
        g.setColour (face.grey.withAlpha (static_cast<juce::uint8> (0xb2)));
        g.fillRect (juce::Rectangle<float> (static_cast<float> (x), h - 2.0f, total, 1.0f));
    }
}

juce::String ValueText::getTooltip()
{
    return juce::SettableTooltipClient::getTooltip();
}
} // namespace ostrel::family
