#pragma once

#include "ui-toolkit/GlassLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
// What drawRotarySlider draws for one slider, worked out before anything is painted.
struct RotaryDrawing
{
    juce::Point<float> centre;
    float radius = 0.0f;      // R
    float trackRadius = 0.0f; // J
    float bodyRadius = 0.0f;  // K
    float valueAngle = 0.0f;
    bool hoverRings = false;
    bool ticks = false;
    bool centreMark = false;
    bool valueArc = false;
    float arcFrom = 0.0f, arcTo = 0.0f;
    juce::Colour valueColour; // V: the glow and the gradient's first end
    juce::Colour dotColour;   // D: the gradient's second end and the value dot
    int bodyDiameter = 0;
};

struct RotaryInput
{
    juce::Rectangle<int> bounds;
    float proportion = 0.0f;
    float startAngle = 0.0f, endAngle = 0.0f;
    bool bipolar = false;
    bool hovered = false; // enabled and under the mouse or being dragged
    float warm = 0.0f;
    float flood = 0.0f;
    juce::Colour accent, second;
};

RotaryDrawing describeRotary (const RotaryInput& input);

// The two strokes of the window's corner resizer.
struct ResizerLines
{
    juce::Line<float> lines[2];
    float thickness = 1.0f;
    juce::Colour colour;
};

ResizerLines describeCornerResizer (int width, int height, bool mouseOver, bool dragging);

// The console's look: the glass look with a vector knob (plain, warm or flooded), a bold
// value label while its slider is held, and the corner resizer. Its colours are the glass
// look's accent and second colour, set per role by the editor. It also draws every popup
// menu the desks open and the preset dialogs in one look (ConsolePopupLook.cpp). Message
// thread.
class CorvaneLookAndFeel : public moskin7::glass::GlassLookAndFeel
{
public:
    CorvaneLookAndFeel();
    ~CorvaneLookAndFeel() override = default;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // Popup menus: the glass colours and font, one row height whatever height the opener
    // asks for (a combo box asks for its own), a rounded accent highlight.
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& name) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    // Alert windows (the preset dialogs): the menus' ground and outline, the desk font,
    // and a name field that stands out from the ground.
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Height of every popup menu item, and of a separator; a section header takes one and
    // a half rows (the framework adds the half).
    static constexpr int menuRowHeight = 22;
    static constexpr int menuSeparatorHeight = 9;

    // Slider properties that make a knob warm or flooded (missing or not a number: 0).
    static const juce::Identifier warmProperty;
    static const juce::Identifier floodProperty;

protected:
    // Whether some mouse button is down with the slider or one of its children under it.
    virtual bool isHeldByMouse (const juce::Slider& slider) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneLookAndFeel)
};
} // namespace corvane
