/*
 * Assembles the layout from which a parameter tree is made: small helpers turn an id, a name and
 * limits into a parameter object, and createParameterLayout adds these objects in a fixed sequence
 * and returns the layout by value. The sequence matters because the host numbers parameters in the
 * order they were added, and the ids matter because the tree finds and saves values by them.
 */
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

namespace
{
// The step is the interval of the range: with limits of -6 and 6 and a step of 0.05, a request for
// 1.23 settles on 1.25.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const juce::String& name, const char* unit,
                                                      float low, float high, float step, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (low, high, step),
                                                        defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (unit));
}

std::unique_ptr<ostrel::BoolParam> makeSwitch (const juce::String& id, const juce::String& name, bool defaultOn)
{
    return std::make_unique<ostrel::BoolParam> (juce::ParameterID { id, 1 }, name, defaultOn);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout CorvaneSummingAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeFloat ("tone", "Tone", "%", 0.0f, 100.0f, 0.1f, 25.0f));
    layout.add (makeSwitch ("mute", "Mute", false));
    layout.add (makeFloat ("trim", "Output Trim", "dB", -12.0f, 12.0f, 0.1f, 0.0f));
    layout.add (makeFloat ("comp", "Comp", "%", 0.0f, 100.0f, 0.1f, 0.0f));
    layout.add (makeFloat ("allsat", "All Saturation", "%", 0.0f, 200.0f, 1.0f, 100.0f));
    layout.add (makeFloat ("mix", "Mix", "%", 0.0f, 100.0f, 0.1f, 100.0f));

    // toRawUTF8 points into a temporary string that lives until the end of the statement, long
    // enough for makeFloat to copy the text into the ParameterID.
    for (int band = 0; band < 4; ++band)
        layout.add (makeFloat (corvane::eqBandId (band).toRawUTF8(), corvane::eqBandNames[band], "dB",
                               -6.0f, 6.0f, 0.05f, 0.0f));

    layout.add (makeFloat ("push", "Push", "%", 0.0f, 100.0f, 0.1f, 0.0f));
    layout.add (makeSwitch ("flood", "Flood", false));
    layout.add (makeFloat ("space", "Space", "%", 0.0f, 100.0f, 0.1f, 0.0f));
    layout.add (makeFloat ("width", "Width", "%", 0.0f, 100.0f, 0.1f, 0.0f));
    layout.add (makeFloat ("busout", "Bus Output", "dB", -12.0f, 12.0f, 0.1f, 0.0f));

    for (int section = 0; section < 4; ++section)
        layout.add (makeSwitch (corvane::sectionToggleId (section), corvane::sectionNames[section], true));

    layout.add (makeSwitch ("bypass", "Bypass", false));
    return layout;
}
