#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace ostrel::family
{
// A value as shown: the number text and its unit (either may be empty).
struct Shown
{
    juce::String text;
    juce::String unit;
};

struct ParsedNumber
{
    double value = 0.0;
    juce::String rest;
    int decimals = 0;
};

struct DisplayedNumber
{
    double shown = 0.0;
    double tolerance = 0.0;
};

// The parameter's own text for a value, split at its last space into number and unit.
Shown shownFromParameter (const juce::RangedAudioParameter& parameter, float value);

// A number at the start of the text (blanks around it and U+2212 allowed), what follows
// it, and how many digits it had after the point.
std::optional<ParsedNumber> parseNumber (const juce::String& text);

// How many of the parameter's units one unit of `rest` is: "kHz" against "Hz" is 1000.
double unitScale (const juce::String& rest, const juce::StringArray& units);

// The number the parameter shows for a value, in its units, and half a step of its last digit.
std::optional<DisplayedNumber> displayedNumber (const juce::RangedAudioParameter& parameter,
                                                const juce::StringArray& units, float value);

// The value meant by typed text: numbers the parameter would show that way, units it shows,
// and numbers beyond its ends coming back outside its range.
std::optional<float> parseParameterText (const juce::RangedAudioParameter& parameter, const juce::String& text);
} // namespace ostrel::family
