#pragma once

#include "family/Face.h"
#include "family/ValueTextRules.h"
#include "ui-toolkit/ParameterValueEntry.h"

#include <functional>
#include <optional>

namespace ostrel::family
{
// The value readout under a family knob: the exact-value box's editing, stepping and
// parsing in the family's look, centred on a point the knob gives it.
class ValueText : public moskin7::ui::ParameterValueEntry
{
public:
    using Formatter = std::function<Shown (float)>;
    using Parser = std::function<std::optional<float> (const juce::String&)>;

    explicit ValueText (juce::RangedAudioParameter& parameter);
    ~ValueText() override;

    // Either may be empty: shownFromParameter and parseParameterText of the parameter stand in.
    void setConverters (Formatter formatter, Parser parser);

    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

    juce::RangedAudioParameter* const parameter;
    Formatter formatter;
    Face face;
    float textHeight = 15.0f;
    float uiScale = 1.0f;
    juce::Point<float> textCentre;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueText)
};
} // namespace ostrel::family
