#include "editor/PluginEditor.h"

using SafeEditor = juce::Component::SafePointer<CorvaneSummingAudioProcessorEditor>;

juce::Component* CorvaneSummingAudioProcessorEditor::getControllerSheet() const noexcept
{
    return controllerSheet.get();
}

void CorvaneSummingAudioProcessorEditor::dismissControllerSheet()
{
    if (controllerSheet != nullptr)
        controllerSheet->setVisible (false);
}

void CorvaneSummingAudioProcessorEditor::openControllerSheet()
{
    const SafeEditor safe (this);

    if (view != nullptr && ! view->finishGestures())
        return;

    if (safe == nullptr || editorSize == nullptr)
        return;

    if (shortcutSheet != nullptr)
        shortcutSheet->dismiss();
}

void CorvaneSummingAudioProcessorEditor::beginControllerLearn (const juce::String& parameterId)
{
    const SafeEditor safe (this);
    openControllerSheet();

    if (safe != nullptr)
        processor.midiLearn.beginLearn (parameterId);
}
