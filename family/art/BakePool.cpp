/*
 * Runs queued jobs on worker threads that share one mutex: `wake` announces work or stopping, and
 * `idle` announces a finished job.
 */
#include "family/art/BakePool.h"

#include <chrono>

namespace ostrel::family::art
{
BakePool::BakePool (const juce::String& threadName, int numThreads, const StartThread& start)
{
    for (int i = 0; i < numThreads; ++i)
    {
        auto worker = std::make_unique<Worker> (*this, threadName);
        // A worker that fails to start is discarded, which keeps startedThreadCount() truthful.
        if (start (*worker))
            workers.push_back (std::move (worker));
    }
}

BakePool::~BakePool()
{
    removeAllJobs (shutdownTimeoutMs);
    {
        const std::lock_guard<std::mutex> sl (mutex);
        // Set under the mutex so that a worker cannot miss the wake between testing its condition
        // and going to sleep.
        stopping = true;
    }
    wake.notify_all();
    for (auto& w : workers)
        w->stopThread (shutdownTimeoutMs);
}

void BakePool::addJob (Job job)
{
    {
        const std::lock_guard<std::mutex> sl (mutex);
        jobs.push_back (std::move (job));
    }
    wake.notify_one();
}

bool BakePool::removeAllJobs (int timeoutMs)
{
    // Declared before the lock, so the dropped jobs are destroyed after the mutex is released.
    std::deque<Job> dropped;
    std::unique_lock<std::mutex> sl (mutex);
    dropped.swap (jobs);
    const auto noneRunning = [this] { return running == 0; };
    if (timeoutMs < 0)
    {
        idle.wait (sl, noneRunning);
        return true;
    }
    return idle.wait_for (sl, std::chrono::milliseconds (timeoutMs), noneRunning);
}

void BakePool::work()
{
    for (;;)
    {
        Job job;
        {
            std::unique_lock<std::mutex> sl (mutex);
            wake.wait (sl, [this] { return stopping || ! jobs.empty(); });
            if (stopping)
                return;
            job = std::move (jobs.front());
            jobs.pop_front();
            // Counted under the same lock as the pop; otherwise removeAllJobs() could find nothing
            // queued and nothing running while this job was about to start.
            ++running;
        }

        job();

        {
            const std::lock_guard<std::mutex> sl (mutex);
            --running;
        }
        idle.notify_all();
    }
}
} // namespace ostrel::family::art
