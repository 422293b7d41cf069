#include "processor/dsp/WidthStage.h"

#include "processor/dsp/FastMath.h"

#include <cstring>

namespace corvane
{
namespace
{
// The side signal splits at 130 Hz (the lows pass unlifted) and above it into four bands
// at 550 Hz, 2 kHz and 8 kHz.
constexpr double sideSplitHz = 130.0;
constexpr float butterworthDivisor = 1.4142f;
constexpr double bandSplitHz[] { 550.0, 2000.0, 8000.0 };

// Short- and long-term band powers, and each band's lift attack and release.
constexpr double fastPowerSeconds = 0.03, slowPowerSeconds = 2.5;
constexpr double liftAttackSeconds[] { 0.06, 0.03, 0.012, 0.012 };
constexpr double liftReleaseSeconds[] { 0.15, 0.15, 0.3, 0.15 };

// A band's lift follows how far its short-term level rises above its long-term one plus
// 3 dB, through a 6 dB soft knee (divisor 2 x knee width), saturating toward 2 dB; at
// Width 100 % the whole side also rises by 30 %.
constexpr float liftMarginDb = 3.0f, liftKneeDivisor = 12.0f, maxLiftDb = 2.0f;
constexpr float sideGainAtFullWidth = 0.3f;
constexpr float offWidth = 1e-6f;
constexpr float levelFloor = 1e-20f, silentPower = 1e-12f;

// The smallest power whose level, as the library's log10 gives it, is above -60 dB: the
// gate then opens on exactly the same samples whichever logarithm the levels use.
float gateOpeningPower() noexcept
{
    auto above = [] (uint32_t bits) {
        float v;
        std::memcpy (&v, &bits, sizeof v);
        return 10.0f * std::log10 (v) > -60.0f;
    };

    uint32_t lo = 0x35000000u, hi = 0x36000000u; // about 4.8e-7 and 1.9e-6
    while (hi - lo > 1)
    {
        const uint32_t mid = lo + (hi - lo) / 2;
        (above (mid) ? hi : lo) = mid;
    }

    float v;
    std::memcpy (&v, &hi, sizeof v);
    return v;
}
} // namespace

void WidthStage::prepare (double sampleRate) noexcept
{
    static const float opening = gateOpeningPower();
    gatePower = opening;

    for (auto& b : sideLow)
    {
        b.c = makeLowPassCoefficients (sideSplitHz, butterworthDivisor, sampleRate);
        b.reset();
    }

    for (auto& b : sideHigh)
    {
        b.c = makeHighPassCoefficients (sideSplitHz, butterworthDivisor, sampleRate);
        b.reset();
    }

    for (int i = 0; i < 3; ++i)
    {
        split[i].setCutoff (bandSplitHz[i], sampleRate);
        split[i].reset();
    }

    for (int b = 0; b < numBands; ++b)
    {
        fastPower[b] = slowPower[b] = silentPower;
        envelope[b] = 0.0f;
        attackC[b] = smoothingCoefficient (liftAttackSeconds[b], sampleRate);
        releaseC[b] = smoothingCoefficient (liftReleaseSeconds[b], sampleRate);
    }

    fastC = smoothingCoefficient (fastPowerSeconds, sampleRate);
    slowC = smoothingCoefficient (slowPowerSeconds, sampleRate);
}

void WidthStage::process (float* left, float* right, int count, LinearRamp& width) noexcept
{
#if defined(__SSE2__)
    // The four bands side by side, one lane each. The recurrences (filters, powers,
    // envelopes) run in their own passes over a piece of samples; the logarithms, the
    // lift curve and the gains between them have no recurrence and overlap freely.
    using namespace fastmath;
    constexpr int piece = 128;
    __m128 bands[piece], fastPlus[piece], slowPlus[piece];
    float widths[piece], mids[piece], sides[piece], lowSides[piece];

    __m128 fast = _mm_loadu_ps (fastPower), slow = _mm_loadu_ps (slowPower), env = _mm_loadu_ps (envelope);
    const __m128 attack = _mm_loadu_ps (attackC), release = _mm_loadu_ps (releaseC);
    const __m128 fc = _mm_set1_ps (fastC), sc = _mm_set1_ps (slowC), tiny = _mm_set1_ps (levelFloor), gate = _mm_set1_ps (gatePower);
    const __m128 three = _mm_set1_ps (liftMarginDb), half = _mm_set1_ps (0.5f);

    LaneBiquad sideSplit[2];
    for (int k = 0; k < 2; ++k)
    {
        const auto& lo = sideLow[k];
        const auto& hi = sideHigh[k];
        sideSplit[k] = { StereoLanes::of (lo.c.b0, hi.c.b0), StereoLanes::of (lo.c.b1, hi.c.b1), StereoLanes::of (lo.c.b2, hi.c.b2),
                         StereoLanes::of (lo.c.a1, hi.c.a1), StereoLanes::of (lo.c.a2, hi.c.a2),
                         StereoLanes::of (lo.s1, hi.s1), StereoLanes::of (lo.s2, hi.s2) };
    }

    for (int base = 0; base < count; base += piece)
    {
        const int n = std::min (piece, count - base);
        float* l = left + base;
        float* r = right + base;

        // A settled width holds over the piece; a moving one steps per sample.
        const bool steady = width.isSettled();
        const float steadyWidth = width.value;
        if (! steady)
            forEachSample (
                n, [&] (int i, float w) { widths[i] = w; }, width);

        for (int i = 0; i < n; ++i)
        {
            mids[i] = (l[i] + r[i]) * 0.5f;
            sides[i] = (l[i] - r[i]) * 0.5f;
        }

        for (int i = 0; i < n; ++i)
        {
            // Low-pass half in lane 0, high-pass half in lane 1.
            const StereoLanes halves = sideSplit[1].process (sideSplit[0].process (StereoLanes::both (sides[i])));
            lowSides[i] = halves.left();
            const float highSide = halves.right();

            const float b0 = split[0].lowPass (highSide);
            const float r1 = highSide - b0;
            const float b1 = split[1].lowPass (r1);
            const float r2 = r1 - b1;
            const float b2 = split[2].lowPass (r2);
            const __m128 band = _mm_setr_ps (b0, b1, b2, r2 - b2);
            bands[i] = band;

            const __m128 sq = _mm_mul_ps (band, band);
            fast = _mm_add_ps (fast, _mm_mul_ps (_mm_sub_ps (sq, fast), fc));
            slow = _mm_add_ps (slow, _mm_mul_ps (_mm_sub_ps (sq, slow), sc));
            fastPlus[i] = _mm_add_ps (fast, tiny);
            slowPlus[i] = _mm_add_ps (slow, tiny);
        }

        // The lift each band wants: 0 to 2 dB as its short-term level rises above its long-term one.
        for (int i = 0; i < n; ++i)
        {
            __m128 e = _mm_sub_ps (powerToDecibels (fastPlus[i]), _mm_add_ps (powerToDecibels (slowPlus[i]), three));
            const __m128 knee = _mm_div_ps (_mm_mul_ps (_mm_add_ps (e, three), _mm_add_ps (e, three)), _mm_set1_ps (liftKneeDivisor));
            e = select (_mm_cmple_ps (e, _mm_set1_ps (-liftMarginDb)), _mm_setzero_ps(), select (_mm_cmplt_ps (e, three), knee, e));

            const __m128 x = _mm_min_ps (_mm_max_ps (_mm_mul_ps (half, e), _mm_set1_ps (-4.97f)), _mm_set1_ps (4.97f));
            const __m128 x2 = _mm_mul_ps (x, x);
            __m128 clip = _mm_div_ps (_mm_mul_ps (x, _mm_add_ps (x2, _mm_set1_ps (27.0f))),
                                      _mm_add_ps (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (9.0f), x), x), _mm_set1_ps (27.0f)));
            clip = _mm_min_ps (_mm_max_ps (clip, _mm_set1_ps (-1.0f)), _mm_set1_ps (1.0f));
            // 2 x softClipCurve (e / 2), lane by lane.
            fastPlus[i] = _mm_and_ps (_mm_cmpge_ps (fastPlus[i], gate), _mm_mul_ps (_mm_set1_ps (maxLiftDb), clip));
        }

        for (int i = 0; i < n; ++i)
        {
            const __m128 wanted = fastPlus[i];
            env = _mm_add_ps (env, _mm_mul_ps (_mm_sub_ps (wanted, env), select (_mm_cmpgt_ps (wanted, env), attack, release)));
            slowPlus[i] = env;
        }

        // The lifted side only matters while the width is up.
        auto widen = [&] (int i, float w) {
            float lifted[numBands];
            _mm_storeu_ps (lifted, _mm_mul_ps (bands[i], decibelsToGain (_mm_mul_ps (_mm_set1_ps (w), slowPlus[i]))));
            const float side = ((lifted[0] + lifted[1]) + lifted[2]) + lifted[3];
            const float widened = side * (1.0f + sideGainAtFullWidth * w) + lowSides[i];
            l[i] = mids[i] + widened;
            r[i] = mids[i] - widened;
        };

        if (steady)
        {
            if (steadyWidth > offWidth)
                for (int i = 0; i < n; ++i)
                    widen (i, steadyWidth);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                if (widths[i] > offWidth)
                    widen (i, widths[i]);
        }
    }

    for (int k = 0; k < 2; ++k)
    {
        sideLow[k].s1 = sideSplit[k].s1.left();
        sideHigh[k].s1 = sideSplit[k].s1.right();
        sideLow[k].s2 = sideSplit[k].s2.left();
        sideHigh[k].s2 = sideSplit[k].s2.right();
    }

    _mm_storeu_ps (fastPower, fast);
    _mm_storeu_ps (slowPower, slow);
    _mm_storeu_ps (envelope, env);
#else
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
        float side = 0.0f;

        for (int b = 0; b < numBands; ++b)
        {
            const float sq = band[b] * band[b];
            fastPower[b] += (sq - fastPower[b]) * fastC;
            slowPower[b] += (sq - slowPower[b]) * slowC;
            const float fast = fastPower[b] + levelFloor;
            float wanted = 0.0f;

            if (fast >= gatePower)
            {
                float e = fastmath::powerToDecibels (fast) - (fastmath::powerToDecibels (slowPower[b] + levelFloor) + liftMarginDb);
                e = e <= -liftMarginDb ? 0.0f : (e < liftMarginDb ? (e + liftMarginDb) * (e + liftMarginDb) / liftKneeDivisor : e);
                wanted = maxLiftDb * softClipCurve (0.5f * e);
            }

            envelope[b] += (wanted - envelope[b]) * (wanted > envelope[b] ? attackC[b] : releaseC[b]);
            side += band[b] * fastmath::decibelsToGain (w * envelope[b]);
        }

        if (w > offWidth)
        {
            const float widened = side * (1.0f + sideGainAtFullWidth * w) + lowSide;
            left[i] = mid + widened;
            right[i] = mid - widened;
        }
    }
#endif
}
} // namespace corvane
