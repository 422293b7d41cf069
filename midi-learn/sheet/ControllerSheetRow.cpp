/*
 * Shows one parameter of the controller list with its CC, channel and range, and offers the words
 * that learn, remove or cancel. The row takes column positions, scale and colours from the owning
 * sheet, so those must be set before resized() and paint() run. Clicks are passed back to the
 * sheet, which does the work. Selection, listening, hover and keyboard focus together decide in
 * updateButtons() which words can be seen.
 */
#include "midi-learn/sheet/ControllerSheet.h"

namespace ostrel::midi
{
namespace
{
// How far an idle row's name moves from the normal toward the muted text colour.
constexpr float idleNameBlend = 0.55f;
constexpr float hoverFillAlpha = 0.55f;

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

ControllerSheet::Row::Row (ControllerSheet& owner)
    : sheet (owner),
      learnWord ("Learn", utf8 ("LEARN \xe2\x80\x94 move a hardware control to bind the next CC to this parameter")),
      removeWord ("Remove", utf8 ("REMOVE \xe2\x80\x94 remove this mapping; the parameter stays at its current value")),
      cancelWord ("Cancel", utf8 ("CANCEL \xe2\x80\x94 stop listening for a controller"))
{
    for (auto* word : { &learnWord, &removeWord, &cancelWord })
    {
        // This pointer leads into the sheet, so the sheet has to outlive its rows. The words start
        // hidden until updateButtons() shows them.
        word->look = &sheet.look;
        addChildComponent (*word);
        // Moving the mouse onto a word takes it off the row itself. Listening to the words brings
        // their enter and exit events here too, so the buttons stay up to date.
        word->addMouseListener (this, false);
    }

    removeWord.justification = juce::Justification::centredRight;
    cancelWord.justification = juce::Justification::centredRight;
    removeWord.muted = true;
    cancelWord.muted = true;

    // The handlers read record.id when clicked, not now, so a row that is given another record
    // acts on the new one.
    learnWord.onClick = [this] { sheet.learn (record.id); };
    removeWord.onClick = [this] { sheet.removeMapping (record.id); };
    // Runs the same handler as the sheet's own cancel word. That handler must be set by the time
    // of the click, because calling an empty std::function throws.
    cancelWord.onClick = [this] { sheet.cancelLearnWord.onClick(); };
}

void ControllerSheet::Row::mouseEnter (const juce::MouseEvent&)
{
    updateButtons();
    repaint();
}

void ControllerSheet::Row::mouseExit (const juce::MouseEvent&)
{
    updateButtons();
    repaint();
}

void ControllerSheet::Row::mouseDown (const juce::MouseEvent& event)
{
    // Presses on the words arrive here as well, through the listener added in the constructor;
    // only a press on the row itself selects it.
    if (event.eventComponent == this)
        sheet.selectControl (record.id);
}

// Passing true counts the child words as part of the row. Otherwise the row would go idle, and
// hide a word, as soon as the mouse reached it.
bool ControllerSheet::Row::isHovered() const { return isMouseOver (true); }

void ControllerSheet::Row::updateButtons()
{
    // Focus keeps a row active without mouse or selection. Hiding a focused word would make it
    // lose the keyboard focus.
    const bool wordFocused = learnWord.hasKeyboardFocus (true) || removeWord.hasKeyboardFocus (true)
                             || cancelWord.hasKeyboardFocus (true);
    const bool active = selected || listening || wordFocused || isHovered();

    learnWord.setVisible (active && ! listening);
    removeWord.setVisible (active && ! listening && record.hasMapping);
    cancelWord.setVisible (active && listening);
}

void ControllerSheet::Row::resized()
{
    const int h = getHeight();
    learnWord.setBounds (sheet.buttonX, 0, sheet.buttonWidth, h);
    removeWord.setBounds (sheet.buttonX + sheet.buttonWidth, 0, sheet.button2Width, h);
    // Remove and Cancel can share one place because one needs listening to be false and the other
    // needs it to be true.
    cancelWord.setBounds (removeWord.getBounds());
}

void ControllerSheet::Row::paint (juce::Graphics& g)
{
    const auto& l = sheet.look;
    const auto& style = l.style;
    const int H = getHeight();
    const int W = std::max (std::min (sheet.searchField.getWidth(), getWidth()), 1);
    const bool hovered = isHovered();

    if (selected)
    {
        g.setColour (style.fieldColour);
        g.fillRect (0, 0, W, H);
        g.setColour (style.accentColour);
        // The bar is inset by S (7) at top and bottom: if that is 7 and H is 28, it runs from 7 to
        // 21. The lower limits keep it visible at small scales.
        g.fillRect (0, sheet.S (7), std::max (sheet.S (2), 2), std::max (H - 2 * sheet.S (7), 1));
    }
    else if (hovered)
    {
        g.setColour (style.fieldColour.withMultipliedAlpha (hoverFillAlpha));
        g.fillRect (0, 0, W, H);
    }

    const auto nameColour = (selected || record.hasMapping || listening) ? style.brightText
                            : hovered                                    ? style.normalText
                                                                         : style.normalText.interpolatedWith (style.mutedText, idleNameBlend);
    l.drawText (g, record.name, { sheet.nameX, 0, sheet.nameWidth, H }, nameKind, nameColour,
                juce::Justification::centredLeft);

    if (listening)
    {
        const int d = std::max (sheet.S (6), 4);
        g.setColour (waiting ? style.dimColour : style.signalColour);
        g.fillEllipse ((float) sheet.ccX, (float) (H / 2 - d / 2), (float) d, (float) d);

        const int tx = sheet.ccX + d + sheet.S (10);
        // The text must end before the cancel word, whose position comes from resized(). If the
        // long wording doesn't fit, the short one is used.
        const int room = cancelWord.getX() - tx - sheet.S (8);
        auto text = juce::String (waiting ? "Choose a device first" : "Move a control on your device");

        if (l.textWidth (noteKind, text) > (float) room)
            text = waiting ? "Choose a device" : "Move a control";

        l.drawText (g, text, { tx, 0, room, H }, noteKind, waiting ? style.mutedText : style.normalText,
                    juce::Justification::centredLeft);
    }
    else if (record.hasMapping)
    {
        const auto& m = record.mapping;
        const auto colour = selected ? style.brightText : style.normalText;
        // High-resolution MIDI controllers come in pairs, the fine one 32 above the coarse one, so
        // cc 7 is shown as "7+39".
        const auto cc = m.highResolution ? juce::String (m.cc) + "+" + juce::String (m.cc + 32) : juce::String (m.cc);
        l.drawText (g, cc, { sheet.ccX, 0, sheet.chX - sheet.ccX - sheet.S (6), H }, valueKind, colour,
                    juce::Justification::centredLeft);
        // Channel 0 stands for all channels.
        l.drawText (g, m.channel == 0 ? juce::String ("Any") : juce::String (m.channel),
                    { sheet.chX, 0, sheet.rangeX - sheet.chX - sheet.S (6), H }, valueKind, colour,
                    juce::Justification::centredLeft);

        if (sheet.rangeWidth > 0)
        {
            const auto range = m.toggle ? juce::String ("Toggle")
                                        : formatPercent (m.min) + utf8 (" \xe2\x80\x93 ") + formatPercent (m.max);
            l.drawText (g, range, { sheet.rangeX, 0, sheet.rangeWidth, H }, valueKind, colour,
                        juce::Justification::centredLeft);

            // The sign has a smaller, muted style, so it is drawn separately, placed by the
            // measured width of the range text. A toggle has no percentages.
            if (! m.toggle)
                l.drawText (g, "%",
                            { sheet.rangeX + juce::roundToInt (l.textWidth (valueKind, range)) + sheet.S (4), 0,
                              sheet.S (14), H },
                            noteKind, style.mutedText, juce::Justification::centredLeft);
        }
    }

    if (separatorBelow)
    {
        g.setColour (style.borderColour);
        g.fillRect (0, H - 1, W, 1);
    }
}

} // namespace ostrel::midi
