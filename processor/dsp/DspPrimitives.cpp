/*
 * Computes biquad coefficients for low-pass, high-pass, peaking and shelf filters from a
 * frequency, a width or gain and the sample rate. The designs share designAngle, which limits the
 * frequency, and divide by a0 so that the filter needs no a0 term. a1 and a2 carry the sign for a
 * recurrence that subtracts them, as BasicBiquad does. No state is kept between calls.
 */
#include "processor/dsp/DspPrimitives.h"

namespace corvane
{
namespace
{
struct Angle
{
    float cosine, sine;
};

Angle designAngle (double frequency, double sampleRate) noexcept
{
    // At 48 kHz a request for 30 kHz is limited to 21.6 kHz, an angle of 2.83. Staying below pi
    // keeps the sine positive for positive frequencies, and with it alpha.
    const float w0 = (float) (limitDesignFrequency (frequency, sampleRate) / sampleRate) * 6.2831855f;
    return { std::cos (w0), std::sin (w0) };
}
} // namespace

BiquadCoefficients makeLowPassCoefficients (double frequency, float divisor, double sampleRate) noexcept
{
    const auto w = designAngle (frequency, sampleRate);
    // divisor must not be 0; the square root of 2 gives a Butterworth response.
    const float alpha = w.sine / divisor;
    const float a0 = 1.0f + alpha;
    BiquadCoefficients c;
    c.b0 = c.b2 = (1.0f - w.cosine) * 0.5f / a0;
    c.b1 = (1.0f - w.cosine) / a0;
    c.a1 = -2.0f * w.cosine / a0;
    c.a2 = (1.0f - alpha) / a0;
    return c;
}

BiquadCoefficients makeHighPassCoefficients (double frequency, float divisor, double sampleRate) noexcept
{
    const auto w = designAngle (frequency, sampleRate);
    const float alpha = w.sine / divisor;
    const float a0 = 1.0f + alpha;
    BiquadCoefficients c;
    // b0, b1 and b2 add up to 0, which blocks DC.
    c.b0 = c.b2 = (1.0f + w.cosine) * 0.5f / a0;
    c.b1 = -(1.0f + w.cosine) / a0;
    c.a1 = -2.0f * w.cosine / a0;
    c.a2 = (1.0f - alpha) / a0;
    return c;
}

BiquadCoefficients makePeakingCoefficients (double frequency, float q, float gainDb, double sampleRate) noexcept
{
    // A is the square root of the linear gain; alpha times A above and alpha over A below multiply
    // to the full gain at the centre. +6 dB gives A = 1.41 and a peak of about 2; at 0 dB the
    // numerator equals the denominator and the signal passes unchanged.
    const float A = std::pow (10.0f, gainDb / 40.0f);
    const auto w = designAngle (frequency, sampleRate);
    const float alpha = w.sine / (q + q);
    const float a0 = 1.0f + alpha / A;
    BiquadCoefficients c;
    c.b0 = (1.0f + alpha * A) / a0;
    c.b1 = c.a1 = -2.0f * w.cosine / a0;
    c.b2 = (1.0f - alpha * A) / a0;
    c.a2 = (1.0f - alpha / A) / a0;
    return c;
}

namespace
{
struct ShelfTerms
{
    float A, cosine, beta;
};

// Shelf slope 1.
ShelfTerms shelfTerms (double frequency, float gainDb, double sampleRate) noexcept
{
    const float A = std::pow (10.0f, gainDb / 40.0f);
    const auto w = designAngle (frequency, sampleRate);
    // At slope 1 the gain drops out of the general shelf formula, leaving the square root of 2.
    const float alpha = w.sine / 2.0f * std::sqrt (2.0f);
    return { A, w.cosine, 2.0f * std::sqrt (A) * alpha };
}
} // namespace

// Gain is A squared at DC and 1 at Nyquist, so 0 dB passes the signal unchanged.
BiquadCoefficients makeLowShelfCoefficients (double frequency, float gainDb, double sampleRate) noexcept
{
    const auto [A, cs, beta] = shelfTerms (frequency, gainDb, sampleRate);
    const float a0 = (A + 1.0f) + (A - 1.0f) * cs + beta;
    BiquadCoefficients c;
    c.b0 = A * ((A + 1.0f) - (A - 1.0f) * cs + beta) / a0;
    c.b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cs) / a0;
    c.b2 = A * ((A + 1.0f) - (A - 1.0f) * cs - beta) / a0;
    c.a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * cs) / a0;
    c.a2 = ((A + 1.0f) + (A - 1.0f) * cs - beta) / a0;
    return c;
}

// The low shelf with the cosine's sign flipped: 1 at DC, A squared at Nyquist.
BiquadCoefficients makeHighShelfCoefficients (double frequency, float gainDb, double sampleRate) noexcept
{
    const auto [A, cs, beta] = shelfTerms (frequency, gainDb, sampleRate);
    const float a0 = (A + 1.0f) - (A - 1.0f) * cs + beta;
    BiquadCoefficients c;
    c.b0 = A * ((A + 1.0f) + (A - 1.0f) * cs + beta) / a0;
    c.b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cs) / a0;
    c.b2 = A * ((A + 1.0f) + (A - 1.0f) * cs - beta) / a0;
    c.a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cs) / a0;
    c.a2 = ((A + 1.0f) - (A - 1.0f) * cs - beta) / a0;
    return c;
}
} // namespace corvane
