/*
 * Shows a parameter's value as text that can be edited in place. The constructor gives the base
 * class two converters, value to text and text to value, while paint formats the current value
 * itself so that number and unit can differ in size and colour. The owner sets scale, valueSize,
 * accent and the text centre; resized turns the first three into the editor's font and colours, so
 * it must run again after they change, even at the same size.
 */
#include "editor/desk/DeskValue.h"

#include "editor/desk/DeskColours.h"
#include "editor/PixelRounding.h"
#include "editor/desk/DeskText.h"
#include "family/Face.h"
#include "ui-toolkit/FocusRing.h"

#include <cmath>

namespace corvane::desk
{
namespace
{
constexpr int maxTypedCharacters = 64;
constexpr float disabledOpacity = 0.4f;
// The focus ring: the knobs' grey and alpha, a few design pixels clear of the text.
constexpr juce::uint8 focusRingAlpha = 204;
constexpr float focusRingMargin = 6.0f;

// Leaves one pixel on each side for the outline: 104 gives 102, and a side below 3 gives 0 instead
// of a negative size.
int insideSide (int side) { return side < 3 ? 0 : side - 2; }
} // namespace

juce::String valueBoxTooltip (const juce::String& title)
{
    return title + "\nClick or press Return to type an exact value.";
}

DeskValue::DeskValue (juce::RangedAudioParameter& p, const juce::String& title, Formatter formatter)
    : ParameterValueEntry (p, title, valueBoxTooltip (title)), parameter (p)
{
    // The lambdas capture the parameter's address and not this box, so the parameter must outlive
    // them.
    auto* target = &p;
    formatValue = formatter ? std::move (formatter) : Formatter ([target] (float v) { return ostrel::family::shownFromParameter (*target, v); });

    // The converter keeps its own copy of the formatter. Assigning formatValue later changes what
    // paint shows but not the text offered for editing.
    auto shown = formatValue;
    setTextConverters ([shown] (float v) {
                           // "12.5" with the unit "dB" becomes "12.5 dB"; without a unit no
                           // trailing space is added.
                           const auto s = shown (v);
                           return s.unit.isEmpty() ? s.text : s.text + " " + s.unit; },
                       [target] (const juce::String& text) { return ostrel::family::parseParameterText (*target, text); });

    editor.setJustification (juce::Justification::centred);
    editor.setInputRestrictions (maxTypedCharacters);
    // A virtual call made while the base is being constructed cannot reach this class's override,
    // so the first styling is done here.
    resized();
    repaint();
}

DeskValue::~DeskValue()
{
    formatValue = nullptr;
}

void DeskValue::mouseEnter (const juce::MouseEvent&) { repaint(); }

void DeskValue::focusGained (FocusChangeType cause)
{
    moskin7::ui::noteFocusGained (*this, cause);
    repaint();
}

void DeskValue::focusLost (FocusChangeType cause)
{
    moskin7::ui::noteFocusLost (*this);
    ParameterValueEntry::focusLost (cause);
}

void DeskValue::resized()
{
    const auto font = deskFont (valueSize * scale);
    editor.setFont (font);
    editor.applyFontToAllText (font);
    editor.setBounds (1, 1, insideSide (getWidth()), insideSide (getHeight()));

    // The editor's own background and outlines are made transparent because paint draws the panel
    // behind it.
    const juce::Colour clear (0x00000000);
    editor.setColour (juce::TextEditor::backgroundColourId, clear);
    editor.setColour (juce::TextEditor::outlineColourId, clear);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, clear);
    editor.setColour (juce::TextEditor::textColourId, colours::nearWhite);
    editor.setColour (juce::TextEditor::highlightedTextColourId, colours::nearWhite);
    editor.setColour (juce::TextEditor::highlightColourId, accent.withAlpha (static_cast<juce::uint8> (0x4c)));
    editor.setColour (juce::CaretComponent::caretColourId, accent);
}

void DeskValue::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (editing || errorShown)
    {
        // The half-pixel inset centres the one-pixel outline on the edge pixels: a width of 104
        // runs from 0.5 to 103.5.
        const juce::Rectangle<float> panel (0.5f, 0.5f, static_cast<float> (std::max (w - 1, 0)), static_cast<float> (std::max (h - 1, 0)));
        const float corner = 3.0f * scale;
        g.setColour (colours::deepBackground);
        g.fillRoundedRectangle (panel, corner);
        // The error colour wins when the box is both editing and showing an error.
        g.setColour (errorShown ? colours::error : colours::grey.withAlpha (static_cast<juce::uint8> (0x99)));
        g.drawRoundedRectangle (panel, corner, 1.0f);

        if (errorShown)
        {
            const int strip = std::min (w, roundHalfEven (14.0f * scale));
            g.setColour (colours::error);
            g.setFont (deskFont (13.0f * scale));
            g.drawText ("!", w - strip, 0, strip, h, juce::Justification::centred, false);
        }

        // While typing, the editor shows the text, so the formatted value is not drawn under it.
        // An error without editing goes on and draws the value over the panel.
        if (editing)
            return;
    }

    using ostrel::family::textWidth;
    const auto shown = formatValue (value);
    const auto numberFont = deskFont (valueSize * scale);
    const bool hasUnit = shown.unit.isNotEmpty();
    // The unit is 72% of the number's size but at least 10 design pixels: 15 gives 10.8, while 12
    // would give 8.64 and is raised to 10.
    const auto unitFont = deskFont (std::max (10.0f, 0.72f * valueSize) * scale);
    const float numberWidth = textWidth (numberFont, shown.text);
    const float gap = hasUnit ? 4.0f * scale : 0.0f;
    const float unitWidth = hasUnit ? textWidth (unitFont, shown.unit) : 0.0f;
    const float total = numberWidth + gap + unitWidth;
    const float height = numberFont.getHeight();

    // Number, gap and unit are centred as one group. With widths 40, 4 and 16 around centre 52,
    // the number starts at 22 and the unit at 66.
    const int x0 = roundHalfAway (centreX - total / 2.0f);
    const int top = roundHalfEven (centreY - height / 2.0f);
    const bool enabled = isEnabled();
    const float opacity = enabled ? 1.0f : disabledOpacity;

    g.setFont (numberFont);
    g.setColour (colours::nearWhite.withMultipliedAlpha (opacity));
    // The width is rounded up with two pixels to spare, so rounding does not cut off the last
    // glyph.
    g.drawText (shown.text, x0, top, static_cast<int> (std::ceil (numberWidth)) + 2, roundHalfEven (height),
                juce::Justification::centredLeft, false);

    if (hasUnit)
    {
        g.setFont (unitFont);
        g.setColour (colours::unitGrey.withMultipliedAlpha (opacity));
        // Moving the unit down by the difference of the ascents puts both texts on one baseline:
        // ascents 12 and 9 give 3 pixels.
        g.drawText (shown.unit, static_cast<int> (static_cast<float> (x0) + numberWidth + gap),
                    top + roundHalfEven (numberFont.getAscent() - unitFont.getAscent()), static_cast<int> (std::ceil (unitWidth)) + 2,
                    roundHalfEven (unitFont.getHeight()), juce::Justification::centredLeft, false);
    }

    // Passing true also counts the mouse over child components.
    if (enabled && isMouseOver (true))
    {
        g.setColour (colours::grey.withAlpha (static_cast<juce::uint8> (0xb2)));
        g.fillRect (juce::Rectangle<float> (static_cast<float> (x0), static_cast<float> (h - 2), total, 1.0f));
    }

    if (enabled && moskin7::ui::showsFocusRing (*this, true))
    {
        const float margin = focusRingMargin * scale;
        // The ring follows the text and not the box: a text 60 wide at scale 1 gets a ring 72
        // wide, starting 6 pixels to its left.
        const juce::Rectangle<float> ring (static_cast<float> (x0) - margin, 1.5f, total + 2.0f * margin,
                                           static_cast<float> (std::max (h - 3, 0)));
        g.setColour (colours::grey.withAlpha (focusRingAlpha));
        g.drawRoundedRectangle (ring, 3.0f * scale, 1.0f);
    }
}
} // namespace corvane::desk
