#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace corvane::app
{
// The framework's displays on Linux report each monitor's whole area as its user area; the
// window manager's panels and docks are left out only by its work area, which this reads
// (the root window's _NET_WORKAREA for the current desktop, in the root's physical pixels).
// Empty without a window manager or with a malformed property.
//
// Message thread only: it uses the display connection the framework opened.
std::optional<juce::Rectangle<int>> readX11WorkArea();

// The work area of one desktop from the property's CARDINALs (x, y, width, height per
// desktop); desktop 0's when the desktop is not in the list, empty when not even that is.
std::optional<juce::Rectangle<int>> workAreaOfDesktop (const long* items, unsigned long count, long desktop);
} // namespace corvane::app
