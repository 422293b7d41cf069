#pragma once

// The small parts: the lamp, the header key and the fader, each on a canvas at one scale.

#include "Raster.h"

namespace artgen
{
void renderLamp (Canvas& c, bool light);
void renderHeadKey (Canvas& c, bool hover);
void renderFader (Canvas& c, bool lit);
} // namespace artgen
