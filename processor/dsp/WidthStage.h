#pragma once

#include "processor/dsp/DspPrimitives.h"

#include <cstdint>

namespace corvane
{
// Mid/side width: lifts the side signal above 130 Hz statically, and band by band
// whenever a band's side energy jumps above its own long-term level.
class WidthStage
{
public:
    static constexpr int numBands = 4;

    void prepare (double sampleRate) noexcept;

    // Stereo only. The ramp steps once per sample; at width 0 the samples pass while the
    // bands keep tracking.
    void process (float* left, float* right, int count, LinearRamp& width) noexcept;

private:
    Biquad sideLow[2], sideHigh[2];
    OnePole split[3];
    float fastPower[numBands], slowPower[numBands], envelope[numBands];
    float fastC = 0.0f, slowC = 0.0f;
    float gatePower = 1e-6f; // a band below this level wants no lift
    float attackC[numBands] {}, releaseC[numBands] {};
};
} // namespace corvane
