/*
 * Stands in for a native window by keeping its rectangle in memory: setBounds stores it, and the
 * coordinate conversions and the hit test work from it. Requests that would change a real window
 * do nothing, and queries about its state give fixed answers.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane::test
{
// A window peer that shows nothing and always has the input focus, so that components
// count as on screen without a display; it counts the repaints asked of it.
class FakePeer : public juce::ComponentPeer
{
public:
    FakePeer (juce::Component& c, int flags) : juce::ComponentPeer (c, flags) {}

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    // Only stores the rectangle; the component is not told of the change from here.
    void setBounds (const juce::Rectangle<int>& b, bool) override { bounds = b; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    // With bounds at (100, 50), local (10, 5) becomes global (110, 55); globalToLocal reverses it.
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    // p is relative to the window, so the position is dropped first: a 200 by 100 window contains
    // (0, 0) but not (200, 0), wherever it lies.
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    // Adds one per call, whatever the size of the area.
    void repaint (const juce::Rectangle<int>&) override { ++repaints; }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    int repaints = 0;

private:
    juce::Rectangle<int> bounds;
};
} // namespace corvane::test
