#include "processor/dsp/ChannelPath.h"

#include "processor/dsp/FastMath.h"

namespace corvane
{
void ChannelPath::prepare (double newSampleRate, int numChannels) noexcept
{
    sampleRate = newSampleRate;
    channelCount = std::clamp (numChannels, 1, 2);

    colour.prepare (sampleRate, channelCount);
    colour.setVariation (colour.getVariation());
    colour.reset();

    powerCoefficient = attackCoefficient = smoothingCoefficient (0.03, sampleRate);
    releaseCoefficient = smoothingCoefficient (0.12, sampleRate);
    detectorPower = 1e-12f;
    envelope = 0.0f;
    gainChange = 0.0f;
    publishedGainChange = 0.0f;

    drive.setStepTime (0.02, sampleRate);
    gate.setStepTime (0.01, sampleRate);
    trim.setStepTime (0.02, sampleRate);
    drive.value = gate.value = trim.value = compAmount = -1.0f;
}

void ChannelPath::process (float* const* channels, int numChannels, int len, const ChannelSettings& s) noexcept
{
    if (len <= 0 || numChannels <= 0)
        return;

    drive.target = std::clamp (s.busDrive * s.tone, 0.0f, 2.0f);
    gate.target = (s.muted || s.soloSilenced) ? 0.0f : 1.0f;
    trim.target = decibelsToGain (params::trim.clamp (s.trimDb));
    compTarget = std::clamp (s.comp, 0.0f, 1.0f);

    for (auto* r : { &drive, &gate, &trim })
        if (r->isUnset())
            r->jumpToTarget();

    if (compAmount < 0.0f)
        compAmount = compTarget;

    const float k = std::clamp ((float) len * 0.00003f, 0.01f, 0.2f);
    compAmount += k * (compTarget - compAmount);
    if (std::abs (compAmount - compTarget) < 0.001f)
        compAmount = compTarget;

    const float amount = std::clamp (compAmount, 0.0f, 1.0f);
    const bool compressing = amount > 1e-6f;
    threshold = -(amount * 24.0f) - 8.0f;

    const bool stereo = numChannels >= 2 && channelCount == 2;
    float* left = channels[0];
    float* right = stereo ? channels[1] : nullptr;

    if (stereo)
        compressing ? run<true, true> (left, right, len) : run<true, false> (left, right, len);
    else
        compressing ? run<false, true> (left, right, len) : run<false, false> (left, right, len);

    publishedGainChange = compressing ? gainChange : 0.0f;
}

namespace
{
constexpr int piece = 256;

// Applies f to every element of in, four lanes at a time where possible; a lane gives
// exactly what the scalar form gives.
template <typename Vector, typename Scalar>
void mapLanes (const float* in, float* out, int n, Vector&& vector, Scalar&& scalar) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (out + i, vector (_mm_loadu_ps (in + i)));
#endif
    for (; i < n; ++i)
        out[i] = scalar (in[i]);
}
} // namespace

template <bool stereo, bool compressing>
void ChannelPath::run (float* left, float* right, int len) noexcept
{
    // The detector's recurrences are cheap; the logarithms and gains between them are
    // done lane-parallel over a piece of samples.
    float l[piece], r[piece], level[piece], gain[piece];
    const float pc = powerCoefficient, ac = attackCoefficient, rc = releaseCoefficient, thr = threshold;

    for (int base = 0; base < len; base += piece)
    {
        const int n = std::min (piece, len - base);
        float* outL = left + base;
        float* outR = stereo ? right + base : nullptr;

        for (int i = 0; i < n; ++i)
        {
            l[i] = cleanSample (outL[i]);
            r[i] = stereo ? cleanSample (outR[i]) : l[i];
        }

        if constexpr (compressing)
        {
            float power = detectorPower;
            for (int i = 0; i < n; ++i)
            {
                power += (0.5f * (l[i] * l[i] + r[i] * r[i]) - power) * pc;
                level[i] = power + 1e-20f;
            }
            detectorPower = power;

            mapLanes (level, level, n,
                      [] (auto x) { return fastmath::powerToDecibels (x); },
                      [] (float x) { return fastmath::powerToDecibels (x); });

            float env = envelope;
            for (int i = 0; i < n; ++i)
            {
                const float over = level[i] - thr;
                const float wanted = over <= -3.0f ? 0.0f
                                     : over >= 3.0f ? over / 3.0f
                                                    : (over + 3.0f) * (over + 3.0f) / 36.0f;
                env += (wanted - env) * (wanted > env ? ac : rc);
                gain[i] = env;
            }
            envelope = env;
            gainChange = 6.0f * fastmath::tanh (env / 6.0f);

#if defined(__SSE2__)
            auto gainOfEnvelope = [] (__m128 e)
            {
                const __m128 gc = _mm_mul_ps (_mm_set1_ps (6.0f), fastmath::tanh (_mm_div_ps (e, _mm_set1_ps (6.0f))));
                return fastmath::decibelsToGain (_mm_sub_ps (_mm_setzero_ps(), gc));
            };
#else
            auto gainOfEnvelope = [] (float e) { return fastmath::decibelsToGain (-(6.0f * fastmath::tanh (e / 6.0f))); };
#endif
            mapLanes (gain, gain, n, gainOfEnvelope,
                      [] (float e) { return fastmath::decibelsToGain (-(6.0f * fastmath::tanh (e / 6.0f))); });

            for (int i = 0; i < n; ++i)
            {
                l[i] *= gain[i];
                r[i] *= gain[i];
            }
        }

#if defined(__SSE2__)
        if constexpr (stereo)
        {
            auto state = colour.pairState();
            for (int i = 0; i < n; ++i)
            {
                const float d = drive.next();
                const float g = gate.next() * trim.next();
                const auto y = g * colour.processPair (state, StereoLanes::of (l[i], r[i]), d);
                outL[i] = y.left();
                outR[i] = y.right();
            }
            colour.storePairState (state);
            continue;
        }
#endif
        for (int i = 0; i < n; ++i)
        {
            const float d = drive.next();
            const float g = gate.next() * trim.next();
            outL[i] = g * colour.processSample (0, l[i], d);
            if constexpr (stereo)
                outR[i] = g * colour.processSample (1, r[i], d);
        }
    }
}
} // namespace corvane
