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
