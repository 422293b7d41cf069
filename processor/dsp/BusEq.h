#pragma once

#include "processor/dsp/ParameterTable.h"
#include "processor/dsp/DspPrimitives.h"

namespace corvane
{
// The Bus's four bands: low shelf at 45 Hz, bells at 550 Hz and 3 kHz whose Q grows with
// their gain, and an air shelf at 22 kHz or 0.45 x the sample rate. Gains glide with a
// 30 ms time constant evaluated once per chunk.
class BusEq
{
public:
    static constexpr int numBands = params::numEqBands;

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

#if defined(__SSE2__)
    struct PairState
    {
        BasicBiquad<StereoLanes> bands[numBands];
    };

    PairState pairState() const noexcept
    {
        PairState p;
        for (int b = 0; b < numBands; ++b)
            p.bands[b] = pairOf (bands[0][b], bands[1][b]);
        return p;
    }

    void storePairState (const PairState& p) noexcept
    {
        for (int b = 0; b < numBands; ++b)
            unpair (p.bands[b], bands[0][b], bands[1][b]);
    }

    static StereoLanes processPair (PairState& p, StereoLanes x) noexcept
    {
        return p.bands[3].process (p.bands[2].process (p.bands[1].process (p.bands[0].process (x))));
    }
#endif

    static float lowMidQ (float gain) noexcept
    {
        return (std::abs (gain) / 6.0f * 0.45f + 0.55f) * 0.55f;
    }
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
