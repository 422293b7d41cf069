#pragma once

// Surfaces and shadows shared by the knob, part and deck masters.

#include "Raster.h"

#include <cstdint>

namespace artgen
{
constexpr double pi = 3.14159265358979323846;

Rgba brushedPanel (double u, double v, Rgba base, uint32_t seed);

// Soft round shadow; alpha falls from `strength` inside to 0 over `blur` design units.
void softShadow (Canvas& c, double cx, double cy, double r, double blur, float strength);
void softRectShadow (Canvas& c, const RectF& r, double radius, double blur, float strength);
} // namespace artgen
