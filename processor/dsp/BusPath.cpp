#include "processor/dsp/BusPath.h"

namespace corvane
{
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

    driveRamp.setStepTime (0.02, sampleRate);
    widthRamp.setStepTime (0.02, sampleRate);
    spaceRamp.setStepTime (0.02, sampleRate);
    mixRamp.setStepTime (0.015, sampleRate);
    gainRamp.setStepTime (0.02, sampleRate);
    for (auto* r : { &driveRamp, &widthRamp, &spaceRamp, &mixRamp, &gainRamp })
        r->value = -1.0f;

    correlation = 1.0f;
    correlationCoefficient = (float) (1.0 - std::exp (-512.0 / (0.3 * sampleRate)));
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
    const bool stereo = right != nullptr;

    // 1. Targets.
    driveRamp.target = std::clamp (s.allsat, 0.0f, 2.0f) * 0.6f;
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

    // 2., 3. Once-per-chunk EQ and push updates.
    eq.beginChunk (s.eqDb, s.eqOn, count);
    push.beginChunk (pushTarget, s.flood, count);

    // 4. Input cleaning, dry history and input peaks.
    float* dryL = dryLeft.data();
    float* dryR = dryRight.data();
    float peakL = inputPeak[0], peakR = inputPeak[1];

    for (int i = 0; i < count; ++i)
    {
        const float l = cleanSample (left[i]);
        left[i] = dryL[i] = l;
        peakL = std::max (peakL, std::abs (l));
    }

    if (stereo)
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

    // 5. Saturation and EQ.
    const bool eqActive = eq.isActive();
#if defined(__SSE2__)
    if (stereo)
    {
        auto colourState = colour.pairState();
        auto eqState = eq.pairState();

        for (int i = 0; i < count; ++i)
        {
            const float d = driveRamp.next();
            auto y = colour.processPair (colourState, StereoLanes::of (left[i], right[i]), d);
            if (eqActive)
                y = BusEq::processPair (eqState, y);
            left[i] = y.left();
            right[i] = y.right();
        }

        colour.storePairState (colourState);
        eq.storePairState (eqState);
    }
    else
#endif
    {
        for (int i = 0; i < count; ++i)
        {
            const float d = driveRamp.next();
            float l = colour.processSample (0, left[i], d);
            if (eqActive)
                l = eq.processSample (0, l);
            left[i] = l;

            if (stereo)
            {
                float r = colour.processSample (1, right[i], d);
                if (eqActive)
                    r = eq.processSample (1, r);
                right[i] = r;
            }
        }
    }

    // 6. Push and Flood.
    push.process (left, right, count);

    // 7. Width, Space, Mix, Bus Output and the correlation. Each ramp steps once per
    // sample in its own stage.
    if (stereo)
    {
        width.process (left, right, count, widthRamp);
    }
    else
    {
        for (int i = 0; i < count; ++i)
            widthRamp.next();
    }

#if defined(__SSE2__)
    if (stereo)
    {
        auto spaceState = space.pairState();
        for (int i = 0; i < count; ++i)
        {
            const auto y = space.processPair (spaceState, StereoLanes::of (left[i], right[i]), spaceRamp.next());
            left[i] = y.left();
            right[i] = y.right();
        }
        space.storePairState (spaceState);
    }
    else
#endif
    {
        for (int i = 0; i < count; ++i)
        {
            const float amount = spaceRamp.next();
            left[i] = space.processSample (0, left[i], amount);
            if (stereo)
                right[i] = space.processSample (1, right[i], amount);
        }
    }

    double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const float mix = mixRamp.next();
        const float gain = gainRamp.next();
        const float outL = (dryL[i] + mix * (left[i] - dryL[i])) * gain;
        left[i] = outL;
        float outR = outL;

        if (stereo)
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
    const float factor = 1.0f - std::pow (1.0f - correlationCoefficient, (float) count / 512.0f);
    correlation += factor * (corr - correlation);
}
} // namespace corvane
