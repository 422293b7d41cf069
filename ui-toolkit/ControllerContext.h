#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace moskin7::ui
{
// Offered by a parent component (the editor) through which a control's
// "Learn controller" command starts MIDI learning for its parameter.
class ControllerContext
{
public:
    virtual ~ControllerContext() = default;
    virtual void beginControllerLearn (const juce::String& parameterId) = 0;
};

// What the "Learn controller" menu action keeps: it acts only while both components live.
struct LearnControllerRequest
{
    juce::Component::SafePointer<juce::Component> context;
    juce::Component::SafePointer<juce::Component> control;
    juce::String parameterId;

    void run() const
    {
        if (context == nullptr || control == nullptr)
            return;

        if (auto* target = dynamic_cast<ControllerContext*> (context.getComponent()))
            target->beginControllerLearn (parameterId);
    }
};
} // namespace moskin7::ui
