#include "processor/dsp/BusEq.h"

namespace corvane
{
namespace
{
// Gains glide with a 30 ms time constant, defined per step of 512 samples and applied to
// a chunk of any length.
constexpr double glideSeconds = 0.03;
constexpr int glideStep = 512;

// A target within 0.01 dB of 0 is 0 (the band then costs nothing); a gain within
// 0.005 dB of its target lands on it.
constexpr float flatDb = 0.01f, landingDb = 0.005f;

constexpr double lowShelfHz = 45.0, lowMidHz = 550.0, highMidHz = 3000.0;
} // namespace

void BusEq::prepare (double newSampleRate, int numChannels) noexcept
{
    sampleRate = newSampleRate;
    channels = numChannels;

    for (auto& g : gainDb)
        g = 0.0f;

    for (auto& channel : bands)
        for (auto& b : channel)
            b.reset();

    gainCoefficient = (float) (1.0 - std::exp (-(double) glideStep / (glideSeconds * sampleRate)));
    dirty = true;
    active = false;
}

void BusEq::beginChunk (const float (&targetDb)[numBands], bool on, int count) noexcept
{
    const float factor = 1.0f - std::pow (1.0f - gainCoefficient, (float) count / (float) glideStep);
    bool anyActive = false;

    for (int b = 0; b < numBands; ++b)
    {
        float g = on ? params::eqBands[b]->clamp (targetDb[b]) : 0.0f;
        if (g > -flatDb && g < flatDb)
            g = 0.0f;

        float s = gainDb[b] + factor * (g - gainDb[b]);
        if (std::abs (s - g) < landingDb)
            s = g;

        if (s != gainDb[b])
            dirty = true;

        gainDb[b] = s;
        anyActive = anyActive || s != 0.0f;
    }

    if (dirty)
        redesign();

    active = anyActive;
}

void BusEq::redesign() noexcept
{
    BiquadCoefficients c[numBands];
    if (gainDb[0] != 0.0f)
        c[0] = makeLowShelfCoefficients (lowShelfHz, gainDb[0], sampleRate);
    if (gainDb[1] != 0.0f)
        c[1] = makePeakingCoefficients (lowMidHz, lowMidQ (gainDb[1]), gainDb[1], sampleRate);
    if (gainDb[2] != 0.0f)
        c[2] = makePeakingCoefficients (highMidHz, highMidQ (gainDb[2]), gainDb[2], sampleRate);
    if (gainDb[3] != 0.0f)
        c[3] = makeHighShelfCoefficients (airFrequency (sampleRate), gainDb[3], sampleRate);

    for (auto& channel : bands)
        for (int b = 0; b < numBands; ++b)
            channel[b].c = c[b];

    dirty = false;
}
} // namespace corvane
