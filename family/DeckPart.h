#pragma once

#include "family/Face.h"
#include "family/art/DeckArt.h"
#include "family/art/Contract.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace ostrel::family::detail
{
// The shared base of the controls that live on a deck (a key, a key bay): binds a control
// to one region of its art set's contract, maps design pixels of the deck onto the control
// and draws deck patches, legends and focus rings.
class DeckPart
{
public:
    DeckPart (const Face& faceToUse, const juce::String& deckSetName, const juce::String& regionName);

    // Stores where the owner draws the whole deck (parent coordinates) and returns where the
    // region lies there, grown by one design pixel; empty when the contract lacks the region.
    juce::Rectangle<int> regionBounds (juce::Rectangle<int> deck);

    void drawPatch (juce::Graphics& g, juce::Component& owner, const juce::String& state,
                    const std::vector<art::PatchLight>& lights, const std::vector<art::Lift>& lifts) const;
    juce::Colour legendColour (bool lit, bool highlighted, bool pressed) const;
    void drawLegend (juce::Graphics& g, const juce::Component& owner, const juce::String& text,
                     juce::Point<float> centre, juce::Colour colour, bool pressed) const;
    void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> r) const;

    Face face;
    juce::String deckSet;
    juce::String region;
    juce::Rectangle<int> deckBounds;
    float scale = 1.0f;

protected:
    const art::Region* findRegion() const;

    // A design point or rectangle of the deck in a component's own coordinates.
    juce::Point<float> toComponent (const juce::Component& c, juce::Point<float> design) const;
    juce::Rectangle<float> toComponent (const juce::Component& c, juce::Rectangle<float> design) const;

    // The legend colour of a key, in the face's dimmed grey while the control is disabled.
    juce::Colour keyLegendColour (const juce::Component& c, bool lit, bool highlighted, bool pressed) const;

    // The lifts of a pressed and of a hovered key, and the light of a lit one.
    art::Lift pressLift (juce::Rectangle<float> key) const;
    art::Lift hoverLift (juce::Rectangle<float> key) const;
    art::PatchLight keyLight (const juce::String& file, juce::Colour colour) const;
};

// How far a pressed legend drops, in logical pixels: at least one device pixel.
float pressedLegendDrop (float physicalScale, float scale);

// True when the component has keyboard focus or contains the focused component and that
// focus came from the keyboard (moskin7::ui::showsFocusRing), or carries forceFocusProperty.
bool showsFocus (const juce::Component& c);
} // namespace ostrel::family::detail
