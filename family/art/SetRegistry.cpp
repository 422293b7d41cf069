/*
 * Keeps the embedded art sets by name and answers questions about their files and contracts. A set
 * enters through registerBundle, and its contract.json is parsed when findContract first asks for
 * that set; the knob, lamp and region lookups go through that call. Knob and lamp lookups fall
 * back to the set named "family", while regions do not. findSet takes no lock itself, and the
 * locked methods can call one another because the shared JUCE lock is re-entrant.
 */
#include "family/art/SetRegistry.h"

namespace ostrel::family::art
{
SetEntry* SetRegistry::findSet (const juce::String& setName) const
{
    const auto it = sets.find (setName.toStdString());
    return it == sets.end() ? nullptr : it->second.get();
}

void SetRegistry::registerBundle (const juce::String& setName, const ArtBundle& bundle)
{
    const juce::ScopedLock sl (lock);
    // Tested before the map is touched, so a bundle without a lookup leaves no entry behind.
    if (bundle.lookup == nullptr)
        return;

    auto& slot = sets[setName.toStdString()];
    if (slot == nullptr)
        slot = std::make_unique<SetEntry>();
    if (slot->hasBundle)
        return;

    slot->name = setName;
    slot->bundle = bundle;
    slot->hasBundle = true;
    // The next findContract then parses the contract out of this bundle.
    slot->contract.read = false;
}

const void* SetRegistry::findFile (const SetEntry* set, const juce::String& fileName, int& size) const
{
    // Zeroed first, so a caller that finds nothing reads a size of 0. The name match is exact and
    // case-sensitive, and fileNames and resourceNames are parallel arrays sharing one index.
    size = 0;
    if (set == nullptr || ! set->hasBundle)
        return nullptr;

    const auto name = fileName.toStdString();
    for (int i = 0; i < set->bundle.count; ++i)
        if (name == set->bundle.fileNames[i])
            return set->bundle.lookup (set->bundle.resourceNames[i], size);
    return nullptr;
}

bool SetRegistry::hasImage (const SetEntry* set, const juce::String& stem, int scaleIndex) const
{
    // For a stem "deck" and index 1 this tries "deck_x36.png", then "deck_x36.jpg".
    const auto base = stem + "_" + scaleWord (scaleIndex);
    int size = 0;
    return findFile (set, base + ".png", size) != nullptr || findFile (set, base + ".jpg", size) != nullptr;
}

bool SetRegistry::prefersX36 (const SetEntry* set, const juce::String& stem, double pixelScale) const
{
    // The limit sits just above 2, so a scale of 2.0 stays with x2 despite rounding noise, while
    // 2.25 takes x36 if the set has that file.
    return pixelScale > 2.001 && hasImage (set, stem, 1);
}

juce::Font SetRegistry::font (float height, bool semibold, float extraKerning)
{
    juce::Typeface::Ptr face;
    {
        const juce::ScopedLock sl (lock);
        if (! typefacesLoaded)
        {
            // Set before loading, so a missing or unreadable font file is not tried again on each
            // call.
            typefacesLoaded = true;
            if (const auto* family = findContract ("family"))
            {
                const char* const files[2] = { "Archivo-400.ttf", "Archivo-600.ttf" };
                for (int i = 0; i < 2; ++i)
                {
                    int size = 0;
                    if (const void* data = findFile (family, files[i], size); data != nullptr && size > 0)
                        typefaces[i] = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
                }
            }
        }
        // Copies the counted pointer under the lock, so the font itself can be built after the
        // lock is released.
        face = typefaces[semibold ? 1 : 0];
    }

    // Without the embedded face, the default typeface stands in, with bold in place of semibold.
    juce::Font f = face != nullptr ? juce::Font (face).withHeight (height)
                                   : juce::Font (height, semibold ? juce::Font::bold : juce::Font::plain);
    if (extraKerning != 0.0f)
        f = f.withExtraKerningFactor (extraKerning);
    return f;
}

void SetRegistry::loadContract (SetEntry& set)
{
    // Marked before the file is looked up, so a set without a contract is searched once and keeps
    // its default contract.
    set.contract.read = true;
    int size = 0;
    const void* data = findFile (&set, "contract.json", size);
    if (data == nullptr || size <= 0)
        return;
    parseContract (juce::String::fromUTF8 (static_cast<const char*> (data), size), set.contract);
}

const SetEntry* SetRegistry::findContract (const juce::String& setName)
{
    const juce::ScopedLock sl (lock);
    auto* set = findSet (setName);
    if (set == nullptr)
        return nullptr;
    if (! set->contract.read)
        loadContract (*set);
    return set;
}

const SetEntry* SetRegistry::findKnobContract (const juce::String& setName, int px)
{
    // The size must match a key exactly: if the set lists only 48 and px is 64, the family
    // contract is asked, and null follows if it lacks 64 too.
    if (const auto* set = findContract (setName); set != nullptr && set->contract.knobs.count (px) != 0)
        return set;
    if (const auto* family = findContract ("family"); family != nullptr && family->contract.knobs.count (px) != 0)
        return family;
    return nullptr;
}

const SetEntry* SetRegistry::findLampContract (const juce::String& setName)
{
    if (const auto* set = findContract (setName); set != nullptr && set->contract.hasLamp)
        return set;
    if (const auto* family = findContract ("family"); family != nullptr && family->contract.hasLamp)
        return family;
    return nullptr;
}

const KnobSpec* SetRegistry::knobSpec (const juce::String& setName, int px)
{
    const auto* set = findKnobContract (setName, px);
    // at() cannot throw here, because findKnobContract returns only a set whose map holds px. The
    // pointer leads into that set's own contract.
    return set != nullptr ? &set->contract.knobs.at (px) : nullptr;
}

const Region* SetRegistry::region (const juce::String& setName, const juce::String& regionName)
{
    const auto* set = findContract (setName);
    if (set == nullptr)
        return nullptr;
    const auto it = set->contract.regions.find (regionName.toStdString());
    return it == set->contract.regions.end() ? nullptr : &it->second;
}
} // namespace ostrel::family::art
