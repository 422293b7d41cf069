/*
 * Connects a control to controller learning through a parameter ID kept in the component's
 * properties; the menu command appears only when the control has that ID and a parent can act as
 * context.
 */
#include "midi-learn/command/LearnControllerCommand.h"

#include "ui-toolkit/ControllerContext.h"

namespace ostrel::midi
{
namespace
{
const juce::Identifier parameterProperty ("ostrel.controller.parameter");
}

void tagControl (juce::Component& control, const juce::String& parameterId)
{
    control.getProperties().set (parameterProperty, parameterId);
}

bool showLearnMenu (juce::PopupMenu& menu, juce::Component& component)
{
    const auto id = component.getProperties()[parameterProperty].toString();

    if (id.isEmpty())
        return false;

    juce::Component* context = nullptr;

    // The search starts above the component and stops at the nearest context.
    for (auto* p = component.getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        if (dynamic_cast<moskin7::ui::ControllerContext*> (p) != nullptr)
        {
            context = p;
            break;
        }
    }

    if (context == nullptr)
        return false;

    moskin7::ui::LearnControllerRequest request { context, &component, id };
    // The request is captured by value, since the item runs after this function has returned.
    menu.addItem ("Learn controller", [request] { request.run(); });
    return true;
}
} // namespace ostrel::midi

namespace moskin7::ui
{
void setAccessibleText (juce::Component& component, const juce::String& title, const juce::String& description)
{
    component.setTitle (title);

    if (description.isNotEmpty())
        component.setDescription (description);
}
} // namespace moskin7::ui
