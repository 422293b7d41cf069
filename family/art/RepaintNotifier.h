#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace ostrel::family::art
{
struct Activity;

// Components whose paint found its art missing, repainted once a bake has finished.
// Message thread only; marking activity takes the store's lock.
class RepaintNotifier
{
public:
    RepaintNotifier (juce::CriticalSection& storeLock, Activity& storeActivity) : lock (storeLock), activity (storeActivity) {}

    // An empty area repaints the whole component; areas of one component merge.
    void add (juce::Component* component, juce::Rectangle<int> area);
    // Repaints every waiting component that still exists, within its bounds.
    void repaintAll();

    bool isEmpty() const noexcept { return pending.empty(); }
    size_t size() const noexcept { return pending.size(); }

private:
    struct PendingRepaint
    {
        juce::Component::SafePointer<juce::Component> component;
        juce::Rectangle<int> area;
    };

    juce::CriticalSection& lock;
    Activity& activity;
    std::vector<PendingRepaint> pending;

    JUCE_DECLARE_NON_COPYABLE (RepaintNotifier)
};
} // namespace ostrel::family::art
