#pragma once

#include "ui-toolkit/FeelSlider.h"

#include <functional>
#include <optional>

namespace ostrel::family
{
// The invisible round slider of a family knob: hit only inside its circle, one input gate
// for the owner, and a press that can be finished early before its view changes.
class KnobSlider : public moskin7::ui::FeelSlider
{
public:
    KnobSlider();
    ~KnobSlider() override;

    std::function<void()> onLookChange;
    // Empty or true: input allowed.
    std::function<bool()> allowInput;

    // How the knob lights: by the mouse, unless the component property named by
    // forceStateProperty holds 0 (rest), 1 (hovered) or 2 or more (pressed).
    enum class DisplayState
    {
        rest = 0,
        hovered = 1,
        pressed = 2
    };

    static constexpr const char* forceStateProperty = "m7ForceState";

    DisplayState displayState() const;

    // Ends a held wheel or arrow-key gesture and releases a press still in progress at its
    // last position; that press's further drags and its real release are ignored.
    void finishGesture();

    bool isPressPending() const noexcept { return pressPending; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType) override;
    juce::String getTooltip() override;

private:
    bool refuses();
    void lookChanged();

    bool swallowing = false;
    bool inputRefused = false;
    bool pressPending = false;
    std::optional<juce::MouseEvent> pendingEvent;
    juce::Point<float> lastPassedPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
};
} // namespace ostrel::family
