#pragma once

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

inline float softClipCurve (float x) noexcept
{
    x = std::clamp (x, -4.97f, 4.97f);
    const float y = x * (x * x + 27.0f) / (9.0f * x * x + 27.0f);
    return std::clamp (y, -1.0f, 1.0f);
}

// 10^(dB / 20).
inline float decibelsToGain (float dB) noexcept { return std::pow (10.0f, dB / 20.0f); }

// Anything not strictly inside +-1e6 (NaN included) counts as 0.
inline float cleanSample (float x) noexcept { return (x > -1000000.0f && x < 1000000.0f) ? x : 0.0f; }

inline float onePoleCoefficient (double frequency, double sampleRate) noexcept
{
    const float g = std::tan ((float) (limitDesignFrequency (frequency, sampleRate) / sampleRate) * 3.1415927f);
    return g / (1.0f + g);
}

// Trapezoidal one-pole.
struct OnePole
{
    float g = 0.0f;
    float s = 0.0f;

    void setCutoff (double frequency, double sampleRate) noexcept { g = onePoleCoefficient (frequency, sampleRate); }
    void reset() noexcept { s = 0.0f; }

    float lowPass (float x) noexcept
    {
        const float v = (x - s) * g;
        const float low = v + s;
        s = low + v;
        return low;
    }
};

struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// Transposed direct form II.
struct Biquad
{
    BiquadCoefficients c;
    float s1 = 0.0f, s2 = 0.0f;

    void reset() noexcept { s1 = s2 = 0.0f; }

    float process (float x) noexcept
    {
        const float y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

// RBJ designs. `divisor` is 2Q, given as the literal the design table names.
BiquadCoefficients makeLowPassCoefficients (double frequency, float divisor, double sampleRate) noexcept;
BiquadCoefficients makeHighPassCoefficients (double frequency, float divisor, double sampleRate) noexcept;
BiquadCoefficients makePeakingCoefficients (double frequency, float q, float gainDb, double sampleRate) noexcept;
BiquadCoefficients makeLowShelfCoefficients (double frequency, float gainDb, double sampleRate) noexcept;
BiquadCoefficients makeHighShelfCoefficients (double frequency, float gainDb, double sampleRate) noexcept;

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
} // namespace corvane
