#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace moskin7::ui
{
// A fallback frame clock: once the owner's primary (vertical-blank) frames have been
// silent for minSilenceSeconds, frames come from this timer instead.
class FrameWatchdog : public juce::Timer
{
public:
    FrameWatchdog() = default;
    ~FrameWatchdog() override;

    // The clock every owner must use for lastExternalFrameSeconds (juce::VBlankAttachment
    // hands its callback no time of its own).
    static double nowSeconds();

    // startTimerHz(hz); a rate below 1 stops the timer.
    void start();

    void timerCallback() override;

    std::function<void (float)> onFrame;
    std::function<bool()> canTick;
    double minSilenceSeconds = 0.25;
    int hz = 30;
    double lastExternalFrameSeconds = -1.0;
    double startSeconds = -1.0;
    double previousTickSeconds = -1.0;
    int fallbackFrames = 0;

    // Seconds; replaced by tests that need exact boundaries.
    std::function<double()> clock = &FrameWatchdog::nowSeconds;

private:
    JUCE_DECLARE_NON_COPYABLE (FrameWatchdog)
};
} // namespace moskin7::ui
