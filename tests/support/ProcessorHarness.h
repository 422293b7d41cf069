#pragma once

// Drives a whole processor as a host would: set parameters, prepare, render. Shared by
// the tests and the benchmarks, so it uses no test framework; callers assert on the
// results it returns.
#include "processor/PluginProcessor.h"

#include <cmath>
#include <functional>

namespace corvane::test
{
// The parameter of the table row `facts`.
inline juce::RangedAudioParameter& parameterOf (CorvaneSummingAudioProcessor& p, const params::Facts& facts)
{
    for (auto* handle : p.params.all())
        if (&handle->facts == &facts)
            return handle->parameter();

    return *p.parameters.getParameter (facts.id); // a row outside the table: a fault of the caller
}

// As a host sets a value in parameter units: normalised, unsnapped.
inline void setNormalisedFrom (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

inline void setParameter (CorvaneSummingAudioProcessor& p, const params::Facts& facts, float value)
{
    setNormalisedFrom (parameterOf (p, facts), value);
}

// By id, for tests about ids themselves; false when the processor has no such parameter.
inline bool setParameterById (CorvaneSummingAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    if (parameter == nullptr)
        return false;

    setNormalisedFrom (*parameter, value);
    return true;
}

// The settings under which a Channel passes its input bit for bit.
inline void makeNeutralChannel (CorvaneSummingAudioProcessor& p)
{
    for (const auto* facts : { &params::tone, &params::comp, &params::trim })
        setParameter (p, *facts, 0.0f);
}

// The settings under which a Bus passes its input bit for bit.
inline void makeNeutralBus (CorvaneSummingAudioProcessor& p)
{
    p.setMode (CorvaneSummingAudioProcessor::busRole);
    for (const auto* facts : { &params::allsat, &params::eqLow, &params::eqLowMid, &params::eqHighMid, &params::eqAir,
                               &params::push, &params::width, &params::space, &params::busout })
        setParameter (p, *facts, 0.0f);
    setParameter (p, params::mix, 100.0f);
}

// Every float control of both roles at its most, the EQ bands and outputs at +6 dB.
inline void makeEverythingOn (CorvaneSummingAudioProcessor& p, bool bus)
{
    p.setMode (bus ? CorvaneSummingAudioProcessor::busRole : CorvaneSummingAudioProcessor::channelRole);
    setParameter (p, params::tone, 100.0f);
    setParameter (p, params::comp, 100.0f);
    setParameter (p, params::trim, 12.0f);
    setParameter (p, params::allsat, 200.0f);
    for (const auto* facts : { &params::eqLow, &params::eqLowMid, &params::eqHighMid, &params::eqAir, &params::busout })
        setParameter (p, *facts, 6.0f);
    for (const auto* facts : { &params::push, &params::width, &params::space, &params::mix })
        setParameter (p, *facts, 100.0f);
}

// Sets a mono (channels 1) or stereo layout and prepares; false when the layout is refused.
inline bool preparePlayback (CorvaneSummingAudioProcessor& p, double rate, int blockSize, int channels = 2)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    const bool accepted = p.setBusesLayout (layout);
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    return accepted;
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
} // namespace corvane::test
