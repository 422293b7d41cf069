#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane::test
{
// A desktop window at the screen's top left that follows its editor's size, as the
// standalone window does.
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::Component& content)
    {
        addAndMakeVisible (content);
        setSize (content.getWidth(), content.getHeight());
        setTopLeftPosition (0, 0);
        addToDesktop (0);
        setVisible (true);
    }

    void childBoundsChanged (juce::Component* child) override { setSize (child->getWidth(), child->getHeight()); }
};
} // namespace corvane::test
