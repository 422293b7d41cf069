/*
 * Answers every request for default mappings with an empty text.
 */
#include "midi-learn/DefaultMappings.h"

namespace ostrel::midi
{
juce::String readDefaultMappingsText (const juce::String&, bool) { return {}; }
} // namespace ostrel::midi
