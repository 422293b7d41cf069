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

// The gain in dB a processor set up by `setUp` settles on (over the last quarter of a
// second at 48 kHz) for a stereo tone at meanSquareDb: a sine on the left and a cosine on
// the right, whose mean square over the two channels is the same at every sample, so an
// RMS detector reads it without ripple.
inline double steadyToneGainDb (const std::function<void (CorvaneSummingAudioProcessor&)>& setUp, double meanSquareDb)
{
    constexpr double rate = 48000.0;
    constexpr int length = 48000, window = 12000, blockSize = 512;
    ProcessorGroup group;
    auto& p = group.add();
    setUp (p);
    prepare (p, rate, blockSize);

    const double amplitude = std::sqrt (2.0 * std::pow (10.0, meanSquareDb / 10.0));
    const auto input = makeSignal (2, length, [=] (int c, int i) {
        const double phase = 2.0 * juce::MathConstants<double>::pi * 997.0 * i / rate;
        return (float) (amplitude * (c == 0 ? std::sin (phase) : std::cos (phase)));
    });
    const auto out = rendered (p, input, blockSize);

    double inSum = 0.0, outSum = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = length - window; i < length; ++i)
        {
            inSum += (double) input.getSample (c, i) * input.getSample (c, i);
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
