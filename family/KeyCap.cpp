/*
 * Takes the input for one key of a bay and passes it on through callbacks; its own painting is
 * limited to the focus ring that paintFocus supplies. Mouse clicks come through mouseUp(), those
 * of the Return key or a screen reader through handleCommandMessage(). Both raise userClickDepth
 * around the base class call, and onClick runs inside it, so the bay must read the count there.
 */
#include "family/KeyCap.h"

#include "ui-toolkit/FocusRing.h"

#include "family/DeckPart.h"

namespace ostrel::family::detail
{
namespace
{
juce::AccessibilityRole roleOf (const Cap& cap)
{
    // Tested first because an alwaysOne cap is toggleable too and would otherwise be announced as
    // a toggle button.
    if (cap.getRadioGroupId() != 0)
        return juce::AccessibilityRole::radioButton;
    if (cap.isToggleable() || cap.getClickingTogglesState())
        return juce::AccessibilityRole::toggleButton;
    return juce::AccessibilityRole::button;
}
} // namespace

Cap::Cap (const juce::String& name) : juce::Button (name)
{
    setButtonText (name);
    setTitle (name);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Cap::~Cap() = default;

void Cap::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (onPopupClick)
            onPopupClick (e);
        return;
    }
    juce::Button::mouseDown (e);
}

void Cap::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    juce::Button::mouseDrag (e);
}

void Cap::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    // The click may delete the cap along with its bay, so the count is lowered only if the cap
    // still exists.
    const juce::Component::SafePointer<Cap> self (this);
    ++userClickDepth;
    juce::Button::mouseUp (e);
    if (self != nullptr)
        --userClickDepth;
}

void Cap::focusChanged()
{
    repaint();
    if (onVisualChange)
        onVisualChange();
}

void Cap::focusGained (FocusChangeType cause)
{
    moskin7::ui::noteFocusGained (*this, cause);
    focusChanged();
}

void Cap::focusLost (FocusChangeType)
{
    moskin7::ui::noteFocusLost (*this);
    focusChanged();
}

void Cap::handleCommandMessage (int commandId)
{
    // The framework button's own handling is the click command (flash, then click); it
    // ignores every other id.
    const juce::Component::SafePointer<Cap> self (this);
    ++userClickDepth;
    juce::Button::handleCommandMessage (commandId);
    if (self != nullptr)
        --userClickDepth;
}

// The handler reads its role from roleOf() once, when it is made. Its press action calls
// triggerClick(), which posts the click command, so the bay sees it as a user's click.
std::unique_ptr<juce::AccessibilityHandler> Cap::createAccessibilityHandler()
{
    return std::make_unique<CapAccessibility> (*this);
}

void Cap::paintButton (juce::Graphics& g, bool, bool)
{
    if (showsFocus (*this) && paintFocus)
        paintFocus (g);
}

// The bay draws the hover and press lifts, so repainting the cap alone would leave the old look on
// screen.
void Cap::buttonStateChanged()
{
    if (onVisualChange)
        onVisualChange();
}

// ---------------------------------------------------------------------------------------

CapAccessibility::CapAccessibility (Cap& capToWrap)
    : juce::AccessibilityHandler (capToWrap, roleOf (capToWrap),
                                  juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                          [&capToWrap] { capToWrap.triggerClick(); })),
      cap (capToWrap)
{
}

juce::String CapAccessibility::getTitle() const
{
    const auto title = cap.getTitle();
    return title.isNotEmpty() ? title : cap.getButtonText();
}

juce::AccessibleState CapAccessibility::getCurrentState() const
{
    // A toggle that does not say whether it is on would be useless to a screen reader.
    auto state = juce::AccessibilityHandler::getCurrentState();
    // A plain button has no on or off state, so only the radio and toggle roles are marked
    // checkable.
    if (getRole() != juce::AccessibilityRole::button)
    {
        state = state.withCheckable();
        if (cap.getToggleState())
            state = state.withChecked();
    }
    return state;
}
} // namespace ostrel::family::detail
