/*
 * Checks image resampling and light compositing against values worked out independently. Seeded
 * noise goes through resampleImage and through a slow double-precision reference, and the results
 * are compared byte by byte; other tests compare runs with each other or with expected pixels. The
 * area argument is both input and output: the call cuts it down to the part inside the
 * destination, and the reference then works on that reduced area.
 */
#include "family/art/Resampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace ostrel::family::art;

namespace
{
// Premultiplied noise with some hard edges, so ringing is exercised.
juce::Image noiseImage (juce::Image::PixelFormat format, int w, int h, unsigned seed)
{
    juce::Image image (format, w, h, true, juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    std::mt19937 rng (seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            auto* p = data.getPixelPointer (x, y);
            // Cells of 7 by 5 pixels are opaque where their indices add up to a multiple of 3: in
            // the top row x 0 to 6 is an edge cell, x 7 to 20 is noise.
            const bool edge = ((x / 7) + (y / 5)) % 3 == 0;
            const int alpha = edge ? 255 : static_cast<int> (rng() % 256);
            for (int k = 0; k < data.pixelStride; ++k)
            {
                const bool isAlpha = data.pixelStride == 4 && k == 3;
                const int limit = data.pixelStride == 4 ? alpha : 255;
                // Colour may not exceed alpha in a premultiplied pixel, hence the limit. Edge
                // cells jump between 0 and the limit from column to column. The modulus is limit +
                // 1, so alpha 0 gives colour 0 instead of a division by zero.
                p[k] = static_cast<juce::uint8> (isAlpha ? alpha : (edge ? (x % 2 ? limit : 0) : static_cast<int> (rng() % static_cast<unsigned> (limit + 1))));
            }
        }
    return image;
}

std::vector<double> referenceWeights (double centre, double b, int taps, int first)
{
    std::vector<double> w (static_cast<size_t> (taps));
    double sum = 0;
    for (int j = 0; j < taps; ++j)
    {
        const double d = (first + j - centre) / b;
        double v = 0;
        if (std::abs (d) < 1e-9)
            v = 1;
        else if (std::abs (d) < 3)
            v = 3 * std::sin (M_PI * d) * std::sin (M_PI * d / 3) / (M_PI * d * M_PI * d);
        w[static_cast<size_t> (j)] = v;
        sum += v;
    }
    if (sum != 0)
        for (auto& v : w)
            v /= sum;
    return w;
}

// The same formula in double precision, one destination pixel at a time.
juce::Image referenceResample (const juce::Image& src, juce::Point<int> so, const juce::Image& dstIn, juce::Point<int> dO,
                               juce::Rectangle<int> area, double sx, double sy)
{
    auto dst = dstIn.createCopy();
    const juce::Image::BitmapData s (src, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData d (dst, juce::Image::BitmapData::readWrite);
    const int ch = s.pixelStride;
    // Shrinking widens the kernel by the inverse scale, enlarging leaves the factor at 1. Scale
    // 0.5 gives factor 2, a reach of 6 source pixels each way and 13 taps; scale 2.5 gives 7 taps.
    const double bx = std::max (1 / sx, 1.0), by = std::max (1 / sy, 1.0);
    const int tx = 2 * static_cast<int> (std::ceil (3 * bx)) + 1, ty = 2 * static_cast<int> (std::ceil (3 * by)) + 1;

    for (int Y = area.getY(); Y < area.getBottom(); ++Y)
    {
        // Maps the centre of the pixel, not its corner. At scale 0.5 row 0 lands on 0.5 / 0.5 -
        // 0.5 = 0.5, halfway between source rows 0 and 1, and the first tap is -5.
        const double cy = (Y + 0.5) / sy - 0.5;
        const int fy = static_cast<int> (std::ceil (cy - 3 * by));
        const auto wy = referenceWeights (cy, by, ty, fy);
        for (int X = area.getX(); X < area.getRight(); ++X)
        {
            const double cx = (X + 0.5) / sx - 0.5;
            const int fx = static_cast<int> (std::ceil (cx - 3 * bx));
            const auto wx = referenceWeights (cx, bx, tx, fx);
            double acc[4] = { 0, 0, 0, 0 };
            for (int j = 0; j < ty; ++j)
                for (int i = 0; i < tx; ++i)
                {
                    // Taking off the source origin turns shared coordinates into pixel indices;
                    // clamping then repeats the border pixels.
                    const int px = juce::jlimit (0, s.width - 1, fx + i - so.x);
                    const int py = juce::jlimit (0, s.height - 1, fy + j - so.y);
                    const auto* p = s.getPixelPointer (px, py);
                    for (int k = 0; k < ch; ++k)
                        acc[k] += wy[static_cast<size_t> (j)] * wx[static_cast<size_t> (i)] * p[k];
                }
            auto* out = d.getPixelPointer (X - dO.x, Y - dO.y);
            if (ch == 4)
            {
                // Alpha is clamped first because it is the ceiling for the colours. Both are
                // rounded the same way afterwards, so a colour byte cannot end up above the alpha
                // byte.
                const double a = juce::jlimit (0.0, 255.0, acc[3]);
                for (int k = 0; k < 3; ++k)
                    out[k] = static_cast<juce::uint8> (static_cast<int> (juce::jlimit (0.0, a, acc[k]) + 0.5));
                out[3] = static_cast<juce::uint8> (static_cast<int> (a + 0.5));
            }
            else
                for (int k = 0; k < ch; ++k)
                    out[k] = static_cast<juce::uint8> (static_cast<int> (juce::jlimit (0.0, 255.0, acc[k]) + 0.5));
        }
    }
    return dst;
}

// Size and stride come from the first image only, so both images need the same dimensions and
// format.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int worst = 0;
    for (int y = 0; y < da.height; ++y)
        for (int x = 0; x < da.width * da.pixelStride; ++x)
            worst = std::max (worst, std::abs (da.getLinePointer (y)[x] - db.getLinePointer (y)[x]));
    return worst;
}

bool sameBytes (const juce::Image& a, const juce::Image& b) { return largestDifference (a, b) == 0; }
} // namespace

// Compares the whole destination with the reference, not just the area. The tolerance of one level
// covers values close to a half: 100.4999 and 100.5001 round to 100 and 101.
TEST (Resampling, MatchesTheDoublePrecisionFormulaWithinOneLevel)
{
    struct Case
    {
        juce::Image::PixelFormat format;
        int sw, sh;
        juce::Point<int> sourceOrigin;
        int dw, dh;
        juce::Point<int> destinationOrigin;
        juce::Rectangle<int> area;
        double sx, sy;
    };
    const Case cases[] = {
        { juce::Image::ARGB, 144, 144, {}, 72, 72, {}, { 0, 0, 72, 72 }, 0.5, 0.5 },
        { juce::Image::ARGB, 259, 259, {}, 87, 87, {}, { 0, 0, 87, 87 }, 87.0 / 259.0, 87.0 / 259.0 },
        { juce::Image::ARGB, 97, 61, { 13, -7 }, 41, 33, { 5, 9 }, { 7, 11, 29, 19 }, 0.37, 0.41 },
        { juce::Image::ARGB, 37, 23, {}, 95, 61, {}, { 0, 0, 95, 61 }, 2.5, 2.6 },
        { juce::Image::ARGB, 33, 31, { -4, 3 }, 70, 50, { -10, 20 }, { -8, 25, 61, 40 }, 1.7, 1.25 },
        { juce::Image::ARGB, 101, 77, {}, 27, 111, {}, { 0, 0, 27, 111 }, 0.25, 1.45 },
        { juce::Image::RGB, 188, 140, {}, 85, 63, {}, { 0, 0, 85, 63 }, 0.45, 0.45 },
        { juce::Image::RGB, 45, 35, { 2, 2 }, 63, 49, {}, { 3, 1, 57, 47 }, 1.4, 1.4 },
        { juce::Image::SingleChannel, 64, 64, {}, 23, 23, {}, { 0, 0, 23, 23 }, 0.36, 0.36 },
    };

    unsigned seed = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sx) + " x " + juce::String (c.sy));
        const auto source = noiseImage (c.format, c.sw, c.sh, seed++);
        // Starting from noise rather than a blank image makes a write outside the area show up.
        const auto before = noiseImage (c.format, c.dw, c.dh, seed++);
        auto ours = before.createCopy();
        auto area = c.area;
        resampleImage (source, c.sourceOrigin, ours, c.destinationOrigin, area, c.sx, c.sy);
        EXPECT_EQ (area, c.area.getIntersection ({ c.destinationOrigin.x, c.destinationOrigin.y, c.dw, c.dh }));
        const auto reference = referenceResample (source, c.sourceOrigin, before, c.destinationOrigin, area, c.sx, c.sy);
        EXPECT_LE (largestDifference (ours, reference), 1);
    }
}

// Demands identical bytes, without the one-level tolerance used above, so a pixel's value may not
// depend on the band that produced it.
TEST (Resampling, BandsOnSeveralThreadsGiveTheSameBytes)
{
    const auto source = noiseImage (juce::Image::ARGB, 600, 420, 7);
    const auto blank = juce::Image (juce::Image::ARGB, 455, 319, true, juce::SoftwareImageType());
    juce::Image one = blank.createCopy();
    juce::Rectangle<int> area (0, 0, 455, 319);
    resampleImage (source, {}, one, {}, area, 455.0 / 600.0, 319.0 / 420.0, 1);

    for (int bands : { 2, 3, 5, 8 })
    {
        auto banded = blank.createCopy();
        juce::Rectangle<int> a (0, 0, 455, 319);
        resampleImage (source, {}, banded, {}, a, 455.0 / 600.0, 319.0 / 420.0, bands);
        EXPECT_TRUE (sameBytes (one, banded)) << bands << " bands";
    }

    // The automatic split of a large job agrees too.
    const auto large = noiseImage (juce::Image::ARGB, 1880, 1400, 8);
    auto single = juce::Image (juce::Image::ARGB, 1175, 875, true, juce::SoftwareImageType());
    auto automatic = single.createCopy();
    juce::Rectangle<int> a1 (0, 0, 1175, 875), a2 = a1;
    resampleImage (large, {}, single, {}, a1, 0.625, 0.625, 1);
    resampleImage (large, {}, automatic, {}, a2, 0.625, 0.625);
    EXPECT_TRUE (sameBytes (single, automatic));
}

// At scale 1 the taps fall on whole distances, where the kernel is 1 at the centre and 0
// elsewhere, so pixels come through unchanged. The 5 x 4 source sits at (2, 2), which leaves a
// border of two pixels: (8, 7) maps to (6, 5) and is clamped to (4, 3).
TEST (Resampling, ScaleOneCopiesWithEdgesRepeated)
{
    const auto source = noiseImage (juce::Image::ARGB, 5, 4, 3);
    auto dst = juce::Image (juce::Image::ARGB, 9, 8, true, juce::SoftwareImageType());
    juce::Rectangle<int> area (0, 0, 9, 8);
    resampleImage (source, { 2, 2 }, dst, {}, area, 1.0, 1.0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ (dst.getPixelAt (x, y).getARGB(),
                       source.getPixelAt (juce::jlimit (0, 4, x - 2), juce::jlimit (0, 3, y - 2)).getARGB());
}

TEST (Resampling, RefusedInputsLeaveTheDestinationAlone)
{
    const auto source = noiseImage (juce::Image::ARGB, 20, 20, 4);
    const auto before = noiseImage (juce::Image::ARGB, 10, 10, 5);

    // Only the horizontal scale is bad while the vertical one stays at 0.5, so a single unusable
    // scale is enough to refuse.
    const double badScales[] = { 0.0, -1.0, std::nan (""), INFINITY };
    for (double scale : badScales)
    {
        auto dst = before.createCopy();
        juce::Rectangle<int> area (0, 0, 10, 10);
        resampleImage (source, {}, dst, {}, area, scale, 0.5);
        EXPECT_TRUE (area.isEmpty());
        EXPECT_TRUE (sameBytes (dst, before));
    }

    auto dst = before.createCopy();
    juce::Rectangle<int> outside (40, 40, 10, 10);
    resampleImage (source, {}, dst, {}, outside, 0.5, 0.5);
    EXPECT_TRUE (outside.isEmpty());
    EXPECT_TRUE (sameBytes (dst, before));

    juce::Rectangle<int> area (0, 0, 10, 10);
    resampleImage (noiseImage (juce::Image::RGB, 20, 20, 6), {}, dst, {}, area, 0.5, 0.5);
    EXPECT_TRUE (sameBytes (dst, before));
}

// At 0.25 the kernel reaches 3 / 0.25 = 12 source pixels each way, which makes 2 x 12 + 1 = 25
// taps. Enlarging by 3 keeps the reach of 3 and 7 taps.
TEST (Resampling, KernelWidthFollowsTheScale)
{
    const auto down = lanczosWeights (0, 10, 0.25);
    EXPECT_EQ (down.taps, 25);
    const auto up = lanczosWeights (0, 10, 3.0);
    EXPECT_EQ (up.taps, 7);
    for (int l = 0; l < 10; ++l)
    {
        double sum = 0;
        // The weights lie in one flat array, so with 25 taps destination pixel 2 starts at index
        // 50.
        for (int j = 0; j < down.taps; ++j)
            sum += down.weights[static_cast<size_t> (l * down.taps + j)];
        EXPECT_NEAR (sum, 1.0, 1e-5);
    }
}

// Across the step colour drops from 255 to 0 but alpha only from 255 to 64, so the two ring by
// different amounts. The largest colour byte must still stay at or below alpha.
TEST (Resampling, UndershootStaysValidlyPremultiplied)
{
    auto source = juce::Image (juce::Image::ARGB, 16, 16, true, juce::SoftwareImageType());
    source.clear ({ 0, 0, 8, 16 }, juce::Colours::white);
    source.clear ({ 8, 0, 8, 16 }, juce::Colour (0x40000000));
    auto dst = juce::Image (juce::Image::ARGB, 37, 37, true, juce::SoftwareImageType());
    juce::Rectangle<int> area (0, 0, 37, 37);
    resampleImage (source, {}, dst, {}, area, 37.0 / 16.0, 37.0 / 16.0);
    const juce::Image::BitmapData d (dst, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 37; ++x)
        {
            const auto* p = d.getPixelPointer (x, y);
            EXPECT_LE (std::max ({ p[0], p[1], p[2] }), p[3]);
        }
}

// The crop reaches past the right and top borders. Its pixel (3, 0) stands for source (7, -2),
// clamped to (5, 0); pixel (0, 2) is source (4, 0) and gets alpha 255 because RGB carries none.
TEST (Resampling, CropClampsIntoTheSource)
{
    const auto source = noiseImage (juce::Image::RGB, 6, 6, 9);
    const auto crop = cropToArgb (source, { 4, -2, 4, 3 });
    EXPECT_EQ (crop.getWidth(), 4);
    EXPECT_EQ (crop.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (crop.getPixelAt (3, 0), source.getPixelAt (5, 0));
    EXPECT_EQ (crop.getPixelAt (0, 2).getAlpha(), 255);
    EXPECT_EQ (makeImage (juce::Image::ARGB, 0, -3).getWidth(), 1);
}

TEST (LightCompositing, AddsTintedLightInLinearLight)
{
    const auto tables = makeColourTables();
    auto light = juce::Image (juce::Image::ARGB, 2, 1, true, juce::SoftwareImageType());
    light.setPixelAt (0, 0, juce::Colours::white);
    light.setPixelAt (1, 0, juce::Colour (0xff808080));

    auto dst = juce::Image (juce::Image::ARGB, 3, 1, true, juce::SoftwareImageType());
    dst.setPixelAt (0, 0, juce::Colour (0xff202020));
    dst.setPixelAt (1, 0, juce::Colour (0x80404040));

    // The second value scales the light and the third mixes the tint towards white, as the
    // expected value below spells out.
    const LightStyle style { 0xffff8000, 0.5f, 0.25f, 1.0f };
    auto out = dst.createCopy();
    addLight (tables, light, {}, out, {}, 3, 1, style);

    // Opaque pixel: each channel c becomes sRGB (tint x I + linear (c)).
    const juce::uint8 colour[3] = { 0x00, 0x80, 0xff };
    const juce::Image::BitmapData d (out, juce::Image::BitmapData::readOnly);
    // Bytes run blue, green, red, like the colour array. Blue gives (0.75 x 0 + 0.25) x 0.5 =
    // 0.125 and red (0.75 x 1 + 0.25) x 0.5 = 0.5, before the pixel's own linear value is added.
    for (int k = 0; k < 3; ++k)
    {
        const float tint = (0.75f * tables.toLinear[colour[k]] + 0.25f) * 0.5f;
        EXPECT_EQ (d.getPixelPointer (0, 0)[k], tables.linearToByte (tint * 1.0f + tables.toLinear[0x20]));
    }
    EXPECT_EQ (d.getPixelPointer (1, 0)[3], 0x80);
    EXPECT_GT (d.getPixelPointer (1, 0)[2], d.getPixelPointer (1, 0)[0]);

    auto untouched = dst.createCopy();
    addLight (tables, light, {}, untouched, {}, 3, 1, { 0xffff8000, 0.0f, 0.25f, 1.0f });
    EXPECT_TRUE (sameBytes (untouched, dst));

    auto clear = juce::Image (juce::Image::ARGB, 2, 1, true, juce::SoftwareImageType());
    addLight (tables, light, {}, clear, {}, 2, 1, style);
    EXPECT_EQ (clear.getPixelAt (0, 0).getARGB(), 0u);
}

// At strength 2 the red channel goes past full scale. The calls differ only in the last style
// value, which decides how much of the hue survives.
TEST (LightCompositing, LowWashOutKeepsTheLightsHue)
{
    const auto tables = makeColourTables();
    auto light = juce::Image (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
    light.setPixelAt (0, 0, juce::Colours::white);
    auto grey = juce::Image (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
    grey.setPixelAt (0, 0, juce::Colour (0xff606060));

    auto washed = grey.createCopy(), tinted = grey.createCopy();
    addLight (tables, light, {}, washed, {}, 1, 1, { 0xffffa033, 2.0f, 0.0f, 1.0f });
    addLight (tables, light, {}, tinted, {}, 1, 1, { 0xffffa033, 2.0f, 0.0f, 0.0f });

    // One minus smallest / largest channel, so 200, 100, 50 gives 0.75. The floor of 1 keeps black
    // from dividing by zero.
    auto saturation = [] (juce::Colour c) { return 1.0f - static_cast<float> (std::min ({ c.getRed(), c.getGreen(), c.getBlue() })) / std::max<int> (1, std::max ({ c.getRed(), c.getGreen(), c.getBlue() })); };
    EXPECT_GT (saturation (tinted.getPixelAt (0, 0)), saturation (washed.getPixelAt (0, 0)) + 0.2f);
}

TEST (LightStyleKey, WritesHexAndRoundedThousandths)
{
    EXPECT_EQ (styleKey ({ 0xff7ed4e6, 1.0f, 0.25f, 1.0f }), "|ff7ed4e6:1000:250:1000");
    EXPECT_EQ (styleKey ({ 0, 0.0f, 0.0f, 0.0f }), "|0:0:0:0");
    // Halves go to the even neighbour: 0.0005 is 0.5 thousandths and becomes 0, 0.0015 is 1.5 and
    // becomes 2.
    EXPECT_EQ (styleKey ({ 0x00abc, -0.5f, 0.0005f, 0.0015f }), "|abc:-500:0:2");
}
