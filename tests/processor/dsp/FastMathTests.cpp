// The inline logarithm, exponential and tanh of the detectors and gains, against the
// standard library, and their four-lane forms against the scalar ones.
#include "processor/dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace corvane;

namespace
{
using Inputs = std::vector<float>;

float withBits (uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

// Every mantissa of the binade [1, 2), and a prime stride of mantissas in each binade
// the detectors meet: a mean square of 1e-20 (the floor, 2^-67) to one of a clipped
// input at 10^6 (2^40). Both halves of every binade, below and above sqrt(2), are in.
Inputs logarithmInputs()
{
    Inputs x;
    for (uint32_t m = 0; m < (1u << 23); ++m)
        x.push_back (withBits ((127u << 23) | m));
    for (int exponent = -67; exponent <= 40; ++exponent)
        for (uint32_t m = 0; m < (1u << 23); m += 4099)
            x.push_back (withBits ((uint32_t) (exponent + 127) << 23 | m));
    return x;
}

// Geometric steps of 1e-5 through [lo, hi], through zero in steps of 1e-7.
Inputs sweep (float lo, float hi)
{
    Inputs x;
    for (float v = lo; v <= hi;)
    {
        x.push_back (v);
        v += std::max (std::abs (v) * 1e-5f, 1e-7f);
    }
    return x;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

double ulpOf (double reference)
{
    const float r = std::abs ((float) reference);
    return (double) std::nextafter (r, std::numeric_limits<float>::infinity()) - r;
}

struct Function
{
    const char* name;
    Inputs inputs;
    std::function<float (float)> scalar;
    std::function<void (const float*, float*, int)> lanes;
    double (*reference) (double);
    double maxUlps;         // of the library's result
    double absoluteAllowed; // where fewer than maxUlps would ask more than a float holds
};

std::vector<Function> functions()
{
    auto mapped = [] (auto vector, auto scalar) {
        return [=] (const float* in, float* out, int n) { fastmath::mapLanes (in, out, n, vector, scalar); };
    };
    // The logarithm reads mean squares; the exponential turns decibels and the tanh's
    // doubled arguments into gains (its clamp sits at +-87 / 88); the tanh saturates the
    // gain changes and clamps at +-9, beyond which it is 1 to a float anyway.
    return {
        { "ln", logarithmInputs(), [] (float x) { return fastmath::ln (x); },
          mapped ([] (auto x) { return fastmath::ln (x); }, [] (float x) { return fastmath::ln (x); }),
          [] (double x) { return std::log (x); }, 4.0, 0.0 },
        { "exp", sweep (-87.0f, 88.0f), [] (float x) { return fastmath::exp (x); },
          mapped ([] (auto x) { return fastmath::exp (x); }, [] (float x) { return fastmath::exp (x); }),
          [] (double x) { return std::exp (x); }, 2.0, 0.0 },
        // Near 0 the tanh's (t - 1) / (t + 1) keeps an absolute, not a relative, accuracy:
        // a few 1e-7 of a decibel in the gain change.
        { "tanh", sweep (-12.0f, 12.0f), [] (float x) { return fastmath::tanh (x); },
          mapped ([] (auto x) { return fastmath::tanh (x); }, [] (float x) { return fastmath::tanh (x); }),
          [] (double x) { return std::tanh (x); }, 3.0, 2.5e-7 },
    };
}
} // namespace

TEST (FastMath, EachFunctionIsWithinAFewUlpsOfTheLibrary)
{
    for (const auto& f : functions())
    {
        double worstUlps = 0.0;
        float worstInput = 0.0f;
        for (float x : f.inputs)
        {
            const double reference = f.reference ((double) x);
            const double error = std::abs ((double) f.scalar (x) - reference);
            if (error <= f.absoluteAllowed)
                continue;
            const double ulps = error / ulpOf (reference);
            if (ulps > worstUlps)
            {
                worstUlps = ulps;
                worstInput = x;
            }
        }
        EXPECT_LE (worstUlps, f.maxUlps) << f.name << " at " << worstInput << " (" << f.inputs.size() << " inputs)";
    }
}

TEST (FastMath, FourLanesGiveExactlyTheScalarResultAtAnyLength)
{
    for (const auto& f : functions())
    {
        const int n = (int) f.inputs.size();
        std::vector<float> out ((size_t) n);
        f.lanes (f.inputs.data(), out.data(), n);
        int mismatches = 0, first = -1;
        for (int i = 0; i < n; ++i)
            if (! sameBits (out[(size_t) i], f.scalar (f.inputs[(size_t) i])) && mismatches++ == 0)
                first = i;
        EXPECT_EQ (mismatches, 0) << f.name << ", first at " << (first < 0 ? 0.0f : f.inputs[(size_t) first]);

        // Runs of every length up to 11: each sample is the scalar result, and nothing after
        // the run is written.
        for (int length = 0; length <= 11; ++length)
        {
            const float sentinel = -1234.5f;
            std::vector<float> shortOut ((size_t) length + 4, sentinel);
            const int offset = 17 * length; // a spread of inputs, none aligned
            f.lanes (f.inputs.data() + offset, shortOut.data(), length);
            for (int i = 0; i < length; ++i)
                EXPECT_TRUE (sameBits (shortOut[(size_t) i], f.scalar (f.inputs[(size_t) (offset + i)]))) << f.name << " length " << length << " at " << i;
            for (int i = length; i < length + 4; ++i)
                EXPECT_EQ (shortOut[(size_t) i], sentinel) << f.name << " length " << length << " wrote past the end";
        }
    }
}
