/*
 * Paints three small parts at fixed design coordinates, each built back to front because every
 * paint composites over the ones before it. The flag selects a variant: the lamp's light is a
 * separate image without the lamp body, the key's hover only raises its grey levels, and the
 * fader's lit state swaps just the centre line.
 */
#include "PartMasters.h"

#include "Materials.h"

#include <algorithm>
#include <cmath>

namespace artgen
{
void renderLamp (Canvas& c, bool light)
{
    const double cx = 10, cy = 10;
    if (light)
    {
        c.paint (
            { 0, 0, 20, 20 }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, 9.5); },
            [=] (double u, double v) {
                // Full white up to radius 3, then a bell-shaped falloff that starts at 0.7. It is
                // about 0.26 at 2.2 units past the core and about 0.0001 at the 9.5 clip radius,
                // so the clip leaves no visible edge.
                const double d = sdCircle (u, v, cx, cy, 3.0);
                const double i = d <= 0 ? 1.0 : 0.7 * std::exp (-(d / 2.2) * (d / 2.2));
                return grey (1.0f, static_cast<float> (i));
            });
        // The light image stops here, so it holds the glow alone on a transparent ground.
        return;
    }
    softShadow (c, cx, cy + 0.6, 6.4, 2.0, 0.6f);
    c.paint (
        { cx - 6.5, cy - 6.5, 13, 13 }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, 6.5); },
        [=] (double, double v) { return grey (0.30f - 0.16f * static_cast<float> ((v - cy + 6.5) / 13.0)); });
    // This gradient runs from dark to light going down, opposite to the rim beneath it, so the
    // inner disc reads as sunk and the rim as raised.
    c.paint (
        { cx - 5.2, cy - 5.2, 10.4, 10.4 }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, 5.2); },
        [=] (double, double v) { return grey (0.05f + 0.10f * static_cast<float> ((v - cy + 5.2) / 10.4)); });
    c.paint (
        { cx - 4.3, cy - 4.3, 8.6, 8.6 }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, 4.3); },
        [=] (double u, double v) {
            // Normalised to 0 at the centre and 1 at the edge; red therefore falls from 0.11 to
            // 0.06.
            const double r = std::hypot (u - cx, v - cy) / 4.3;
            return rgb (0.11f - 0.05f * static_cast<float> (r), 0.085f - 0.04f * static_cast<float> (r), 0.07f - 0.035f * static_cast<float> (r));
        });
    c.fill (
        { cx - 3.5, cy - 3.5, 4, 4 }, [=] (double u, double v) { return sdCircle (u, v, cx - 1.4, cy - 1.6, 1.1); }, grey (1.0f, 0.28f));
}

void renderHeadKey (Canvas& c, bool hover)
{
    const RectF cell { 2, 2, 200, 23 };
    softRectShadow (c, cell.moved (0, 0.8), 4.5, 1.6, 0.7f);
    c.paint (
        cell, [=] (double u, double v) { return sdRoundRect (u, v, cell, 4.5); }, [=] (double, double) { return grey (hover ? 0.30f : 0.24f); });
    // The 0.9 inset leaves the cell colour showing around the face as a border.
    const RectF face = cell.grown (-0.9);
    c.paint (
        face, [=] (double u, double v) { return sdRoundRect (u, v, face, 3.8); },
        [=] (double u, double v) {
            const float t = static_cast<float> ((v - face.y) / face.h);
            // Adds between 0 and 0.012. The fixed seed gives both hover states the same grain.
            const float n = valueNoise (u * 0.05, v * 2.0, 901) * 0.012f;
            const float top = hover ? 0.205f : 0.165f, bottom = hover ? 0.135f : 0.105f;
            return rgb (top + (bottom - top) * t + n, top + (bottom - top) * t + n + 0.004f, top + (bottom - top) * t + n + 0.012f);
        });
    const RectF shine { face.x + 3, face.y + 0.2, face.w - 6, 1.2 };
    c.fill (
        shine, [=] (double u, double v) { return sdRoundRect (u, v, shine, 0.6); }, grey (1.0f, hover ? 0.16f : 0.10f));
}

void renderFader (Canvas& c, bool lit)
{
    const RectF body { 7, 4, 34, 56 };
    softRectShadow (c, body.moved (0, 2.2), 4, 3.2, 0.8f);
    c.paint (
        body, [=] (double u, double v) { return sdRoundRect (u, v, body, 4); },
        [=] (double u, double v) {
            const float t = static_cast<float> ((v - body.y) / body.h);
            // Between 10 and 54 the first unit of every four is darkened: 10 to 11, 14 to 15, and
            // on to 50 to 51.
            const float groove = (v > 10 && v < 54 && std::fmod (v - 10.0, 4.0) < 1.0) ? 0.55f : 1.0f;
            // 24 is the body's centre and 17 its half width, so shading falls from 1 in the middle
            // to 0.65 at either side.
            const float side = static_cast<float> (1.0 - 0.35 * std::abs ((u - 24.0) / 17.0));
            return grey ((0.22f - 0.10f * t) * groove * side);
        });
    const RectF bevel { body.x, body.y, body.w, 1.4 };
    c.fill (
        bevel.grown (-0.5), [=] (double u, double v) { return sdRoundRect (u, v, bevel.grown (-0.5), 0.7); }, grey (1.0f, 0.18f));
    const RectF line { 9, 31, 30, 2 };
    if (lit)
        c.paint (
            line.grown (3), [=] (double u, double v) { return sdRoundRect (u, v, line.grown (3), 3); },
            [=] (double u, double v) {
                const double d = sdRoundRect (u, v, line, 1);
                // Full on the line, then a falloff to about 0.01 at the 3-unit clip edge.
                const float i = static_cast<float> (d <= 0 ? 1.0 : std::exp (-(d / 1.4) * (d / 1.4)));
                return rgb (1.0f, 0.66f, 0.26f, 0.95f * i);
            });
    else
        c.fill (
            line, [=] (double u, double v) { return sdRoundRect (u, v, line, 1); }, grey (0.62f));
}
} // namespace artgen
