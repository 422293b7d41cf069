#pragma once

#include <algorithm>
#include <optional>

namespace corvane
{
// The vertical-blank frame gate: frames closer than minimumInterval to the last accepted
// one are dropped (about 80 a second at most); an accepted frame's duration is 16.666666 ms
// for the first and the gap since the last one otherwise, clamped to 0..100 ms so a stall
// does not make the meter ballistics jump. Times in seconds of the frame watchdog's clock.
struct FrameGate
{
    static constexpr double minimumInterval = 0.0125;
    static constexpr float firstFrameMs = 16.666666f;
    static constexpr float longestFrameMs = 100.0f;

    double lastFrameTime = -1.0;

    // The frame's duration in ms, or none when the frame is dropped (lastFrameTime kept).
    std::optional<float> accept (double t)
    {
        if (lastFrameTime >= 0.0 && t - lastFrameTime < minimumInterval)
            return std::nullopt;

        const float ms = lastFrameTime < 0.0 ? firstFrameMs
                                             : std::clamp (static_cast<float> ((t - lastFrameTime) * 1000.0), 0.0f, longestFrameMs);
        lastFrameTime = t;
        return ms;
    }
};
} // namespace corvane
