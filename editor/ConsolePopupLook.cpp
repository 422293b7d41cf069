/*
 * Paints popup menus, alert boxes and the text fields inside them, and gives the framework the
 * sizes and fonts it asks for when laying them out. The constructor stores colours under the
 * framework's colour ids, and the paint methods look them up again on each call instead of keeping
 * copies. Rows are still drawn by LookAndFeel_V4, with the highlight painted underneath first.
 * Text editors outside an alert window are handed on to the glass look.
 */
#include "editor/ConsoleLookAndFeel.h"

// The console look's popup menus and alert windows. Every menu the desks open (knob, key,
// switch, group, Options, preset, update chip) and the preset dialogs draw through these,
// so they share one ground, one font, one row height and one highlight.
namespace corvane
{
namespace
{
namespace palette = moskin7::glass::palette;

const juce::Colour menuOutline { 0xff353b45 };
const juce::Colour headerText { 0xff7a828e };
const juce::Colour fieldGround { 0xff0b0d11 };
// Colours are ARGB, so the leading 4c is an alpha of 76 out of 255: white at about 30 percent,
// which lets what lies beneath show through.
const juce::Colour fieldOutline { 0x4cffffff };

constexpr int menuBorder = 3;
constexpr float highlightInsetX = 2.0f, highlightInsetY = 1.0f, highlightCorner = 3.0f;
constexpr float headerFontHeight = 11.0f, headerKerning = 0.1f, headerIndent = 9.0f;
constexpr float boxCorner = 4.0f, fieldCorner = 3.0f;
constexpr float titleFontHeight = 15.0f, messageFontHeight = 13.0f;
constexpr int alertButtonHeight = 28;
// Where the framework's alert window lays out its text: below its top margin, above
// the buttons.
constexpr int alertTextTop = 30, alertButtonGap = 20;

// Looks at the direct parent only, so an editor nested deeper inside an alert window counts as an
// ordinary one. An editor without a parent gives false, because dynamic_cast of null is null.
bool isAlertField (const juce::TextEditor& editor)
{
    return dynamic_cast<const juce::AlertWindow*> (editor.getParentComponent()) != nullptr;
}
} // namespace

CorvaneLookAndFeel::CorvaneLookAndFeel()
{
    setColour (juce::PopupMenu::headerTextColourId, headerText);
    setColour (juce::AlertWindow::backgroundColourId, palette::surface);
    setColour (juce::AlertWindow::textColourId, palette::text);
    setColour (juce::AlertWindow::outlineColourId, menuOutline);
}

void CorvaneLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (menuOutline);
    g.drawRect (0, 0, width, height, 1);
}

void CorvaneLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Separators, plain rows and inactive rows take this path. The highlight flag is passed as
    // false, so an inactive row under the mouse shows no highlight.
    if (isSeparator || ! (isHighlighted && isActive))
    {
        LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, false, isTicked, hasSubMenu, text, shortcutKeyText,
                                           icon, textColour);
        return;
    }

    g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
    // The inset leaves a gap around the highlight: a row 100 wide and 22 high gets a shape of 96
    // by 20.
    g.fillRoundedRectangle (area.toFloat().reduced (highlightInsetX, highlightInsetY), highlightCorner);

    // The base class is told the row is not highlighted, or it would fill its own square highlight
    // over the rounded one. That also makes it skip the highlighted text colour, so the colour is
    // passed in as the row's own and replaces any textColour from the caller.
    const auto ink = findColour (juce::PopupMenu::highlightedTextColourId);
    LookAndFeel_V4::drawPopupMenuItem (g, area, false, true, false, isTicked, hasSubMenu, text, shortcutKeyText, icon, &ink);
}

void CorvaneLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name)
{
    g.setFont (moskin7::glass::glassFontWithKerning (headerFontHeight, headerKerning, false));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The text sits on the bottom of the upper four fifths of the row. For a header 33 high, 33 *
    // 0.8 = 26.4 rounds to 26, which leaves 7 pixels below the text.
    const auto box = area.toFloat().withTrimmedLeft (headerIndent).withHeight (static_cast<float> (area.getHeight()) * 0.8f);
    g.drawFittedText (name, box.toNearestInt(), juce::Justification::bottomLeft, 1);
}

// Ignores the height the opener asks for. The width adds two row heights to the text for what is
// drawn beside it, so text 100 wide asks for 100 + 2 * 22 = 144.
void CorvaneLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& idealWidth,
                                                    int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = menuSeparatorHeight;
        return;
    }

    idealHeight = menuRowHeight;
    idealWidth = getPopupMenuFont().getStringWidth (text) + 2 * menuRowHeight;
}

int CorvaneLookAndFeel::getPopupMenuBorderSize() { return menuBorder; }

juce::PopupMenu::Options CorvaneLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The framework makes a combo box's rows as tall as its label; the console's rows
    // keep their one height.
    return GlassLookAndFeel::getOptionsForComboBoxPopupMenu (box, label).withStandardItemHeight (0);
}

// The framework's text area is ignored and worked out again from the window's size. No icon is
// drawn, so the text gets the full width. Colours are looked up through the alert, so one set on
// that window wins over the look's own.
void CorvaneLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                       juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, boxCorner);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // A one pixel stroke is centred on its path, so the path moves in by half a pixel. On the bare
    // bounds the outer half of the line would be clipped.
    g.drawRoundedRectangle (bounds.reduced (0.5f), boxCorner, 1.0f);

    const juce::Rectangle<int> textArea (0, alertTextTop, alert.getWidth(), alert.getHeight() - getAlertWindowButtonHeight() - alertButtonGap);
    textLayout.draw (g, textArea.toFloat());
}

int CorvaneLookAndFeel::getAlertWindowButtonHeight() { return alertButtonHeight; }

juce::Font CorvaneLookAndFeel::getAlertWindowTitleFont() { return moskin7::glass::glassFont (titleFontHeight, true); }

juce::Font CorvaneLookAndFeel::getAlertWindowMessageFont() { return moskin7::glass::glassFont (messageFontHeight, false); }

juce::Font CorvaneLookAndFeel::getAlertWindowFont() { return moskin7::glass::glassFont (messageFontHeight, false); }

// Uses the same test as drawTextEditorOutline. The two must agree, or a field would get one look's
// ground and the other's outline.
void CorvaneLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! isAlertField (editor))
    {
        GlassLookAndFeel::fillTextEditorBackground (g, width, height, editor);
        return;
    }

    g.setColour (fieldGround);
    g.fillRoundedRectangle (juce::Rectangle<int> (width, height).toFloat(), fieldCorner);
}

void CorvaneLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! isAlertField (editor))
    {
        GlassLookAndFeel::drawTextEditorOutline (g, width, height, editor);
        return;
    }

    // Focus on a child of the editor counts too. A disabled or read-only field keeps the quiet
    // outline even when it has the focus, so the accent marks only a field that takes typing.
    const bool focused = editor.isEnabled() && editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (focused ? getAccentColour() : fieldOutline);
    g.drawRoundedRectangle (juce::Rectangle<int> (width, height).toFloat().reduced (0.5f), fieldCorner, 1.0f);
}
} // namespace corvane
