#include "processor/dsp/WidthStage.h"

namespace corvane
{
void WidthStage::prepare (double sampleRate) noexcept
{
    for (auto& b : sideLow)
    {
        b.c = makeLowPassCoefficients (130.0, 1.4142f, sampleRate);
        b.reset();
    }

    for (auto& b : sideHigh)
    {
        b.c = makeHighPassCoefficients (130.0, 1.4142f, sampleRate);
        b.reset();
    }

    static constexpr double splitHz[] { 550.0, 2000.0, 8000.0 };
    for (int i = 0; i < 3; ++i)
    {
        split[i].setCutoff (splitHz[i], sampleRate);
        split[i].reset();
    }

    static constexpr double attack[] { 0.06, 0.03, 0.012, 0.012 };
    static constexpr double release[] { 0.15, 0.15, 0.3, 0.15 };
    for (int b = 0; b < numBands; ++b)
    {
        fastPower[b] = slowPower[b] = 1e-12f;
        envelope[b] = 0.0f;
        attackC[b] = smoothingCoefficient (attack[b], sampleRate);
        releaseC[b] = smoothingCoefficient (release[b], sampleRate);
    }

    fastC = smoothingCoefficient (0.03, sampleRate);
    slowC = smoothingCoefficient (2.5, sampleRate);
}

void WidthStage::process (float* left, float* right, int count, LinearRamp& width) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float w = width.next();
        const float l = left[i], r = right[i];
        const float mid = (l + r) * 0.5f;
        const float s = (l - r) * 0.5f;

        const float lowSide = sideLow[1].process (sideLow[0].process (s));
        const float highSide = sideHigh[1].process (sideHigh[0].process (s));

        float band[numBands];
        band[0] = split[0].lowPass (highSide);
        const float r1 = highSide - band[0];
        band[1] = split[1].lowPass (r1);
        const float r2 = r1 - band[1];
        band[2] = split[2].lowPass (r2);
        band[3] = r2 - band[2];

        for (int b = 0; b < numBands; ++b)
        {
            const float sq = band[b] * band[b];
            fastPower[b] += (sq - fastPower[b]) * fastC;
            slowPower[b] += (sq - slowPower[b]) * slowC;
            const float fastDb = 10.0f * std::log10 (fastPower[b] + 1e-20f);
            float wanted = 0.0f;

            if (fastDb > -60.0f)
            {
                float e = fastDb - (10.0f * std::log10 (slowPower[b] + 1e-20f) + 3.0f);
                e = e <= -3.0f ? 0.0f : (e < 3.0f ? (e + 3.0f) * (e + 3.0f) / 12.0f : e);
                wanted = 2.0f * softClipCurve (0.5f * e);
            }

            envelope[b] += (wanted - envelope[b]) * (wanted > envelope[b] ? attackC[b] : releaseC[b]);
        }

        // The lifted side only matters while the width is up.
        if (w > 1e-6f)
        {
            float side = 0.0f;
            for (int b = 0; b < numBands; ++b)
            {
                const float lift = w * envelope[b];
                side += band[b] * (lift == 0.0f ? 1.0f : decibelsToGain (lift));
            }

            const float widened = side * (1.0f + 0.3f * w) + lowSide;
            left[i] = mid + widened;
            right[i] = mid - widened;
        }
    }
}
} // namespace corvane
