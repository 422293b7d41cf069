#include "processor/dsp/BusPath.h"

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
    channelCount = std::clamp (numChannels, 1, 2);

    colour.prepare (sampleRate, channelCount);
    colour.setVariation (colour.getVariation());
    colour.reset();
    colour.setVariation (busColourVariation);

    eq.prepare (sampleRate, channelCount);
    push.prepare (sampleRate);
    width.prepare (sampleRate);
    space.prepare (sampleRate, channelCount);

    const auto length = (size_t) std::max (historyLength, 16);
    dryLeft.resize (length, 0.0f);
    dryRight.resize (length, 0.0f);

    driveRamp.setStepTime (controlRampSeconds, sampleRate);
    widthRamp.setStepTime (controlRampSeconds, sampleRate);
    spaceRamp.setStepTime (controlRampSeconds, sampleRate);
    mixRamp.setStepTime (mixRampSeconds, sampleRate);
    gainRamp.setStepTime (controlRampSeconds, sampleRate);
    for (auto* r : { &driveRamp, &widthRamp, &spaceRamp, &mixRamp, &gainRamp })
        r->value = -1.0f;

    correlation = 1.0f;
    correlationCoefficient = (float) (1.0 - std::exp (-(double) correlationStep / (correlationSeconds * sampleRate)));
}

void BusPath::process (float* const* channels, int numChannels, int len, const BusSettings& s) noexcept
{
    const int history = (int) dryLeft.size();
    if (history == 0 || len <= 0 || numChannels <= 0)
        return;

    const bool stereo = numChannels >= 2 && channelCount == 2;
    float* left = channels[0];
    float* right = stereo ? channels[1] : nullptr;
    inputPeak[0] = inputPeak[1] = 0.0f;

    for (int start = 0; start < len;)
    {
        const int count = std::min (len - start, history);
        processChunk (left + start, stereo ? right + start : nullptr, count, s);
        start += count;
    }
}

void BusPath::processChunk (float* left, float* right, int count, const BusSettings& s) noexcept
{
    followTargets (s, count);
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
    driveRamp.target = std::clamp (s.allsat, 0.0f, 2.0f) * allSaturationToDrive;
    const float pushTarget = s.pushOn ? std::clamp (s.push, 0.0f, 1.0f) : 0.0f;
    widthRamp.target = s.widthOn ? std::clamp (s.width, 0.0f, 1.0f) : 0.0f;
    spaceRamp.target = s.spaceOn ? std::clamp (s.space, 0.0f, 1.0f) : 0.0f;
    mixRamp.target = std::clamp (s.mix, 0.0f, 1.0f);
    gainRamp.target = decibelsToGain (params::busout.clamp (s.busOutDb));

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
    float* dryL = dryLeft.data();
    float* dryR = dryRight.data();
    float peakL = inputPeak[0], peakR = inputPeak[1];

    for (int i = 0; i < count; ++i)
    {
        const float l = cleanSample (left[i]);
        left[i] = dryL[i] = l;
        peakL = std::max (peakL, std::abs (l));
    }

    if (right != nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            const float r = cleanSample (right[i]);
            right[i] = dryR[i] = r;
            peakR = std::max (peakR, std::abs (r));
        }
    }
    else
    {
        peakR = peakL;
    }

    inputPeak[0] = peakL;
    inputPeak[1] = peakR;
}

template <typename Lanes>
void BusPath::saturateAndEqualise (Lanes lanes, int count, LinearRamp& drive) noexcept
{
    const bool eqActive = eq.isActive();
    typename Lanes::template Pass<ColourStage> saturate { colour, lanes };
    typename Lanes::template Pass<BusEq> equalise { eq, lanes };

    for (int i = 0; i < count; ++i)
    {
        auto y = saturate (lanes.get (i), drive.next());
        if (eqActive)
            y = equalise (y);
        lanes.put (i, y);
    }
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
        for (int i = 0; i < count; ++i)
            widthRamp.next();
    }
}

template <typename Lanes>
void BusPath::addSpace (Lanes lanes, int count, LinearRamp& amount) noexcept
{
    typename Lanes::template Pass<SpaceStage> addHarmonics { space, lanes };

    for (int i = 0; i < count; ++i)
        lanes.put (i, addHarmonics (lanes.get (i), amount.next()));
}

// Mix against the dry history, Bus Output, and the output correlation.
void BusPath::mixAndMeasure (float* left, float* right, int count) noexcept
{
    const float* dryL = dryLeft.data();
    const float* dryR = dryRight.data();
    double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const float mix = mixRamp.next();
        const float gain = gainRamp.next();
        const float outL = (dryL[i] + mix * (left[i] - dryL[i])) * gain;
        left[i] = outL;
        float outR = outL;

        if (right != nullptr)
        {
            outR = (dryR[i] + mix * (right[i] - dryR[i])) * gain;
            right[i] = outR;
        }

        sumLL += (double) outL * outL;
        sumRR += (double) outR * outR;
        sumLR += (double) outL * outR;
    }

    const double p = std::sqrt (sumLL * sumRR);
    const float corr = p > 1e-12 ? (float) (sumLR / p) : 1.0f;
    const float factor = 1.0f - std::pow (1.0f - correlationCoefficient, (float) count / (float) correlationStep);
    correlation += factor * (corr - correlation);
}
} // namespace corvane
