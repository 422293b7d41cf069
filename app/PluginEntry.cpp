/*
 * Creates the processor; if its memory cannot be allocated, returns null.
 */
#include "processor/PluginProcessor.h"

#include <new>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new (std::nothrow) CorvaneSummingAudioProcessor();
}
