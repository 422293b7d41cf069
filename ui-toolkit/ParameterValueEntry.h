#pragma once

#include "ui-toolkit/GestureCoalescer.h"
#include "ui-toolkit/Stepping.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace moskin7::ui
{
// A parameter's value as text that can be clicked to type an exact value. A typed value is
// one complete host gesture; wheel and arrow steps go through a gesture coalescer.
class ParameterValueEntry : public juce::Component, public juce::SettableTooltipClient
{
public:
    ParameterValueEntry (juce::RangedAudioParameter& parameter, juce::String name, juce::String tooltip);
    ~ParameterValueEntry() override;

    std::function<bool()> allowAdjust;
    std::function<void()> onAdjustStart;

    float scale = 1.0f;
    bool drawPanel = true;
    juce::Justification valueJustification = juce::Justification::centredLeft;
    bool showTitle = true;
    juce::Colour panelColour { 0xff14161a };
    juce::Colour textColour { 0xffe0e3e8 };
    juce::Colour accentColour { 0xffff684e };

    void setTextConverters (std::function<juce::String (float)> toText,
                            std::function<std::optional<float> (const juce::String&)> toValue);
    void setStepSpec (const StepSpec& spec);

    void beginEditing();
    bool commitEditing();
    void cancelEditing();
    void clearError();
    void endGestureAndRepaint();

    bool isEditing() const noexcept { return editing; }
    bool isErrorShown() const noexcept { return errorShown; }
    float getShownValue() const noexcept { return value; }
    juce::String getValueText() const { return valueToText ? valueToText (value) : juce::String(); }
    juce::TextEditor& getEditor() noexcept { return editor; }
    GestureCoalescer& getCoalescer() noexcept { return coalescer; }

    void mouseExit (const juce::MouseEvent&) override;
    void focusLost (FocusChangeType) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

protected:
    bool canAdjust();
    bool allowed();
    void leaveEditing();
    void editorFocusLost();
    void editorTextChanged();

    juce::RangedAudioParameter& parameter;
    juce::String name;
    juce::String tooltipText;
    juce::String editStartText;
    juce::String rejectedText;
    float value = 0.0f;
    bool editing = false;
    bool errorShown = false;
    std::function<juce::String (float)> valueToText;
    std::function<std::optional<float> (const juce::String&)> textToValue;
    StepSpec stepSpec;
    juce::TextEditor editor;
    juce::ParameterAttachment attachment;
    GestureCoalescer coalescer;
    WheelAccumulator wheel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterValueEntry)
};

// A typed number, with the unit suffix allowed; none when no finite float is found.
std::optional<float> parseValueText (const juce::String& text, const juce::String& unit);

// Sends one complete host gesture for a value in real units, unless it is the current one.
void applyParameterValue (juce::RangedAudioParameter& parameter, float realValue,
                          juce::Component::SafePointer<ParameterValueEntry> box);
} // namespace moskin7::ui
