#pragma once

#include "support/ProcessorFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace corvane::test
{
inline constexpr double testRates[] { 44100.0, 48000.0, 96000.0 };

inline void setParameter (CorvaneSummingAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameters.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// The settings under which a Channel passes its input bit for bit.
inline void makeNeutralChannel (CorvaneSummingAudioProcessor& p)
{
    setParameter (p, "tone", 0.0f);
    setParameter (p, "comp", 0.0f);
    setParameter (p, "trim", 0.0f);
}

// The settings under which a Bus passes its input bit for bit.
inline void makeNeutralBus (CorvaneSummingAudioProcessor& p)
{
    p.setMode (CorvaneSummingAudioProcessor::busRole);
    for (auto* id : { "allsat", "eq_low", "eq_lowmid", "eq_highmid", "eq_air", "push", "width", "space", "busout" })
        setParameter (p, id, 0.0f);
    setParameter (p, "mix", 100.0f);
}

inline void makeEverythingOn (CorvaneSummingAudioProcessor& p, bool bus)
{
    p.setMode (bus ? CorvaneSummingAudioProcessor::busRole : CorvaneSummingAudioProcessor::channelRole);
    setParameter (p, "tone", 100.0f);
    setParameter (p, "comp", 100.0f);
    setParameter (p, "trim", 12.0f);
    setParameter (p, "allsat", 200.0f);
    for (auto* id : { "eq_low", "eq_lowmid", "eq_highmid", "eq_air", "busout" })
        setParameter (p, id, 6.0f);
    for (auto* id : { "push", "width", "space", "mix" })
        setParameter (p, id, 100.0f);
}

inline void prepare (CorvaneSummingAudioProcessor& p, double rate, int blockSize, int channels = 2)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
}

// A signal of `samples` frames: f(channel, sample index).
inline juce::AudioBuffer<float> makeSignal (int channels, int samples, const std::function<float (int, int)>& f)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, f (c, i));
    return b;
}

inline juce::AudioBuffer<float> makeSine (int channels, int samples, double hz, double rate, float amplitude)
{
    return makeSignal (channels, samples, [=] (int, int i) { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate); });
}

// Deterministic noise in -amplitude..amplitude.
inline juce::AudioBuffer<float> makeNoise (int channels, int samples, float amplitude, int seed = 1)
{
    juce::Random random (seed);
    return makeSignal (channels, samples, [&] (int, int) { return amplitude * (random.nextFloat() * 2.0f - 1.0f); });
}

// Processes `buffer` in place in host blocks of blockSize (the last may be shorter).
inline void render (CorvaneSummingAudioProcessor& p, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int len = juce::jmin (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, len);
        p.processBlock (view, midi);
    }
}

inline juce::AudioBuffer<float> rendered (CorvaneSummingAudioProcessor& p, const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> out (input);
    render (p, out, blockSize);
    return out;
}

inline double rms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return std::sqrt (sum / length);
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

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
