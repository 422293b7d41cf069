#pragma once

#include "processor/dsp/DspPrimitives.h"

namespace corvane
{
// The Bus's four bands: low shelf at 45 Hz, bells at 550 Hz and 3 kHz whose Q grows with
// their gain, and an air shelf at 22 kHz or 0.45 x the sample rate. Gains glide with a
// 30 ms time constant evaluated once per chunk.
class BusEq
{
public:
    static constexpr int numBands = 4;

    void prepare (double sampleRate, int numChannels) noexcept;

    // Moves the smoothed gains toward the targets for a chunk of count samples and
    // redesigns the bands when any of them moved.
    void beginChunk (const float (&targetDb)[numBands], bool on, int count) noexcept;

    bool isActive() const noexcept { return active; }
    float getSmoothedGainDb (int band) const noexcept { return gainDb[band]; }

    float processSample (int channel, float x) noexcept
    {
        auto& b = bands[channel];
        return b[3].process (b[2].process (b[1].process (b[0].process (x))));
    }

    static float lowMidQ (float gain) noexcept { return (std::abs (gain) / 6.0f * 0.45f + 0.55f) * 0.55f; }
    static float highMidQ (float gain) noexcept { return (0.55f + std::abs (gain) / 6.0f * 0.45f) * 0.6f; }
    static double airFrequency (double sampleRate) noexcept { return std::min (22000.0, 0.45 * sampleRate); }

private:
    void redesign() noexcept;

    double sampleRate = 48000.0;
    int channels = 2;
    float gainDb[numBands] {};
    float gainCoefficient = 0.0f;
    bool dirty = true, active = false;
    Biquad bands[2][numBands];
};
} // namespace corvane
