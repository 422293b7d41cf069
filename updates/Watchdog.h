#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ostrel::updates
{
// Calls a time-out action on a thread of its own unless finish() comes first. A stack
// object of a background job: made once the guarded work has begun, finished before the
// work's resources go.
//
// The action runs at most once, without the watchdog's mutex, so it may take other locks;
// finish() joins the thread and therefore also waits for an action that is running.
// finish() must not be called from the action itself.
class Watchdog
{
public:
    // Starts the thread at once; a time-out of 0 or less is due immediately. Throws
    // std::system_error when no thread can be created.
    Watchdog (int timeoutMs, std::function<void()> onTimeout);
    ~Watchdog();

    // Marks the work finished, wakes the thread and waits for it to end. Harmless when
    // called again.
    void finish();

private:
    void run (int timeoutMs, std::function<void()> onTimeout);

    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::thread thread;

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;
};
} // namespace ostrel::updates
