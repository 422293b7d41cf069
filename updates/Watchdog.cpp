#include "updates/Watchdog.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <limits>

namespace ostrel::updates
{
namespace
{
using Clock = std::chrono::steady_clock;

// One wait never asks for more than a day; a longer deadline is reached in several waits.
constexpr std::int64_t longestWaitMs = 86400000;

Clock::time_point deadlineAfter (Clock::time_point now, int timeoutMs)
{
    if (timeoutMs <= 0)
        return now;

    const auto nowNs = std::chrono::duration_cast<std::chrono::nanoseconds> (now.time_since_epoch()).count();
    const auto addNs = static_cast<std::int64_t> (timeoutMs) * 1000000;

    if (nowNs > std::numeric_limits<std::int64_t>::max() - addNs)
        return Clock::time_point::max();

    return Clock::time_point (std::chrono::duration_cast<Clock::duration> (std::chrono::nanoseconds (nowNs + addNs)));
}
} // namespace

Watchdog::Watchdog (int timeoutMs, std::function<void()> onTimeout)
{
    thread = std::thread ([this, timeoutMs, action = std::move (onTimeout)]() mutable {
        run (timeoutMs, std::move (action));
    });
}

Watchdog::~Watchdog()
{
    finish();
}

void Watchdog::finish()
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        finished = true;
    }

    wake.notify_all();

    if (! thread.joinable())
        return;

    // The action cannot wait for its own thread to end.
    jassert (thread.get_id() != std::this_thread::get_id());

    if (thread.get_id() != std::this_thread::get_id())
        thread.join();
}

void Watchdog::run (int timeoutMs, std::function<void()> onTimeout)
{
    std::unique_lock<std::mutex> guard (mutex);
    const auto deadline = deadlineAfter (Clock::now(), timeoutMs);

    while (! finished)
    {
        const auto now = Clock::now();

        if (now < deadline)
        {
            // Whole milliseconds, a fraction rounded up, so the wait never ends just short of
            // the deadline and spins.
            const auto remainingMs = std::chrono::ceil<std::chrono::milliseconds> (deadline - now).count();
            wake.wait_for (guard, std::chrono::milliseconds (juce::jmin<std::int64_t> (remainingMs, longestWaitMs)));
            continue;
        }

        guard.unlock();

        jassert (onTimeout != nullptr);

        if (onTimeout != nullptr)
            onTimeout();

        return;
    }
}
} // namespace ostrel::updates
