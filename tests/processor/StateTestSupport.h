/*
 * Helpers turn a processor's saved state into bytes, XML text or a tree and back, so that tests
 * can edit or damage a state at whichever level suits them. The usual path is saveState,
 * stateTree, an edit, envelope and restoreState, with editedState joining the steps up to the new
 * envelope. The raw envelope overload can also store a false length, which the JUCE writer used
 * for trees cannot. The fingerprint function serves the opposite need, showing that a rejected
 * restore left a processor as it was.
 */
#pragma once

#include "support/ProcessorFactory.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvane::test
{
inline juce::MemoryBlock saveState (CorvaneSummingAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restoreState (CorvaneSummingAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The XML text inside an envelope (without the terminating zero).
inline juce::String envelopeText (const juce::MemoryBlock& block)
{
    // Nine bytes are the least an envelope can have: four of magic, four of length and the closing
    // zero. The text's size comes from the block and not from the stored length, so a 109-byte
    // block gives 100 bytes of text.
    if (block.getSize() < 9)
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

inline juce::ValueTree stateTree (const juce::MemoryBlock& block)
{
    // Text that does not parse gives an invalid tree, which callers can test with isValid.
    auto xml = juce::parseXML (envelopeText (block));
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// Wraps raw bytes in the envelope with the given stored length (-1: the real length).
inline juce::MemoryBlock envelope (const void* text, size_t bytes, int64_t storedLength = -1)
{
    // The length is 64 bits wide so that 0x80000000 stays positive here and is not taken for the
    // -1 default; the cast then stores it as a negative 32-bit number.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) (storedLength < 0 ? (int64_t) bytes : storedLength));
    out.write (text, bytes);
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock envelope (const juce::String& xmlText, int64_t storedLength = -1)
{
    return envelope (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8(), storedLength);
}

inline juce::MemoryBlock envelope (const juce::ValueTree& tree)
{
    // The tree must be valid, because createXml returns null for an invalid one and the result is
    // dereferenced.
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

// A saved state of `p`, edited as a tree and wrapped again.
inline juce::MemoryBlock editedState (CorvaneSummingAudioProcessor& p, const std::function<void (juce::ValueTree&)>& edit)
{
    auto tree = stateTree (saveState (p));
    edit (tree);
    return envelope (tree);
}

inline juce::ValueTree param (juce::ValueTree parametersTree, const juce::String& id)
{
    // A ValueTree is a handle to shared data, so setting a property on the result edits the
    // caller's tree. An unknown id gives an invalid tree.
    return parametersTree.getChildWithProperty ("id", id);
}

inline float valueOf (CorvaneSummingAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

inline void setValue (CorvaneSummingAudioProcessor& p, const char* id, float realValue)
{
    setNormalisedFrom (*p.parameters.getParameter (id), realValue);
}

// Everything a restore may change, in one comparable text: the captured state, the
// counters, the slot as the registry holds it and MIDI learn's generation.
inline juce::String fingerprint (CorvaneSummingAudioProcessor& p)
{
    auto& registry = p.getRegistry();
    const auto& slot = p.ownSlot();
    char label[corvane::group::labelBytes];
    slot.readLabel (label, 8);
    juce::String text;
    // The counters are included so that a restore which rewrites equal values, yet still announces
    // a change, shows up as a difference.
    text << envelopeText (saveState (p)) << "\n"
         << "changes " << (int) p.changeCounter.load() << " states " << (int) p.stateRevision.load()
         << " programs " << (int) p.programRevision.load() << " program " << p.getCurrentProgram() << "\n"
         << "mode " << p.getMode() << "/" << slot.mode.load() << " bus " << slot.bus.load() << " lane " << slot.lane.load()
         << " order " << (juce::int64) slot.order.load() << " solo " << (int) slot.solo.load() << " label " << juce::String::fromUTF8 (label)
         << " midi " << (juce::int64) p.midiLearn.getGenerationWord();

    // A processor without a registry slot has index -1 and therefore no control entry to read.
    if (p.getSlotIndex() >= 0)
    {
        std::lock_guard<std::mutex> lock (registry.getMutex());
        const auto& control = registry.controlAt (p.getSlotIndex());
        text << " epoch " << (juce::int64) control.epoch << " auto " << (int) control.laneAuto;
    }

    return text;
}
} // namespace corvane::test
