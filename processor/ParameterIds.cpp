#include "processor/ParameterIds.h"

namespace corvane
{
juce::String eqBandId (int band)
{
    return juce::String ("eq_") + eqBandWords[juce::jlimit (0, 3, band)];
}

juce::String sectionToggleId (int section)
{
    return juce::String (sectionWords[juce::jlimit (0, 3, section)]) + "_on";
}
} // namespace corvane
