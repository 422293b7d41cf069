#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::family
{
// Draws art whose pixels are at `scale` device pixels per unit, its top-left corner at
// (x, y) device pixels; pixel-aligned without resampling when the context's scale matches.
void drawImageCrisp (juce::Graphics& g, const juce::Image& image, float scale, float x, float y);

// Device pixels per unit of a component (may be null), at least 1.
float displayScale (const juce::Component* component);

namespace art
{
// Waits for resizing to settle before a desk bakes its background again.
class Rebake : public juce::Timer
{
public:
    explicit Rebake (juce::Component& ownerToRepaint) : owner (ownerToRepaint) {}
    ~Rebake() override = default;
    void timerCallback() override;

    juce::Component& owner;
    int delay = 200;
    juce::uint32 lastChange = 0;
    int shownSize[2] = { 0, 0 };
    int bakingSize[2] = { 0, 0 };
    int requestedSize[2] = { 0, 0 };
    juce::Image lastImage;
};
} // namespace art
} // namespace ostrel::family
