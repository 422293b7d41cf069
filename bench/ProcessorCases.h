/*
 * Turns a Role into a processor ready to run and supplies the signal to feed it. A caller applies
 * configure, then prepare, and then fills its block through Material::next before each
 * processBlock call. The read position belongs to the caller, so one constant Material can serve
 * several buffers.
 */
#pragma once

// The processor settings and the input material the benchmarks measure, shared by the
// timing benchmark and the instruction counter so both measure the same cases.
#include "support/ProcessorHarness.h"

#include <cmath>
#include <utility>

namespace corvane::bench
{
enum class Role
{
    channelDefault,
    channelToneComp,
    busAllOn,
    busAllOff,
    busDefault,
    bypassOn,
};

// The names are part of the interface: they head the timing benchmark's case names and are what
// the instruction counter matches its argument against.
inline const char* roleName (Role r)
{
    switch (r)
    {
        case Role::channelDefault: return "ChannelDefault";
        case Role::channelToneComp: return "ChannelTone100Comp100";
        case Role::busAllOn: return "BusAllOn";
        case Role::busAllOff: return "BusAllOff";
        case Role::busDefault: return "BusDefault";
        case Role::bypassOn: return "BypassOn";
    }
    return "";
}

inline void configure (CorvaneSummingAudioProcessor& p, Role role)
{
    using namespace corvane::params;
    using corvane::test::setParameter;
    // The roles not listed here run as a Channel. Bypass is measured on a Bus.
    const bool bus = role == Role::busAllOn || role == Role::busAllOff || role == Role::busDefault || role == Role::bypassOn;
    p.setMode (bus ? CorvaneSummingAudioProcessor::busRole : CorvaneSummingAudioProcessor::channelRole);

    if (role == Role::channelToneComp)
    {
        setParameter (p, tone, 100.0f);
        setParameter (p, comp, 100.0f);
    }

    if (role == Role::busAllOn || role == Role::bypassOn)
    {
        // Bypass gets the same settings as the full Bus, so the two cases differ in the bypass
        // parameter alone. The first entry spells out std::pair to give the list its element type.
        for (auto [facts, v] : { std::pair { &eqLow, 3.0f }, { &eqLowMid, -2.0f }, { &eqHighMid, 2.0f }, { &eqAir, 4.0f }, { &push, 80.0f }, { &width, 60.0f }, { &space, 70.0f }, { &mix, 90.0f } })
            setParameter (p, *facts, v);
    }

    // busDefault and channelDefault match no branch and keep the parameters as constructed.
    if (role == Role::busAllOff)
        for (const auto* facts : sections)
            setParameter (p, *facts, 0.0f);

    if (role == Role::bypassOn)
        setParameter (p, bypass, 1.0f);
}

inline void prepare (CorvaneSummingAudioProcessor& p, int channels, double rate, int preparedLength)
{
    corvane::test::preparePlayback (p, rate, preparedLength, channels);
}

// A few seconds of programme-like material: two tones and noise, looped.
struct Material
{
    juce::AudioBuffer<float> audio;

    // Two seconds of audio: 96000 frames at 48 kHz.
    Material (int channels, double rate)
        : audio (channels, (int) rate * 2)
    {
        // The fixed seed gives the same noise on each run, which comparing two builds depends on.
        juce::Random random (11);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double t = i / rate;
            const float common = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                                 + 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 2500.0 * t);
            // The noise spans ±0.025 on the first channel and ±0.05 on the second, so the sides
            // differ. The sum stays within 0.45, below full scale.
            for (int c = 0; c < channels; ++c)
                audio.setSample (c, i, common + 0.05f * (random.nextFloat() - 0.5f) * (float) (c + 1));
        }
    }

    // Copies the next `len` frames into block, wrapping.
    void next (juce::AudioBuffer<float>& block, int len, int& position) const
    {
        // Each channel starts from the same position, which moves on once after the loop; block
        // may not have more channels than audio.
        for (int c = 0; c < block.getNumChannels(); ++c)
        {
            int pos = position, done = 0;
            while (done < len)
            {
                // Stops at the end of the material and goes round again for the rest. With 96000
                // frames, position 95744 and len 512 it copies 256 frames, then 256 from the
                // start, and leaves position at 256.
                const int n = juce::jmin (len - done, audio.getNumSamples() - pos);
                block.copyFrom (c, done, audio, c, pos, n);
                done += n;
                pos = (pos + n) % audio.getNumSamples();
            }
        }
        position = (position + len) % audio.getNumSamples();
    }
};
} // namespace corvane::bench
