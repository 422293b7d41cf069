/*
 * Turns the registry's slots into the ordered list of Channels that a desk draws. A snapshot
 * collects and sorts the group's members under the registry mutex, then releases it and reads each
 * slot's label and values into a new list. The list from the last call is input as well as output:
 * it holds the smoothing state of the levels and the cached upper-case names, and the comparison
 * with it decides the return value. A caller therefore hands back the same vector each time.
 */
#include "processor/group/GroupRoster.h"
#include "ui-toolkit/services/LocaleText.h"

#include "processor/group/LabelText.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace corvane::group
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr float hueTable[12] = { 0, 28, 44, 57, 88, 140, 168, 188, 210, 232, 272, 318 };

struct Member
{
    SlotHandle handle;
    int64_t order = 0;
};

bool sameChannel (const SlotHandle& a, const SlotHandle& b) noexcept
{
    return a.index == b.index && a.generation == b.generation && a.epoch == b.epoch && a.bus == b.bus && a.mode == b.mode;
}

// Maps the peak to 0..1 over a 60 dB range: 0.5 is about -6 dB and gives 0.9, while -60 dB and
// below give 0.
float rawLevel (float peakL, float peakR) noexcept
{
    const auto peak = std::max (peakL, peakR);
    // Silence, NaN and anything below -70 dB all read as -70 dB.
    const auto dB = peak > 0.0f ? std::max (-70.0f, 20.0f * std::log10 (peak)) : -70.0f;
    return juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 60.0f);
}
} // namespace

uint32_t rosterColour (uint32_t hostColour, int position) noexcept
{
    const juce::Colour host (hostColour);
    float hue, saturation;

    if (host.getAlpha() == 0 || host.getSaturation() < 0.18f || host.getBrightness() < 0.12f)
    {
        // The double remainder keeps the index in 0..11 for negative positions too: -1 picks entry
        // 11, 14 picks entry 2.
        hue = hueTable[(position % 12 + 12) % 12] / 360.0f;
        saturation = 0.85f;
    }
    else
    {
        hue = host.getHue();
        saturation = std::max (host.getSaturation(), 0.8f);
    }

    return juce::Colour::fromHSV (hue, saturation, 1.0f, 1.0f).getARGB();
}

bool snapshotRoster (GroupRegistry& registry, int groupIndex, int selfIndex, std::vector<RosterEntry>& roster)
{
    const auto group = clampBus (groupIndex);
    std::array<Member, maxSlots> members;
    int count = 0;

    {
        std::lock_guard<std::mutex> lock (registry.getMutex());

        for (int i = 0; i < maxSlots; ++i)
        {
            const auto& s = registry.slotAt (i);

            if (s.inUse.load (relaxed) == 0 || clampBus (s.bus.load (relaxed)) != group)
                continue;

            auto& m = members[(size_t) count++];
            m.handle.index = i;
            m.handle.generation = s.generation.load (relaxed);
            m.handle.epoch = registry.controlAt (i).epoch;
            m.handle.bus = group;
            m.handle.mode = s.mode.load (relaxed);
            m.order = s.order.load (relaxed);
        }

        // Stable, so members of equal order stay in slot order. Only the first `count` entries are
        // filled.
        std::stable_sort (members.begin(), members.begin() + count,
                          [] (const Member& a, const Member& b) { return a.order < b.order; });
    }

    std::vector<RosterEntry> next;
    next.reserve ((size_t) count);
    bool changed = false;
    bool anySolo = false;

    for (int m = 0; m < count; ++m)
    {
        const auto& member = members[(size_t) m];

        // A Bus takes no position, so fallback names and colours count Channels only.
        if (member.handle.mode == busRole)
            continue;

        const auto p = (int) next.size();
        const auto& s = registry.slotAt (member.handle.index);
        RosterEntry e;
        e.handle = member.handle;
        e.slot = member.handle.index;

        char label[labelBytes];
        s.readLabel (label, rosterLabelAttempts);
        e.name = juce::String::fromUTF8 (label);

        if (e.name.isEmpty())
            e.name = "CH " + juce::String (p + 1);

        e.hostColour = s.colour.load (relaxed);
        e.colour = rosterColour (e.hostColour, p);
        const auto raw = rawLevel (s.peakL.load (relaxed), s.peakR.load (relaxed));
        e.trimDb = s.levelDb.load (relaxed);
        e.mute = s.mute.load (relaxed) != 0;
        e.solo = s.solo.load (relaxed) != 0;
        e.inactive = s.bypass.load (relaxed) != 0 || s.active.load (relaxed) == 0;
        e.isSelf = selfIndex == e.slot;

        const RosterEntry* previous = nullptr;
        const bool samePosition = (size_t) p < roster.size() && sameChannel (roster[(size_t) p].handle, e.handle);

        // A Channel that moved is found by the scan, so its level keeps gliding, but the move
        // itself counts as a change.
        if (samePosition)
            previous = &roster[(size_t) p];
        else
            for (const auto& old : roster)
                if (sameChannel (old.handle, e.handle))
                {
                    previous = &old;
                    break;
                }

        if (previous != nullptr)
        {
            // Rises fast and falls slowly, one step per call: from 0.2 a raw 1.0 gives 0.64, and a
            // raw 0 after that gives 0.576.
            e.level = previous->level + (raw - previous->level) * (raw > previous->level ? 0.55f : 0.1f);
            // `colour` needs no test, since it follows from the host colour and the position. The
            // negated <= makes a NaN trim count as a change.
            changed = changed || ! samePosition || e.name != previous->name || e.hostColour != previous->hostColour
                      || ! (std::abs (e.trimDb - previous->trimDb) <= 0.004f) || e.mute != previous->mute
                      || e.solo != previous->solo || e.inactive != previous->inactive || e.isSelf != previous->isSelf;
        }
        else
        {
            e.level = raw;
            changed = true;
        }

        e.upperName = (previous != nullptr && previous->name == e.name) ? previous->upperName : moskin7::ui::toUpperText (e.name);
        anySolo = anySolo || e.solo;
        next.push_back (std::move (e));
    }

    // Needs a second pass, because a solo on the last Channel dims the first. A Channel that is
    // soloed but inactive dims the others and itself.
    for (auto& e : next)
        e.dimmed = anySolo ? (! e.solo || e.inactive) : e.inactive;

    // The loop sees only the Channels still present, so one that left the end shows in the size
    // alone. This must come before the move, which gives up the old list.
    changed = changed || next.size() != roster.size();
    roster = std::move (next);
    return changed;
}
} // namespace corvane::group
