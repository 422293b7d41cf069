// Renders the four art bundles (masters at 2.0 and 3.6 times design size, contracts)
// into an output folder, then checks what it wrote. Usage: corvane_artgen <output folder>

#include "ImageFiles.h"
#include "JsonText.h"
#include "Raster.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace artgen
{
namespace
{
constexpr double pi = 3.14159265358979323846;
const char* const scaleWords[2] = { "x2", "x36" };

// ---------------------------------------------------------------------------------------
// Output bookkeeping: every file written, per bundle, for the checks at the end.

struct Written
{
    std::string file;
    int width = 0, height = 0;
    bool jpeg = false;
};

struct Bundle
{
    std::string name;
    std::string folder;
    std::vector<Written> files;
    std::set<std::string> extraFiles; // non-image files
};

bool failed = false;

void fail (const std::string& what)
{
    std::fprintf (stderr, "art generator: %s\n", what.c_str());
    failed = true;
}

void savePng (Bundle& b, const std::string& file, const Canvas& c)
{
    if (! writePng (b.folder + "/" + file, c.width(), c.height(), c.toRgba8()))
        fail ("cannot write " + file);
    b.files.push_back ({ file, c.width(), c.height(), false });
}

void saveJpeg (Bundle& b, const std::string& file, const Canvas& c)
{
    if (! writeJpeg (b.folder + "/" + file, c.width(), c.height(), c.toRgba8(), 93))
        fail ("cannot write " + file);
    b.files.push_back ({ file, c.width(), c.height(), true });
}

void saveText (Bundle& b, const std::string& file, const std::string& text)
{
    std::ofstream out (b.folder + "/" + file, std::ios::binary);
    out << text;
    if (! out)
        fail ("cannot write " + file);
    b.extraFiles.insert (file);
}

// ---------------------------------------------------------------------------------------
// Materials

Rgba brushedPanel (double u, double v, Rgba base, uint32_t seed)
{
    const float streak = valueNoise (u * 0.025, v * 1.7, seed) * 0.55f + valueNoise (u * 0.12, v * 6.1, seed + 1) * 0.45f;
    const float grain = valueNoise (u * 1.3, v * 13.0, seed + 2);
    const float k = 0.94f + 0.10f * (streak - 0.5f) + 0.035f * (grain - 0.5f);
    return scaled (base, k);
}

// Soft round shadow; alpha falls from `strength` inside to 0 over `blur` design units.
void softShadow (Canvas& c, double cx, double cy, double r, double blur, float strength)
{
    c.paint ({ cx - r - blur, cy - r - blur, 2 * (r + blur), 2 * (r + blur) },
             [=] (double u, double v) { return sdCircle (u, v, cx, cy, r + blur); },
             [=] (double u, double v)
             {
                 const double d = sdCircle (u, v, cx, cy, r);
                 const double t = std::clamp (1.0 - d / blur, 0.0, 1.0);
                 return grey (0.0f, strength * static_cast<float> (t * t));
             });
}

void softRectShadow (Canvas& c, const RectF& r, double radius, double blur, float strength)
{
    c.paint (r.grown (blur), [=] (double u, double v) { return sdRoundRect (u, v, r.grown (blur), radius + blur); },
             [=] (double u, double v)
             {
                 const double d = sdRoundRect (u, v, r, radius);
                 const double t = std::clamp (1.0 - d / blur, 0.0, 1.0);
                 return grey (0.0f, strength * static_cast<float> (t * t));
             });
}

// ---------------------------------------------------------------------------------------
// Knobs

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

constexpr double knobCentreY = 0.4916833;

double frameAngle (int i, int frames) { return (-135.0 + 270.0 * i / (frames - 1)) * pi / 180.0; }

void renderKnobBody (Canvas& c, const KnobDef& k, bool dim)
{
    const double frame = 1.5 * k.px, cx = 0.5 * frame, cy = knobCentreY * frame, R = frame / 3.0;
    const Rgba tint = dim ? rgb (0.80f, 0.80f, 0.82f) : rgb (0.95f, 1.0f, 1.09f);
    const float level = dim ? 0.72f : 1.0f;
    auto tone = [&] (float v, float a = 1.0f) { return Rgba { v * tint.r * level, v * tint.g * level, v * tint.b * level, a }; };

    if (k.ticks)
        for (int t = 0; t < 11; ++t)
        {
            const double a = (-135.0 + 27.0 * t) * pi / 180.0;
            const double r0 = 1.14 * R, r1 = (t == 0 || t == 5 || t == 10) ? 1.30 * R : 1.24 * R;
            const double ax = cx + std::sin (a) * r0, ay = cy - std::cos (a) * r0;
            const double bx = cx + std::sin (a) * r1, by = cy - std::cos (a) * r1;
            c.fill ({ std::min (ax, bx) - 2, std::min (ay, by) - 2, std::abs (bx - ax) + 4, std::abs (by - ay) + 4 },
                    [=] (double u, double v) { return sdSegment (u, v, ax, ay, bx, by, 0.011 * R + 0.3); },
                    tone (dim ? 0.30f : 0.46f, 0.9f));
        }

    softShadow (c, cx, cy + 0.07 * R, R * 0.98, 0.16 * R, 0.75f);

    // Knurled skirt, lit from above.
    c.paint ({ cx - R, cy - R, 2 * R, 2 * R }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, R); },
             [=] (double u, double v)
             {
                 const double th = std::atan2 (u - cx, -(v - cy));
                 const double rr = std::hypot (u - cx, v - cy) / R;
                 const float ridge = static_cast<float> (0.5 + 0.5 * std::cos (th * 64.0));
                 const float light = static_cast<float> (0.5 + 0.5 * std::cos (th));
                 const float edge = static_cast<float> (std::clamp ((1.0 - rr) * 12.0, 0.0, 1.0));
                 return tone ((0.065f + 0.055f * ridge * (0.4f + 0.6f * light) + 0.05f * light) * (0.55f + 0.45f * edge));
             });

    // Chamfer between skirt and face catches the light.
    const double rc = 0.86 * R, rf = 0.81 * R;
    c.paint ({ cx - rc, cy - rc, 2 * rc, 2 * rc }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, rc); },
             [=] (double u, double v)
             {
                 const double th = std::atan2 (u - cx, -(v - cy));
                 const float light = static_cast<float> (std::max (0.0, std::cos (th)));
                 return tone (0.16f + 0.30f * light * light);
             });

    // Machined face: concentric turning marks and an anisotropic sheen.
    c.paint ({ cx - rf, cy - rf, 2 * rf, 2 * rf }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, rf); },
             [=] (double u, double v)
             {
                 const double th = std::atan2 (u - cx, -(v - cy));
                 const double rr = std::hypot (u - cx, v - cy);
                 const float rings = valueNoise (rr * 3.1, 0.5, 77) * 0.6f + valueNoise (rr * 11.0, 3.5, 78) * 0.4f;
                 const float sheen = static_cast<float> (0.5 + 0.5 * std::cos (2.0 * (th + 0.55)));
                 const float fall = static_cast<float> (1.0 - 0.25 * (v - cy) / rf);
                 return tone ((0.095f + 0.07f * sheen * sheen + 0.022f * (rings - 0.5f)) * fall);
             });

    // A shallow centre dimple.
    const double rd = 0.22 * R;
    c.paint ({ cx - rd, cy - rd, 2 * rd, 2 * rd }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, rd); },
             [=] (double, double v)
             {
                 const float t = static_cast<float> (0.5 + 0.5 * (v - cy) / rd);
                 return tone (0.07f + 0.06f * t, 0.85f);
             });
}

struct Pointer
{
    double ax, ay, bx, by, halfWidth;
};

Pointer knobPointer (const KnobDef& k, int frameIndex)
{
    const double frame = 1.5 * k.px, cx = 0.5 * frame, cy = knobCentreY * frame, R = frame / 3.0;
    const double a = frameAngle (frameIndex, k.frames);
    const double r0 = 0.34 * R, r1 = 0.74 * R;
    return { cx + std::sin (a) * r0, cy - std::cos (a) * r0, cx + std::sin (a) * r1, cy - std::cos (a) * r1, 0.042 * R + 0.25 };
}

void renderPointer (Canvas& c, const Pointer& p, bool dim)
{
    const RectF box { std::min (p.ax, p.bx) - 6, std::min (p.ay, p.by) - 6, std::abs (p.bx - p.ax) + 12, std::abs (p.by - p.ay) + 12 };
    c.fill (box, [=] (double u, double v) { return sdSegment (u, v, p.ax, p.ay, p.bx, p.by, p.halfWidth * 1.8); }, grey (0.02f, 0.75f));
    c.fill (box, [=] (double u, double v) { return sdSegment (u, v, p.ax, p.ay, p.bx, p.by, p.halfWidth); },
            dim ? grey (0.38f) : rgb (0.86f, 0.88f, 0.90f));
}

void renderPointerLight (Canvas& c, const Pointer& p)
{
    const double glow = p.halfWidth * 2.6;
    const RectF box { std::min (p.ax, p.bx) - 8, std::min (p.ay, p.by) - 8, std::abs (p.bx - p.ax) + 16, std::abs (p.by - p.ay) + 16 };
    c.paint (box, [=] (double u, double v) { return sdSegment (u, v, p.ax, p.ay, p.bx, p.by, p.halfWidth + 3 * glow); },
             [=] (double u, double v)
             {
                 const double d = sdSegment (u, v, p.ax, p.ay, p.bx, p.by, p.halfWidth);
                 const double i = d <= 0 ? 1.0 : 0.55 * std::exp (-(d / glow) * (d / glow));
                 return grey (1.0f, static_cast<float> (i));
             });
}

Json makeKnob (Bundle& b, const KnobDef& k)
{
    const double frame = 1.5 * k.px;
    const std::string stem = "knob" + std::to_string (k.px);
    Json spec = Json::obj();
    spec.set ("px", Json::num (k.px));
    spec.set ("frames", Json::num (k.frames));
    spec.set ("frame", Json::num (frame));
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

    Json& masters = spec.set ("masters", Json::obj());
    for (int s = 0; s < 2; ++s)
    {
        const MasterLayout& m = k.masters[s];
        const double f = m.size / frame;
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
        master.set ("at", at);
    }
    return spec;
}

// ---------------------------------------------------------------------------------------
// Lamp, header key, fader

void renderLamp (Canvas& c, bool light)
{
    const double cx = 10, cy = 10;
    if (light)
    {
        c.paint ({ 0, 0, 20, 20 }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, 9.5); },
                 [=] (double u, double v)
                 {
                     const double d = sdCircle (u, v, cx, cy, 3.0);
                     const double i = d <= 0 ? 1.0 : 0.7 * std::exp (-(d / 2.2) * (d / 2.2));
                     return grey (1.0f, static_cast<float> (i));
                 });
        return;
    }
    softShadow (c, cx, cy + 0.6, 6.4, 2.0, 0.6f);
    c.paint ({ cx - 6.5, cy - 6.5, 13, 13 }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, 6.5); },
             [=] (double, double v) { return grey (0.30f - 0.16f * static_cast<float> ((v - cy + 6.5) / 13.0)); });
    c.paint ({ cx - 5.2, cy - 5.2, 10.4, 10.4 }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, 5.2); },
             [=] (double, double v) { return grey (0.05f + 0.10f * static_cast<float> ((v - cy + 5.2) / 10.4)); });
    c.paint ({ cx - 4.3, cy - 4.3, 8.6, 8.6 }, [=] (double u, double v) { return sdCircle (u, v, cx, cy, 4.3); },
             [=] (double u, double v)
             {
                 const double r = std::hypot (u - cx, v - cy) / 4.3;
                 return rgb (0.11f - 0.05f * static_cast<float> (r), 0.085f - 0.04f * static_cast<float> (r), 0.07f - 0.035f * static_cast<float> (r));
             });
    c.fill ({ cx - 3.5, cy - 3.5, 4, 4 }, [=] (double u, double v) { return sdCircle (u, v, cx - 1.4, cy - 1.6, 1.1); }, grey (1.0f, 0.28f));
}

void renderHeadKey (Canvas& c, bool hover)
{
    const RectF cell { 2, 2, 200, 23 };
    softRectShadow (c, cell.moved (0, 0.8), 4.5, 1.6, 0.7f);
    c.paint (cell, [=] (double u, double v) { return sdRoundRect (u, v, cell, 4.5); }, [=] (double, double) { return grey (hover ? 0.30f : 0.24f); });
    const RectF face = cell.grown (-0.9);
    c.paint (face, [=] (double u, double v) { return sdRoundRect (u, v, face, 3.8); },
             [=] (double u, double v)
             {
                 const float t = static_cast<float> ((v - face.y) / face.h);
                 const float n = valueNoise (u * 0.05, v * 2.0, 901) * 0.012f;
                 const float top = hover ? 0.205f : 0.165f, bottom = hover ? 0.135f : 0.105f;
                 return rgb (top + (bottom - top) * t + n, top + (bottom - top) * t + n + 0.004f, top + (bottom - top) * t + n + 0.012f);
             });
    const RectF shine { face.x + 3, face.y + 0.2, face.w - 6, 1.2 };
    c.fill (shine, [=] (double u, double v) { return sdRoundRect (u, v, shine, 0.6); }, grey (1.0f, hover ? 0.16f : 0.10f));
}

void renderFader (Canvas& c, bool lit)
{
    const RectF body { 7, 4, 34, 56 };
    softRectShadow (c, body.moved (0, 2.2), 4, 3.2, 0.8f);
    c.paint (body, [=] (double u, double v) { return sdRoundRect (u, v, body, 4); },
             [=] (double u, double v)
             {
                 const float t = static_cast<float> ((v - body.y) / body.h);
                 const float groove = (v > 10 && v < 54 && std::fmod (v - 10.0, 4.0) < 1.0) ? 0.55f : 1.0f;
                 const float side = static_cast<float> (1.0 - 0.35 * std::abs ((u - 24.0) / 17.0));
                 return grey ((0.22f - 0.10f * t) * groove * side);
             });
    const RectF bevel { body.x, body.y, body.w, 1.4 };
    c.fill (bevel.grown (-0.5), [=] (double u, double v) { return sdRoundRect (u, v, bevel.grown (-0.5), 0.7); }, grey (1.0f, 0.18f));
    const RectF line { 9, 31, 30, 2 };
    if (lit)
        c.paint (line.grown (3), [=] (double u, double v) { return sdRoundRect (u, v, line.grown (3), 3); },
                 [=] (double u, double v)
                 {
                     const double d = sdRoundRect (u, v, line, 1);
                     const float i = static_cast<float> (d <= 0 ? 1.0 : std::exp (-(d / 1.4) * (d / 1.4)));
                     return rgb (1.0f, 0.66f, 0.26f, 0.95f * i);
                 });
    else
        c.fill (line, [=] (double u, double v) { return sdRoundRect (u, v, line, 1); }, grey (0.62f));
}

// ---------------------------------------------------------------------------------------
// Decks

struct IntRect
{
    int x = 0, y = 0, w = 0, h = 0;
};

struct KeyPlace
{
    RectF key;
    bool hasLight = false;
    IntRect light;
};

struct RegionDef
{
    std::string name, type;
    IntRect rect;
    std::vector<KeyPlace> keys;
    std::vector<std::string> lightFiles;
    std::vector<std::string> pressedStems; // one per key for a bay, one for a key
};

struct KnobPlace
{
    double cx, cy, px;
};

struct DeckDef
{
    std::string set;
    int width = 0, height = 0;
    int mean[3] = { 0, 0, 0 };
    Rgba panel;
    std::vector<std::pair<double, double>> pits;
    std::vector<RectF> windows;
    std::vector<KnobPlace> knobs;
    std::vector<RegionDef> regions;
};

RectF toRectF (const IntRect& r) { return { double (r.x), double (r.y), double (r.w), double (r.h) }; }

RectF lensOf (const IntRect& light) { return { light.x + 3.0, light.y + 3.5, light.w - 6.0, light.h - 7.0 }; }

void renderKeyCap (Canvas& c, const RectF& key, bool pressed)
{
    const RectF well = key.grown (2.2);
    c.paint (well, [=] (double u, double v) { return sdRoundRect (u, v, well, 4.2); },
             [=] (double, double v) { return grey (0.028f + 0.03f * static_cast<float> ((v - well.y) / well.h)); });
    const double drop = pressed ? 0.7 : 0.0;
    const RectF cap = key.moved (0, drop);
    if (! pressed)
        softRectShadow (c, cap.moved (0, 1.0), 3, 1.4, 0.8f);
    c.paint (cap, [=] (double u, double v) { return sdRoundRect (u, v, cap, 3); },
             [=] (double, double) { return grey (pressed ? 0.13f : 0.19f); });
    const RectF face = cap.grown (-0.8);
    c.paint (face, [=] (double u, double v) { return sdRoundRect (u, v, face, 2.4); },
             [=] (double u, double v)
             {
                 const float t = static_cast<float> ((v - face.y) / face.h);
                 const float top = pressed ? 0.115f : 0.175f, bottom = pressed ? 0.085f : 0.115f;
                 const float n = valueNoise (u * 0.4, v * 3.0, 313) * 0.01f;
                 return rgb (top + (bottom - top) * t + n, top + (bottom - top) * t + n + 0.004f, top + (bottom - top) * t + n + 0.011f);
             });
    if (! pressed)
    {
        const RectF shine { face.x + 1.5, face.y + 0.1, face.w - 3, 0.9 };
        c.fill (shine, [=] (double u, double v) { return sdRoundRect (u, v, shine, 0.45); }, grey (1.0f, 0.12f));
    }
}

void renderLens (Canvas& c, const IntRect& light, bool pressed)
{
    const RectF lens = lensOf (light).moved (0, pressed ? 0.7 : 0.0);
    c.fill (lens.grown (0.6), [=] (double u, double v) { return sdRoundRect (u, v, lens.grown (0.6), 1.8); }, grey (0.03f, 0.9f));
    c.paint (lens, [=] (double u, double v) { return sdRoundRect (u, v, lens, 1.2); },
             [=] (double, double v)
             {
                 const float t = static_cast<float> ((v - lens.y) / lens.h);
                 return rgb (0.14f - 0.05f * t, 0.105f - 0.04f * t, 0.075f - 0.03f * t);
             });
}

// The whole deck scene; `pressed` names a region and key index drawn in the pressed state.
void renderDeck (Canvas& c, const DeckDef& d, const std::string& pressedRegion, int pressedKey)
{
    const double W = d.width, H = d.height;
    c.paint ({ 0, 0, W, H }, [] (double, double) { return -1.0; },
             [&] (double u, double v) { return brushedPanel (u, v, scaled (d.panel, 1.0f + 0.05f * static_cast<float> (std::cos (v / H * pi))), 11); });

    // Header strip and its rule.
    c.paint ({ 0, 0, W, 48 }, [=] (double u, double v) { return std::max (-u, std::max (u - W, std::max (-v, v - 48.0))); },
             [&] (double u, double v) { return brushedPanel (u * 2.0, v, scaled (d.panel, 0.62f), 29); });
    c.fill ({ 0, 47.5, W, 1 }, [=] (double, double v) { return std::abs (v - 48.0) - 0.5; }, grey (0.0f, 0.7f));
    c.fill ({ 0, 48.5, W, 1 }, [=] (double, double v) { return std::abs (v - 49.0) - 0.5; }, grey (1.0f, 0.06f));

    for (const auto& pit : d.pits)
    {
        const double x = pit.first, y = pit.second;
        c.fill ({ x - 3, y - 3, 6, 6 }, [=] (double u, double v) { return sdCircle (u, v, x, y + 0.4, 2.3); }, grey (1.0f, 0.07f));
        c.paint ({ x - 3, y - 3, 6, 6 }, [=] (double u, double v) { return sdCircle (u, v, x, y, 1.95); },
                 [=] (double, double v) { return grey (0.012f + 0.03f * static_cast<float> ((v - y + 2) / 4)); });
    }

    // Recessed glass windows for meters and strips.
    for (const auto& w : d.windows)
    {
        const RectF rim = w.grown (1.5);
        c.fill (rim.moved (0, 0.8), [=] (double u, double v) { return sdRoundRect (u, v, rim.moved (0, 0.8), 7.5); }, grey (1.0f, 0.05f));
        c.fill (rim, [=] (double u, double v) { return sdRoundRect (u, v, rim, 7.5); }, grey (0.0f, 0.65f));
        c.paint (w, [=] (double u, double v) { return sdRoundRect (u, v, w, 6); },
                 [=] (double u, double v)
                 {
                     const double inner = -sdRoundRect (u, v, w, 6);
                     const float shade = static_cast<float> (std::clamp (inner / 6.0, 0.0, 1.0));
                     const float n = valueNoise (u * 0.7, v * 0.7, 505) * 0.006f;
                     return rgb (0.030f + 0.012f * shade + n, 0.034f + 0.013f * shade + n, 0.040f + 0.015f * shade + n);
                 });
    }

    // Knob seats with scale ticks.
    for (const auto& k : d.knobs)
    {
        const double R = k.px * 0.5;
        // Ticks stop short of the neighbouring knob's.
        double room = 14.0;
        for (const auto& other : d.knobs)
            if (&other != &k)
                room = std::min (room, 0.5 * (std::hypot (other.cx - k.cx, other.cy - k.cy) - k.px * 0.5 - other.px * 0.5) - 1.0);
        for (int t = 0; t < 11; ++t)
        {
            const double a = (-135.0 + 27.0 * t) * pi / 180.0;
            const double reach = std::max (room, 7.0);
            const double r0 = R + std::min (6.5, reach - 3.0), r1 = R + ((t == 0 || t == 5 || t == 10) ? reach : reach - 1.5);
            const double ax = k.cx + std::sin (a) * r0, ay = k.cy - std::cos (a) * r0;
            const double bx = k.cx + std::sin (a) * r1, by = k.cy - std::cos (a) * r1;
            c.fill ({ std::min (ax, bx) - 2, std::min (ay, by) - 2, std::abs (bx - ax) + 4, std::abs (by - ay) + 4 },
                    [=] (double u, double v) { return sdSegment (u, v, ax, ay, bx, by, 0.6); }, grey (0.50f, 0.85f));
        }
        const double rs = R + 3.5;
        c.fill ({ k.cx - rs - 1, k.cy - rs - 1, 2 * rs + 2, 2 * rs + 3 }, [=] (double u, double v) { return sdCircle (u, v, k.cx, k.cy + 0.8, rs); }, grey (1.0f, 0.05f));
        c.paint ({ k.cx - rs, k.cy - rs, 2 * rs, 2 * rs }, [=] (double u, double v) { return sdCircle (u, v, k.cx, k.cy, rs); },
                 [=] (double, double v) { return grey (0.035f + 0.03f * static_cast<float> ((v - k.cy + rs) / (2 * rs))); });
    }

    // Key wells and caps, each with its LED lens.
    for (const auto& r : d.regions)
    {
        if (r.type == "bay")
        {
            const RectF plate = toRectF (r.rect).grown (-2.0);
            c.fill (plate, [=] (double u, double v) { return sdRoundRect (u, v, plate, 5); }, grey (0.0f, 0.22f));
        }
        for (size_t i = 0; i < r.keys.size(); ++i)
        {
            const bool pressed = r.name == pressedRegion && static_cast<int> (i) == pressedKey;
            renderKeyCap (c, r.keys[i].key, pressed);
            if (r.keys[i].hasLight)
                renderLens (c, r.keys[i].light, pressed);
        }
    }

    // Corner screws.
    for (const auto& s : { std::pair<double, double> { 9, H - 9 }, { W - 9, H - 9 } })
    {
        const double x = s.first, y = s.second;
        c.paint ({ x - 4, y - 4, 8, 8 }, [=] (double u, double v) { return sdCircle (u, v, x, y, 3.4); },
                 [=] (double, double v) { return grey (0.26f - 0.12f * static_cast<float> ((v - y + 3.4) / 6.8)); });
        c.fill ({ x - 3, y - 1, 6, 2 }, [=] (double u, double v) { return sdSegment (u, v, x - 2.3, y - 0.9, x + 2.3, y + 0.9, 0.35); }, grey (0.03f));
    }
}

void renderLedLight (Canvas& c, const IntRect& light)
{
    const RectF lens = lensOf (light);
    c.paint (toRectF (light), [] (double, double) { return -1.0; },
             [=] (double u, double v)
             {
                 const double d = sdRoundRect (u, v, lens, 1.2);
                 const double i = d <= 0 ? 1.0 : 0.6 * std::exp (-(d / 1.7) * (d / 1.7));
                 return grey (1.0f, static_cast<float> (i));
             });
}

IntRect cropFor (const IntRect& r, int scaleIndex)
{
    if (scaleIndex == 0)
        return { r.x * 2, r.y * 2, r.w * 2, r.h * 2 };
    auto floorDiv = [] (int a) { return a >= 0 ? a / 10 : -((-a + 9) / 10); };
    auto ceilDiv = [] (int a) { return a >= 0 ? (a + 9) / 10 : -((-a) / 10); };
    const int l = floorDiv (r.x * 36), t = floorDiv (r.y * 36);
    const int rr = ceilDiv ((r.x + r.w) * 36), b = ceilDiv ((r.y + r.h) * 36);
    return { l, t, rr - l, b - t };
}

Json intArray (std::initializer_list<int> v)
{
    Json a = Json::arr();
    for (int x : v)
        a.push (Json::num (x));
    return a;
}

Json rectJson (const IntRect& r) { return intArray ({ r.x, r.y, r.w, r.h }); }

Json rectFJson (const RectF& r) { return Json::arr ({ Json::num (r.x), Json::num (r.y), Json::num (r.w), Json::num (r.h) }); }

// Mean colour of an opaque canvas, in bytes.
void meanOf (const Canvas& c, double out[3])
{
    double sum[3] = { 0, 0, 0 };
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
        {
            const auto& p = c.at (x, y);
            sum[0] += Canvas::toByte (p.r);
            sum[1] += Canvas::toByte (p.g);
            sum[2] += Canvas::toByte (p.b);
        }
    const double n = double (c.width()) * c.height();
    for (int i = 0; i < 3; ++i)
        out[i] = sum[i] / n;
}

Json makeDeck (Bundle& b, const DeckDef& d)
{
    Json contract = Json::obj();
    contract.set ("frame", intArray ({ d.width, d.height }));
    contract.set ("deck", Json::str ("deck"));
    contract.set ("mean", intArray ({ d.mean[0], d.mean[1], d.mean[2] }));
    Json& header = contract.set ("header", Json::obj());
    header.set ("h", Json::num (48));
    Json& pits = header.set ("pits", Json::arr());
    for (const auto& p : d.pits)
        pits.push (Json::arr ({ Json::num (p.first), Json::num (p.second) }));

    Json& regions = contract.set ("regions", Json::obj());
    Json crops = Json::obj();
    for (const auto& r : d.regions)
    {
        Json& reg = regions.set (r.name, Json::obj());
        reg.set ("type", Json::str (r.type));
        reg.set ("rect", rectJson (r.rect));
        Json& states = reg.set ("states", Json::arr ({ Json::str ("") }));
        for (const auto& s : r.pressedStems)
            states.push (Json::str (s));
        Json lights = Json::arr(), keys = Json::arr();
        size_t lightIndex = 0;
        for (const auto& k : r.keys)
        {
            keys.push (rectFJson (k.key));
            if (k.hasLight)
            {
                Json light = Json::obj();
                light.set ("file", Json::str (r.lightFiles[lightIndex++]));
                light.set ("rect", rectJson (k.light));
                lights.push (light);
            }
        }
        if (lights.items.size() != r.lightFiles.size())
            fail (r.name + ": lights and light files disagree");
        reg.set ("lights", lights);
        reg.set ("keys", keys);

        for (const auto& s : r.pressedStems)
        {
            Json& crop = crops.set (s, Json::obj());
            crop.set ("x2", rectJson (cropFor (r.rect, 0)));
            crop.set ("x36", rectJson (cropFor (r.rect, 1)));
        }
        lightIndex = 0;
        for (const auto& k : r.keys)
            if (k.hasLight)
            {
                Json& crop = crops.set (r.lightFiles[lightIndex++], Json::obj());
                crop.set ("x2", rectJson (cropFor (k.light, 0)));
                crop.set ("x36", rectJson (cropFor (k.light, 1)));
            }
    }
    contract.set ("crops", crops);

    for (int s = 0; s < 2; ++s)
    {
        const double f = s == 0 ? 2.0 : 3.6;
        const int pw = s == 0 ? d.width * 2 : d.width * 36 / 10, ph = s == 0 ? d.height * 2 : d.height * 36 / 10;
        Canvas deck (pw, ph, f, f);
        renderDeck (deck, d, "", -1);

        // Level the panel onto the contract's mean colour; the same shift goes onto every
        // pressed crop so they stay seamless.
        float shift[3] = { 0, 0, 0 };
        for (int pass = 0; pass < 3; ++pass)
        {
            double m[3];
            meanOf (deck, m);
            const float step[3] = { float ((d.mean[0] - m[0]) / 255.0), float ((d.mean[1] - m[1]) / 255.0), float ((d.mean[2] - m[2]) / 255.0) };
            deck.offset (step[0], step[1], step[2]);
            for (int i = 0; i < 3; ++i)
                shift[i] += step[i];
        }
        saveJpeg (b, std::string ("deck_") + scaleWords[s] + ".jpg", deck);

        for (const auto& r : d.regions)
        {
            const IntRect crop = cropFor (r.rect, s);
            for (size_t k = 0; k < r.pressedStems.size(); ++k)
            {
                Canvas state (crop.w, crop.h, f, f, crop.x, crop.y);
                renderDeck (state, d, r.name, static_cast<int> (k));
                state.offset (shift[0], shift[1], shift[2]);
                savePng (b, r.pressedStems[k] + "_" + scaleWords[s] + ".png", state);
            }
            size_t lightIndex = 0;
            for (const auto& key : r.keys)
                if (key.hasLight)
                {
                    const IntRect lc = cropFor (key.light, s);
                    Canvas light (lc.w, lc.h, f, f, lc.x, lc.y);
                    renderLedLight (light, key.light);
                    savePng (b, r.lightFiles[lightIndex++] + "_" + scaleWords[s] + ".png", light);
                }
        }
    }
    return contract;
}

RegionDef keyRegion (const std::string& name, IntRect rect, RectF key, IntRect light)
{
    RegionDef r;
    r.name = name;
    r.type = "key";
    r.rect = rect;
    r.keys.push_back ({ key, true, light });
    r.lightFiles.push_back (name + "_l");
    r.pressedStems.push_back (name + "_down");
    return r;
}

// A bay of two keys: pressed states "_m1", "_m2" and lights "_l0", "_l1".
RegionDef bayRegion (const std::string& name, IntRect rect, KeyPlace first, KeyPlace second)
{
    RegionDef r;
    r.name = name;
    r.type = "bay";
    r.rect = rect;
    r.keys = { first, second };
    r.lightFiles = { name + "_l0", name + "_l1" };
    r.pressedStems = { name + "_m1", name + "_m2" };
    return r;
}

// A desk frame with its header pits at W - 32, W - 24 and W - 16.
DeckDef deckFrame (const std::string& set, int width, int height, int r, int g, int b, Rgba panel)
{
    DeckDef d;
    d.set = set;
    d.width = width;
    d.height = height;
    d.mean[0] = r, d.mean[1] = g, d.mean[2] = b;
    d.panel = panel;
    d.pits = { { width - 32.0, 24 }, { width - 24.0, 24 }, { width - 16.0, 24 } };
    return d;
}

DeckDef busDeck()
{
    DeckDef d = deckFrame ("corvanebus", 940, 700, 28, 31, 34, rgb (0.118f, 0.130f, 0.143f));
    d.windows = { { 16, 62, 700, 414 }, { 732, 62, 192, 276 } };
    d.knobs = { { 92, 592, 92 }, { 225, 580, 76 }, { 315, 580, 76 }, { 405, 580, 76 }, { 495, 580, 76 },
                { 626, 580, 76 }, { 744, 580, 76 }, { 856, 580, 76 }, { 786, 410, 58 }, { 870, 410, 58 } };

    const int xs[12] = { 45, 100, 160, 215, 270, 325, 380, 440, 495, 550, 605, 660 };
    const int ws[12] = { 50, 50, 45, 45, 50, 50, 50, 45, 45, 50, 50, 50 };
    const int ks[12] = { 9, 10, 6, 7, 8, 9, 10, 6, 7, 8, 9, 10 };
    for (int i = 0; i < 12; ++i)
    {
        const int kx = xs[i] + ks[i];
        d.regions.push_back (keyRegion ("s" + std::to_string (i), { xs[i], 285, ws[i], 40 }, { double (kx), 292, 32, 24 }, { kx + 4, 304, 24, 11 }));
    }
    d.regions.push_back (keyRegion ("eqin", { 325, 645, 70, 45 }, { 333, 655, 54, 26 }, { 346, 669, 28, 11 }));

    d.regions.push_back (bayRegion ("push", { 565, 645, 125, 45 }, { { 572, 655, 46, 26 }, true, { 581, 669, 28, 11 } },
                                    { { 624, 655, 58, 26 }, true, { 639, 669, 28, 11 } }));

    d.regions.push_back (keyRegion ("widthin", { 715, 645, 60, 45 }, { 721, 655, 46, 26 }, { 730, 669, 28, 11 }));
    d.regions.push_back (keyRegion ("spacein", { 825, 645, 60, 45 }, { 833, 655, 46, 26 }, { 842, 669, 28, 11 }));
    return d;
}

DeckDef channelDeck()
{
    DeckDef d = deckFrame ("corvanechannel", 540, 430, 22, 25, 28, rgb (0.095f, 0.107f, 0.120f));
    d.windows = { { 14, 88, 512, 168 }, { 436, 290, 88, 124 } };
    d.knobs = { { 78, 352, 76 }, { 175, 354, 58 }, { 263, 354, 58 } };
    d.regions.push_back (bayRegion ("ms", { 325, 310, 105, 85 }, { { 332, 318, 88, 28 }, true, { 362, 334, 28, 11 } },
                                    { { 332, 358, 88, 28 }, true, { 362, 374, 28, 11 } }));
    return d;
}

// ---------------------------------------------------------------------------------------
// Bundles

void makeFamily (Bundle& b)
{
    const KnobDef knobs[4] = {
        { 48, 61, { { 144, 8, 49, 49 }, { 259, 8, 84, 85 } }, true, true, { 24, 26, 30 }, true },
        { 60, 61, { { 180, 8, 57, 58 }, { 324, 8, 99, 100 } }, true, true, { 24, 26, 30 }, true },
        { 72, 73, { { 216, 9, 65, 65 }, { 389, 9, 114, 114 } }, true, true, { 24, 27, 30 }, true },
        { 84, 91, { { 252, 10, 71, 70 }, { 454, 10, 124, 126 } }, true, true, { 24, 27, 30 }, true },
    };

    Json contract = Json::obj();
    Json& knobsJson = contract.set ("knobs", Json::obj());
    for (const auto& k : knobs)
        knobsJson.set (std::to_string (k.px), makeKnob (b, k));

    Json& lamp = contract.set ("lamp", Json::obj());
    lamp.set ("size", intArray ({ 20, 20 }));
    lamp.set ("centre", intArray ({ 10, 10 }));
    lamp.set ("r", Json::literal ("3.6"));
    lamp.set ("body", Json::str ("lamp_body"));
    lamp.set ("light", Json::str ("lamp_light"));

    Json& headkey = contract.set ("headkey", Json::obj());
    headkey.set ("size", intArray ({ 204, 27 }));
    headkey.set ("cell", intArray ({ 2, 2, 200, 23 }));
    headkey.set ("edge", Json::literal ("1.1"));
    headkey.set ("ends", intArray ({ 16, 16 }));
    headkey.set ("body", Json::str ("headkey_body"));
    headkey.set ("hover", Json::str ("headkey_hover"));

    const int lampSizes[2] = { 40, 73 };
    const int keySizes[2][2] = { { 408, 54 }, { 736, 98 } };
    for (int s = 0; s < 2; ++s)
    {
        for (int light = 0; light < 2; ++light)
        {
            Canvas c (lampSizes[s], lampSizes[s], lampSizes[s] / 20.0, lampSizes[s] / 20.0);
            renderLamp (c, light == 1);
            savePng (b, std::string (light ? "lamp_light_" : "lamp_body_") + scaleWords[s] + ".png", c);
        }
        for (int hover = 0; hover < 2; ++hover)
        {
            Canvas c (keySizes[s][0], keySizes[s][1], keySizes[s][0] / 204.0, keySizes[s][1] / 27.0);
            renderHeadKey (c, hover == 1);
            savePng (b, std::string (hover ? "headkey_hover_" : "headkey_body_") + scaleWords[s] + ".png", c);
        }
    }
    saveText (b, "contract.json", contract.write());
}

void makeKnobs (Bundle& b)
{
    const KnobDef knobs[3] = {
        { 58, 61, { { 174, 8, 56, 57 }, { 313, 8, 96, 98 } }, false, false, { 0, 0, 0 }, false },
        { 76, 73, { { 228, 9, 68, 68 }, { 410, 9, 119, 120 } }, false, false, { 0, 0, 0 }, false },
        { 92, 91, { { 276, 10, 76, 74 }, { 497, 10, 134, 136 } }, false, false, { 0, 0, 0 }, false },
    };
    Json contract = Json::obj();
    Json& knobsJson = contract.set ("knobs", Json::obj());
    for (const auto& k : knobs)
        knobsJson.set (std::to_string (k.px), makeKnob (b, k));
    saveText (b, "contract.json", contract.write());
}

void makeBus (Bundle& b)
{
    saveText (b, "contract.json", makeDeck (b, busDeck()).write());

    Json fader = Json::obj();
    fader.set ("size", intArray ({ 48, 64 }));
    fader.set ("idle", Json::str ("fader_idle"));
    fader.set ("lit", Json::str ("fader_lit"));
    saveText (b, "fader.json", fader.write());

    const int sizes[2][2] = { { 96, 128 }, { 173, 230 } };
    for (int s = 0; s < 2; ++s)
        for (int lit = 0; lit < 2; ++lit)
        {
            Canvas c (sizes[s][0], sizes[s][1], sizes[s][0] / 48.0, sizes[s][1] / 64.0);
            renderFader (c, lit == 1);
            savePng (b, std::string (lit ? "fader_lit_" : "fader_idle_") + scaleWords[s] + ".png", c);
        }
}

void makeChannel (Bundle& b) { saveText (b, "contract.json", makeDeck (b, channelDeck()).write()); }

// ---------------------------------------------------------------------------------------
// Checks of what was written

std::string readAll (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void checkBundle (const Bundle& b, size_t expectedEntries, int extraFonts)
{
    const size_t entries = b.files.size() + b.extraFiles.size() + static_cast<size_t> (extraFonts);
    if (entries != expectedEntries)
        fail (b.name + ": " + std::to_string (entries) + " entries, expected " + std::to_string (expectedEntries));

    std::set<std::string> stems[2];
    for (const auto& f : b.files)
    {
        DecodedImage img;
        const std::string path = b.folder + "/" + f.file;
        const bool ok = f.jpeg ? readJpeg (path, img) : readPng (path, img);
        if (! ok || img.width != f.width || img.height != f.height)
            fail (f.file + ": unreadable or wrong size");
        if (! f.jpeg && img.channels != 4)
            fail (f.file + ": PNG master without alpha");

        const auto under = f.file.rfind ('_');
        const std::string scale = f.file.substr (under + 1, f.file.find ('.', under) - under - 1);
        stems[scale == "x2" ? 0 : 1].insert (f.file.substr (0, under));
        if (scale != "x2" && scale != "x36")
            fail (f.file + ": no scale word");
    }
    if (stems[0] != stems[1])
        fail (b.name + ": some stem lacks one of its scales");

    const std::string text = readAll (b.folder + "/contract.json");
    Json parsed;
    if (! Json::parse (text, parsed) || parsed.write() != text)
        fail (b.name + ": contract does not read back as written");

    // Every stem the contract names exists at both scales.
    std::vector<std::string> named;
    std::function<void (const Json&, const std::string&)> collect = [&] (const Json& j, const std::string& key)
    {
        if (j.kind == Json::Kind::string && ! j.text.empty() && (key == "body" || key == "cap" || key == "light" || key == "hover" || key == "deck" || key == "file" || key == "states"))
            named.push_back (j.text);
        for (const auto& m : j.members)
            collect (m.second, m.first);
        for (const auto& i : j.items)
            collect (i, key);
    };
    collect (parsed, "");
    for (const auto& n : named)
        if (stems[0].count (n) == 0 || stems[1].count (n) == 0)
            fail (b.name + ": contract names missing image " + n);

    if (const Json* knobs = parsed.find ("knobs"))
        for (const auto& k : knobs->members)
        {
            const int frames = static_cast<int> (k.second.find ("frames")->number());
            for (const char* s : scaleWords)
            {
                const Json* m = k.second.find ("masters")->find (s);
                if (static_cast<int> (m->find ("at")->items.size()) != frames)
                    fail (b.name + ": knob " + k.first + " lacks frame positions");
            }
        }

    if (const Json* mean = parsed.find ("mean"))
        for (const char* s : scaleWords)
        {
            DecodedImage deck;
            readJpeg (b.folder + "/deck_" + s + ".jpg", deck);
            double sum[3] = { 0, 0, 0 };
            for (size_t i = 0; i < deck.pixels.size(); i += 3)
                for (int c = 0; c < 3; ++c)
                    sum[c] += deck.pixels[i + static_cast<size_t> (c)];
            for (int c = 0; c < 3; ++c)
            {
                const double m = sum[c] / (deck.pixels.size() / 3.0);
                if (std::abs (m - mean->items[static_cast<size_t> (c)].number()) > 1.5)
                    fail (b.name + ": deck mean colour off the contract's");
            }
        }
}

bool makeFolder (const std::string& path) { return ::mkdir (path.c_str(), 0755) == 0 || errno == EEXIST; }
} // namespace
} // namespace artgen

int main (int argc, char** argv)
{
    using namespace artgen;
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    const std::string root = argv[1];
    Bundle bundles[4] = { { "family", root + "/family", {}, {} },
                          { "corvanebus", root + "/corvanebus", {}, {} },
                          { "corvanechannel", root + "/corvanechannel", {}, {} },
                          { "corvaneknobs", root + "/corvaneknobs", {}, {} } };
    if (! makeFolder (root))
        fail ("cannot create " + root);
    for (auto& b : bundles)
        if (! makeFolder (b.folder))
            fail ("cannot create " + b.folder);
    if (failed)
        return 1;

    makeFamily (bundles[0]);
    makeBus (bundles[1]);
    makeChannel (bundles[2]);
    makeKnobs (bundles[3]);

    checkBundle (bundles[0], 51, 2);
    checkBundle (bundles[1], 76, 0);
    checkBundle (bundles[2], 11, 0);
    checkBundle (bundles[3], 19, 0);
    return failed ? 1 : 0;
}
