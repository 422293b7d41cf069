/*
 * Runs the audio: prepareToPlay sizes the paths and the dry buffer, and processBlock reads the
 * controls, runs the Bus or the Channel path in pieces, blends in the bypass and publishes the
 * meters. Controls are read once per block, so all pieces of a block share the same settings.
 * Group data passes between instances through atomics in the slot and the bus record, which keeps
 * the audio thread free of locks here. A preparedChannels of 0 makes processBlock return before it
 * touches anything.
 */
#include "processor/PluginProcessor.h"

#include "processor/dsp/BlockLoops.h"

#include <cmath>

using corvane::blockloops::zeroIfNotFinite;

void CorvaneSummingAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ownSlot().active.store (1, std::memory_order_relaxed);

    // A rate the filters cannot be designed for leaves the processor unprepared: blocks
    // then pass untouched.
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
    {
        preparedChannels = 0;
        return;
    }

    const int n = juce::jlimit (1, 2, juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()));
    // The floor of 16 keeps the dry buffer from being empty, which would give processBlock pieces
    // of length 0 and a loop that never advances.
    const int length = juce::jmax (samplesPerBlock, 16);

    channelDsp.prepare (sampleRate, n);
    busDsp.prepare (sampleRate, n, length);

    if (dryCopy.getNumChannels() != n || dryCopy.getNumSamples() != length)
        dryCopy.setSize (n, length);
    dryCopy.clear();

    // A full crossfade takes 12 ms: at 48000 Hz the step is 1/576, so the position needs 576
    // samples from 0 to 1.
    bypassStep = (float) (1.0 / (0.012 * sampleRate));
    // Negative means not yet set: the first block then jumps straight to the current bypass state
    // instead of fading into it.
    bypassPosition = -1.0f;

    // The factors and the remembered seed are reset together, so a seed other than 0 is applied
    // again at the next block.
    appliedSpaceSeed = 0;
    busDsp.setSpaceFactors (corvane::deriveSpaceFactors (0));
    preparedChannels = n;
}

void CorvaneSummingAudioProcessor::releaseResources()
{
    ownSlot().active.store (0, std::memory_order_relaxed);
}

void CorvaneSummingAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    // A host may pass more or fewer channels than were prepared; only those present in both are
    // processed.
    const int ch = juce::jmin (buffer.getNumChannels(), 2, preparedChannels);

    if (numSamples < 1 || ch < 1)
        return;

    auto& slot = ownSlot();
    auto& groupRecord = ownBusRecord();
    const bool isBus = mode.load (std::memory_order_relaxed) == busRole;
    const bool bypassOn = params.bypass.isOn();

    const auto seed = spaceSeed.load (std::memory_order_relaxed);
    if (seed != appliedSpaceSeed)
    {
        busDsp.setSpaceFactors (corvane::deriveSpaceFactors (seed));
        appliedSpaceSeed = seed;
    }

    corvane::BusSettings bus;
    corvane::ChannelSettings channel;

    if (isBus)
    {
        using corvane::params::fromPercent;
        bus.allsat = fromPercent (params.allsat.get());
        for (int band = 0; band < corvane::params::numEqBands; ++band)
            bus.eqDb[band] = params.eqBands[band]->get();
        bus.push = fromPercent (params.push.get());
        bus.flood = params.flood.isOn();
        bus.width = fromPercent (params.width.get());
        bus.space = fromPercent (params.space.get());
        bus.mix = fromPercent (params.mix.get());
        bus.busOutDb = params.busout.get();
        bus.eqOn = params.eqOn.isOn();
        bus.pushOn = params.pushOn.isOn();
        bus.spaceOn = params.spaceOn.isOn();
        bus.widthOn = params.widthOn.isOn();
        // Written by the Bus and picked up by the Channels of the same group through channelDrive,
        // so a Channel may follow a change one block late.
        groupRecord.busDrive.store (bus.allsat, std::memory_order_relaxed);
    }
    else
    {
        channel.tone = corvane::params::fromPercent (params.tone.get());
        channel.busDrive = groupRecord.channelDrive();
        channel.muted = params.mute.isOn();
        // With a solo count of 1, the Channel whose own solo flag is set stays audible and the
        // others of the group fall silent.
        channel.soloSilenced = groupRecord.soloCount.load (std::memory_order_relaxed) >= 1
                               && slot.solo.load (std::memory_order_relaxed) == 0;
        channel.trimDb = params.trim.get();
        channel.comp = corvane::params::fromPercent (params.comp.get());

        const int lane = slot.lane.load (std::memory_order_relaxed);
        // The variation is set only when the lane changes. The lane is remembered unclamped, so
        // one outside the table picks the nearest entry once and not at every block.
        if (lane != channelDsp.lastLane)
        {
            channelDsp.lastLane = lane;
            channelDsp.setVariation (corvane::channelVariations[juce::jlimit (0, corvane::numChannelVariations - 1, lane)]);
        }
    }

    const float bypassTarget = bypassOn ? 1.0f : 0.0f;
    if (bypassPosition < 0.0f)
        bypassPosition = bypassTarget;

    float peaks[2] {};
    const int prepared = dryCopy.getNumSamples();
    float* const* data = buffer.getArrayOfWritePointers();

    // Blocks longer than the dry buffer are cut up: 1200 samples with a buffer of 512 run as 512,
    // 512 and 176. The peaks carry over from piece to piece.
    for (int start = 0; start < numSamples;)
    {
        const int len = juce::jmin (numSamples - start, prepared);
        float* sub[2] = { data[0] + start, ch > 1 ? data[1] + start : nullptr };

        // Only infinity and NaN are taken out here: the dry side must stay exactly what
        // the host sent, so a settled bypass is bit-transparent. Huge finite values are
        // refused by the paths themselves.
        for (int c = 0; c < ch; ++c)
        {
            float* x = sub[c];
            float* dry = dryCopy.getWritePointer (c);
            for (int i = 0; i < len; ++i)
                dry[i] = x[i] = zeroIfNotFinite (x[i]);
        }

        // The path also runs while bypassed, so its internal state is current when the bypass is
        // released.
        if (isBus)
            busDsp.process (sub, ch, len, bus);
        else
            channelDsp.process (sub, ch, len, channel);

        crossfadeBypass (sub, ch, len, bypassTarget, peaks);
        start += len;
    }

    slot.peakL.store (peaks[0], std::memory_order_relaxed);
    // A mono instance shows its one peak on both sides.
    slot.peakR.store (ch > 1 ? peaks[1] : peaks[0], std::memory_order_relaxed);
    slot.bypass.store (bypassOn ? 1 : 0, std::memory_order_relaxed);

    if (isBus)
    {
        slot.mute.store (0, std::memory_order_relaxed);
        slot.levelDb.store (bus.busOutDb, std::memory_order_relaxed);
        // All Saturation reaches 200 % where Tone ends at 100 %, so half of it fits the same
        // scale.
        slot.tone.store (0.5f * bus.allsat, std::memory_order_relaxed);
        slot.gainReductionDb.store (busDsp.getGainChangeReading(), std::memory_order_relaxed);
        busCorrelation.store (busDsp.getCorrelation(), std::memory_order_relaxed);
        busInputPeakL.store (busDsp.getInputPeak (0), std::memory_order_relaxed);
        busInputPeakR.store (busDsp.getInputPeak (1), std::memory_order_relaxed);
    }
    else
    {
        slot.mute.store (channel.muted ? 1 : 0, std::memory_order_relaxed);
        slot.levelDb.store (channel.trimDb, std::memory_order_relaxed);
        slot.tone.store (channel.tone, std::memory_order_relaxed);
        slot.gainReductionDb.store (channelDsp.getPublishedGainChange(), std::memory_order_relaxed);
    }
}

// Moves bypassPosition towards the target, 0 for processed and 1 for dry, and carries it from call
// to call. At 48000 Hz a piece of 512 samples brings it from 0 to 512/576, and the next piece
// finishes after 64 more. A target that flips midway turns the fade round from where it stands,
// without a jump.
void CorvaneSummingAudioProcessor::crossfadeBypass (float* const* channels, int numChannels, int len, float target, float* peaks) noexcept
{
    int i = 0;

    // While the position moves, sample by sample.
    for (; i < len && bypassPosition != target; ++i)
    {
        // The limit lands the position exactly on the target, which the exact comparison in the
        // loop condition relies on.
        bypassPosition = bypassPosition < target ? juce::jmin (bypassPosition + bypassStep, target)
                                                 : juce::jmax (bypassPosition - bypassStep, target);
        const float w = 1.0f - bypassPosition;

        for (int c = 0; c < numChannels; ++c)
        {
            const float dry = dryCopy.getSample (c, i);
            // At position 0.25 the weight is 0.75: a dry 0.4 and a processed 0.8 give 0.7.
            const float out = zeroIfNotFinite (dry + w * (channels[c][i] - dry));
            channels[c][i] = out;
            peaks[c] = juce::jmax (peaks[c], std::abs (out));
        }
    }

    // Settled (the position has reached its target, 0 or 1): fully bypassed copies the
    // dry side untouched, fully processed keeps the paths' output as it is. The blend
    // formula would round both, and cancel a huge dry value against itself.
    const bool bypassed = bypassPosition >= 1.0f;

    for (int c = 0; c < numChannels; ++c)
    {
        // Starts where the fade stopped. If the fade used up the whole piece, no samples are left
        // and the peak so far is handed through.
        float* x = channels[c] + i;
        peaks[c] = bypassed ? corvane::blockloops::copyWithPeak (dryCopy.getReadPointer (c) + i, x, len - i, peaks[c])
                            : corvane::blockloops::keepFiniteWithPeak (x, len - i, peaks[c]);
    }
}
