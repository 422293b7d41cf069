#include "app/X11WorkArea.h"

// The framework's X11 window-system headers (its Xlib symbol table, display and lock)
// are declared only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace corvane::app
{
namespace
{
// Room for the work areas of this many desktops; a longer list is read in part.
constexpr long desktopsRead = 64;

// A root-window property of 32-bit CARDINALs; empty when it is absent or of another kind.
std::vector<long> cardinalsOfRoot (::Display* display, const char* name)
{
    const auto atom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, name);

    if (atom == None)
        return {};

    const auto root = juce::X11Symbols::getInstance()->xDefaultRootWindow (display);
    juce::XWindowSystemUtilities::GetXProperty property (display, root, atom, 0, 4 * desktopsRead, false,
                                                         XA_CARDINAL);

    if (! property.success || property.actualType != XA_CARDINAL || property.actualFormat != 32)
        return {};

    // Xlib hands format-32 items over as longs.
    const auto* items = reinterpret_cast<const long*> (property.data);
    return { items, items + property.numItems };
}
} // namespace

std::optional<juce::Rectangle<int>> workAreaOfDesktop (const long* items, unsigned long count, long desktop)
{
    if (desktop < 0 || static_cast<unsigned long> (desktop) >= count / 4)
        desktop = 0;

    if (count < 4)
        return {};

    const auto* area = items + desktop * 4;
    return juce::Rectangle<int> (static_cast<int> (area[0]), static_cast<int> (area[1]), static_cast<int> (area[2]),
                                 static_cast<int> (area[3]));
}

std::optional<juce::Rectangle<int>> readX11WorkArea()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;

    if (display == nullptr)
        return {};

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto areas = cardinalsOfRoot (display, "_NET_WORKAREA");
    const auto desktop = cardinalsOfRoot (display, "_NET_CURRENT_DESKTOP");
    return workAreaOfDesktop (areas.data(), areas.size(), desktop.empty() ? 0 : desktop.front());
}
} // namespace corvane::app
