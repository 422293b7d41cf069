#pragma once

#include "ui-toolkit/TooltipText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace moskin7::ui
{
namespace detail
{
// A rectangle the card should not cover; only weights of 1.5 or more push candidates away.
struct Avoid
{
    juce::Rectangle<float> area;
    float weight = 1.0f;
};
} // namespace detail

struct PlacementRequest
{
    int cardWidth = 0, cardHeight = 0;
    juce::Rectangle<float> anchor;
    juce::Rectangle<int> bounds;
    bool preferBelow = false;
    std::vector<detail::Avoid> avoids;
    std::optional<juce::Rectangle<float>> region;
    float margin = 6.0f;
};

// The card's place: the cheapest of the candidate positions around the anchor.
juce::Rectangle<int> placeCard (const PlacementRequest& request);

// The tooltip card window's look: card size and place, and its painting.
class TooltipCardLookAndFeel : public juce::LookAndFeel_V4
{
public:
    using Style = TooltipCardStyle;

    struct Anchor
    {
        juce::Rectangle<int> bounds;
        bool isControl = false;
        float clearance = 0.0f;
    };

    TooltipCardLookAndFeel() = default;
    ~TooltipCardLookAndFeel() override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> position,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    // The card's text width for a text: compact rather than one long line; cached for one text.
    float chooseWidth (const juce::String& text);

    Style style;
    std::function<std::optional<Anchor> (const juce::String& tipText, juce::Point<int> position)> anchorCallback;
    std::function<std::vector<detail::Avoid> (juce::Rectangle<int> anchor)> avoidCallback;
    std::function<std::optional<juce::Colour>()> tintCallback;

private:
    juce::String cachedText;
    float cachedWidth = 0.0f;
    std::optional<juce::Colour> cachedTint;

    JUCE_DECLARE_NON_COPYABLE (TooltipCardLookAndFeel)
};
} // namespace moskin7::ui
