/*
 * Chooses fonts and case for the sheet's text, measures and draws it, and implements the text
 * button used throughout the sheet. Measuring and drawing both go through font() and shownText(),
 * so a width used for layout matches what is painted. ControllerWord relies on this for its
 * preferred width and for the length of its underline.
 */
#include "midi-learn/sheet/ControllerSheetStyle.h"

#include "ui-toolkit/FocusRing.h"

#include "midi-learn/command/LearnControllerCommand.h"
#include "ui-toolkit/GlassFonts.h"

namespace ostrel::midi
{
namespace
{
// Alpha factor of a disabled word.
constexpr float disabledAlpha = 0.35f;
} // namespace

juce::Font ControllerLook::font (TextKind kind) const
{
    // A custom provider replaces all the built-in fonts. It is handed the scale because its result
    // is used as it comes.
    if (style.fontProvider)
        return style.fontProvider (kind, scale);

    switch (kind)
    {
        case titleKind: return moskin7::glass::glassFontWithKerning (12.0f * scale, 0.2f, false);
        case labelKind: return moskin7::glass::glassFontWithKerning (10.0f * scale, 0.12f, false);
        case noteKind: return moskin7::glass::glassFont (11.0f * scale, false);
        case nameKind:
        case valueKind:
        case wordKind:
        default: return moskin7::glass::glassFont (13.0f * scale, false);
    }
}

juce::String ControllerLook::shownText (TextKind kind, const juce::String& text) const
{
    if ((kind == titleKind && style.upperCaseTitles) || (kind == labelKind && style.upperCaseLabels))
        return text.toUpperCase();

    return text;
}

float ControllerLook::textWidth (TextKind kind, const juce::String& text) const
{
    return font (kind).getStringWidthFloat (shownText (kind, text));
}

void ControllerLook::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, TextKind kind,
                               juce::Colour colour, juce::Justification justification) const
{
    g.setColour (colour);
    g.setFont (font (kind));
    // The last argument shortens text that is too wide with an ellipsis.
    g.drawText (shownText (kind, text), area, justification, true);
}

const ControllerLook& defaultControllerLook()
{
    // Created on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const ControllerLook look;
    return look;
}

//==============================================================================
ControllerWord::ControllerWord (const juce::String& text, const juce::String& tooltip) : juce::Button (text)
{
    setButtonText (text);
    setTooltip (tooltip);
    moskin7::ui::setAccessibleText (*this, text, tooltip);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

int ControllerWord::preferredWidth() const
{
    const auto& l = currentLook();
    // The extra width makes up for rounding down, which could otherwise cut the word short: at
    // scale 1, a text of 40.4 gives 40 + 2 = 42.
    return juce::roundToInt (l.textWidth (wordKind, shownWord())) + juce::roundToInt (2.0f * l.scale);
}

void ControllerWord::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& l = currentLook();
    const auto& style = l.style;
    const bool focused = moskin7::ui::showsFocusRing (*this);
    const bool lit = getToggleState() || highlighted || down || focused;

    auto colour = lit ? style.brightText : (muted ? style.mutedText : style.normalText);
    const auto factor = isEnabled() ? 1.0f : disabledAlpha;
    // Scales the colour's own alpha instead of replacing it, so an alpha of 200 becomes 70 when
    // disabled.
    colour = colour.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (colour.getAlpha() * factor)));

    const auto text = shownWord();
    l.drawText (g, text, getLocalBounds(), wordKind, colour, justification);

    // Hovering or pressing only brightens the word; the underline is kept for toggled or focused
    // words that are enabled.
    if (! isEnabled() || (! getToggleState() && ! focused))
        return;

    const int w = getWidth(), h = getHeight();
    const int t = std::max (1, juce::roundToInt (style.underlineThickness * l.scale));
    const int m = std::min (juce::roundToInt (l.textWidth (wordKind, text)), w);
    int x = 0;

    // The underline has to start where the text does. With a width of 80 and a text of 30, it
    // starts at 50 when right-aligned and at 25 when centred.
    if (justification.testFlags (juce::Justification::right))
        x = w - m;
    else if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = w / 2 - m / 2;

    // Sits below the middle but stays inside the button. At scale 1 with a thickness of 1, a
    // height of 28 gives 25, while a height of 18 is limited to 17.
    const int y = std::min (h / 2 + juce::roundToInt (11.0f * l.scale), h - t);
    // A word that is both toggled and focused shows the toggled colour.
    g.setColour (getToggleState() ? style.accentColour : style.mutedText);
    g.fillRect (x, y, m, t);
}
} // namespace ostrel::midi
