#pragma once

#include "ui-toolkit/services/SpinLock.h"

#include <juce_core/juce_core.h>

#include <mutex>

namespace ostrel::presets
{
// Which preset the editor shows as loaded: a factory program index or a user preset
// name. Any thread; every field is read and written under the spin lock, whose hold is
// a copy of an int and a reference-counted string.
struct ShownPreset
{
    struct Value
    {
        int factoryIndex = -1;
        juce::String userPresetName;
    };

    Value get() noexcept
    {
        const std::lock_guard<moskin7::ui::detail::SpinLock> hold (lock);
        return { factoryIndex, userPresetName };
    }

    void set (int index, const juce::String& name) noexcept
    {
        const std::lock_guard<moskin7::ui::detail::SpinLock> hold (lock);
        factoryIndex = index;
        userPresetName = name;
    }

    // The user preset name alone; the factory index stays.
    juce::String getUserPreset() noexcept
    {
        const std::lock_guard<moskin7::ui::detail::SpinLock> hold (lock);
        return userPresetName;
    }

    void setUserPreset (const juce::String& name) noexcept
    {
        const std::lock_guard<moskin7::ui::detail::SpinLock> hold (lock);
        userPresetName = name;
    }

    void clearUserPreset() noexcept { setUserPreset ({}); }

private:
    moskin7::ui::detail::SpinLock lock;
    int factoryIndex = -1;
    juce::String userPresetName;
};
} // namespace ostrel::presets
