/*
 * Renders a rotary knob as image files plus a JSON description of how to put them together.
 * makeKnob works through two master sizes; for each it draws the still body once, then one small
 * cell per frame for the pointer and its light, packed into sheets. Geometry is in frame units,
 * where the frame is 1.5 times px, and each canvas gets the factor f to reach master pixels. The
 * body and the pointer share the same centre and radius formulas, so these must change together.
 */
#include "KnobMasters.h"

#include "Materials.h"

#include <algorithm>
#include <cmath>

namespace artgen
{
namespace
{
// A fraction of the frame height, slightly above the middle. makeKnob writes the same figure as a
// literal under "centre", so the two must be kept equal.
constexpr double knobCentreY = 0.4916833;

// Spreads the frames evenly from -135 to +135 degrees, in radians, with 0 pointing up and positive
// angles clockwise. Of 101 frames, number 50 points straight up. There must be at least two
// frames, as the divisor is frames - 1.
double frameAngle (int i, int frames) { return (-135.0 + 270.0 * i / (frames - 1)) * pi / 180.0; }

// Paints from back to front: ticks, shadow, skirt, chamfer, face, dimple. Each disc is smaller
// than the one before and leaves a ring of it visible, so the order can't be changed.
void renderKnobBody (Canvas& c, const KnobDef& k, bool dim)
{
    // With px 64 the frame is 96, the centre is (48, 47.2) and R is 32, so px is the knob's
    // diameter. The "radius" literal in makeKnob states this same third of the frame.
    const double frame = 1.5 * k.px, cx = 0.5 * frame, cy = knobCentreY * frame, R = frame / 3.0;
    const Rgba tint = dim ? rgb (0.80f, 0.80f, 0.82f) : rgb (0.95f, 1.0f, 1.09f);
    const float level = dim ? 0.72f : 1.0f;
    auto tone = [&] (float v, float a = 1.0f) { return Rgba { v * tint.r * level, v * tint.g * level, v * tint.b * level, a }; };

    if (k.ticks)
        for (int t = 0; t < 11; ++t)
        {
            // Eleven ticks 27 degrees apart cover the same 270 degree sweep as frameAngle, so the
            // first and last line up with the end frames. Those two and the middle one are longer.
            const double a = (-135.0 + 27.0 * t) * pi / 180.0;
            const double r0 = 1.14 * R, r1 = (t == 0 || t == 5 || t == 10) ? 1.30 * R : 1.24 * R;
            const double ax = cx + std::sin (a) * r0, ay = cy - std::cos (a) * r0;
            const double bx = cx + std::sin (a) * r1, by = cy - std::cos (a) * r1;
            // The margin of 2 gives room for the line's thickness; without it the upright middle
            // tick, whose ends share one x, would have a box of no width.
            c.fill (
                { std::min (ax, bx) - 2, std::min (ay, by) - 2, std::abs (bx - ax) + 4, std::abs (by - ay) + 4 },
                [=] (double u, double v) { return sdSegment (u, v, ax, ay, bx, by, 0.011 * R + 0.3); },
                tone (dim ? 0.30f : 0.46f, 0.9f));
        }

    softShadow (c, cx, cy + 0.07 * R, R * 0.98, 0.16 * R, 0.75f);

    // Knurled skirt, lit from above.
    c.paint (
        { cx - R, cy - R, 2 * R, 2 * R }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, R); },
        [=] (double u, double v) {
            // The arguments are swapped and v negated so that 0 is at the top and angles grow
            // clockwise, as in frameAngle.
            const double th = std::atan2 (u - cx, -(v - cy));
            const double rr = std::hypot (u - cx, v - cy) / R;
            // 64 ridges around the rim. The count must be whole, or the pattern would break at the
            // bottom, where the angle jumps from pi to -pi.
            const float ridge = static_cast<float> (0.5 + 0.5 * std::cos (th * 64.0));
            const float light = static_cast<float> (0.5 + 0.5 * std::cos (th));
            // Darkens the outer twelfth of the radius: edge is 0 at the rim and reaches 1 at rr =
            // 0.917, still outside the chamfer.
            const float edge = static_cast<float> (std::clamp ((1.0 - rr) * 12.0, 0.0, 1.0));
            return tone ((0.065f + 0.055f * ridge * (0.4f + 0.6f * light) + 0.05f * light) * (0.55f + 0.45f * edge));
        });

    // Chamfer between skirt and face catches the light.
    const double rc = 0.86 * R, rf = 0.81 * R;
    // Only the ring between 0.86 R and 0.81 R stays visible once the face is painted. Its tone
    // runs from 0.46 at the top to 0.16 at the sides and stays there through the lower half.
    c.paint (
        { cx - rc, cy - rc, 2 * rc, 2 * rc }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, rc); },
        [=] (double u, double v) {
            const double th = std::atan2 (u - cx, -(v - cy));
            const float light = static_cast<float> (std::max (0.0, std::cos (th)));
            return tone (0.16f + 0.30f * light * light);
        });

    // Machined face: concentric turning marks and an anisotropic sheen.
    c.paint (
        { cx - rf, cy - rf, 2 * rf, 2 * rf }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, rf); },
        [=] (double u, double v) {
            const double th = std::atan2 (u - cx, -(v - cy));
            const double rr = std::hypot (u - cx, v - cy);
            // The noise depends on the distance from the centre alone, which turns it into rings.
            const float rings = valueNoise (rr * 3.1, 0.5, 77) * 0.6f + valueNoise (rr * 11.0, 3.5, 78) * 0.4f;
            // Doubling the angle gives two opposite bright lobes, one at -0.55 radians, a little
            // left of the top, and the other across from it.
            const float sheen = static_cast<float> (0.5 + 0.5 * std::cos (2.0 * (th + 0.55)));
            // 1.25 at the top of the face and 0.75 at the bottom.
            const float fall = static_cast<float> (1.0 - 0.25 * (v - cy) / rf);
            return tone ((0.095f + 0.07f * sheen * sheen + 0.022f * (rings - 0.5f)) * fall);
        });

    // A shallow centre dimple.
    const double rd = 0.22 * R;
    // Brighter towards the bottom, the reverse of the face, which makes it look hollow. Alpha 0.85
    // lets some of the face show through.
    c.paint (
        { cx - rd, cy - rd, 2 * rd, 2 * rd }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, rd); },
        [=] (double, double v) {
            const float t = static_cast<float> (0.5 + 0.5 * (v - cy) / rd);
            return tone (0.07f + 0.06f * t, 0.85f);
        });
}

// A line segment and half its thickness, in frame units rather than master pixels.
struct Pointer
{
    double ax, ay, bx, by, halfWidth;
};

Pointer knobPointer (const KnobDef& k, int frameIndex)
{
    const double frame = 1.5 * k.px, cx = 0.5 * frame, cy = knobCentreY * frame, R = frame / 3.0;
    const double a = frameAngle (frameIndex, k.frames);
    // Keeps the pointer on the face, between the dimple's edge at 0.22 R and the face's at 0.81 R.
    // For R = 32 it runs from 10.88 to 23.68 with a half width of 1.59.
    const double r0 = 0.34 * R, r1 = 0.74 * R;
    return { cx + std::sin (a) * r0, cy - std::cos (a) * r0, cx + std::sin (a) * r1, cy - std::cos (a) * r1, 0.042 * R + 0.25 };
}

// A dark, wider segment goes down first and remains as an outline around the bright core. The box
// margin of 6 has to exceed 1.8 half widths, which is 2.87 for R = 32.
void renderPointer (Canvas& c, const Pointer& p, bool dim)
{
    const RectF box { std::min (p.ax, p.bx) - 6, std::min (p.ay, p.by) - 6, std::abs (p.bx - p.ax) + 12, std::abs (p.by - p.ay) + 12 };
    c.fill (
        box, [=] (double u, double v) { return sdSegment (u, v, p.ax, p.ay, p.bx, p.by, p.halfWidth * 1.8); }, grey (0.02f, 0.75f));
    c.fill (
        box, [=] (double u, double v) { return sdSegment (u, v, p.ax, p.ay, p.bx, p.by, p.halfWidth); },
        dim ? grey (0.38f) : rgb (0.86f, 0.88f, 0.90f));
}

void renderPointerLight (Canvas& c, const Pointer& p)
{
    const double glow = p.halfWidth * 2.6;
    const RectF box { std::min (p.ax, p.bx) - 8, std::min (p.ay, p.by) - 8, std::abs (p.bx - p.ax) + 16, std::abs (p.by - p.ay) + 16 };
    c.paint (
        box, [=] (double u, double v) { return sdSegment (u, v, p.ax, p.ay, p.bx, p.by, p.halfWidth + 3 * glow); },
        [=] (double u, double v) {
            const double d = sdSegment (u, v, p.ax, p.ay, p.bx, p.by, p.halfWidth);
            // Full strength on the pointer itself, then 0.55 just outside it with a Gaussian fall:
            // about 0.20 at one glow width and below 0.0001 at three. The strength goes into
            // alpha, while the colour stays white.
            const double i = d <= 0 ? 1.0 : 0.55 * std::exp (-(d / glow) * (d / glow));
            return grey (1.0f, static_cast<float> (i));
        });
}
} // namespace

Json makeKnob (Bundle& b, const KnobDef& k)
{
    const double frame = 1.5 * k.px;
    const std::string stem = "knob" + std::to_string (k.px);
    Json spec = Json::obj();
    spec.set ("px", Json::num (k.px));
    spec.set ("frames", Json::num (k.frames));
    spec.set ("frame", Json::num (frame));
    // Image names are stored without the scale word and extension that savePng's names carry; the
    // keys under "masters" supply the scale word.
    spec.set ("body", Json::str (stem + "_body"));
    spec.set ("cap", Json::str (stem + "_cap"));
    spec.set ("light", Json::str (stem + "_light"));
    spec.set ("centre", Json::arr ({ Json::literal ("0.5"), Json::literal ("0.4916833") }));
    spec.set ("radius", Json::literal ("0.33333331"));
    if (k.hasMean)
        spec.set ("mean", Json::arr ({ Json::num (k.mean[0]), Json::num (k.mean[1]), Json::num (k.mean[2]) }));
    if (k.dim)
    {
        Json dim = Json::obj();
        dim.set ("body", Json::str (stem + "_bodydim"));
        dim.set ("cap", Json::str (stem + "_capdim"));
        spec.set ("dim", dim);
    }

    // This reference points into spec's members, so "masters" must be the last key set on spec; a
    // later set could move them and leave it dangling.
    Json& masters = spec.set ("masters", Json::obj());
    for (int s = 0; s < 2; ++s)
    {
        const MasterLayout& m = k.masters[s];
        const double f = m.size / frame;
        // Rounds up so that a partly filled last row gets space: 101 frames in 8 columns need 13
        // rows, with three cells left over.
        const int rows = (k.frames + m.cols - 1) / m.cols;

        for (int dim = 0; dim < (k.dim ? 2 : 1); ++dim)
        {
            Canvas body (m.size, m.size, f, f);
            renderKnobBody (body, k, dim == 1);
            savePng (b, stem + (dim ? "_bodydim_" : "_body_") + scaleWords[s] + ".png", body);
        }

        Canvas caps[2] = { Canvas (m.cols * m.cellW, rows * m.cellH, f, f), Canvas (m.cols * m.cellW, rows * m.cellH, f, f) };
        Canvas lights (m.cols * m.cellW, rows * m.cellH, f, f);
        Json at = Json::arr();

        for (int i = 0; i < k.frames; ++i)
        {
            const Pointer p = knobPointer (k, i);
            const double mx = (p.ax + p.bx) * 0.5 * f, my = (p.ay + p.by) * 0.5 * f;
            // Top left corner of the cell in master pixels, with the pointer's midpoint at its
            // centre. For px 64, size 192 and 40 by 40 cells, the upright pointer's midpoint is
            // (96, 59.84), giving (76, 40). Whole pixels are needed because the same numbers
            // offset the cell's canvas and are stored in "at".
            const int x = static_cast<int> (std::lround (mx - m.cellW * 0.5));
            const int y = static_cast<int> (std::lround (my - m.cellH * 0.5));
            at.push (Json::arr ({ Json::num (x), Json::num (y) }));

            // Each cell is a window of one full render at the frame's own place on the body,
            // so cap, light and body line up exactly.
            const int col = i % m.cols, row = i / m.cols;
            for (int dim = 0; dim < (k.dim ? 2 : 1); ++dim)
            {
                Canvas cell (m.cellW, m.cellH, f, f, x, y);
                renderPointer (cell, p, dim == 1);
                for (int yy = 0; yy < m.cellH; ++yy)
                    for (int xx = 0; xx < m.cellW; ++xx)
                        caps[dim].at (col * m.cellW + xx, row * m.cellH + yy) = cell.at (xx, yy);
            }
            // The light has no dim variant, so it is drawn once per frame outside the loop above.
            Canvas glow (m.cellW, m.cellH, f, f, x, y);
            renderPointerLight (glow, p);
            for (int yy = 0; yy < m.cellH; ++yy)
                for (int xx = 0; xx < m.cellW; ++xx)
                    lights.at (col * m.cellW + xx, row * m.cellH + yy) = glow.at (xx, yy);
        }

        savePng (b, stem + "_cap_" + scaleWords[s] + ".png", caps[0]);
        if (k.dim)
            savePng (b, stem + "_capdim_" + scaleWords[s] + ".png", caps[1]);
        savePng (b, stem + "_light_" + scaleWords[s] + ".png", lights);

        Json& master = masters.set (scaleWords[s], Json::obj());
        master.set ("size", Json::num (m.size));
        master.set ("cols", Json::num (m.cols));
        master.set ("cell", Json::arr ({ Json::num (m.cellW), Json::num (m.cellH) }));
        // Entry i belongs to frame i, whose cell is at column i % cols and row i / cols: with 8
        // columns, frame 10 is in column 2 of row 1.
        master.set ("at", at);
    }
    return spec;
}
} // namespace artgen
