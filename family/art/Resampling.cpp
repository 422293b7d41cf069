#include "family/art/Resampling.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>

namespace ostrel::family::art
{
juce::String styleKey (const LightStyle& style)
{
    char hex[16];
    std::snprintf (hex, sizeof (hex), "%x", static_cast<unsigned> (style.colour));
    auto milli = [] (float v) { return juce::String (static_cast<long long> (std::nearbyint (v * 1000.0f))); };
    return "|" + juce::String (hex) + ":" + milli (style.gain) + ":" + milli (style.whiteMix) + ":" + milli (style.washOut);
}

ColourTables makeColourTables()
{
    ColourTables t;
    for (int i = 0; i < 256; ++i)
    {
        const double c = i / 255.0;
        t.toLinear[i] = static_cast<float> (c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4));
    }
    for (int j = 0; j < 16384; ++j)
    {
        double c = j / 16383.0;
        c = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow (c, 1.0 / 2.4) - 0.055;
        t.toSrgb[j] = static_cast<std::uint8_t> (juce::jlimit (0.0, 255.0, std::nearbyint (c * 255.0)));
    }
    return t;
}

juce::Image makeImage (juce::Image::PixelFormat format, int width, int height)
{
    return juce::Image (format, std::max (1, width), std::max (1, height), true, juce::SoftwareImageType());
}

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

AxisWeights lanczosWeights (double start, int count, double scale)
{
    const double b = std::max (1.0 / scale, 1.0);
    AxisWeights w;
    w.taps = 2 * static_cast<int> (std::ceil (3.0 * b)) + 1;
    w.first.resize (static_cast<size_t> (std::max (0, count)));
    w.weights.resize (w.first.size() * static_cast<size_t> (w.taps));

    for (int l = 0; l < count; ++l)
    {
        const double t = (l + start + 0.5) / scale - 0.5;
        const int first = static_cast<int> (std::ceil (t - 3.0 * b));
        w.first[static_cast<size_t> (l)] = first;

        double sum = 0.0;
        std::vector<double> row (static_cast<size_t> (w.taps));
        for (int j = 0; j < w.taps; ++j)
        {
            const double d = (first + j - t) / b;
            double weight;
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
            if (sum != 0.0)
                weight /= sum;
            w.weights[static_cast<size_t> (l * w.taps + j)] = static_cast<float> (weight);
        }
    }
    return w;
}

struct ResamplePlan
{
    const juce::Image::BitmapData* source = nullptr;
    juce::Image::BitmapData* destination = nullptr;
    int channels = 0;
    juce::Rectangle<int> area;
    juce::Point<int> sourceOrigin, destinationOrigin;
    AxisWeights x, y;
    std::vector<int> columns;            // area width x x-taps, clamped source columns
    std::vector<int> firstTap, lastTap;  // per output column, inclusive; lastTap < firstTap: none
    int lowColumn = 0, highColumn = 0;
};

void resampleRows (const ResamplePlan& plan, int rowBegin, int rowEnd)
{
    const int width = plan.area.getWidth();
    const int ch = plan.channels;
    const int xTaps = plan.x.taps, yTaps = plan.y.taps;
    const int used = plan.highColumn - plan.lowColumn + 1;
    const auto& src = *plan.source;
    auto& dst = *plan.destination;

    std::vector<float> sourceRow (static_cast<size_t> (used * ch));
    std::vector<float> ring (static_cast<size_t> (yTaps * width * ch));
    std::vector<int> tags (static_cast<size_t> (yTaps), INT_MIN);
    std::vector<float> accumulator (static_cast<size_t> (width * ch));

    for (int oy = rowBegin; oy < rowEnd; ++oy)
    {
        std::fill (accumulator.begin(), accumulator.end(), 0.0f);

        for (int j = 0; j < yTaps; ++j)
        {
            const float wy = plan.y.weights[static_cast<size_t> (oy * yTaps + j)];
            if (wy == 0.0f)
                continue;

            const int r = plan.y.first[static_cast<size_t> (oy)] + j;
            const int slot = ((r % yTaps) + yTaps) % yTaps;
            float* filtered = ring.data() + static_cast<size_t> (slot * width * ch);

            if (tags[static_cast<size_t> (slot)] != r)
            {
                const int sy = juce::jlimit (0, src.height - 1, r - plan.sourceOrigin.y);
                const auto* line = src.getLinePointer (sy);
                for (int c = 0; c < used; ++c)
                    for (int k = 0; k < ch; ++k)
                        sourceRow[static_cast<size_t> (c * ch + k)] = line[(plan.lowColumn + c) * src.pixelStride + k];

                for (int ox = 0; ox < width; ++ox)
                {
                    float sum[4] = { 0, 0, 0, 0 };
                    for (int t = plan.firstTap[static_cast<size_t> (ox)]; t <= plan.lastTap[static_cast<size_t> (ox)]; ++t)
                    {
                        const float wx = plan.x.weights[static_cast<size_t> (ox * xTaps + t)];
                        const float* v = sourceRow.data() + (plan.columns[static_cast<size_t> (ox * xTaps + t)] - plan.lowColumn) * ch;
                        for (int k = 0; k < ch; ++k)
                            sum[k] += wx * v[k];
                    }
                    for (int k = 0; k < ch; ++k)
                        filtered[ox * ch + k] = sum[k];
                }
                tags[static_cast<size_t> (slot)] = r;
            }

            for (size_t i = 0; i < accumulator.size(); ++i)
                accumulator[i] += wy * filtered[i];
        }

        auto* out = dst.getPixelPointer (plan.area.getX() - plan.destinationOrigin.x,
                                         plan.area.getY() + oy - plan.destinationOrigin.y);
        for (int ox = 0; ox < width; ++ox)
        {
            const float* a = accumulator.data() + ox * ch;
            auto* d = out + ox * dst.pixelStride;
            if (ch == 4)
            {
                const float alpha = juce::jlimit (0.0f, 255.0f, a[3]);
                for (int k = 0; k < 3; ++k)
                    d[k] = static_cast<juce::uint8> (static_cast<int> (juce::jlimit (0.0f, alpha, a[k]) + 0.5f));
                d[3] = static_cast<juce::uint8> (static_cast<int> (alpha + 0.5f));
            }
            else
            {
                for (int k = 0; k < ch; ++k)
                    d[k] = static_cast<juce::uint8> (static_cast<int> (juce::jlimit (0.0f, 255.0f, a[k]) + 0.5f));
            }
        }
    }
}

namespace
{
int helperThreads()
{
    const auto concurrency = static_cast<int> (std::thread::hardware_concurrency());
    return concurrency < 2 ? 1 : juce::jlimit (1, 8, concurrency - 1);
}

void runBands (const ResamplePlan& plan, int bands)
{
    const int height = plan.area.getHeight();
    bands = juce::jlimit (1, std::max (1, height), bands);
    if (bands == 1)
    {
        resampleRows (plan, 0, height);
        return;
    }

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
    for (auto& t : threads)
        t.join();
}
} // namespace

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
    if (area.isEmpty() || ! source.isValid() || ! destination.isValid()
        || source.getFormat() != destination.getFormat())
        return;

    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (destination, juce::Image::BitmapData::readWrite);
    const int channels = src.pixelStride;
    if (channels > 4 || channels != dst.pixelStride)
        return;

    if (scaleX == 1.0 && scaleY == 1.0)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const int sy = juce::jlimit (0, src.height - 1, y - sourceOrigin.y);
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const int sx = juce::jlimit (0, src.width - 1, x - sourceOrigin.x);
                std::copy_n (src.getPixelPointer (sx, sy), channels,
                             dst.getPixelPointer (x - destinationOrigin.x, y - destinationOrigin.y));
            }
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
    plan.x = lanczosWeights (area.getX(), area.getWidth(), scaleX);
    plan.y = lanczosWeights (area.getY(), area.getHeight(), scaleY);

    const int width = area.getWidth(), xTaps = plan.x.taps;
    plan.columns.resize (static_cast<size_t> (width * xTaps));
    plan.firstTap.assign (static_cast<size_t> (width), 0);
    plan.lastTap.assign (static_cast<size_t> (width), -1);
    bool anyColumn = false;
    int low = INT_MAX, high = INT_MIN;
    for (int ox = 0; ox < width; ++ox)
    {
        int firstNonZero = -1, lastNonZero = -1;
        for (int t = 0; t < xTaps; ++t)
        {
            const int column = juce::jlimit (0, src.width - 1, plan.x.first[static_cast<size_t> (ox)] + t - sourceOrigin.x);
            plan.columns[static_cast<size_t> (ox * xTaps + t)] = column;
            if (plan.x.weights[static_cast<size_t> (ox * xTaps + t)] != 0.0f)
            {
                if (firstNonZero < 0)
                    firstNonZero = t;
                lastNonZero = t;
                low = std::min (low, column);
                high = std::max (high, column);
                anyColumn = true;
            }
        }
        if (firstNonZero >= 0)
        {
            plan.firstTap[static_cast<size_t> (ox)] = firstNonZero;
            plan.lastTap[static_cast<size_t> (ox)] = lastNonZero;
        }
    }
    plan.lowColumn = anyColumn ? low : 0;
    plan.highColumn = anyColumn ? high : 0;

    int bands = 1;
    if (bandLimit > 0)
        bands = bandLimit;
    else
    {
        const int threads = helperThreads();
        const double height = area.getHeight();
        const double estimate = (height / scaleY * xTaps + height * plan.y.taps) * width * channels;
        if (! (estimate < 4000000.0 || area.getHeight() < 4 * threads || threads == 1))
            bands = threads;
    }
    runBands (plan, bands);
}

void restoreTint (std::uint8_t* bgr, float lightAmount, float brightestBefore, const TintSetup& tint)
{
    float d = 2.0f * lightAmount / (lightAmount + brightestBefore + 0.000001f);
    if (d <= 0.0f)
        return;
    d = std::min (d, 1.0f);

    const int largest = std::max ({ bgr[0], bgr[1], bgr[2] });
    if (tint.saturation <= 0.0f || largest == 0)
        return;

    const int smallest = std::min ({ bgr[0], bgr[1], bgr[2] });
    const float f = largest / 255.0f;
    const float current = 1.0f - (smallest / 255.0f) / f;
    const float l = juce::jlimit (0.0f, tint.saturation, std::max (tint.floor, current));

    for (int k = 0; k < 3; ++k)
    {
        const float target = 255.0f * f * (1.0f - (l / tint.saturation) * (1.0f - tint.n[k]));
        const float v = bgr[k] + (target - bgr[k]) * d;
        bgr[k] = static_cast<std::uint8_t> (juce::jlimit (0.0f, 255.0f, std::nearbyint (v)));
    }
}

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
    for (int k = 0; k < 3; ++k)
        tintGain[k] = ((1.0f - w) * tables.toLinear[bytes[k]] + w) * style.gain;

    const float m = std::max (1.0f, static_cast<float> (std::max ({ bytes[0], bytes[1], bytes[2] })));
    TintSetup tint;
    for (int k = 0; k < 3; ++k)
        tint.n[k] = bytes[k] / m;
    tint.saturation = 1.0f - std::min ({ tint.n[0], tint.n[1], tint.n[2] });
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
            if (alpha == 0)
                continue;

            const float I = tables.toLinear[intensity];
            std::uint8_t c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = alpha == 255 ? p[k] : static_cast<std::uint8_t> (std::min (255, p[k] * 255 / alpha));

            float brightest = 0.0f;
            if (correct)
                brightest = std::max ({ tables.toLinear[c[0]], tables.toLinear[c[1]], tables.toLinear[c[2]] });

            for (int k = 0; k < 3; ++k)
                c[k] = tables.linearToByte (tintGain[k] * I + tables.toLinear[c[k]]);

            if (correct)
                restoreTint (c, I * style.gain, brightest, tint);

            for (int k = 0; k < 3; ++k)
                p[k] = alpha == 255 ? c[k] : static_cast<std::uint8_t> (c[k] * alpha / 255);
        }
    }
}
} // namespace ostrel::family::art
