/*
 * Processes the bus signal in place: saturation and EQ, push, width, space, then a mix against the
 * cleaned input with output gain. prepare() sizes the dry buffers, and their length limits the
 * chunks into which process() cuts a block. For each chunk the control targets are set first, then
 * the dry copy is taken, then the stages run in a fixed order. Ramps, filter state and the
 * correlation reading carry over from chunk to chunk.
 */
#include "processor/dsp/BusPath.h"

#include "processor/dsp/BlockLoops.h"
#include "processor/dsp/LaneSets.h"

namespace corvane
{
namespace
{
// All Saturation (0..2) as the colour stage's drive.
constexpr float allSaturationToDrive = 0.6f;

// Glide times of the control ramps.
constexpr double controlRampSeconds = 0.02;
constexpr double mixRampSeconds = 0.015;

// The correlation meter follows with a 300 ms time constant, defined per step of 512
// samples and applied to a chunk of any length.
constexpr double correlationSeconds = 0.3;
constexpr int correlationStep = 512;
} // namespace

void BusPath::prepare (double newSampleRate, int numChannels, int historyLength)
{
    sampleRate = newSampleRate;
    // Limited to two, as there are just a left and a right dry buffer.
    channelCount = std::clamp (numChannels, 1, 2);

    colour.prepare (sampleRate, channelCount);
    colour.setVariation (colour.getVariation());
    colour.reset();
    colour.setVariation (busColourVariation);

    eq.prepare (sampleRate, channelCount);
    push.prepare (sampleRate);
    width.prepare (sampleRate);
    space.prepare (sampleRate, channelCount);

    // At least 16 samples, so a length of 0 or less still leaves process() a usable chunk size.
    // Old contents need no clearing, because cleanInput() overwrites the part a chunk uses before
    // it is read.
    const auto length = (size_t) std::max (historyLength, 16);
    dryLeft.resize (length, 0.0f);
    dryRight.resize (length, 0.0f);

    driveRamp.setStepTime (controlRampSeconds, sampleRate);
    widthRamp.setStepTime (controlRampSeconds, sampleRate);
    spaceRamp.setStepTime (controlRampSeconds, sampleRate);
    mixRamp.setStepTime (mixRampSeconds, sampleRate);
    gainRamp.setStepTime (controlRampSeconds, sampleRate);
    // The targets are zero or more, so -1 cannot be a real setting; it marks the ramps as unset
    // and followTargets() then jumps to the first targets instead of gliding up from a stale
    // value.
    for (auto* r : { &driveRamp, &widthRamp, &spaceRamp, &mixRamp, &gainRamp })
        r->value = -1.0f;

    correlation = 1.0f;
    // At 48 kHz this is 1 - exp(-512 / 14400), about 0.035 per 512 samples.
    correlationCoefficient = (float) (1.0 - std::exp (-(double) correlationStep / (correlationSeconds * sampleRate)));
}

void BusPath::process (float* const* channels, int numChannels, int len, const BusSettings& s) noexcept
{
    const int history = (int) dryLeft.size();
    if (history == 0 || len <= 0 || numChannels <= 0)
        return;

    // The right channel takes part only if both prepare() and this call provide two channels.
    const bool stereo = numChannels >= 2 && channelCount == 2;
    float* left = channels[0];
    float* right = stereo ? channels[1] : nullptr;
    // Reset once per block, not per chunk, because cleanInput() carries the maximum from one chunk
    // into the next.
    inputPeak[0] = inputPeak[1] = 0.0f;

    // With 512 samples of history, a block of 1000 runs as chunks of 512 and 488.
    for (int start = 0; start < len;)
    {
        const int count = std::min (len - start, history);
        processChunk (left + start, stereo ? right + start : nullptr, count, s);
        start += count;
    }
}

void BusPath::processChunk (float* left, float* right, int count, const BusSettings& s) noexcept
{
    // Comes first because it updates the EQ's active flag and the ramp targets that the stages
    // below use.
    followTargets (s, count);
    // Must precede the saturation, which overwrites the same buffers; afterwards the dry signal
    // would be gone.
    cleanInput (left, right, count);
    const auto chunk = ChunkChannels::inPlace (left, right);
    forEachLaneSet (
        chunk, [&] (auto lanes, LinearRamp& drive) { saturateAndEqualise (lanes, count, drive); }, driveRamp);
    push.process (left, right, count);
    widen (left, right, count);
    forEachLaneSet (
        chunk, [&] (auto lanes, LinearRamp& amount) { addSpace (lanes, count, amount); }, spaceRamp);
    mixAndMeasure (left, right, count);
}

void BusPath::followTargets (const BusSettings& s, int count) noexcept
{
    // An allsat of 1 gives a drive of 0.6, and the upper limit of 2 gives 1.2.
    driveRamp.target = std::clamp (s.allsat, 0.0f, 2.0f) * allSaturationToDrive;
    // A section that is switched off gets the target 0 instead of being bypassed, so it fades out
    // along its glide.
    const float pushTarget = s.pushOn ? std::clamp (s.push, 0.0f, 1.0f) : 0.0f;
    widthRamp.target = s.widthOn ? std::clamp (s.width, 0.0f, 1.0f) : 0.0f;
    spaceRamp.target = s.spaceOn ? std::clamp (s.space, 0.0f, 1.0f) : 0.0f;
    mixRamp.target = std::clamp (s.mix, 0.0f, 1.0f);
    gainRamp.target = decibelsToGain (params::busout.clamp (s.busOutDb));

    // prepare() unsets the five ramps together, so testing one is enough.
    if (driveRamp.isUnset())
    {
        for (auto* r : { &driveRamp, &widthRamp, &spaceRamp, &mixRamp, &gainRamp })
            r->jumpToTarget();
        push.jumpTo (pushTarget);
    }

    eq.beginChunk (s.eqDb, s.eqOn, count);
    push.beginChunk (pushTarget, s.flood, count);
}

// Cleans the input in place, keeps it as the dry history and takes the input peaks.
void BusPath::cleanInput (float* left, float* right, int count) noexcept
{
    inputPeak[0] = blockloops::cleanCopyWithPeak (left, dryLeft.data(), count, inputPeak[0]);
    // In mono the second peak repeats the first.
    inputPeak[1] = right != nullptr ? blockloops::cleanCopyWithPeak (right, dryRight.data(), count, inputPeak[1]) : inputPeak[0];
}

template <typename Lanes>
void BusPath::saturateAndEqualise (Lanes lanes, int count, LinearRamp& drive) noexcept
{
    // beginChunk() settles this for the whole chunk, so one read is enough; with flat bands the
    // filters are skipped.
    const bool eqActive = eq.isActive();
    typename Lanes::template Pass<ColourStage> saturate { colour, lanes };
    typename Lanes::template Pass<BusEq> equalise { eq, lanes };

    forEachSample (
        count,
        [&] (int i, float d) {
            auto y = saturate (lanes.get (i), d);
            if (eqActive)
                y = equalise (y);
            lanes.put (i, y);
        },
        drive);
}

// Each ramp steps once per sample in its own stage, whether or not the stage runs.
void BusPath::widen (float* left, float* right, int count) noexcept
{
    if (right != nullptr)
    {
        width.process (left, right, count, widthRamp);
    }
    else
    {
        forEachSample (
            count, [] (int, float) {}, widthRamp);
    }
}

template <typename Lanes>
void BusPath::addSpace (Lanes lanes, int count, LinearRamp& amount) noexcept
{
    typename Lanes::template Pass<SpaceStage> addHarmonics { space, lanes };

    forEachSample (
        count, [&] (int i, float a) { lanes.put (i, addHarmonics (lanes.get (i), a)); }, amount);
}

// Mix against the dry history, Bus Output, and the output correlation. The sums run in
// sample order, so they come out the same whichever loop takes a sample.
void BusPath::mixAndMeasure (float* left, float* right, int count) noexcept
{
    const float* dryL = dryLeft.data();
    const float* dryR = dryRight.data();
    double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;

    auto mixSample = [&] (int i, float mix, float gain) {
        // Gain applies after the blend and so scales dry and wet alike: dry 0.2, wet 0.6, mix 0.5
        // and gain 2 give (0.2 + 0.2) * 2 = 0.8.
        const float outL = (dryL[i] + mix * (left[i] - dryL[i])) * gain;
        left[i] = outL;
        // In mono the right value equals the left, which makes the correlation 1.
        float outR = outL;

        if (right != nullptr)
        {
            outR = (dryR[i] + mix * (right[i] - dryR[i])) * gain;
            right[i] = outR;
        }

        sumLL += (double) outL * outL;
        sumRR += (double) outR * outR;
        sumLR += (double) outL * outR;
    };

    // While either ramp moves, sample by sample; settled, their values hold.
    int i = 0;
    for (; i < count && ! (mixRamp.isSettled() && gainRamp.isSettled()); ++i)
        mixSample (i, mixRamp.next(), gainRamp.next());

    // Read after the loop above, when both ramps have settled or the chunk is used up and the
    // loops below have nothing to do.
    const float mix = mixRamp.value, gain = gainRamp.value;
#if defined(__SSE2__)
    if (right != nullptr)
    {
        const __m128 m = _mm_set1_ps (mix), g = _mm_set1_ps (gain);
        // squares holds the left sum in its low lane and the right sum in its high lane; cross
        // holds the same left-right sum in both.
        __m128d squares = _mm_setr_pd (sumLL, sumRR), cross = _mm_set1_pd (sumLR);
        auto add = [&] (__m128 pair) {
            const __m128d d = _mm_cvtps_pd (pair); // left, right of one sample
            squares = _mm_add_pd (squares, _mm_mul_pd (d, d));
            // The shuffle swaps the two lanes, so each product is left times right.
            cross = _mm_add_pd (cross, _mm_mul_pd (d, _mm_shuffle_pd (d, d, 1)));
        };

        for (; i + 4 <= count; i += 4)
        {
            const __m128 dl = _mm_loadu_ps (dryL + i), dr = _mm_loadu_ps (dryR + i);
            const __m128 outL = _mm_mul_ps (_mm_add_ps (dl, _mm_mul_ps (m, _mm_sub_ps (_mm_loadu_ps (left + i), dl))), g);
            const __m128 outR = _mm_mul_ps (_mm_add_ps (dr, _mm_mul_ps (m, _mm_sub_ps (_mm_loadu_ps (right + i), dr))), g);
            _mm_storeu_ps (left + i, outL);
            _mm_storeu_ps (right + i, outR);

            // Interleaving gives l0 r0 l1 r1 and l2 r2 l3 r3. add() converts only the lower two
            // floats, so movehl brings down each upper pair, and samples are summed in the order
            // 0, 1, 2, 3 as in the scalar loop.
            const __m128 first = _mm_unpacklo_ps (outL, outR), second = _mm_unpackhi_ps (outL, outR);
            add (first);
            add (_mm_movehl_ps (first, first));
            add (second);
            add (_mm_movehl_ps (second, second));
        }

        sumLL = _mm_cvtsd_f64 (squares);
        sumRR = _mm_cvtsd_f64 (_mm_unpackhi_pd (squares, squares));
        sumLR = _mm_cvtsd_f64 (cross);
    }
#endif
    // Takes the up to three samples left by the four-wide loop, or everything remaining when that
    // loop did not run.
    for (; i < count; ++i)
        mixSample (i, mix, gain);

    const double p = std::sqrt (sumLL * sumRR);
    // Near silence p approaches 0, so the division is skipped and the reading heads for 1.
    // Opposite channels, such as sums of 4, 4 and -4, give -4 / 4 = -1.
    const float corr = p > 1e-12 ? (float) (sumLR / p) : 1.0f;
    // The exponent scales the smoothing with chunk length: 1024 samples count as two steps, so one
    // long chunk moves the meter as far as two short ones with the same corr.
    const float factor = 1.0f - std::pow (1.0f - correlationCoefficient, (float) count / (float) correlationStep);
    correlation += factor * (corr - correlation);
}
} // namespace corvane
