/*
 * Renders shapes into a float pixel buffer. A caller gives a distance function and a shader in
 * design units; Canvas maps each pixel centre back to those units, turns the distance into edge
 * coverage and composites the colour over what is there, so call order is stacking order. Pixels
 * stay premultiplied until toRgba8 converts them to straight-alpha bytes. The noise depends only
 * on position and seed, so equal inputs repeat the same texture.
 */
#pragma once

// A small float canvas with signed-distance shapes: every master is rendered directly at
// its pixel size from the same design-unit scene, so the two scales match in shape.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace artgen
{
struct Rgba
{
    // Colours returned by shaders are straight; those stored in a Canvas are premultiplied. The
    // type does not tell the two apart.
    float r = 0, g = 0, b = 0, a = 0;
};

inline Rgba rgb (float r, float g, float b, float a = 1.0f) { return { r, g, b, a }; }
inline Rgba grey (float v, float a = 1.0f) { return { v, v, v, a }; }
inline Rgba mix (Rgba x, Rgba y, float t)
{
    return { x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t };
}
// Alpha is kept, and nothing is clamped here, so a factor above 1 can push channels past 1 until
// output.
inline Rgba scaled (Rgba c, float k) { return { c.r * k, c.g * k, c.b * k, c.a }; }

struct RectF
{
    double x = 0, y = 0, w = 0, h = 0;
    // A negative d insets the rectangle. The centre stays put either way.
    RectF grown (double d) const { return { x - d, y - d, w + 2 * d, h + 2 * d }; }
    RectF moved (double dx, double dy) const { return { x + dx, y + dy, w, h }; }
};

// Pixels are premultiplied floats; the canvas may be a window (origin) into a larger image.
class Canvas
{
public:
    // The origin is in device pixels of the larger image. Every pixel starts transparent black.
    Canvas (int width, int height, double scaleX, double scaleY, int originX = 0, int originY = 0)
        : w (width), h (height), sx (scaleX), sy (scaleY), ox (originX), oy (originY),
          px (static_cast<size_t> (width) * static_cast<size_t> (height))
    {
    }

    int width() const { return w; }
    int height() const { return h; }
    double scaleX() const { return sx; }
    double scaleY() const { return sy; }
    // With unequal scales the coarser axis sets the width of the soft edge.
    double pixelInDesign() const { return 1.0 / std::min (sx, sy); }

    // There is no range check: x and y must lie inside the canvas.
    Rgba& at (int x, int y) { return px[static_cast<size_t> (y) * static_cast<size_t> (w) + static_cast<size_t> (x)]; }
    const Rgba& at (int x, int y) const { return px[static_cast<size_t> (y) * static_cast<size_t> (w) + static_cast<size_t> (x)]; }

    using Distance = std::function<double (double u, double v)>;
    using Shader = std::function<Rgba (double u, double v)>;

    // Composites the shader "over" the canvas where the signed distance (design units)
    // is negative, anti-aliased over one device pixel; bounds limit the work.
    void paint (const RectF& bounds, const Distance& distance, const Shader& shader)
    {
        const double aa = pixelInDesign();
        // Bounds are widened by one pixel so soft edges are not cut, rounded outwards, shifted
        // into this window and clipped to it. Bounds wholly outside give an empty loop.
        const int x0 = std::max (0, static_cast<int> (std::floor ((bounds.x - aa) * sx)) - ox);
        const int y0 = std::max (0, static_cast<int> (std::floor ((bounds.y - aa) * sy)) - oy);
        const int x1 = std::min (w, static_cast<int> (std::ceil ((bounds.x + bounds.w + aa) * sx)) - ox);
        const int y1 = std::min (h, static_cast<int> (std::ceil ((bounds.y + bounds.h + aa) * sy)) - oy);

        for (int y = y0; y < y1; ++y)
        {
            // Samples the pixel centre: at scale 2 with no origin, pixel 0 samples 0.25. Adding
            // the origin makes a window sample the same points as the full image.
            const double v = (y + oy + 0.5) / sy;
            for (int x = x0; x < x1; ++x)
            {
                const double u = (x + ox + 0.5) / sx;
                const double d = distance (u, v);
                // A distance of 0 gives half cover; half a pixel inside gives 1 and half a pixel
                // outside gives 0.
                const double cover = std::clamp (0.5 - d / aa, 0.0, 1.0);
                if (cover <= 0.0)
                    continue;
                const Rgba c = shader (u, v);
                const float a = c.a * static_cast<float> (cover);
                auto& p = at (x, y);
                // The shader's straight colour is premultiplied here. White at half cover on an
                // empty pixel stores 0.5 in all four channels.
                p.r = c.r * a + p.r * (1.0f - a);
                p.g = c.g * a + p.g * (1.0f - a);
                p.b = c.b * a + p.b * (1.0f - a);
                p.a = a + p.a * (1.0f - a);
            }
        }
    }

    void fill (const RectF& bounds, const Distance& distance, Rgba colour)
    {
        paint (bounds, distance, [colour] (double, double) { return colour; });
    }

    // Adds to every channel (a global level shift of an opaque image), clamped.
    void offset (float dr, float dg, float db)
    {
        for (auto& p : px)
        {
            // Scaling the shift by alpha and capping at alpha keeps the pixel validly
            // premultiplied; a fully transparent pixel stays unchanged.
            p.r = std::clamp (p.r + dr * p.a, 0.0f, p.a);
            p.g = std::clamp (p.g + dg * p.a, 0.0f, p.a);
            p.b = std::clamp (p.b + db * p.a, 0.0f, p.a);
        }
    }

    // 8-bit straight-alpha RGBA rows, top to bottom.
    std::vector<uint8_t> toRgba8() const
    {
        std::vector<uint8_t> out (px.size() * 4);
        for (size_t i = 0; i < px.size(); ++i)
        {
            const auto& p = px[i];
            const float a = std::clamp (p.a, 0.0f, 1.0f);
            // Avoids dividing by zero: a fully transparent pixel is written as four zero bytes.
            const float inv = a > 0.0f ? 1.0f / a : 0.0f;
            out[i * 4 + 0] = toByte (p.r * inv);
            out[i * 4 + 1] = toByte (p.g * inv);
            out[i * 4 + 2] = toByte (p.b * inv);
            out[i * 4 + 3] = toByte (a);
        }
        return out;
    }

    static uint8_t toByte (float v) { return static_cast<uint8_t> (std::lround (std::clamp (v, 0.0f, 1.0f) * 255.0f)); }

private:
    int w, h;
    double sx, sy;
    int ox, oy;
    std::vector<Rgba> px;
};

// Signed distances, in design units.
inline double sdCircle (double u, double v, double cx, double cy, double r) { return std::hypot (u - cx, v - cy) - r; }

inline double sdRoundRect (double u, double v, const RectF& r, double radius)
{
    const double hx = r.w * 0.5, hy = r.h * 0.5;
    // Distances are measured from the corner-arc centres, so the radius should not exceed half the
    // shorter side. At the centre of a 36 x 44 box with radius 14, qx is -4 and qy is -8, giving
    // -4 - 14 = -18, the distance to the nearer side.
    const double qx = std::abs (u - (r.x + hx)) - (hx - radius);
    const double qy = std::abs (v - (r.y + hy)) - (hy - radius);
    return std::hypot (std::max (qx, 0.0), std::max (qy, 0.0)) + std::min (std::max (qx, qy), 0.0) - radius;
}

inline double sdSegment (double u, double v, double ax, double ay, double bx, double by, double halfWidth)
{
    const double pax = u - ax, pay = v - ay, bax = bx - ax, bay = by - ay;
    // Clamping t to the segment gives round caps. The two ends must differ, because the squared
    // length is the divisor.
    const double t = std::clamp ((pax * bax + pay * bay) / (bax * bax + bay * bay), 0.0, 1.0);
    return std::hypot (pax - bax * t, pay - bay * t) - halfWidth;
}

// Deterministic value noise on an integer lattice.
inline float hashNoise (int x, int y, uint32_t seed)
{
    // The casts to unsigned make negative lattice coordinates wrap in a defined way.
    uint32_t h = static_cast<uint32_t> (x) * 0x8da6b343u ^ static_cast<uint32_t> (y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // 24 bits fit a float exactly, so the result is at least 0 and below 1.
    return static_cast<float> (h & 0xffffffu) / 16777216.0f;
}

inline float valueNoise (double u, double v, uint32_t seed)
{
    // Floor, not truncation, keeps the fraction within 0 to 1 for negative input: -0.3 gives cell
    // -1 and fraction 0.7.
    const double fu = std::floor (u), fv = std::floor (v);
    const int iu = static_cast<int> (fu), iv = static_cast<int> (fv);
    const double tu = u - fu, tv = v - fv;
    // The smoothing has zero slope at lattice points, so cell borders do not show as creases.
    const double su = tu * tu * (3 - 2 * tu), sv = tv * tv * (3 - 2 * tv);
    const double a = hashNoise (iu, iv, seed), b = hashNoise (iu + 1, iv, seed);
    const double c = hashNoise (iu, iv + 1, seed), d = hashNoise (iu + 1, iv + 1, seed);
    return static_cast<float> (a + (b - a) * su + (c - a) * sv + (a - b - c + d) * su * sv);
}
} // namespace artgen
