#pragma once

#include "Raster.h"

namespace artgen
{
// The maker's logo, 394 x 96: a ring mark with an orange core and the OSTREL wordmark in
// straight strokes, near-white on a transparent ground.
constexpr int makerLogoWidth = 394, makerLogoHeight = 96;
inline constexpr const char* makerLogoFile = "maker_logo.png";

void renderMakerLogo (Canvas& c);
} // namespace artgen
