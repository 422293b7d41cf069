/*
 * Provides what the group tests share: readers for slot labels and epochs, a way to fill a
 * registry without real processors, and a counter of parameter callbacks.
 */
#pragma once

#include "support/ProcessorFactory.h"

#include <gtest/gtest.h>

namespace corvane::test
{
inline juce::String slotLabel (const corvane::group::Slot& slot)
{
    char label[corvane::group::labelBytes];
    slot.readLabel (label, 8);
    return juce::String::fromUTF8 (label);
}

inline int64_t epochOf (corvane::group::GroupRegistry& registry, int index)
{
    // The epoch is read under the registry's mutex. That mutex is not recursive, so a caller must
    // not already hold it.
    std::lock_guard<std::mutex> lock (registry.getMutex());
    return registry.controlAt (index).epoch;
}

// Counts pieces, not bytes: a two-byte character repeated 31 times takes 62 bytes.
inline juce::String repeated (const char* piece, int times)
{
    juce::String text;
    for (int i = 0; i < times; ++i)
        text << juce::String::fromUTF8 (piece);
    return text;
}

// Hooks that do nothing: fills registry slots without processors.
struct IdleHooks : corvane::group::InstanceHooks
{
    void beginTrimGesture() override {}
    void setTrimDb (float) override {}
    void endTrimGesture() override {}
    float getTrimDb() override { return 0.0f; }
    // Leaves a terminated empty string, so the caller never reads an unset buffer.
    void setLabel (const char*, char* out) override { out[0] = 0; }
};

// A registry whose every slot is taken, so the next processor runs ungrouped.
struct FullRegistry
{
    corvane::group::GroupRegistry registry;
    IdleHooks idle;

    FullRegistry()
    {
        // One hooks object serves each slot, since nothing tells the slots apart by their hooks.
        for (int i = 0; i < corvane::group::maxSlots; ++i)
            registry.registerInstance (&idle);
    }

    ~FullRegistry()
    {
        // Runs before the members are destroyed, so the registry lets go of idle while it still
        // exists.
        for (int i = 0; i < corvane::group::maxSlots; ++i)
            registry.unregisterInstance (i, &idle);
    }
};

// Counts what reaches the host.
struct HostSpy : juce::AudioProcessorListener
{
    // Atomic, because callbacks arrive on whichever thread changes the parameter.
    std::atomic<int> changes { 0 }, begins { 0 }, ends { 0 };
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
};
} // namespace corvane::test
