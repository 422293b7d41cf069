/*
 * Listens to the desktop's focus changes from construction to destruction and answers those inside
 * the owner's window, giving the focus back to a robbed child first and otherwise passing it from
 * the window to the owner.
 */
#include "editor/FocusKeeper.h"

#include "ui-toolkit/FocusRing.h"

namespace corvane
{
FocusKeeper::FocusKeeper (juce::Component& o) : owner (o) { juce::Desktop::getInstance().addFocusChangeListener (this); }

FocusKeeper::~FocusKeeper() { juce::Desktop::getInstance().removeFocusChangeListener (this); }

void FocusKeeper::globalFocusChanged (juce::Component* focused)
{
    // Focus may have moved on before this listener's turn, so only the present holder counts.
    if (focused == nullptr || focused != juce::Component::getCurrentlyFocusedComponent() || ! owner.isShowing())
        return;

    auto* window = owner.getTopLevelComponent();

    if (focused != window && focused != &owner && ! owner.isParentOf (focused))
        return;

    // This returns even when the robbed component no longer wants the focus, so the window rule
    // below is skipped.
    if (auto* robbed = moskin7::ui::componentRobbedOfAClickFocus(); robbed != nullptr && owner.isParentOf (robbed))
    {
        if (robbed->getWantsKeyboardFocus())
            robbed->grabKeyboardFocus();
        return;
    }

    if (focused == window && window != &owner)
        owner.grabKeyboardFocus();
}
} // namespace corvane
