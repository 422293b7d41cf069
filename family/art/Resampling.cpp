/*
 * Resamples images with a separable Lanczos filter and adds coloured light to pixels in linear
 * colour. resampleImage clips the area, copies directly at scale 1, and otherwise builds a
 * ResamplePlan of weights that runBands shares out among threads by rows. Each band filters source
 * rows horizontally into a small ring of float rows, then sums those vertically and writes bytes.
 * The plan is only read once the bands start, and they write separate destination rows, so they
 * need no lock. addLight works through the lookup tables of makeColourTables and calls restoreTint
 * to bring back colour that the added light washes out.
 */
#include "family/art/Resampling.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

namespace ostrel::family::art
{
// Colour in hex, then the three amounts in rounded thousandths: colour ffff8000 with gain 1.25,
// white mix 0.1 and wash-out 0 gives "|ffff8000:1250:100:0". Styles that differ by less than the
// rounding share a key, and so share cached frames.
juce::String styleKey (const LightStyle& style)
{
    char hex[16];
    std::snprintf (hex, sizeof (hex), "%x", static_cast<unsigned> (style.colour));
    auto milli = [] (float v) { return juce::String (static_cast<long long> (std::nearbyint (v * 1000.0f))); };
    return "|" + juce::String (hex) + ":" + milli (style.gain) + ":" + milli (style.whiteMix) + ":" + milli (style.washOut);
}

// Tabulates the sRGB curve both ways, so that pixel loops need no pow. toLinear is indexed by
// byte, toSrgb by linear light scaled to 0..16383.
ColourTables makeColourTables()
{
    ColourTables t;
    for (int i = 0; i < 256; ++i)
    {
        const double c = i / 255.0;
        t.toLinear[i] = static_cast<float> (c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4));
    }
    // The curve is steepest near black, where one entry moves the result by about 12.92 * 255 /
    // 16383 = 0.2 of a byte, so no byte value is skipped.
    for (int j = 0; j < 16384; ++j)
    {
        double c = j / 16383.0;
        c = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow (c, 1.0 / 2.4) - 0.055;
        t.toSrgb[j] = static_cast<std::uint8_t> (juce::jlimit (0.0, 255.0, std::nearbyint (c * 255.0)));
    }
    return t;
}

// Sizes below 1 are raised to 1, so the image is valid even for an empty request. It starts
// cleared and lives in plain memory, where BitmapData can reach its pixels directly.
juce::Image makeImage (juce::Image::PixelFormat format, int width, int height)
{
    return juce::Image (format, std::max (1, width), std::max (1, height), true, juce::SoftwareImageType());
}

// Copies rect out of source as four-byte pixels. Parts of rect outside the source repeat its
// nearest edge pixel, while an invalid source gives a cleared image of the same size.
juce::Image cropToArgb (const juce::Image& source, juce::Rectangle<int> rect)
{
    auto out = makeImage (juce::Image::ARGB, rect.getWidth(), rect.getHeight());
    if (! source.isValid())
        return out;

    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    const bool hasAlpha = src.pixelFormat == juce::Image::ARGB;

    for (int y = 0; y < dst.height; ++y)
    {
        const int sy = juce::jlimit (0, src.height - 1, rect.getY() + y);
        for (int x = 0; x < dst.width; ++x)
        {
            const int sx = juce::jlimit (0, src.width - 1, rect.getX() + x);
            const auto* s = src.getPixelPointer (sx, sy);
            auto* d = dst.getPixelPointer (x, y);
            // A single-channel source becomes opaque grey.
            if (src.pixelStride == 1)
            {
                d[0] = d[1] = d[2] = s[0];
                d[3] = 255;
                continue;
            }
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = hasAlpha ? s[3] : 255;
        }
    }
    return out;
}

// Computes, for each of count output pixels beginning at start, the first source index and a row
// of taps weights. The start is an absolute position, so a partial area gets the same weights as
// the same pixels in a full run. The scale must be above zero; resampleImage checks that.
AxisWeights lanczosWeights (double start, int count, double scale)
{
    // Shrinking stretches the kernel so that it covers every source pixel it merges; enlarging
    // leaves it at its natural width. At scale 0.5, b is 2 and taps is 2 * 6 + 1 = 13.
    const double b = std::max (1.0 / scale, 1.0);
    AxisWeights w;
    w.taps = 2 * static_cast<int> (std::ceil (3.0 * b)) + 1;
    w.first.resize (static_cast<size_t> (std::max (0, count)));
    w.weights.resize (w.first.size() * static_cast<size_t> (w.taps));

    for (int l = 0; l < count; ++l)
    {
        // Maps pixel centre to pixel centre. At scale 0.5, output 0 gives t = 0.5, midway between
        // source pixels 0 and 1, and first = ceil(0.5 - 6) = -5. Negative indices are fine here,
        // since loadRow clamps them.
        const double t = (l + start + 0.5) / scale - 0.5;
        const int first = static_cast<int> (std::ceil (t - 3.0 * b));
        w.first[static_cast<size_t> (l)] = first;

        double sum = 0.0;
        std::vector<double> row (static_cast<size_t> (w.taps));
        for (int j = 0; j < w.taps; ++j)
        {
            const double d = (first + j - t) / b;
            double weight;
            // The formula below would divide zero by zero at the centre, where its limit is 1.
            if (std::abs (d) < 1e-9)
                weight = 1.0;
            else if (std::abs (d) >= 3.0)
                weight = 0.0;
            else
            {
                const double pd = juce::MathConstants<double>::pi * d;
                weight = 3.0 * std::sin (pd) * std::sin (pd / 3.0) / (pd * pd);
            }
            row[static_cast<size_t> (j)] = weight;
            sum += weight;
        }
        for (int j = 0; j < w.taps; ++j)
        {
            double weight = row[static_cast<size_t> (j)];
            // Makes the weights add up to one, so that a flat colour keeps its value.
            if (sum != 0.0)
                weight /= sum;
            w.weights[static_cast<size_t> (l * w.taps + j)] = static_cast<float> (weight);
        }
    }
    return w;
}

// Everything the bands need, filled in by resampleImage before they start. The two BitmapData
// pointers are borrowed from its stack, so no band may outlive that call.
struct ResamplePlan
{
    const juce::Image::BitmapData* source = nullptr;
    juce::Image::BitmapData* destination = nullptr;
    // Bytes per pixel, which picks the template instance in resampleRows.
    int channels = 0;
    juce::Rectangle<int> area;
    juce::Point<int> sourceOrigin, destinationOrigin;
    AxisWeights x, y;
    std::vector<int> firstTap, tapCount; // per output column: its non-zero taps
    std::vector<int> rowOffset;          // per output column: its first tap's place in the padded row
    int lowColumn = 0, highColumn = 0;   // unclamped source columns the non-zero taps reach
};

namespace
{
// Pixels of three or four channels are filtered as four float lanes, so every tap is one
// vector multiply-add; the fourth lane of a three-channel pixel carries nothing.
template <int CH>
constexpr int lanesFor()
{
    return CH == 1 ? 1 : (CH == 2 ? 2 : 4);
}

// Floats per pixel of a loaded source row: three-channel rows stay packed and are read
// four floats at a time; the extra lane is never written out.
template <int CH>
constexpr int sourceStride()
{
    return CH == 3 ? 3 : lanesFor<CH>();
}

typedef float Float4 __attribute__ ((vector_size (16)));

// Copying through memcpy allows unaligned addresses, which packed three-channel rows need because
// their pixels start every three floats.
inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (float* p, Float4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

// A source row as floats over the columns the taps reach, edge pixels repeated.
template <int CH>
void loadRow (const ResamplePlan& plan, int sourceRow, float* out)
{
    constexpr int S = sourceStride<CH>();
    const auto& src = *plan.source;
    // Rows above or below the source repeat its first or last row.
    const auto* line = src.getLinePointer (juce::jlimit (0, src.height - 1, sourceRow - plan.sourceOrigin.y));
    auto put = [&] (const juce::uint8* p) {
        for (int k = 0; k < S; ++k)
            out[k] = k < CH ? static_cast<float> (p[k]) : 0.0f;
        out += S;
    };

    // Columns left of the source repeat its first pixel, those right of it its last.
    const int first = plan.lowColumn - plan.sourceOrigin.x, last = plan.highColumn - plan.sourceOrigin.x;
    // Splits the range into left edge, inside and right edge. For columns -3 to 10 of an 8-pixel
    // source, inBegin is 0 and inEnd is 8, giving 3 repeated, 8 real and 3 repeated pixels.
    const int inBegin = juce::jlimit (first, last + 1, 0), inEnd = juce::jlimit (first, last + 1, src.width);
    for (int c = first; c < inBegin; ++c)
        put (line + juce::jlimit (0, src.width - 1, c) * src.pixelStride);
    // When floats and bytes have the same layout, the inside part converts in one plain loop.
    // Two-channel pixels are padded to four floats, so they take the other branch.
    if (S == src.pixelStride)
    {
        const auto* p = line + inBegin * S;
        const int n = std::max (0, inEnd - inBegin) * S;
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<float> (p[i]);
        out += n;
    }
    else
        for (int c = inBegin; c < inEnd; ++c)
            put (line + c * src.pixelStride);
    for (int c = std::max (inEnd, inBegin); c <= last; ++c)
        put (line + juce::jlimit (0, src.width - 1, c) * src.pixelStride);
}

// Horizontal pass: turns one row from loadRow into area-width pixels of L floats. Values stay
// unrounded and unclamped, so rounding happens only once, after the vertical pass.
template <int CH>
void filterRow (const ResamplePlan& plan, const float* row, float* out)
{
    constexpr int L = lanesFor<CH>();
    constexpr int S = sourceStride<CH>();
    const int width = plan.area.getWidth(), xTaps = plan.x.taps;
    int ox = 0;
    if constexpr (L == 4)
    {
        // Four outputs at once, so their sums (each in tap order) do not wait on each other.
        for (; ox + 4 <= width; ox += 4)
        {
            const float* w[4];
            const float* v[4];
            int n[4];
            for (int i = 0; i < 4; ++i)
            {
                const auto o = static_cast<size_t> (ox + i);
                // Skips the leading zero weights; rowOffset points at the source pixel that
                // belongs to the first weight left.
                w[i] = plan.x.weights.data() + (ox + i) * xTaps + plan.firstTap[o];
                v[i] = row + plan.rowOffset[o] * S;
                n[i] = plan.tapCount[o];
            }
            // Tap counts can differ between neighbouring columns. With counts 12, 12, 11 and 12,
            // the shared loop does 11 taps and the loop after it adds the one left in three of the
            // columns.
            const int common = std::min ({ n[0], n[1], n[2], n[3] });
            Float4 sum[4] = {};
            for (int t = 0; t < common; ++t)
                for (int i = 0; i < 4; ++i)
                    sum[i] += w[i][t] * load4 (v[i] + t * S);
            for (int i = 0; i < 4; ++i)
            {
                for (int t = common; t < n[i]; ++t)
                    sum[i] += w[i][t] * load4 (v[i] + t * S);
                store4 (out + (ox + i) * 4, sum[i]);
            }
        }
    }

    // Takes the last width % 4 columns of four-lane pixels, and every column of single-channel
    // ones.
    for (; ox < width; ++ox)
    {
        const float* w = plan.x.weights.data() + ox * xTaps + plan.firstTap[static_cast<size_t> (ox)];
        const float* v = row + plan.rowOffset[static_cast<size_t> (ox)] * S;
        const int n = plan.tapCount[static_cast<size_t> (ox)];
        if constexpr (L == 4)
        {
            Float4 sum = { 0, 0, 0, 0 };
            for (int t = 0; t < n; ++t)
                sum += w[t] * load4 (v + t * S);
            store4 (out + ox * 4, sum);
            continue;
        }
        float sum[L] = {};
        for (int t = 0; t < n; ++t, v += S)
            for (int k = 0; k < L; ++k)
                sum[k] += w[t] * v[k];
        for (int k = 0; k < L; ++k)
            out[ox * L + k] = sum[k];
    }
}

// Premultiplied pixels stay valid: colour never above alpha.
template <int CH>
void writePixel (const float* a, juce::uint8* d)
{
    // The filter has negative lobes, so sums can overshoot either way. Alpha is clamped first and
    // then caps the colours: 130, -4, 60 with alpha 120.6 is written as 121, 0, 60, 121.
    if constexpr (CH == 4)
    {
        const float alpha = juce::jlimit (0.0f, 255.0f, a[3]);
        for (int k = 0; k < 3; ++k)
            d[k] = static_cast<juce::uint8> (static_cast<int> (juce::jlimit (0.0f, alpha, a[k]) + 0.5f));
        d[3] = static_cast<juce::uint8> (static_cast<int> (alpha + 0.5f));
    }
    else
    {
        for (int k = 0; k < CH; ++k)
            d[k] = static_cast<juce::uint8> (static_cast<int> (juce::jlimit (0.0f, 255.0f, a[k]) + 0.5f));
    }
}

// Produces output rows rowBegin up to rowEnd, counted from the top of the area. Neighbouring
// output rows need mostly the same source rows, so filtered ones are kept in a ring: at scale 0.5,
// ten of the twelve rows in use carry over to the next output row. Each call has its own buffers,
// so bands share nothing they write.
template <int CH>
void resampleBand (const ResamplePlan& plan, int rowBegin, int rowEnd)
{
    constexpr int L = lanesFor<CH>();
    const int width = plan.area.getWidth();
    const int yTaps = plan.y.taps;
    auto& dst = *plan.destination;

    // One float of slack: the last packed pixel is read four floats wide.
    std::vector<float> sourceRow (static_cast<size_t> ((plan.highColumn - plan.lowColumn + 1) * sourceStride<CH>() + 1));
    std::vector<float> ring (static_cast<size_t> (yTaps * width * L));
    // Says which source row each ring slot holds; INT_MIN marks a slot not filled yet.
    std::vector<int> tags (static_cast<size_t> (yTaps), INT_MIN);
    std::vector<const float*> rows (static_cast<size_t> (yTaps));
    std::vector<float> rowWeights (static_cast<size_t> (yTaps));
    std::vector<float> vertical (16);
    const size_t rowFloats = static_cast<size_t> (width * L);

    for (int oy = rowBegin; oy < rowEnd; ++oy)
    {
        // Make sure every source row of this output row is filtered, then sum them.
        int used = 0;
        for (int j = 0; j < yTaps; ++j)
        {
            const float wy = plan.y.weights[static_cast<size_t> (oy * yTaps + j)];
            // Skipping zero weights avoids loading and filtering rows that would add nothing.
            if (wy == 0.0f)
                continue;

            const int r = plan.y.first[static_cast<size_t> (oy)] + j;
            // The second modulo step handles negative rows: with 13 taps, row -5 lands in slot 8.
            // One output row spans at most yTaps consecutive source rows, so no two of them share
            // a slot and the pointers collected in rows stay valid.
            const int slot = ((r % yTaps) + yTaps) % yTaps;
            float* filtered = ring.data() + static_cast<size_t> (slot) * rowFloats;
            // Tags hold the row before clamping, matching the slot arithmetic; loadRow does the
            // clamping.
            if (tags[static_cast<size_t> (slot)] != r)
            {
                loadRow<CH> (plan, r, sourceRow.data());
                filterRow<CH> (plan, sourceRow.data(), filtered);
                tags[static_cast<size_t> (slot)] = r;
            }
            rows[static_cast<size_t> (used)] = filtered;
            rowWeights[static_cast<size_t> (used)] = wy;
            ++used;
        }

        // The area is in the caller's coordinates, so the destination's origin is subtracted to
        // reach its buffer.
        auto* out = dst.getPixelPointer (plan.area.getX() - plan.destinationOrigin.x,
                                         plan.area.getY() + oy - plan.destinationOrigin.y);
        int ox = 0;
        if constexpr (L == 4)
        {
            std::vector<float>& block = vertical;
            for (; ox + 4 <= width; ox += 4)
            {
                // Four pixels are summed together across all rows, then stored as floats so that
                // writePixel can clamp each one by its own alpha.
                Float4 sum[4] = {};
                for (int t = 0; t < used; ++t)
                {
                    const float wy = rowWeights[static_cast<size_t> (t)];
                    const float* r = rows[static_cast<size_t> (t)] + ox * 4;
                    for (int i = 0; i < 4; ++i)
                        sum[i] += wy * load4 (r + i * 4);
                }
                for (int i = 0; i < 4; ++i)
                    store4 (block.data() + i * 4, sum[i]);
                for (int i = 0; i < 4; ++i)
                    writePixel<CH> (block.data() + i * 4, out + (ox + i) * dst.pixelStride);
            }
        }

        for (; ox < width; ++ox)
        {
            float a[L] = {};
            if constexpr (L == 4)
            {
                Float4 sum = { 0, 0, 0, 0 };
                for (int t = 0; t < used; ++t)
                    sum += rowWeights[static_cast<size_t> (t)] * load4 (rows[static_cast<size_t> (t)] + ox * 4);
                store4 (a, sum);
            }
            else
            {
                for (int t = 0; t < used; ++t)
                {
                    const float wy = rowWeights[static_cast<size_t> (t)];
                    const float* v = rows[static_cast<size_t> (t)] + ox * L;
                    for (int k = 0; k < L; ++k)
                        a[k] += wy * v[k];
                }
            }

            writePixel<CH> (a, out + ox * dst.pixelStride);
        }
    }
}
} // namespace

// Turns the channel count known at run time into a template instance, so the inner loops have
// fixed sizes.
void resampleRows (const ResamplePlan& plan, int rowBegin, int rowEnd)
{
    switch (plan.channels)
    {
        case 1: resampleBand<1> (plan, rowBegin, rowEnd); break;
        case 2: resampleBand<2> (plan, rowBegin, rowEnd); break;
        case 3: resampleBand<3> (plan, rowBegin, rowEnd); break;
        default: resampleBand<4> (plan, rowBegin, rowEnd); break;
    }
}

namespace
{
// The number of bands to use, with the calling thread counted as one of them. An unknown
// concurrency of 0 gives 1, 4 gives 3, and 12 is capped at 8.
int helperThreads()
{
    const auto concurrency = static_cast<int> (std::thread::hardware_concurrency());
    return concurrency < 2 ? 1 : juce::jlimit (1, 8, concurrency - 1);
}

// Splits the rows into bands, runs the first on the calling thread, and returns only when all are
// done.
void runBands (const ResamplePlan& plan, int bands)
{
    const int height = plan.area.getHeight();
    bands = juce::jlimit (1, std::max (1, height), bands);
    if (bands == 1)
    {
        resampleRows (plan, 0, height);
        return;
    }

    // Rounded up, so later bands may be short or absent: 10 rows in 4 bands give 3, 3, 3 and 1,
    // while 5 rows give 2, 2 and 1, and the loop stops before a fourth.
    const int rowsPerBand = (height + bands - 1) / bands;
    std::vector<std::thread> threads;
    std::vector<std::pair<int, int>> inline_;
    for (int b = 1; b < bands; ++b)
    {
        const int begin = b * rowsPerBand, end = std::min (height, begin + rowsPerBand);
        if (begin >= end)
            break;
        try
        {
            threads.emplace_back ([&plan, begin, end] { resampleRows (plan, begin, end); });
        }
        catch (const std::system_error&)
        {
            // A band whose thread cannot start is done here instead.
            inline_.emplace_back (begin, end);
        }
    }

    resampleRows (plan, 0, std::min (height, rowsPerBand));
    for (const auto& band : inline_)
        resampleRows (plan, band.first, band.second);
    // The threads refer to plan by reference, so they must finish before the caller's plan and
    // bitmaps go away.
    for (auto& t : threads)
        t.join();
}
} // namespace

// Scales are output pixels per source pixel, and both origins give the position of an image's
// first pixel in its own full coordinate space. That lets a crop stand in for the whole source. On
// return, area holds the part clipped to the destination, or nothing for an unusable scale.
void resampleImage (const juce::Image& source, juce::Point<int> sourceOrigin,
                    juce::Image& destination, juce::Point<int> destinationOrigin,
                    juce::Rectangle<int>& area, double scaleX, double scaleY, int bandLimit)
{
    if (! std::isfinite (scaleX) || ! std::isfinite (scaleY) || scaleX <= 0.0 || scaleY <= 0.0)
    {
        area = {};
        return;
    }

    const juce::Rectangle<int> extent (destinationOrigin.x, destinationOrigin.y,
                                       destination.getWidth(), destination.getHeight());
    area = area.getIntersection (extent);
    // Pixels are filtered byte by byte with no conversion, so both images must have the same
    // format.
    if (area.isEmpty() || ! source.isValid() || ! destination.isValid()
        || source.getFormat() != destination.getFormat())
        return;

    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (destination, juce::Image::BitmapData::readWrite);
    const int channels = src.pixelStride;
    if (channels > 4 || channels != dst.pixelStride)
        return;

    // At scale 1 each output pixel maps exactly onto one source pixel, so copying gives the
    // filter's result without the work.
    if (scaleX == 1.0 && scaleY == 1.0)
    {
        // Columns inside the source are copied as one run; those outside repeat the edge.
        const int inBegin = juce::jlimit (area.getX(), area.getRight(), sourceOrigin.x);
        const int inEnd = juce::jlimit (inBegin, area.getRight(), sourceOrigin.x + src.width);
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const int sy = juce::jlimit (0, src.height - 1, y - sourceOrigin.y);
            auto* row = dst.getPixelPointer (0, y - destinationOrigin.y);
            auto copyPixel = [&] (int x) {
                const int sx = juce::jlimit (0, src.width - 1, x - sourceOrigin.x);
                std::copy_n (src.getPixelPointer (sx, sy), channels, row + (x - destinationOrigin.x) * dst.pixelStride);
            };
            for (int x = area.getX(); x < inBegin; ++x)
                copyPixel (x);
            // With no overlap the source address would lie outside the image, so the run is
            // skipped and the edge loops fill the row.
            if (inEnd > inBegin)
                std::memcpy (row + (inBegin - destinationOrigin.x) * dst.pixelStride,
                             src.getPixelPointer (inBegin - sourceOrigin.x, sy),
                             static_cast<size_t> ((inEnd - inBegin) * channels));
            for (int x = inEnd; x < area.getRight(); ++x)
                copyPixel (x);
        }
        return;
    }

    ResamplePlan plan;
    plan.source = &src;
    plan.destination = &dst;
    plan.channels = channels;
    plan.area = area;
    plan.sourceOrigin = sourceOrigin;
    plan.destinationOrigin = destinationOrigin;
    // Weights use full-space positions; the source origin is taken off only when loadRow reads
    // pixels.
    plan.x = lanczosWeights (area.getX(), area.getWidth(), scaleX);
    plan.y = lanczosWeights (area.getY(), area.getHeight(), scaleY);

    const int width = area.getWidth(), xTaps = plan.x.taps;
    plan.firstTap.assign (static_cast<size_t> (width), 0);
    plan.tapCount.assign (static_cast<size_t> (width), 0);
    plan.rowOffset.assign (static_cast<size_t> (width), 0);
    bool anyColumn = false;
    int low = INT_MAX, high = INT_MIN;
    // Trims zero weights from both ends of each column's taps and finds the source columns that
    // are really needed, which sets the length of a loaded row. Zeros between the two ends stay,
    // so the taps remain one unbroken run.
    for (int ox = 0; ox < width; ++ox)
    {
        int firstNonZero = -1, lastNonZero = -1;
        for (int t = 0; t < xTaps; ++t)
            if (plan.x.weights[static_cast<size_t> (ox * xTaps + t)] != 0.0f)
            {
                if (firstNonZero < 0)
                    firstNonZero = t;
                lastNonZero = t;
            }
        // Such a column keeps a tap count of 0 and comes out as zero.
        if (firstNonZero < 0)
            continue;
        const int first = plan.x.first[static_cast<size_t> (ox)];
        plan.firstTap[static_cast<size_t> (ox)] = firstNonZero;
        plan.tapCount[static_cast<size_t> (ox)] = lastNonZero - firstNonZero + 1;
        low = std::min (low, first + firstNonZero);
        high = std::max (high, first + lastNonZero);
        anyColumn = true;
    }
    plan.lowColumn = anyColumn ? low : 0;
    plan.highColumn = anyColumn ? high : 0;
    // Needs the final lowColumn, hence a second loop. At scale 0.5 with the area starting at 0,
    // column 0 begins at source -5 and column 1 at -3, giving offsets 0 and 2.
    for (int ox = 0; ox < width; ++ox)
        plan.rowOffset[static_cast<size_t> (ox)] = plan.x.first[static_cast<size_t> (ox)] + plan.firstTap[static_cast<size_t> (ox)] - plan.lowColumn;

    int bands = 1;
    if (bandLimit > 0)
        bands = bandLimit;
    else
    {
        const int threads = helperThreads();
        const double height = area.getHeight();
        // Counts multiply-adds: horizontal work over height / scaleY source rows, plus vertical
        // work over the output rows. Four channels at scale 0.5 give 1.56 million for 100 x 100
        // pixels, which stays on one thread, and 6.24 million for 200 x 200, which may be split.
        const double estimate = (height / scaleY * xTaps + height * plan.y.taps) * width * channels;
        if (! (estimate < 4000000.0 || area.getHeight() < 4 * threads || threads == 1))
            bands = threads;
    }
    runBands (plan, bands);
}

// Pulls a lit pixel back towards the hue of the light without changing its brightest channel's
// target. The bytes must not be premultiplied, and must be in the same channel order as tint.n.
void restoreTint (std::uint8_t* bgr, float lightAmount, float brightestBefore, const TintSetup& tint)
{
    // Strength of the pull, growing with the light's share: light 0.1 on a pixel that was at 0.3
    // gives 0.5, and light as strong as the pixel gives about 1. The small constant avoids
    // dividing by zero.
    float d = 2.0f * lightAmount / (lightAmount + brightestBefore + 0.000001f);
    if (d <= 0.0f)
        return;
    d = std::min (d, 1.0f);

    const int largest = std::max ({ bgr[0], bgr[1], bgr[2] });
    if (tint.saturation <= 0.0f || largest == 0)
        return;

    const int smallest = std::min ({ bgr[0], bgr[1], bgr[2] });
    // f is the pixel's value and current its saturation, as in HSV.
    const float f = largest / 255.0f;
    const float current = 1.0f - (smallest / 255.0f) / f;
    // Keeps the saturation the pixel already has if that is above the floor, but never more than
    // the tint's own.
    const float l = juce::jlimit (0.0f, tint.saturation, std::max (tint.floor, current));

    for (int k = 0; k < 3; ++k)
    {
        // For a grey of 200, tint.n of 0, 0.5 and 1 and full saturation, the targets are 0, 100
        // and 200. With d = 1 the pixel lands on them.
        const float target = 255.0f * f * (1.0f - (l / tint.saturation) * (1.0f - tint.n[k]));
        const float v = bgr[k] + (target - bgr[k]) * d;
        bgr[k] = static_cast<std::uint8_t> (juce::jlimit (0.0f, 255.0f, std::nearbyint (v)));
    }
}

// Adds the light sheet's cell to the destination, taking its first channel as intensity. Pixels
// outside either image are skipped, so a cell may overhang an edge.
void addLight (const ColourTables& tables, const juce::Image& light, juce::Point<int> lightOrigin,
               juce::Image& destination, juce::Point<int> destinationOrigin, int width, int height,
               const LightStyle& style)
{
    if (style.gain <= 0.0f || ! light.isValid() || ! destination.isValid())
        return;

    const juce::Image::BitmapData src (light, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (destination, juce::Image::BitmapData::readWrite);
    if (dst.pixelStride != 4 || src.pixelStride < 3)
        return;

    const juce::Colour colour (style.colour);
    const std::uint8_t bytes[3] = { colour.getBlue(), colour.getGreen(), colour.getRed() };
    const float w = juce::jlimit (0.0f, 1.0f, style.whiteMix);
    float tintGain[3];
    // White mix moves the colour towards white in linear light, and gain then scales the result;
    // both are done once here instead of per pixel.
    for (int k = 0; k < 3; ++k)
        tintGain[k] = ((1.0f - w) * tables.toLinear[bytes[k]] + w) * style.gain;

    const float m = std::max (1.0f, static_cast<float> (std::max ({ bytes[0], bytes[1], bytes[2] })));
    TintSetup tint;
    // Scales the colour so that its largest channel is 1: bytes 0, 128, 255 give 0, 0.502, 1 and a
    // saturation of 1. The lower bound on m prevents a division by zero for black.
    for (int k = 0; k < 3; ++k)
        tint.n[k] = bytes[k] / m;
    tint.saturation = 1.0f - std::min ({ tint.n[0], tint.n[1], tint.n[2] });
    // A wash-out of 0.25 keeps at least three quarters of the tint's saturation; at 1 or more the
    // correction is skipped.
    tint.floor = (1.0f - juce::jlimit (0.0f, 1.0f, style.washOut)) * tint.saturation;
    const bool correct = style.washOut < 1.0f;

    for (int y = 0; y < height; ++y)
    {
        const int ly = lightOrigin.y + y, dy = destinationOrigin.y + y;
        if (ly < 0 || ly >= src.height || dy < 0 || dy >= dst.height)
            continue;
        for (int x = 0; x < width; ++x)
        {
            const int lx = lightOrigin.x + x, dx = destinationOrigin.x + x;
            if (lx < 0 || lx >= src.width || dx < 0 || dx >= dst.width)
                continue;

            const int intensity = src.getPixelPointer (lx, ly)[0];
            if (intensity == 0)
                continue;
            auto* p = dst.getPixelPointer (dx, dy);
            const int alpha = p[3];
            // Light never shows where the art is fully transparent.
            if (alpha == 0)
                continue;

            const float I = tables.toLinear[intensity];
            std::uint8_t c[3];
            // The colour curve applies to plain colour, so the alpha is divided out first: 64 at
            // alpha 128 becomes 127. The cap guards against a colour above its alpha.
            for (int k = 0; k < 3; ++k)
                c[k] = alpha == 255 ? p[k] : static_cast<std::uint8_t> (std::min (255, p[k] * 255 / alpha));

            float brightest = 0.0f;
            // Must be taken before the light is added, because restoreTint compares the light with
            // what was there.
            if (correct)
                brightest = std::max ({ tables.toLinear[c[0]], tables.toLinear[c[1]], tables.toLinear[c[2]] });

            for (int k = 0; k < 3; ++k)
                c[k] = tables.linearToByte (tintGain[k] * I + tables.toLinear[c[k]]);

            if (correct)
                restoreTint (c, I * style.gain, brightest, tint);

            // Multiplies alpha back in; rounding down keeps each colour at or below alpha. The
            // alpha byte itself is left alone.
            for (int k = 0; k < 3; ++k)
                p[k] = alpha == 255 ? c[k] : static_cast<std::uint8_t> (c[k] * alpha / 255);
        }
    }
}
} // namespace ostrel::family::art
