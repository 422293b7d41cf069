/*
 * Keeps an on/off value in an atomic float and converts it to and from text. Text conversion goes
 * through two functions taken from the attributes, with built-in ones filling in for those not
 * supplied.
 */
#include "processor/BoolParam.h"

namespace ostrel
{
namespace
{
bool parseOnWord (const juce::String& text)
{
    // Trimmed and lowercased first, so " On " counts as on; other text, "1.0" included, reads as
    // off.
    static const juce::StringArray onWords { "true", "yes", "on", "1", "t", "y" };
    return onWords.contains (text.trim().toLowerCase(), false);
}
} // namespace

BoolParam::BoolParam (const juce::ParameterID& id, const juce::String& name, bool defaultOn,
                      const juce::AudioParameterBoolAttributes& attributes)
    : juce::RangedAudioParameter (id, name, attributes.getAudioProcessorParameterWithIDAttributes()),
      value (defaultOn ? 1.0f : 0.0f),
      defaultValue (defaultOn)
{
    textFunction = attributes.getStringFromValueFunction();
    parseFunction = attributes.getValueFromStringFunction();

    if (! textFunction)
        textFunction = [] (bool on, int) { return juce::String (on ? "On" : "Off"); };

    if (! parseFunction)
        parseFunction = parseOnWord;
}

BoolParam::~BoolParam() = default;

float BoolParam::getValue() const { return value.load(); }

void BoolParam::setValue (float newValue)
{
    // 0.49 is stored as 0 and 0.5 as 1. The hook below runs on every call, even when the state
    // stays the same.
    value.exchange (newValue >= 0.5f ? 1.0f : 0.0f);
    valueChanged (value.load() >= 0.5f);
}

float BoolParam::getDefaultValue() const { return defaultValue ? 1.0f : 0.0f; }
int BoolParam::getNumSteps() const { return 2; }
bool BoolParam::isDiscrete() const { return true; }
bool BoolParam::isBoolean() const { return true; }

juce::String BoolParam::getText (float v, int maximumLength) const
{
    auto text = textFunction (v >= 0.5f, maximumLength);
    // A maximum length of zero or less means no cut.
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float BoolParam::getValueForText (const juce::String& text) const
{
    return parseFunction (text) ? 1.0f : 0.0f;
}

const juce::NormalisableRange<float>& BoolParam::getNormalisableRange() const { return range; }

void BoolParam::valueChanged (bool) {}
} // namespace ostrel
