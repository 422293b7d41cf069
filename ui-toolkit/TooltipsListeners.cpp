/*
 * Keeps one listener list per process, made on first request and guarded by an atomic state
 * instead of a lock.
 */
#include "ui-toolkit/TooltipsListeners.h"

#include <atomic>
#include <thread>

namespace moskin7::ui::detail
{
namespace
{
struct ListHolder
{
    std::atomic<int> state { 0 }; // 0 not made, 1 being made, 2 made
    std::shared_ptr<TooltipsListenerList> list;
};

ListHolder& holder()
{
    static ListHolder instance;
    return instance;
}
} // namespace

std::shared_ptr<TooltipsListenerList> getTooltipsListeners (TooltipsListener* listener)
{
    auto& h = holder();

    if (h.state.load (std::memory_order_acquire) != 2)
    {
        int expected = 0;

        // Only the thread that moves the state from 0 to 1 makes the list; the others yield until
        // it is 2. Writing 2 after the pointer publishes the finished list to threads that read
        // the state with acquire.
        if (h.state.compare_exchange_strong (expected, 1, std::memory_order_acq_rel))
        {
            h.list = std::make_shared<TooltipsListenerList>();
            h.state.exchange (2, std::memory_order_acq_rel);
        }
        else
        {
            while (h.state.load (std::memory_order_acquire) != 2)
                std::this_thread::yield();
        }
    }

    if (listener != nullptr && ! h.list->contains (listener))
        h.list->add (listener);

    return h.list;
}

std::shared_ptr<TooltipsListenerList> findTooltipsListeners()
{
    auto& h = holder();
    // While the list is still being made this returns null rather than waiting.
    return h.state.load (std::memory_order_acquire) == 2 ? h.list : nullptr;
}
} // namespace moskin7::ui::detail
