#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace ostrel
{
// On/off parameter: stores exactly 0 or 1, on at 0.5 and above. Differs from the
// framework's boolean parameter in its text rules (a fixed list of "on" words, no
// numeric reading).
class BoolParam : public juce::RangedAudioParameter
{
public:
    BoolParam (const juce::ParameterID& id, const juce::String& name, bool defaultOn,
               const juce::AudioParameterBoolAttributes& attributes = {});
    ~BoolParam() override;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float value, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    bool isOn() const noexcept { return value.load (std::memory_order_relaxed) >= 0.5f; }

protected:
    virtual void valueChanged (bool newState);

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    std::atomic<float> value;
    const bool defaultValue;
    std::function<juce::String (bool, int)> textFunction;
    std::function<bool (const juce::String&)> parseFunction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoolParam)
};
} // namespace ostrel
