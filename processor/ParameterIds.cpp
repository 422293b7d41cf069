/*
 * Looks up parameter ids by index, clamping an index outside the table to its first or last entry.
 */
#include "processor/ParameterIds.h"

#include "processor/dsp/ParameterTable.h"

namespace corvane
{
juce::String eqBandId (int band)
{
    return params::eqBands[juce::jlimit (0, params::numEqBands - 1, band)]->id;
}

juce::String sectionToggleId (int section)
{
    return params::sections[juce::jlimit (0, params::numSections - 1, section)]->id;
}
} // namespace corvane
