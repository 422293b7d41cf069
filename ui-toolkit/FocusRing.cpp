#include "ui-toolkit/FocusRing.h"

namespace moskin7::ui
{
namespace
{
struct NotedFocus
{
    juce::WeakReference<juce::Component> component;
    bool byTab = false;
    juce::WeakReference<juce::Component> clickFocused;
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

void noteFocusGained (juce::Component& c, juce::Component::FocusChangeType cause)
{
    noteFocusChange (cause);

    if (cause == juce::Component::focusChangedByMouseClick)
        noted().clickFocused = &c;
}

void noteFocusLost (juce::Component& c)
{
    auto& record = noted();

    // A loss to the top-level window itself is the framework's doing too: a window wants
    // the focus and takes it when the desktop hands the window the input focus.
    if (record.clickFocused.get() == &c && juce::Component::getCurrentlyFocusedComponent() != c.getTopLevelComponent())
        record.clickFocused = nullptr;
}

juce::Component* componentRobbedOfAClickFocus()
{
    auto* c = noted().clickFocused.get();
    return c != nullptr && c != juce::Component::getCurrentlyFocusedComponent() && c->isShowing() ? c : nullptr;
}

bool showsFocusRing (const juce::Component& c, bool includeChildren)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == nullptr || ! (focused == &c || (includeChildren && c.isParentOf (focused))))
        return false;

    const auto& record = noted();

    if (record.component.get() == focused)
        return record.byTab;

    const auto press = juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownPosition();
    return ! focused->getScreenBounds().toFloat().contains (press);
}
} // namespace moskin7::ui
