#pragma once

#include <juce_core/juce_core.h>

namespace corvane::desk
{
// What the desk header knows of the update check: made by the editor from the shared
// checker, kept by the desk view, shown by the header's update chip.
struct UpdateState
{
    bool newer = false;
    bool dismissed = false;
    // The offered version when newer, else empty.
    juce::String latest;

    // A newer version that the user has not put off: the chip shows.
    bool isOffered() const noexcept { return newer && ! dismissed && latest.isNotEmpty(); }

    bool operator== (const UpdateState& o) const noexcept
    {
        return newer == o.newer && dismissed == o.dismissed && latest == o.latest;
    }
    bool operator!= (const UpdateState& o) const noexcept { return ! operator== (o); }
};
} // namespace corvane::desk
