/*
 * Runs one strip's audio in place through a gentle compressor, a colour stage and a combined gate
 * and trim gain. prepare comes first: it derives the coefficients for the sample rate and marks
 * the gliding values as unset. process then sets the targets once per block and picks one of four
 * forms of run, which cuts the block into pieces, cleans them into scratch buffers, compresses
 * them if needed and lets colourPiece write the output. Detector power, envelope and ramps carry
 * over from piece to piece and from block to block.
 */
#include "processor/dsp/ChannelPath.h"

#include "processor/dsp/FastMath.h"
#include "processor/dsp/LaneSets.h"

namespace corvane
{
namespace
{
// The compressor's detector: power follows with 30 ms, the gain change attacks with 30 ms
// and releases with 120 ms.
constexpr double detectorSeconds = 0.03;
constexpr double attackSeconds = 0.03;
constexpr double releaseSeconds = 0.12;
constexpr float silentPower = 1e-12f;

// Glide times of the colour drive, the mute/solo gate and the trim.
constexpr double driveRampSeconds = 0.02;
constexpr double gateRampSeconds = 0.01;
constexpr double trimRampSeconds = 0.02;
} // namespace

void ChannelPath::prepare (double newSampleRate, int numChannels) noexcept
{
    sampleRate = newSampleRate;
    channelCount = std::clamp (numChannels, 1, 2);

    colour.prepare (sampleRate, channelCount);
    // Setting the current variation again looks idle, but colour.prepare just stores the rate;
    // this call recomputes the filter cutoffs for it.
    colour.setVariation (colour.getVariation());
    colour.reset();

    powerCoefficient = smoothingCoefficient (detectorSeconds, sampleRate);
    attackCoefficient = smoothingCoefficient (attackSeconds, sampleRate);
    releaseCoefficient = smoothingCoefficient (releaseSeconds, sampleRate);
    // 1e-12 is -120 dB, far below the lowest threshold, so the compressor starts at rest.
    detectorPower = silentPower;
    envelope = 0.0f;
    gainChange = 0.0f;
    publishedGainChange = 0.0f;

    // The times are per unit of value: at 48 kHz the gate moves 1/480 per sample and closes in 480
    // samples, while a drive going from 0 to 2 takes 40 ms.
    drive.setStepTime (driveRampSeconds, sampleRate);
    gate.setStepTime (gateRampSeconds, sampleRate);
    trim.setStepTime (trimRampSeconds, sampleRate);
    // Negative means unset, so the first block starts at its targets instead of gliding up from
    // -1.
    drive.value = gate.value = trim.value = compAmount = -1.0f;
}

void ChannelPath::process (float* const* channels, int numChannels, int len, const ChannelSettings& s) noexcept
{
    if (len <= 0 || numChannels <= 0)
        return;

    constexpr float maxDrive = 2.0f; // Tone 100 % under a Bus at All Saturation 200 %
    drive.target = std::clamp (s.busDrive * s.tone, 0.0f, maxDrive);
    gate.target = (s.muted || s.soloSilenced) ? 0.0f : 1.0f;
    trim.target = decibelsToGain (params::trim.clamp (s.trimDb));
    compTarget = std::clamp (s.comp, 0.0f, 1.0f);

    for (auto* r : { &drive, &gate, &trim })
        if (r->isUnset())
            r->jumpToTarget();

    // compAmount is a plain float, not a LinearRamp, so it needs its own unset check; its targets
    // are never negative.
    if (compAmount < 0.0f)
        compAmount = compTarget;

    // A block of 512 samples covers 1.5 % of the remaining distance, one of 100 the minimum of 1
    // %. Landing exactly on 0 is what lets the compressor switch off soon after Comp is turned
    // down.
    glideOncePerBlock (compAmount, compTarget, len);

    // The threshold falls from -8 dB (Comp 0) to -32 dB (Comp 100 %).
    constexpr float offAmount = 1e-6f, thresholdRangeDb = 24.0f, topThresholdDb = 8.0f;
    const float amount = std::clamp (compAmount, 0.0f, 1.0f);
    const bool compressing = amount > offAmount;
    // Comp at 50 % gives -(0.5 * 24) - 8 = -20 dB.
    threshold = -(amount * thresholdRangeDb) - topThresholdDb;

    // A path prepared for one channel processes just the first, even when handed two.
    const bool stereo = numChannels >= 2 && channelCount == 2;
    float* left = channels[0];
    float* right = stereo ? channels[1] : nullptr;

    if (stereo)
        compressing ? run<true, true> (left, right, len) : run<true, false> (left, right, len);
    else
        compressing ? run<false, true> (left, right, len) : run<false, false> (left, right, len);

    // While the compressor is off, detector and envelope keep their last values and resume from
    // them, so the reading is forced to 0 here.
    publishedGainChange = compressing ? gainChange : 0.0f;
}

namespace
{
constexpr int piece = 256;

// The gain curve: a 6 dB wide soft knee around the threshold, a third of the overshoot
// above it, and a gain change that saturates toward 6 dB.
constexpr float kneeHalfWidthDb = 3.0f;
constexpr float reductionPerDb = 3.0f; // overshoot divided by this
// With this divisor the knee meets the straight line: 3 dB over the threshold gives 6 * 6 / 36 = 1
// dB, the same as 3 / 3, and the slopes agree there too.
constexpr float kneeDivisor = 36.0f;   // 2 x knee width x reductionPerDb
constexpr float maxGainChangeDb = 6.0f;
constexpr float levelFloor = 1e-20f; // keeps the logarithm finite
} // namespace

template <bool stereo, bool compressing>
void ChannelPath::run (float* left, float* right, int len) noexcept
{
    float l[piece], r[piece];

    for (int base = 0; base < len; base += piece)
    {
        const int n = std::min (piece, len - base);
        float* outL = left + base;
        // right is null for mono and must not be offset.
        float* outR = stereo ? right + base : nullptr;

        for (int i = 0; i < n; ++i)
        {
            l[i] = cleanSample (outL[i]);
            // The copy lets the detector average two equal powers, so a mono signal reads the same
            // level as that signal on both channels.
            r[i] = stereo ? cleanSample (outR[i]) : l[i];
        }

        if constexpr (compressing)
            compressPiece (l, r, n);

        colourPiece (l, stereo ? r : nullptr, outL, outR, n);
    }
}

// Works in three passes: levels from the samples before any gain, then the envelope, then the
// gains. Both channels get the same gain, which keeps the stereo image in place.
void ChannelPath::compressPiece (float* l, float* r, int n) noexcept
{
    // The detector's recurrences are cheap; the logarithms and gains between them are
    // done lane-parallel over the piece.
    float level[piece], gain[piece];
    const float pc = powerCoefficient, ac = attackCoefficient, rc = releaseCoefficient, thr = threshold;

    float power = detectorPower;
    for (int i = 0; i < n; ++i)
    {
        power += (0.5f * (l[i] * l[i] + r[i] * r[i]) - power) * pc;
        level[i] = power + levelFloor;
    }
    detectorPower = power;

    fastmath::mapLanes (
        level, level, n,
        [] (auto x) { return fastmath::powerToDecibels (x); },
        [] (float x) { return fastmath::powerToDecibels (x); });

    float env = envelope;
    for (int i = 0; i < n; ++i)
    {
        const float over = level[i] - thr;
        // With the threshold at -20 dB, a level of -8 dB is 12 dB over and asks for 4 dB; a level
        // right at the threshold asks for 9 / 36 = 0.25 dB.
        const float wanted = over <= -kneeHalfWidthDb  ? 0.0f
                             : over >= kneeHalfWidthDb ? over / reductionPerDb
                                                       : (over + kneeHalfWidthDb) * (over + kneeHalfWidthDb) / kneeDivisor;
        // A rising demand uses the attack coefficient, a falling one the release.
        env += (wanted - env) * (wanted > env ? ac : rc);
        gain[i] = env;
    }
    envelope = env;
    // The limit acts on the smoothed envelope: 4 dB becomes 6 * tanh (4 / 6), about 3.5 dB. The
    // value after the piece's last sample becomes the meter reading.
    gainChange = maxGainChangeDb * fastmath::tanh (env / maxGainChangeDb);

#if defined(__SSE2__)
    // Must stay the same formula as the scalar form below, which handles the samples left over
    // after groups of four; a piece of 101 samples ends on one of those.
    auto gainOfEnvelope = [] (__m128 e) {
        const __m128 limit = _mm_set1_ps (maxGainChangeDb);
        const __m128 gc = _mm_mul_ps (limit, fastmath::tanh (_mm_div_ps (e, limit)));
        return fastmath::decibelsToGain (_mm_sub_ps (_mm_setzero_ps(), gc));
    };
#else
    auto gainOfEnvelope = [] (float e) { return fastmath::decibelsToGain (-(maxGainChangeDb * fastmath::tanh (e / maxGainChangeDb))); };
#endif
    fastmath::mapLanes (gain, gain, n, gainOfEnvelope,
                        [] (float e) { return fastmath::decibelsToGain (-(maxGainChangeDb * fastmath::tanh (e / maxGainChangeDb))); });

    for (int i = 0; i < n; ++i)
    {
        l[i] *= gain[i];
        r[i] *= gain[i];
    }
}

// Gate and trim multiply after the saturation, so they don't change how hard the curve is driven,
// while the compressor's gain does. A closed gate still runs the colour stage, so its filters keep
// following the input.
void ChannelPath::colourPiece (const float* l, const float* r, float* outL, float* outR, int n) noexcept
{
    forEachLaneSet (
        ChunkChannels { l, r, outL, outR }, [&] (auto lanes, LinearRamp& driveRamp, LinearRamp& gateRamp, LinearRamp& trimRamp) {
            typename decltype (lanes)::template Pass<ColourStage> saturate { colour, lanes };
            forEachSample (
                n, [&] (int i, float d, float g, float t) { lanes.put (i, (g * t) * saturate (lanes.get (i), d)); }, driveRamp, gateRamp,
                trimRamp);
        },
        drive, gate, trim);
}
} // namespace corvane
