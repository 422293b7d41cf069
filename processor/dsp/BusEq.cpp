#include "processor/dsp/BusEq.h"

namespace corvane
{
void BusEq::prepare (double newSampleRate, int numChannels) noexcept
{
    sampleRate = newSampleRate;
    channels = numChannels;

    for (auto& g : gainDb)
        g = 0.0f;

    for (auto& channel : bands)
        for (auto& b : channel)
            b.reset();

    gainCoefficient = (float) (1.0 - std::exp (-512.0 / (0.03 * sampleRate)));
    dirty = true;
    active = false;
}

void BusEq::beginChunk (const float (&targetDb)[numBands], bool on, int count) noexcept
{
    const float factor = 1.0f - std::pow (1.0f - gainCoefficient, (float) count / 512.0f);
    bool anyActive = false;

    for (int b = 0; b < numBands; ++b)
    {
        float g = on ? params::eqBands[b]->clamp (targetDb[b]) : 0.0f;
        if (g > -0.01f && g < 0.01f)
            g = 0.0f;

        float s = gainDb[b] + factor * (g - gainDb[b]);
        if (std::abs (s - g) < 0.005f)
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
        c[0] = makeLowShelfCoefficients (45.0, gainDb[0], sampleRate);
    if (gainDb[1] != 0.0f)
        c[1] = makePeakingCoefficients (550.0, lowMidQ (gainDb[1]), gainDb[1], sampleRate);
    if (gainDb[2] != 0.0f)
        c[2] = makePeakingCoefficients (3000.0, highMidQ (gainDb[2]), gainDb[2], sampleRate);
    if (gainDb[3] != 0.0f)
        c[3] = makeHighShelfCoefficients (airFrequency (sampleRate), gainDb[3], sampleRate);

    for (auto& channel : bands)
        for (int b = 0; b < numBands; ++b)
            channel[b].c = c[b];

    dirty = false;
}
} // namespace corvane
