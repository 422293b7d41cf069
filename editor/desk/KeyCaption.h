#pragma once

#include "family/Face.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace corvane::desk
{
// A caption painted under a deck key, centred between the key's top and its light, lit
// while the key is on, lowered while it is held. The key is owned elsewhere and outlives
// the caption.
struct KeyCaption
{
    juce::Button* key = nullptr;
    juce::String artSet;
    juce::String region;
    int keyIndex = 0;
    juce::String text;
    float size = 0.0f;
    // Empty: the key's toggle state.
    std::function<bool()> isLit;

    // Message thread, inside a paint call; scale is the desk's design scale and the origin
    // the painted component's position in design space times that scale.
    void paint (juce::Graphics& g, const ostrel::family::Face& face, float scale, float originX, float originY) const;

    // The caption's text centre in design pixels; none when the region or key is missing.
    std::optional<juce::Point<float>> textCentre() const;
};

// Gives a key its drawn text as accessible title (unless it has a title) and clears the
// drawn text, so the caption stands in for its legend.
void moveTextToTitle (juce::Button& button);

// Builds the right-click controller menu of a key, cap or switch; false when the learn
// command offers nothing for it (not tagged, or no controller context above it).
bool buildControllerMenu (juce::Component& component, juce::PopupMenu& menu);

// Shows that menu asynchronously at the component (its item runs its own action); false
// and nothing shown when there is no item.
bool showControllerMenu (juce::Component& component);
} // namespace corvane::desk
