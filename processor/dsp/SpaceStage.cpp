/*
 * Draws an instance's small deviations from its seed and sets up the filters of both channels. The
 * draw is deterministic, so a seed gives the same factors each time. Preparing designs every
 * filter for the sample rate and clears its state, so it must run again when the rate changes.
 */
#include "processor/dsp/SpaceStage.h"

namespace corvane
{
SpaceFactors deriveSpaceFactors (uint64_t seed) noexcept
{
    // Shifts and xors never leave a zero state, so seed 0 could only draw zeros.
    if (seed == 0)
        return {};

    // xorshift64*
    uint64_t state = seed;
    auto draw = [&state] {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        // The top 53 bits fill a double's mantissa, giving 0 up to but not including 1.
        return (double) ((state * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
    };

    // The order of the draws is part of the result: swapping two lines changes the factors of
    // every seed. A draw of 0.5 gives the defaults, weight 1.0 and shape 0.5.
    SpaceFactors f;
    f.lowWeight = (float) (0.75 + 0.5 * draw());
    f.highWeight = (float) (0.75 + 0.5 * draw());
    f.lowShape = (float) draw();
    f.highShape = (float) draw();
    return f;
}

void SpaceStage::prepare (double newSampleRate, int numChannels) noexcept
{
    sampleRate = newSampleRate;
    channels = numChannels;
    // Sixth-order splits below 300 Hz (even products) and above 1350 Hz, the upper band
    // limited by a fourth-order low-pass at 5.5 kHz (odd products); the divisors are the
    // Butterworth sections' 2Q.
    static constexpr float sixthOrder[] { 1.0352f, 1.4142f, 3.8638f };
    static constexpr float fourthOrder[] { 1.0824f, 2.6132f };
    constexpr double lowSplitHz = 300.0, highSplitHz = 1350.0, highLimitHz = 5500.0, dcHz = 10.0;

    // Both sets get equal coefficients whatever the channel count; pairState() relies on that.
    for (auto& f : filters)
    {
        for (int i = 0; i < 3; ++i)
        {
            f.lowSplit[i].c = makeLowPassCoefficients (lowSplitHz, sixthOrder[i], sampleRate);
            f.highSplit[i].c = makeHighPassCoefficients (highSplitHz, sixthOrder[i], sampleRate);
            f.lowSplit[i].reset();
            f.highSplit[i].reset();
        }

        for (int i = 0; i < 2; ++i)
        {
            f.highLimit[i].c = makeLowPassCoefficients (highLimitHz, fourthOrder[i], sampleRate);
            f.highLimit[i].reset();
        }

        f.dc.setCutoff (dcHz, sampleRate);
        f.dc.reset();
    }
}
} // namespace corvane
