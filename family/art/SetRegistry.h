#pragma once

#include "family/art/ArtBundle.h"
#include "family/art/Contract.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <string>

namespace ostrel::family::art
{
// A registered set: its name, bundle and contract. Lives as long as the registry.
struct SetEntry
{
    juce::String name;
    ArtBundle bundle;
    bool hasBundle = false;
    Contract contract;
};

// The art sets by name: their embedded bundles, contracts read on first use and the
// family typeface. Every call takes the store's lock, which this registry shares with
// the store's other parts; entries are never removed, so the pointers handed out stay
// valid for the registry's life.
class SetRegistry
{
public:
    explicit SetRegistry (juce::CriticalSection& storeLock) : lock (storeLock) {}

    // A set keeps the first bundle registered under its name.
    void registerBundle (const juce::String& setName, const ArtBundle& bundle);
    const void* findFile (const SetEntry* set, const juce::String& fileName, int& size) const;
    bool hasImage (const SetEntry* set, const juce::String& stem, int scaleIndex) const;
    bool prefersX36 (const SetEntry* set, const juce::String& stem, double pixelScale) const;
    juce::Font font (float height, bool semibold, float extraKerning);

    // The set with its contract read; null for an unknown set.
    const SetEntry* findContract (const juce::String& setName);
    // The set, or else the family set, whose contract has the knob size (or the lamp).
    const SetEntry* findKnobContract (const juce::String& setName, int px);
    const SetEntry* findLampContract (const juce::String& setName);
    const KnobSpec* knobSpec (const juce::String& setName, int px);
    const Region* region (const juce::String& setName, const juce::String& regionName);

    // The writable entry, for the one contract field a render fills in (the deck's mean
    // colour), under the store's lock.
    SetEntry* findSet (const juce::String& setName) const;

    // Name of a master file's scale: "x2" for index 0, "x36" for index 1.
    static const char* scaleWord (int scaleIndex) noexcept { return scaleIndex == 1 ? "x36" : "x2"; }

private:
    void loadContract (SetEntry& set);

    juce::CriticalSection& lock;
    std::map<std::string, std::unique_ptr<SetEntry>> sets;
    juce::Typeface::Ptr typefaces[2];
    bool typefacesLoaded = false;

    JUCE_DECLARE_NON_COPYABLE (SetRegistry)
};
} // namespace ostrel::family::art
