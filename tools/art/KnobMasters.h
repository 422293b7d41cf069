#pragma once

// Knob masters: body, cap sheet and light sheet per frame, and the knob's contract entry.

#include "BundleFiles.h"
#include "JsonText.h"

namespace artgen
{
struct MasterLayout
{
    int size = 0, cols = 1, cellW = 0, cellH = 0;
};

struct KnobDef
{
    int px = 0, frames = 0;
    MasterLayout masters[2];
    bool ticks = true;
    bool dim = true;
    int mean[3] = { 24, 26, 30 };
    bool hasMean = true;
};

// Renders the knob's masters at both scales into the bundle; gives its contract entry.
Json makeKnob (Bundle& b, const KnobDef& k);
} // namespace artgen
