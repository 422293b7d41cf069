#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::midi
{
// The text stored under the defaults key in the shared settings file; empty when there
// is none or the file cannot be read. Reloading first picks up what another process
// saved; only the message thread may reload.
juce::String readDefaultMappingsText (const juce::String& key, bool reloadFirst);
} // namespace ostrel::midi
