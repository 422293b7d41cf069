#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::updates
{
// What the update check knows; a value record, handed out as copies.
struct UpdateInfo
{
    juce::String product;
    juce::String currentVersion;
    juce::String latestVersion;  // empty when none is known
    juce::String page;           // may be empty
    juce::String download;       // may be empty
    juce::int64 checkedAtMs = 0; // wall clock of the last successful check, ms since 1970; 0 for never
};
} // namespace ostrel::updates
