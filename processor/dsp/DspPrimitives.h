#pragma once

#include "processor/dsp/StereoLanes.h"

#include <algorithm>
#include <cmath>

// Building blocks shared by the Channel and Bus paths. All arithmetic is float unless
// noted; sample rates are double.
namespace corvane
{
// No fixed design frequency may reach the Nyquist region at low sample rates.
inline double limitDesignFrequency (double frequency, double sampleRate) noexcept
{
    return std::min (frequency, 0.45 * sampleRate);
}

inline float smoothingCoefficient (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

// For float or StereoLanes.
template <typename T>
inline T softClipCurve (T x) noexcept
{
    x = clampValue (x, -4.97f, 4.97f);
    const T y = x * (x * x + 27.0f) / (9.0f * x * x + 27.0f);
    return clampValue (y, -1.0f, 1.0f);
}

// 10^(dB / 20).
inline float decibelsToGain (float dB) noexcept { return std::pow (10.0f, dB / 20.0f); }

// Anything not strictly inside +-hugeSample (NaN included) counts as 0.
inline constexpr float hugeSample = 1000000.0f;
inline float cleanSample (float x) noexcept { return (x > -hugeSample && x < hugeSample) ? x : 0.0f; }

inline float onePoleCoefficient (double frequency, double sampleRate) noexcept
{
    const float g = std::tan ((float) (limitDesignFrequency (frequency, sampleRate) / sampleRate) * 3.1415927f);
    return g / (1.0f + g);
}

// Trapezoidal one-pole; T is float, or StereoLanes for a left/right pair.
template <typename T>
struct BasicOnePole
{
    T g {};
    T s {};

    T lowPass (T x) noexcept
    {
        const T v = (x - s) * g;
        const T low = v + s;
        s = low + v;
        return low;
    }
};

struct OnePole : BasicOnePole<float>
{
    void setCutoff (double frequency, double sampleRate) noexcept { g = onePoleCoefficient (frequency, sampleRate); }
    void reset() noexcept { s = 0.0f; }
};

struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// Transposed direct form II; T is float, or StereoLanes for a left/right pair.
template <typename T>
struct BasicBiquad
{
    BiquadCoefficients c;
    T s1 {}, s2 {};

    T process (T x) noexcept
    {
        const T y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

struct Biquad : BasicBiquad<float>
{
    void reset() noexcept { s1 = s2 = 0.0f; }
};

#if defined(__SSE2__)
// Transposed direct form II with coefficients of its own in every lane, so one register
// runs different filters side by side; each lane gives what BasicBiquad<float> gives.
struct LaneBiquad
{
    StereoLanes b0, b1, b2, a1, a2;
    StereoLanes s1 {}, s2 {};

    StereoLanes process (StereoLanes x) noexcept
    {
        const StereoLanes y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// Gathers the states of a left and a right filter into lanes, and scatters them back.
inline BasicOnePole<StereoLanes> pairOf (const OnePole& l, const OnePole& r) noexcept
{
    return { StereoLanes::of (l.g, r.g), StereoLanes::of (l.s, r.s) };
}

inline void unpair (const BasicOnePole<StereoLanes>& p, OnePole& l, OnePole& r) noexcept
{
    l.s = p.s.left();
    r.s = p.s.right();
}

// Both channels share the coefficients of the left one.
inline BasicBiquad<StereoLanes> pairOf (const Biquad& l, const Biquad& r) noexcept
{
    return { l.c, StereoLanes::of (l.s1, r.s1), StereoLanes::of (l.s2, r.s2) };
}

inline void unpair (const BasicBiquad<StereoLanes>& p, Biquad& l, Biquad& r) noexcept
{
    l.s1 = p.s1.left();
    r.s1 = p.s1.right();
    l.s2 = p.s2.left();
    r.s2 = p.s2.right();
}
#endif

// RBJ designs. `divisor` is 2Q, given as the literal the design table names.
BiquadCoefficients makeLowPassCoefficients (double frequency, float divisor, double sampleRate) noexcept;
BiquadCoefficients makeHighPassCoefficients (double frequency, float divisor, double sampleRate) noexcept;
BiquadCoefficients makePeakingCoefficients (double frequency, float q, float gainDb, double sampleRate) noexcept;
BiquadCoefficients makeLowShelfCoefficients (double frequency, float gainDb, double sampleRate) noexcept;
BiquadCoefficients makeHighShelfCoefficients (double frequency, float gainDb, double sampleRate) noexcept;

// Moves value toward target once per block, by a share that grows with the block's
// length, and lands on the target once within a thousandth of it.
inline void glideOncePerBlock (float& value, float target, int blockLength) noexcept
{
    constexpr float sharePerSample = 0.00003f, minShare = 0.01f, maxShare = 0.2f, landing = 0.001f;
    const float k = std::clamp ((float) blockLength * sharePerSample, minShare, maxShare);
    value += k * (target - value);
    if (std::abs (value - target) < landing)
        value = target;
}

// Moves toward its target by at most `step` per sample. A negative value means "not
// yet set": the first target then applies at once.
struct LinearRamp
{
    float value = -1.0f;
    float target = 0.0f;
    float step = 0.001f;

    void setStepTime (double seconds, double sampleRate) noexcept { step = (float) (1.0 / (seconds * sampleRate)); }
    bool isUnset() const noexcept { return value < 0.0f; }
    void jumpToTarget() noexcept { value = target; }
    bool isSettled() const noexcept { return value == target; }

    float next() noexcept
    {
        if (value < target)
            value = std::min (value + step, target);
        else if (value > target)
            value = std::max (value - step, target);

        return value;
    }
};

// Calls body (i, value...) for every sample i of [0, n), with one value per ramp. While
// any ramp moves, each steps once per sample; once all have settled their values are
// read once and held for the rest, which is what stepping them would give.
template <typename Body, typename... Ramps>
inline void forEachSample (int n, Body&& body, Ramps&... ramps) noexcept
{
    int i = 0;
    for (; i < n && ! (ramps.isSettled() && ...); ++i)
        body (i, ramps.next()...);

    auto hold = [&] (auto... held) {
        for (; i < n; ++i)
            body (i, held...);
    };
    hold (ramps.value...);
}
} // namespace corvane
