#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostrel::midi
{
// The six kinds of text the controller sheet draws; each has a font of its own.
enum TextKind : int
{
    titleKind = 0, // the sheet title
    nameKind = 1,  // control names, "Host MIDI", the search field
    valueKind = 2, // the CC, Ch and Range columns and the mapping fields
    wordKind = 3,  // every ControllerWord
    labelKind = 4, // section headings, column heads, field labels
    noteKind = 5   // hints, the status line, notes, units
};

// Colours, metrics and fonts of the controller sheet. The editor hands the sheet a new
// one at every opening; it is moved, never shared.
struct ControllerSheetStyle
{
    ControllerSheetStyle() = default;
    ControllerSheetStyle (ControllerSheetStyle&&) noexcept = default;
    ControllerSheetStyle& operator= (ControllerSheetStyle&&) noexcept = default;
    ControllerSheetStyle (const ControllerSheetStyle&) = delete;
    ControllerSheetStyle& operator= (const ControllerSheetStyle&) = delete;

    // When set, supplies every font of the sheet for a text kind and scale.
    std::function<juce::Font (TextKind, float)> fontProvider;

    juce::Colour scrimColour { 0xcc000000 };
    juce::Colour panelColour { 0xff0b0d11 };
    juce::Colour fieldColour { 0xff050608 };
    juce::Colour borderColour { 0xff272c35 };
    juce::Colour lineColour { 0xff1a1e25 };
    juce::Colour brightText { 0xfff2f5f8 };
    juce::Colour normalText { 0xffc4cad3 };
    juce::Colour mutedText { 0xff79818c };
    juce::Colour dimColour { 0xff4e555f };
    juce::Colour titleText { 0xffc4cad3 };
    juce::Colour accentColour { 0xfff2f5f8 };
    juce::Colour signalColour { 0xff86d4f2 };
    float cornerRadius = 8.0f;
    float underlineThickness = 1.0f;
    bool upperCaseTitles = true;
    bool upperCaseLabels = true;
    float minScale = 0.75f;
    float maxScale = 2.0f;
};

// A style together with the scale it is drawn at.
struct ControllerLook
{
    ControllerSheetStyle style;
    float scale = 1.0f;

    juce::Font font (TextKind kind) const;
    juce::String shownText (TextKind kind, const juce::String& text) const;
    float textWidth (TextKind kind, const juce::String& text) const;
    // Draws the shown text in the area, ending in an ellipsis when it does not fit.
    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, TextKind kind,
                   juce::Colour colour, juce::Justification justification) const;
};

// The look of a word that was given none: the default style at scale 1. Message thread.
const ControllerLook& defaultControllerLook();

// A text button of the sheet, drawn as a bare word with an underline when lit or focused.
class ControllerWord : public juce::Button
{
public:
    ControllerWord (const juce::String& text, const juce::String& tooltip);

    // The shown text's width in the word font, plus two scaled pixels.
    int preferredWidth() const;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    const ControllerLook* look = nullptr;
    juce::Justification justification { juce::Justification::centredLeft };
    bool muted = false;
    // Drawn instead of the button text when not empty.
    juce::String label;

private:
    const ControllerLook& currentLook() const { return look != nullptr ? *look : defaultControllerLook(); }
    juce::String shownWord() const { return label.isNotEmpty() ? label : getButtonText(); }

    JUCE_DECLARE_NON_COPYABLE (ControllerWord)
};
} // namespace ostrel::midi
