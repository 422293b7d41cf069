#pragma once

#include "family/ValueTextRules.h"
#include "ui-toolkit/ParameterValueEntry.h"

#include <functional>

namespace corvane::desk
{
// The exact-value box under a desk knob: the number and its smaller grey unit centred on
// a point, an underline on hover, a focus ring around the text as the knobs draw theirs
// when the Tab key brings the focus, a dark panel while typing and a red outline with "!"
// for a rejected entry. Message thread.
class DeskValue : public moskin7::ui::ParameterValueEntry
{
public:
    using Formatter = std::function<ostrel::family::Shown (float)>;

    // An empty formatter means the parameter's own text (shownFromParameter); typed text
    // is always read by parseParameterText.
    DeskValue (juce::RangedAudioParameter& parameter, const juce::String& title, Formatter formatter);
    ~DeskValue() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // The underline shows at once when the mouse enters, the focus ring when the focus
    // arrives from the Tab key (the base repaints on exit and focus loss).
    void mouseEnter (const juce::MouseEvent&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    juce::RangedAudioParameter& parameter;
    Formatter formatValue;
    // Number text size in design pixels; the base's `scale` is the design-to-pixel scale.
    float valueSize = 15.0f;
    juce::Colour accent { 0xffffa033 };
    // Centre of the shown text in the box's own pixels.
    float centreX = 0.0f, centreY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeskValue)
};

// The tooltip of a desk value box, and of a knob's own value text.
juce::String valueBoxTooltip (const juce::String& title);
} // namespace corvane::desk
