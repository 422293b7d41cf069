#pragma once

// Plain sample buffers and the measurements the DSP tests take on them, without the
// framework, for testing the signal-path units directly.
#include <cmath>
#include <cstdint>
#include <vector>

namespace corvane::test
{
using Samples = std::vector<float>;

namespace detail
{
inline constexpr double twoPi = 6.28318530717958647692;
}

inline Samples sineSamples (int length, double hz, double rate, float amplitude)
{
    Samples s ((size_t) length);
    for (int i = 0; i < length; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (detail::twoPi * hz * i / rate);
    return s;
}

// Deterministic noise in -amplitude..amplitude.
inline Samples noiseSamples (int length, float amplitude, uint32_t seed = 1)
{
    Samples s ((size_t) length);
    uint32_t state = seed * 2654435761u + 1u;
    for (auto& x : s)
    {
        state = state * 1664525u + 1013904223u;
        x = amplitude * ((float) (state >> 8) / (float) (1u << 23) - 1.0f);
    }
    return s;
}

inline double rmsOf (const Samples& s, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) s[(size_t) i] * s[(size_t) i];
    return std::sqrt (sum / length);
}

// Amplitude of the component at hz over [start, start + length) (a Goertzel filter);
// length should hold whole periods.
inline double toneLevel (const Samples& s, int start, int length, double hz, double rate)
{
    const double w = detail::twoPi * hz / rate;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < length; ++i)
    {
        re += s[(size_t) (start + i)] * std::cos (w * i);
        im += s[(size_t) (start + i)] * std::sin (w * i);
    }
    return 2.0 * std::sqrt (re * re + im * im) / length;
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

// Index of the first sample that differs, -1 when both are equal sample for sample.
inline int firstDifference (const Samples& a, const Samples& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return (int) i;
    return -1;
}
} // namespace corvane::test
