#include "processor/dsp/PushStage.h"

namespace corvane
{
void PushStage::prepare (double sampleRate) noexcept
{
    powerC = smoothingCoefficient (0.03, sampleRate);
    slowAttackC = smoothingCoefficient (0.06, sampleRate);
    fastAttackC = smoothingCoefficient (0.03, sampleRate);
    shortReleaseC = smoothingCoefficient (0.08, sampleRate);
    longReleaseC = smoothingCoefficient (0.35, sampleRate);
    memoryC = smoothingCoefficient (1.5, sampleRate);
    fastLevelC = smoothingCoefficient (0.005, sampleRate);
    slowLevelC = smoothingCoefficient (0.05, sampleRate);
    transientAttackC = smoothingCoefficient (0.002, sampleRate);
    transientReleaseC = smoothingCoefficient (0.06, sampleRate);

    power = 1e-12f;
    envelope = memory = transient = 0.0f;
    fastLevel = slowLevel = -80.0f;
    floodStep = (float) (2.0 / (0.12 * sampleRate));
    floodPosition = floodTarget = -1.0f;
    first = true;
    smoothedPush = -1.0f;
    reading = 0.0f;
}

void PushStage::beginChunk (float target, bool flood, int count) noexcept
{
    const float k = std::clamp ((float) count * 0.00003f, 0.01f, 0.2f);
    smoothedPush += k * (target - smoothedPush);
    if (std::abs (smoothedPush - target) < 0.001f)
        smoothedPush = target;

    amount = std::clamp (smoothedPush, 0.0f, 1.0f);
    offset = amount * 30.0f - 18.0f;
    floodTarget = flood ? 1.0f : -1.0f;
}

void PushStage::process (float* left, float* right, int count) noexcept
{
    if (amount <= 1e-6f)
    {
        reading = 0.0f;
        floodPosition = floodTarget;
        return;
    }

    if (first)
    {
        floodPosition = floodTarget;
        first = false;
    }

    if (right != nullptr)
        run<true> (left, right, count);
    else
        run<false> (left, left, count);
}

template <bool stereo>
void PushStage::run (float* left, float* right, int count) noexcept
{
    // The library calls sit outside the recurrences, so each pass keeps its state in
    // registers and the calls of one pass overlap.
    constexpr int piece = 256;
    float level[piece], env[piece], transientDb[piece], position[piece];
    const float liftScale = amount * 1.2f;

    for (int base = 0; base < count; base += piece)
    {
        const int n = std::min (piece, count - base);
        float* l = left + base;
        float* r = right + base;

        float pw = power;
        for (int i = 0; i < n; ++i)
        {
            const float rr = stereo ? r[i] : l[i];
            pw += ((l[i] * l[i] + rr * rr) * 0.5f - pw) * powerC;
            level[i] = pw + 1e-20f;
        }
        power = pw;

        for (int i = 0; i < n; ++i)
            level[i] = 10.0f * std::log10 (level[i]) + offset;

        float e = envelope, mem = memory, fast = fastLevel, slow = slowLevel, tr = transient, pos = floodPosition;
        for (int i = 0; i < n; ++i)
        {
            const float x = level[i] + 18.0f;
            const float wanted = x <= -3.0f ? 0.0f : x >= 3.0f ? x / 2.0f : (x + 3.0f) * (x + 3.0f) / 24.0f;

            const float weight = wanted > 6.0f ? 1.0f : wanted / 6.0f;
            const float attack = slowAttackC + weight * (fastAttackC - slowAttackC);
            mem += (e - mem) * memoryC;
            const float rel = mem > 2.0f ? 1.0f : mem * 0.5f;
            const float release = shortReleaseC + rel * (longReleaseC - shortReleaseC);
            e += (wanted - e) * (wanted > e ? attack : release);
            env[i] = e;

            fast += (level[i] - fast) * fastLevelC;
            slow += (level[i] - slow) * slowLevelC;
            const float t = std::clamp (fast - slow, 0.0f, 12.0f);
            const float lift = liftScale * t / 12.0f;
            tr += (lift - tr) * (lift > tr ? transientAttackC : transientReleaseC);
            transientDb[i] = tr;

            if (pos < floodTarget)
                pos = std::min (pos + floodStep, floodTarget);
            else if (pos > floodTarget)
                pos = std::max (pos - floodStep, floodTarget);
            position[i] = pos;
        }
        envelope = e;
        memory = mem;
        fastLevel = fast;
        slowLevel = slow;
        transient = tr;
        floodPosition = pos;

        float gc = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            gc = 3.0f * std::tanh (env[i] / 3.0f);
            const float gain = decibelsToGain (transientDb[i] + gc * position[i]);
            l[i] *= gain;
            if constexpr (stereo)
                r[i] *= gain;
        }

        reading = -gc * floodPosition;
    }
}
} // namespace corvane
