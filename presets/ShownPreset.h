#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace ostrel::presets
{
// Which preset the editor shows as loaded. Guarded by a tiny spin lock: the hold is a
// copy of an int and a reference-counted string.
struct ShownPreset
{
    struct Value
    {
        int factoryIndex = -1;
        juce::String userPresetName;
    };

    std::atomic<int32_t> lockWord { 0 };
    int32_t factoryIndex = -1;
    juce::String userPresetName;

    void lock() noexcept
    {
        int32_t expected = 0;

        if (lockWord.compare_exchange_strong (expected, 1, std::memory_order_acquire))
            return;

        for (int i = 0; i < 20; ++i)
        {
            expected = 0;

            if (lockWord.compare_exchange_strong (expected, 1, std::memory_order_acquire))
                return;
        }

        for (;;)
        {
            std::this_thread::yield();
            expected = 0;

            if (lockWord.compare_exchange_strong (expected, 1, std::memory_order_acquire))
                return;
        }
    }

    void unlock() noexcept { lockWord.exchange (0, std::memory_order_release); }

    Value get() noexcept
    {
        lock();
        Value v { factoryIndex, userPresetName };
        unlock();
        return v;
    }

    void set (int index, const juce::String& name) noexcept
    {
        lock();
        factoryIndex = index;
        userPresetName = name;
        unlock();
    }
};
} // namespace ostrel::presets
