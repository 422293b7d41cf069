#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvane::test
{
// A one-way flag another thread can wait for: decides the order of two threads without
// sleeping.
class Signal
{
public:
    void raise()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            raised = true;
        }

        changed.notify_all();
    }

    // True once raised, false after `timeoutMs`.
    bool waitFor (int timeoutMs)
    {
        std::unique_lock<std::mutex> guard (mutex);
        return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return raised; });
    }

    bool isRaised()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return raised;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool raised = false;
};
} // namespace corvane::test
