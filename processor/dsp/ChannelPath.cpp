#include "processor/dsp/ChannelPath.h"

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
    trim.target = decibelsToGain (std::clamp (s.trimDb, -12.0f, 12.0f));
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

template <bool stereo, bool compressing>
void ChannelPath::run (float* left, float* right, int len) noexcept
{
    // Locals let the compiler keep the per-sample state in registers.
    float power = detectorPower, env = envelope, gc = gainChange, compGain = decibelsToGain (-gainChange);
    const float pc = powerCoefficient, ac = attackCoefficient, rc = releaseCoefficient, thr = threshold;

    for (int i = 0; i < len; ++i)
    {
        const float d = drive.next();
        const float gain = gate.next() * trim.next();

        float l = cleanSample (left[i]);
        float r = stereo ? cleanSample (right[i]) : l;

        if constexpr (compressing)
        {
            power += (0.5f * (l * l + r * r) - power) * pc;
            const float over = 10.0f * std::log10 (power + 1e-20f) - thr;
            const float wanted = over <= -3.0f ? 0.0f
                                 : over >= 3.0f ? over / 3.0f
                                                : (over + 3.0f) * (over + 3.0f) / 36.0f;
            const float newEnv = env + (wanted - env) * (wanted > env ? ac : rc);

            // The gain only moves with the envelope; a settled envelope keeps it.
            if (newEnv != env)
            {
                env = newEnv;
                gc = 6.0f * std::tanh (env / 6.0f);
                compGain = decibelsToGain (-gc);
            }

            l *= compGain;
            r *= compGain;
        }

        left[i] = gain * colour.processSample (0, l, d);
        if constexpr (stereo)
            right[i] = gain * colour.processSample (1, r, d);
    }

    detectorPower = power;
    envelope = env;
    gainChange = gc;
}
} // namespace corvane
