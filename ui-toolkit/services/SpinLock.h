#pragma once

#include <atomic>
#include <thread>

namespace moskin7::ui::detail
{
// A word-sized lock for a few instructions: one try, twenty more in a row, then a yield
// before each further try.
class SpinLock
{
public:
    void lock() noexcept
    {
        if (tryLock())
            return;

        for (int i = 0; i < 20; ++i)
            if (tryLock())
                return;

        while (! tryLock())
            std::this_thread::yield();
    }

    void unlock() noexcept { flag.exchange (0, std::memory_order_release); }

private:
    bool tryLock() noexcept
    {
        int expected = 0;
        return flag.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    std::atomic<int> flag { 0 };
};

// Guards the function-local statics that hand out the process-wide services (the shared
// settings file, the update checker).
SpinLock& serviceGetterLock() noexcept;
} // namespace moskin7::ui::detail
