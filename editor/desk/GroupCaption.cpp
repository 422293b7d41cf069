/*
 * Draws a clickable group caption and opens a menu for picking another group. `layout` and
 * `setCaption` store the placement and texts that `paintButton` draws from. Painting also measures
 * the heading and leaves its width in `hitWidth`, which `hitTest` uses for later mouse events. A
 * pick goes only to the callback from `makePickAction`; the stored group changes only through
 * `setCaption`.
 */
#include "editor/desk/GroupCaption.h"

#include "ui-toolkit/FocusRing.h"

#include "editor/PixelRounding.h"
#include "editor/desk/DeskColours.h"
#include "editor/desk/DeskPainter.h"
#include "editor/desk/DeskText.h"
#include "family/Face.h"

namespace corvane::desk
{
namespace
{
constexpr int groupCount = 8;
constexpr float captionFontSize = 10.0f;
constexpr float captionKerning = 0.12f;
constexpr juce::uint8 focusRingAlpha = 0xcc;
} // namespace

GroupCaption::GroupCaption() : juce::Button ("Group") {}

GroupCaption::~GroupCaption() = default;

void GroupCaption::setCaption (int newGroup, const juce::String& tracks, const juce::String& warning, juce::Colour colour)
{
    if (newGroup == group && tracks == tracksText && warning == warningText)
        return;

    group = newGroup;
    tracksText = tracks;
    warningText = warning;
    warningColour = colour;
    setDescription ("Group " + juce::String (group) + ", " + tracksText);
    repaint();
}

void GroupCaption::layout (float newX, float newY, float newScale, float newRightLimit)
{
    x = newX;
    y = newY;
    scale = newScale;
    rightLimit = newRightLimit;
    // The left edge sits 6 design pixels before x, so the width adds 6 to end at `rightLimit`. The
    // defaults give 24, 67, 376, 20, whose right edge is 400.
    setBounds (roundHalfEven ((x - 6.0f) * scale), roundHalfEven ((y - 3.0f) * scale), roundHalfEven ((rightLimit - x + 6.0f) * scale),
               roundHalfEven (20.0f * scale));
}

bool GroupCaption::hitTest (int px, int)
{
    // `hitWidth` counts from x, but px counts from the bounds' left edge, 6 design pixels earlier.
    // For a heading 50 wide, `hitWidth` is 69 and clicks count up to 71, which is x + 65, short of
    // the track text at x + 70. Until the first paint the default of 80 applies.
    return static_cast<float> (px) <= (hitWidth + 2.0f) * scale;
}

void GroupCaption::clicked()
{
    showGroupMenu();
}

bool GroupCaption::keyPressed (const juce::KeyPress& key)
{
    // Only the key code is compared, so modifiers do not matter. Returning true consumes the key.
    if (key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        showGroupMenu();
        return true;
    }
    return false;
}

void GroupCaption::focusGained (FocusChangeType cause)
{
    moskin7::ui::noteFocusGained (*this, cause);
    repaint();
}

void GroupCaption::focusLost (FocusChangeType)
{
    moskin7::ui::noteFocusLost (*this);
    repaint();
}

void GroupCaption::showGroupMenu()
{
    PickAction action = makePickAction ? makePickAction() : PickAction();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    // Item ids equal group numbers and start at 1, because JUCE reports 0 for a dismissed menu.
    for (int g = 1; g <= groupCount; ++g)
        menu.addItem (g, "Group " + juce::String (g), true, g == group);

    juce::Component::SafePointer<GroupCaption> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [self, action] (int result) {
                            // The menu can outlive the caption, so the result is dropped once the
                            // caption is gone. The action was fetched before the menu opened and
                            // may be empty.
                            if (self != nullptr && result > 0 && action)
                                action (result);
                        });
}

void GroupCaption::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float s = scale;
    const DeskPainter painter (g, s, static_cast<float> (getX()), static_cast<float> (getY()));
    const auto font = deskFont (captionFontSize * s, false, captionKerning);
    const auto text = "GROUP " + juce::String (group);
    const auto colour = down ? colours::captionGrey.interpolatedWith (colours::grey, 0.5f)
                             : (highlighted ? colours::nearWhite : colours::captionGrey);

    painter.text (text, x, y, 80.0f, 14.0f, juce::Justification::centredLeft, font, colour);

    // The font is already scaled, so dividing by s brings the width back to design pixels.
    const float a = ostrel::family::textWidth (font, text) / s;
    const float cx = x + a + 8.0f, cy = y + 7.0f;
    juce::Path chevron;
    chevron.startNewSubPath ((cx - 3.0f) * s - static_cast<float> (getX()), (cy - 1.5f) * s - static_cast<float> (getY()));
    chevron.lineTo (cx * s - static_cast<float> (getX()), (cy + 1.5f) * s - static_cast<float> (getY()));
    chevron.lineTo ((cx + 3.0f) * s - static_cast<float> (getX()), (cy - 1.5f) * s - static_cast<float> (getY()));
    g.setColour (highlighted ? colours::captionGrey : colours::grey);
    g.strokePath (chevron, juce::PathStrokeType (1.1f * s));

    hitWidth = a + 19.0f;

    painter.text (tracksText, x + a + 20.0f, y, 200.0f, 14.0f, juce::Justification::centredLeft, font, colours::grey);

    if (warningText.isNotEmpty())
    {
        const float tracks = ostrel::family::textWidth (font, tracksText) / s;
        painter.text (warningText, x + a + 20.0f + tracks + 14.0f, y, 300.0f, 14.0f, juce::Justification::centredLeft, font,
                      warningColour);
    }

    if (moskin7::ui::showsFocusRing (*this))
    {
        g.setColour (colours::grey.withAlpha (focusRingAlpha));
        // The ring starts one design pixel inside the bounds. The half-pixel inset centres its
        // one-pixel stroke, and the size is kept from going negative at tiny scales.
        g.drawRoundedRectangle ((x - 5.0f) * s + 0.5f - static_cast<float> (getX()), (y - 2.0f) * s + 0.5f - static_cast<float> (getY()),
                                std::max (0.0f, (a + 18.0f) * s - 1.0f), std::max (0.0f, 18.0f * s - 1.0f), 3.0f * s, 1.0f);
    }
}
} // namespace corvane::desk
