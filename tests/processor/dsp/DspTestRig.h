#pragma once

#include "support/ProcessorFactory.h"
#include "support/ProcessorHarness.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvane::test
{
inline constexpr double testRates[] { 44100.0, 48000.0, 96000.0 };

// The harness under the names these tests have always used.
inline void setParameter (CorvaneSummingAudioProcessor& p, const juce::String& id, float value)
{
    ASSERT_TRUE (setParameterById (p, id, value)) << id;
}

inline void prepare (CorvaneSummingAudioProcessor& p, double rate, int blockSize, int channels = 2)
{
    ASSERT_TRUE (preparePlayback (p, rate, blockSize, channels));
}

inline double rms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return std::sqrt (sum / length);
}

// A stereo tone at meanSquareDb whose mean square over the two channels is the same at
// every sample (a sine on the left, a cosine on the right), so an RMS detector reads it
// without ripple.
inline juce::AudioBuffer<float> steadyTone (int samples, double hz, double rate, double meanSquareDb)
{
    const double amplitude = std::sqrt (2.0 * std::pow (10.0, meanSquareDb / 10.0));
    return makeSignal (2, samples, [=] (int c, int i) {
        const double phase = 2.0 * juce::MathConstants<double>::pi * hz * i / rate;
        return (float) (amplitude * (c == 0 ? std::sin (phase) : std::cos (phase)));
    });
}

// Gain from in to out over the last `window` samples of both channels, in dB.
inline double settledGainDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int window)
{
    const int start = in.getNumSamples() - window;
    double inSum = 0.0, outSum = 0.0;
    for (int c = 0; c < in.getNumChannels(); ++c)
        for (int i = start; i < in.getNumSamples(); ++i)
        {
            inSum += (double) in.getSample (c, i) * in.getSample (c, i);
            outSum += (double) out.getSample (c, i) * out.getSample (c, i);
        }
    return 10.0 * std::log10 (outSum / inSum);
}

// The textbook soft-knee compressor curve: the gain reduction in dB wanted for a level
// `overDb` above the threshold, at `ratio` to 1 with a knee kneeDb wide.
inline double softKneeReductionDb (double overDb, double ratio, double kneeDb)
{
    const double slope = 1.0 - 1.0 / ratio;
    if (2.0 * overDb <= -kneeDb)
        return 0.0;
    if (2.0 * overDb >= kneeDb)
        return slope * overDb;
    return slope * (overDb + kneeDb / 2.0) * (overDb + kneeDb / 2.0) / (2.0 * kneeDb);
}

// Index of the first sample that differs, -1 when both are equal sample for sample.
inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return i;
    return -1;
}
} // namespace corvane::test
