#include "ui-toolkit/FocusRing.h"

namespace moskin7::ui
{
namespace
{
struct NotedFocus
{
    juce::WeakReference<juce::Component> component;
    bool byTab = false;
};

NotedFocus& noted()
{
    static NotedFocus record;
    return record;
}
} // namespace

void noteFocusChange (juce::Component::FocusChangeType cause)
{
    auto& record = noted();
    record.component = juce::Component::getCurrentlyFocusedComponent();
    record.byTab = cause == juce::Component::focusChangedByTabKey;
}

bool showsFocusRing (const juce::Component& c, bool includeChildren)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == nullptr || ! (focused == &c || (includeChildren && c.isParentOf (focused))))
        return false;

    const auto& record = noted();
    return record.component.get() == focused ? record.byTab : true;
}
} // namespace moskin7::ui
