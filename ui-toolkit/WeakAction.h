#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace moskin7::ui
{
// A menu action that runs only while its owner component still exists.
struct WeakAction
{
    WeakAction() = default;
    WeakAction (juce::Component& owner, std::function<void()> action) : owner (&owner), function (std::move (action)) {}

    void operator()() const
    {
        if (owner != nullptr && function)
            function();
    }

    juce::Component::SafePointer<juce::Component> owner;
    std::function<void()> function;
};
} // namespace moskin7::ui
