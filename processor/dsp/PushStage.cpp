#include "processor/dsp/PushStage.h"

#include "processor/dsp/FastMath.h"

namespace corvane
{
namespace
{
// Time constants, seconds: the RMS detector; attack between slow and fast as the wanted
// reduction grows to 6 dB; release between short and long as the 1.5 s memory of the
// envelope grows to 2 dB; the fast and slow levels whose difference is a transient, and
// the transient lift's own attack and release.
constexpr double detectorSeconds = 0.03;
constexpr double slowAttackSeconds = 0.06, fastAttackSeconds = 0.03;
constexpr double shortReleaseSeconds = 0.08, longReleaseSeconds = 0.35, memorySeconds = 1.5;
constexpr double fastLevelSeconds = 0.005, slowLevelSeconds = 0.05;
constexpr double transientAttackSeconds = 0.002, transientReleaseSeconds = 0.06;

// Flood glides from compression (-1) to expansion (+1) over 120 ms.
constexpr double floodSeconds = 0.12;

constexpr float silentPower = 1e-12f, silentLevelDb = -80.0f;
// Push shifts the detector's reading from -18 dB (Push 0) to +12 dB (Push 100 %); the
// curve's threshold sits 18 dB below the reading, so at Push 0 it is at 0 dBFS.
constexpr float pushRangeDb = 30.0f, restOffsetDb = 18.0f;
} // namespace

void PushStage::prepare (double sampleRate) noexcept
{
    powerC = smoothingCoefficient (detectorSeconds, sampleRate);
    slowAttackC = smoothingCoefficient (slowAttackSeconds, sampleRate);
    fastAttackC = smoothingCoefficient (fastAttackSeconds, sampleRate);
    shortReleaseC = smoothingCoefficient (shortReleaseSeconds, sampleRate);
    longReleaseC = smoothingCoefficient (longReleaseSeconds, sampleRate);
    memoryC = smoothingCoefficient (memorySeconds, sampleRate);
    fastLevelC = smoothingCoefficient (fastLevelSeconds, sampleRate);
    slowLevelC = smoothingCoefficient (slowLevelSeconds, sampleRate);
    transientAttackC = smoothingCoefficient (transientAttackSeconds, sampleRate);
    transientReleaseC = smoothingCoefficient (transientReleaseSeconds, sampleRate);

    power = silentPower;
    envelope = memory = transient = 0.0f;
    fastLevel = slowLevel = silentLevelDb;
    floodStep = (float) (2.0 / (floodSeconds * sampleRate));
    floodPosition = floodTarget = -1.0f;
    first = true;
    smoothedPush = -1.0f;
    reading = 0.0f;
}

void PushStage::beginChunk (float target, bool flood, int count) noexcept
{
    glideOncePerBlock (smoothedPush, target, count);

    // Push moves the detector's level against the fixed threshold, from -18 dB to +12 dB.
    amount = std::clamp (smoothedPush, 0.0f, 1.0f);
    offset = amount * pushRangeDb - restOffsetDb;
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
    // The recurrences run in their own passes over a piece of samples; the logarithms,
    // the gain curve and the gains between them have no recurrence and run four lanes
    // at a time.
    constexpr int piece = 256;
    float level[piece], env[piece], transientDb[piece], position[piece];

    // 2:1 above a 6 dB wide soft knee; the gain change saturates toward 3 dB.
    constexpr float kneeHalfWidthDb = 3.0f, ratio = 2.0f, kneeDivisor = 24.0f; // 2 x knee width x ratio
    constexpr float maxGainChangeDb = 3.0f;
    // Attack is fastest from 6 dB of wanted reduction on; release longest from 2 dB of memory on.
    constexpr float fastAttackDb = 6.0f, longReleaseDb = 2.0f;
    // A transient of up to 12 dB lifts by up to 1.2 dB at full Push.
    constexpr float maxTransientDb = 12.0f, maxLiftDb = 1.2f;
    constexpr float levelFloor = 1e-20f; // keeps the logarithm finite

    const float liftScale = amount * maxLiftDb;
    const float levelOffset = offset;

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
            level[i] = pw + levelFloor;
        }
        power = pw;

        fastmath::mapLanes (
            level, level, n, [] (auto x) { return fastmath::powerToDecibels (x); },
            [] (float x) { return fastmath::powerToDecibels (x); });

        float e = envelope, mem = memory, fast = fastLevel, slow = slowLevel, tr = transient;
        for (int i = 0; i < n; ++i)
        {
            const float lv = level[i] + levelOffset;
            const float x = lv + restOffsetDb;
            const float wanted = x <= -kneeHalfWidthDb  ? 0.0f
                                 : x >= kneeHalfWidthDb ? x / ratio
                                                        : (x + kneeHalfWidthDb) * (x + kneeHalfWidthDb) / kneeDivisor;

            const float weight = wanted > fastAttackDb ? 1.0f : wanted / fastAttackDb;
            const float attack = slowAttackC + weight * (fastAttackC - slowAttackC);
            mem += (e - mem) * memoryC;
            const float rel = mem > longReleaseDb ? 1.0f : mem * (1.0f / longReleaseDb);
            const float release = shortReleaseC + rel * (longReleaseC - shortReleaseC);
            e += (wanted - e) * (wanted > e ? attack : release);
            env[i] = e;

            fast += (lv - fast) * fastLevelC;
            slow += (lv - slow) * slowLevelC;
            const float t = std::clamp (fast - slow, 0.0f, maxTransientDb);
            const float lift = liftScale * t / maxTransientDb;
            tr += (lift - tr) * (lift > tr ? transientAttackC : transientReleaseC);
            transientDb[i] = tr;
        }
        envelope = e;
        memory = mem;
        fastLevel = fast;
        slowLevel = slow;
        transient = tr;

        // Flood glides per sample while it moves; settled, its position holds for the piece.
        const bool floodMoving = floodPosition != floodTarget;
        float pos = floodPosition;
        if (floodMoving)
        {
            for (int i = 0; i < n; ++i)
            {
                if (pos < floodTarget)
                    pos = std::min (pos + floodStep, floodTarget);
                else if (pos > floodTarget)
                    pos = std::max (pos - floodStep, floodTarget);
                position[i] = pos;
            }
            floodPosition = pos;
        }

        auto gainChange = [] (auto envelopeDb) { return maxGainChangeDb * fastmath::tanh (envelopeDb / maxGainChangeDb); };
        float* gain = level;
        int i = 0;
#if defined(__SSE2__)
        const __m128 limit = _mm_set1_ps (maxGainChangeDb), heldPosition = _mm_set1_ps (pos);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 gc = _mm_mul_ps (limit, fastmath::tanh (_mm_div_ps (_mm_loadu_ps (env + i), limit)));
            const __m128 p = floodMoving ? _mm_loadu_ps (position + i) : heldPosition;
            _mm_storeu_ps (gain + i, fastmath::decibelsToGain (_mm_add_ps (_mm_loadu_ps (transientDb + i), _mm_mul_ps (gc, p))));
        }
#endif
        for (; i < n; ++i)
            gain[i] = fastmath::decibelsToGain (transientDb[i] + gainChange (env[i]) * (floodMoving ? position[i] : pos));

        for (int k = 0; k < n; ++k)
        {
            l[k] *= gain[k];
            if constexpr (stereo)
                r[k] *= gain[k];
        }

        reading = -gainChange (env[n - 1]) * floodPosition;
    }
}
} // namespace corvane
