#include "ui-toolkit/FocusRing.h"

#include <optional>
#include <utility>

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

// For the focus moves nobody reports: remembers the last mouse press after which the
// focus went to a component the press was not on. A move away from where the user
// clicked is the keyboard's doing, so from then on, until the next press, a focus that
// returns to the clicked component came from the keyboard too (Shift-Tab back to a
// clicked field). The framework tells focus listeners asynchronously, after the move.
// Message thread only; deleted with the framework's other singletons at shutdown.
class PressFocusWatch final : private juce::FocusChangeListener, private juce::DeletedAtShutdown
{
public:
    static void ensureWatching()
    {
        if (instance == nullptr)
            instance = new PressFocusWatch();
    }

    static bool focusLeftTheLastPress()
    {
        return instance != nullptr && instance->pressLeft.has_value() && *instance->pressLeft == lastPress();
    }

private:
    using Press = std::pair<juce::int64, juce::Point<float>>;

    PressFocusWatch() { juce::Desktop::getInstance().addFocusChangeListener (this); }

    ~PressFocusWatch() override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        instance = nullptr;
    }

    static Press lastPress()
    {
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        return { source.getLastMouseDownTime().toMilliseconds(), source.getLastMouseDownPosition() };
    }

    void globalFocusChanged (juce::Component* focused) override
    {
        const auto press = lastPress();

        if (focused != nullptr && ! focused->getScreenBounds().toFloat().contains (press.second))
            pressLeft = press;
    }

    static inline PressFocusWatch* instance = nullptr;
    std::optional<Press> pressLeft;
};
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

    PressFocusWatch::ensureWatching();

    if (PressFocusWatch::focusLeftTheLastPress())
        return true;

    const auto press = juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownPosition();
    return ! focused->getScreenBounds().toFloat().contains (press);
}
} // namespace moskin7::ui
