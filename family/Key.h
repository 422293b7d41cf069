#pragma once

#include "family/DeckPart.h"

#include <functional>

namespace ostrel::family
{
// A single key on the deck: the pressed crop, light, lifts, legend and focus ring of one
// key region, drawn over the deck behind it. Lit exactly when its toggle state is on.
class Key : public juce::Button, public detail::DeckPart
{
public:
    Key (const juce::String& name, const Face& face, const juce::String& deckSet, const juce::String& region,
         bool clickingToggles);
    ~Key() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    // Told of a popup-menu press, with the key itself and the event.
    std::function<void (juce::Component&, const juce::MouseEvent&)> onPopupClick;

private:
    JUCE_DECLARE_NON_COPYABLE (Key)
};
} // namespace ostrel::family
