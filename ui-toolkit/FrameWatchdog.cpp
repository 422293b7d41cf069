/*
 * Supplies frames from a timer while the owner's own frames are silent, and goes quiet again once
 * lastExternalFrameSeconds is fresh.
 */
#include "ui-toolkit/FrameWatchdog.h"

#include <algorithm>

namespace moskin7::ui
{
FrameWatchdog::~FrameWatchdog()
{
    stopTimer();
    onFrame = nullptr;
    canTick = nullptr;
}

double FrameWatchdog::nowSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

void FrameWatchdog::start()
{
    if (hz < 1)
        stopTimer();
    else
        startTimerHz (hz);
}

void FrameWatchdog::timerCallback()
{
    if (canTick && ! canTick())
    {
        startSeconds = -1.0;
        previousTickSeconds = -1.0;
        return;
    }

    const double now = clock ? clock() : nowSeconds();

    if (startSeconds < 0.0)
        startSeconds = now;

    // Silence counts from the later of the last outside frame and the start: with 0.25 and a start
    // at 10.0, ticks before 10.25 produce no frame.
    if (now - std::max (lastExternalFrameSeconds, startSeconds) < minSilenceSeconds)
    {
        previousTickSeconds = -1.0;
        return;
    }

    float frameMs;

    // The first fallback frame has no earlier tick to measure from and takes the nominal length,
    // 33.3 ms at 30 Hz.
    if (previousTickSeconds >= 0.0)
        frameMs = std::clamp (static_cast<float> ((now - previousTickSeconds) * 1000.0), 0.0f, 100.0f);
    else
        frameMs = 1000.0f / static_cast<float> (std::max (1, hz));

    ++fallbackFrames;
    previousTickSeconds = now;

    if (onFrame)
        onFrame (frameMs);
}
} // namespace moskin7::ui
