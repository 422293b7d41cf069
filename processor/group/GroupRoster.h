#pragma once

#include "processor/group/GroupRegistry.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace corvane::group
{
// One Channel of a group as the desks draw it.
struct RosterEntry
{
    SlotHandle handle; // lease always 0
    int slot = -1;
    juce::String name;
    juce::String upperName;
    uint32_t hostColour = 0;
    uint32_t colour = 0;
    float level = 0.0f;
    float trimDb = 0.0f;
    bool solo = false;
    bool mute = false;
    bool isSelf = false;
    bool dimmed = false;
    bool inactive = false;
};

inline constexpr int rosterLabelAttempts = 8;

// The display colour of a Channel at roster position `position`: the host colour when
// it is usable, else the position's hue from the fixed table.
uint32_t rosterColour (uint32_t hostColour, int position) noexcept;

// Replaces `roster` (the one returned last time, empty at first) with the Channels of
// group `groupIndex` (0..7) in their order. `selfIndex` is the caller's slot (-1 when
// ungrouped). Returns true when anything but the levels changed.
bool snapshotRoster (GroupRegistry& registry, int groupIndex, int selfIndex, std::vector<RosterEntry>& roster);
} // namespace corvane::group
