#include "DeckMasters.h"

#include "Materials.h"

#include <algorithm>
#include <cmath>

namespace artgen
{
namespace
{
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

// A knob seat (`px` its size) holding a knob of `knobPx` (0: the seat's size), and the
// caption the desk writes above it: its centre's offset from the knob centre and its font
// height (0: no caption), all in design pixels.
struct KnobPlace
{
    double cx, cy, px;
    double knobPx = 0.0;
    double captionOffset = 0.0, captionSize = 0.0;

    double knobRadius() const { return 0.5 * (knobPx > 0.0 ? knobPx : px); }
    double seatRadius() const { return 0.5 * px + 3.5; }
};

struct Tick
{
    double r0, r1;
};

// Tick geometry in design pixels: the stroke's half width; the gap kept between a
// caption's line box and the end of any tick; the shortest reach a crowded knob keeps; a
// seat this much wider than its knob carries its scale inside, clear of the knob's shadow
// and of the seat's rim.
constexpr double tickHalfWidth = 0.6;
constexpr double captionClearance = 1.25;
constexpr double shortestReach = 7.0;
constexpr double wellScaleRoom = 10.0;
constexpr double wellShadowGap = 5.0, wellRimGap = 2.0;
constexpr double ringStartNearest = 4.5, ringStartFarthest = 6.5;

bool isMajorTick (int t) { return t == 0 || t == 5 || t == 10; }

// The highest point a tick may reach: just below the caption's line box (the caption's
// text is centred on it, so its bottom lies half a font height below its centre).
double tickCeiling (const KnobPlace& k)
{
    return k.captionSize > 0.0 ? k.cy + k.captionOffset + 0.5 * k.captionSize + captionClearance : -1.0e9;
}

// The eleven ticks' radii from the knob centre. In a seat much wider than its knob the
// scale lies in the seat, which the layout already keeps below the caption. Otherwise it
// rings the seat: half the gap to the nearest other seat (less 1), at most 14 past the
// rim, and never above the ceiling; the top tick comes nearest the caption and all share
// its reach, so the scale stays even.
std::vector<Tick> knobTicks (const KnobPlace& k, const std::vector<KnobPlace>& all)
{
    std::vector<Tick> ticks;
    const double R = k.px * 0.5;

    if (k.seatRadius() - k.knobRadius() >= wellScaleRoom)
    {
        const double r0 = k.knobRadius() + wellShadowGap, r1 = k.seatRadius() - wellRimGap;
        for (int t = 0; t < 11; ++t)
            ticks.push_back ({ r0, isMajorTick (t) ? r1 : r1 - 1.5 });
        return ticks;
    }

    double reach = 14.0;
    for (const auto& other : all)
        if (&other != &k)
            reach = std::min (reach, 0.5 * (std::hypot (other.cx - k.cx, other.cy - k.cy) - k.px * 0.5 - other.px * 0.5) - 1.0);
    reach = std::max (reach, shortestReach);
    reach = std::min (reach, k.cy - tickCeiling (k) - tickHalfWidth - R);

    // A short reach moves the ticks' start in toward the seat's rim before it shortens them.
    const double start = std::clamp (reach - 4.5, ringStartNearest, ringStartFarthest);
    for (int t = 0; t < 11; ++t)
        ticks.push_back ({ R + start, R + (isMajorTick (t) ? reach : reach - 1.5) });
    return ticks;
}

double tickAngle (int t) { return (-135.0 + 27.0 * t) * pi / 180.0; }

// Fails the render when a tick would end inside its caption's band or run into its seat.
void checkTicks (const std::string& set, const KnobPlace& k, const std::vector<Tick>& ticks)
{
    for (size_t t = 0; t < ticks.size(); ++t)
    {
        const double c = std::cos (tickAngle (static_cast<int> (t)));
        const double top = k.cy - std::max (ticks[t].r0 * c, ticks[t].r1 * c) - tickHalfWidth;
        if (top < tickCeiling (k) || ticks[t].r1 - ticks[t].r0 < 1.0)
            fail (set + ": the ticks of the knob at " + std::to_string (int (k.cx)) + ", " + std::to_string (int (k.cy))
                  + " do not fit under its caption");
    }
}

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
    c.paint (
        well, [=] (double u, double v) { return sdRoundRect (u, v, well, 4.2); },
        [=] (double, double v) { return grey (0.028f + 0.03f * static_cast<float> ((v - well.y) / well.h)); });
    const double drop = pressed ? 0.7 : 0.0;
    const RectF cap = key.moved (0, drop);
    if (! pressed)
        softRectShadow (c, cap.moved (0, 1.0), 3, 1.4, 0.8f);
    c.paint (
        cap, [=] (double u, double v) { return sdRoundRect (u, v, cap, 3); },
        [=] (double, double) { return grey (pressed ? 0.13f : 0.19f); });
    const RectF face = cap.grown (-0.8);
    c.paint (
        face, [=] (double u, double v) { return sdRoundRect (u, v, face, 2.4); },
        [=] (double u, double v) {
            const float t = static_cast<float> ((v - face.y) / face.h);
            const float top = pressed ? 0.115f : 0.175f, bottom = pressed ? 0.085f : 0.115f;
            const float n = valueNoise (u * 0.4, v * 3.0, 313) * 0.01f;
            return rgb (top + (bottom - top) * t + n, top + (bottom - top) * t + n + 0.004f, top + (bottom - top) * t + n + 0.011f);
        });
    if (! pressed)
    {
        const RectF shine { face.x + 1.5, face.y + 0.1, face.w - 3, 0.9 };
        c.fill (
            shine, [=] (double u, double v) { return sdRoundRect (u, v, shine, 0.45); }, grey (1.0f, 0.12f));
    }
}

void renderLens (Canvas& c, const IntRect& light, bool pressed)
{
    const RectF lens = lensOf (light).moved (0, pressed ? 0.7 : 0.0);
    c.fill (
        lens.grown (0.6), [=] (double u, double v) { return sdRoundRect (u, v, lens.grown (0.6), 1.8); }, grey (0.03f, 0.9f));
    c.paint (
        lens, [=] (double u, double v) { return sdRoundRect (u, v, lens, 1.2); },
        [=] (double, double v) {
            const float t = static_cast<float> ((v - lens.y) / lens.h);
            return rgb (0.14f - 0.05f * t, 0.105f - 0.04f * t, 0.075f - 0.03f * t);
        });
}

// The whole deck scene; `pressed` names a region and key index drawn in the pressed state.
void renderDeck (Canvas& c, const DeckDef& d, const std::string& pressedRegion, int pressedKey)
{
    const double W = d.width, H = d.height;
    c.paint (
        { 0, 0, W, H }, [] (double, double) { return -1.0; },
        [&] (double u, double v) { return brushedPanel (u, v, scaled (d.panel, 1.0f + 0.05f * static_cast<float> (std::cos (v / H * pi))), 11); });

    // Header strip and its rule.
    c.paint (
        { 0, 0, W, 48 }, [=] (double u, double v) { return std::max (-u, std::max (u - W, std::max (-v, v - 48.0))); },
        [&] (double u, double v) { return brushedPanel (u * 2.0, v, scaled (d.panel, 0.62f), 29); });
    c.fill (
        { 0, 47.5, W, 1 }, [=] (double, double v) { return std::abs (v - 48.0) - 0.5; }, grey (0.0f, 0.7f));
    c.fill (
        { 0, 48.5, W, 1 }, [=] (double, double v) { return std::abs (v - 49.0) - 0.5; }, grey (1.0f, 0.06f));

    // The Options key's three pits: a dark wall around a dim grey floor, so they read as
    // the key's dots at rest, and the header's light (a lift of the floor) shows on hover.
    for (const auto& pit : d.pits)
    {
        const double x = pit.first, y = pit.second;
        c.fill (
            { x - 3, y - 3, 6, 6 }, [=] (double u, double v) { return sdCircle (u, v, x, y + 0.4, 2.3); }, grey (1.0f, 0.07f));
        c.paint (
            { x - 3, y - 3, 6, 6 }, [=] (double u, double v) { return sdCircle (u, v, x, y, 1.95); },
            [=] (double, double v) { return grey (0.012f + 0.03f * static_cast<float> ((v - y + 2) / 4)); });
        c.paint (
            { x - 2, y - 2, 4, 4 }, [=] (double u, double v) { return sdCircle (u, v, x, y + 0.15, 1.45); },
            [=] (double, double v) { return grey (0.42f - 0.06f * static_cast<float> ((v - y + 1.45) / 2.9)); });
    }

    // Recessed glass windows for meters and strips.
    for (const auto& w : d.windows)
    {
        const RectF rim = w.grown (1.5);
        c.fill (
            rim.moved (0, 0.8), [=] (double u, double v) { return sdRoundRect (u, v, rim.moved (0, 0.8), 7.5); }, grey (1.0f, 0.05f));
        c.fill (
            rim, [=] (double u, double v) { return sdRoundRect (u, v, rim, 7.5); }, grey (0.0f, 0.65f));
        c.paint (
            w, [=] (double u, double v) { return sdRoundRect (u, v, w, 6); },
            [=] (double u, double v) {
                const double inner = -sdRoundRect (u, v, w, 6);
                const float shade = static_cast<float> (std::clamp (inner / 6.0, 0.0, 1.0));
                const float n = valueNoise (u * 0.7, v * 0.7, 505) * 0.006f;
                return rgb (0.030f + 0.012f * shade + n, 0.034f + 0.013f * shade + n, 0.040f + 0.015f * shade + n);
            });
    }

    // Knob seats with scale ticks, the ticks over the seat, where a wide seat carries them.
    for (const auto& k : d.knobs)
    {
        const double rs = k.seatRadius();
        c.fill (
            { k.cx - rs - 1, k.cy - rs - 1, 2 * rs + 2, 2 * rs + 3 }, [=] (double u, double v) { return sdCircle (u, v, k.cx, k.cy + 0.8, rs); }, grey (1.0f, 0.05f));
        c.paint (
            { k.cx - rs, k.cy - rs, 2 * rs, 2 * rs }, [=] (double u, double v) { return sdCircle (u, v, k.cx, k.cy, rs); },
            [=] (double, double v) { return grey (0.035f + 0.03f * static_cast<float> ((v - k.cy + rs) / (2 * rs))); });

        const auto ticks = knobTicks (k, d.knobs);
        checkTicks (d.set, k, ticks);
        for (size_t t = 0; t < ticks.size(); ++t)
        {
            const double a = tickAngle (static_cast<int> (t));
            const double r0 = ticks[t].r0, r1 = ticks[t].r1;
            const double ax = k.cx + std::sin (a) * r0, ay = k.cy - std::cos (a) * r0;
            const double bx = k.cx + std::sin (a) * r1, by = k.cy - std::cos (a) * r1;
            c.fill (
                { std::min (ax, bx) - 2, std::min (ay, by) - 2, std::abs (bx - ax) + 4, std::abs (by - ay) + 4 },
                [=] (double u, double v) { return sdSegment (u, v, ax, ay, bx, by, tickHalfWidth); }, grey (0.50f, 0.85f));
        }
    }

    // Key wells and caps, each with its LED lens.
    for (const auto& r : d.regions)
    {
        if (r.type == "bay")
        {
            const RectF plate = toRectF (r.rect).grown (-2.0);
            c.fill (
                plate, [=] (double u, double v) { return sdRoundRect (u, v, plate, 5); }, grey (0.0f, 0.22f));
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
        c.paint (
            { x - 4, y - 4, 8, 8 }, [=] (double u, double v) { return sdCircle (u, v, x, y, 3.4); },
            [=] (double, double v) { return grey (0.26f - 0.12f * static_cast<float> ((v - y + 3.4) / 6.8)); });
        c.fill (
            { x - 3, y - 1, 6, 2 }, [=] (double u, double v) { return sdSegment (u, v, x - 2.3, y - 0.9, x + 2.3, y + 0.9, 0.35); }, grey (0.03f));
    }
}

void renderLedLight (Canvas& c, const IntRect& light)
{
    const RectF lens = lensOf (light);
    c.paint (
        toRectF (light), [] (double, double) { return -1.0; },
        [=] (double u, double v) {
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
    // The desk's caption blocks: the EQ bands' captions ("LOW 45" ...) sit where a knob
    // caption would, 50 above the knob, in 10.5 px type.
    d.knobs = { { 92, 592, 92, 92, -62, 11.5 }, { 225, 580, 76, 58, -50, 10.5 }, { 315, 580, 76, 58, -50, 10.5 }, { 405, 580, 76, 58, -50, 10.5 }, { 495, 580, 76, 58, -50, 10.5 }, { 626, 580, 76, 58, -50, 11.5 }, { 744, 580, 76, 58, -50, 11.5 }, { 856, 580, 76, 58, -50, 11.5 }, { 786, 410, 58, 58, -48, 11.5 }, { 870, 410, 58, 58, -48, 11.5 } };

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
    d.knobs = { { 78, 352, 76, 76, -54, 11.5 }, { 175, 354, 58, 58, -56, 11.5 }, { 263, 354, 58, 58, -56, 11.5 } };
    d.regions.push_back (bayRegion ("ms", { 325, 310, 105, 85 }, { { 332, 318, 88, 28 }, true, { 362, 334, 28, 11 } },
                                    { { 332, 358, 88, 28 }, true, { 362, 374, 28, 11 } }));
    return d;
}
} // namespace

Json makeBusDeck (Bundle& b) { return makeDeck (b, busDeck()); }

Json makeChannelDeck (Bundle& b) { return makeDeck (b, channelDeck()); }
} // namespace artgen
