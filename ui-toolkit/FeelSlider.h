#pragma once

#include "ui-toolkit/ControllerContext.h"
#include "ui-toolkit/Stepping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace moskin7::ui
{
// The toolkit's slider: fine drags, snapping and a default detent, a host reset click, and
// wheel or arrow steps on the StepSpec grid held inside one slider drag (so one host
// gesture) that ends 400 ms after the last step.
class FeelSlider : public juce::Slider, private juce::Timer
{
public:
    FeelSlider();
    ~FeelSlider() override;

    std::function<void()> onAdjustStart;
    std::function<bool()> allowAdjust;
    StepSpec stepSpec;

    // The gate in front of every user change; false when refused or when a callback
    // deleted the slider.
    bool beginUserGesture (bool stopWheel);
    void nudge (int steps, bool fine);
    void stopWheelGesture();

    bool isWheelGestureOpen() const noexcept { return wheelGesture != nullptr; }

    // The framework's wrapping millisecond counter unless a test sets its own.
    std::function<uint32_t()> clock;
    void timerCallback() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

    void startedDragging() override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    // The right-click menu: "Learn controller" (when the slider is tagged and a parent
    // offers learning), then "Reset to default". False when there is no learn item.
    bool buildControllerMenu (juce::PopupMenu& menu);

protected:
    virtual void showMenu (juce::PopupMenu menu);

private:
    uint32_t now() const { return clock ? clock() : juce::Time::getMillisecondCounter(); }
    bool enabledWithAncestors() const;
    void resetToDefault();

    WheelAccumulator wheel;
    juce::Point<float> dragPosition;
    juce::Point<float> lastMousePosition;
    bool fineActive = false;
    // Frees a framework drag notification; a drag whose slider died is freed without
    // its drag end, which would reach into the dead slider.
    struct DragDeleter
    {
        void operator() (juce::Slider::ScopedDragNotification* drag) const;
    };
    using DragHold = std::unique_ptr<juce::Slider::ScopedDragNotification, DragDeleter>;
    DragHold startDrag();
    void setValueInOwnDrag (double newValue);

    DragHold wheelGesture;
    DragHold resetGesture;
    bool creatingWheelGesture = false;
    bool busy = false;
    bool inOwnHandling = false;
    uint32_t lastNudgeMs = 0;
    int quietMs = 400;
    int64_t lastWheelEventTime = 0;
    // Whether the framework slider saw the current press; its drags and release follow it.
    bool pressHandedToSlider = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeelSlider)
};
} // namespace moskin7::ui
