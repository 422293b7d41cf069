/*
 * Supplies shading for larger drawings: brushedPanel gives one colour per point for use inside a
 * shader, while the shadow functions paint straight onto the canvas and so must run before the
 * shape that lies on them.
 */
#include "Materials.h"

#include <algorithm>

namespace artgen
{
Rgba brushedPanel (double u, double v, Rgba base, uint32_t seed)
{
    // The low u and high v frequencies stretch the noise into streaks along u.
    const float streak = valueNoise (u * 0.025, v * 1.7, seed) * 0.55f + valueNoise (u * 0.12, v * 6.1, seed + 1) * 0.45f;
    const float grain = valueNoise (u * 1.3, v * 13.0, seed + 2);
    const float k = 0.94f + 0.10f * (streak - 0.5f) + 0.035f * (grain - 0.5f);
    return scaled (base, k);
}

void softShadow (Canvas& c, double cx, double cy, double r, double blur, float strength)
{
    c.paint (
        { cx - r - blur, cy - r - blur, 2 * (r + blur), 2 * (r + blur) },
        [=] (double u, double v) { return sdCircle (u, v, cx, cy, r + blur); },
        [=] (double u, double v) {
            // Inside the circle d is negative and t clamps to 1. Halfway through the blur, t * t
            // leaves a quarter of the strength. The blur is a divisor, so it must be above zero.
            const double d = sdCircle (u, v, cx, cy, r);
            const double t = std::clamp (1.0 - d / blur, 0.0, 1.0);
            return grey (0.0f, strength * static_cast<float> (t * t));
        });
}

void softRectShadow (Canvas& c, const RectF& r, double radius, double blur, float strength)
{
    c.paint (
        r.grown (blur), [=] (double u, double v) { return sdRoundRect (u, v, r.grown (blur), radius + blur); },
        [=] (double u, double v) {
            const double d = sdRoundRect (u, v, r, radius);
            const double t = std::clamp (1.0 - d / blur, 0.0, 1.0);
            return grey (0.0f, strength * static_cast<float> (t * t));
        });
}
} // namespace artgen
