#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrel::family::art
{
// A fixed set of worker threads taking jobs first in, first out. Unlike the framework's
// pool it knows how many of its threads really started, so a caller can tell when
// nothing would ever run a job.
class BakePool
{
public:
    using Job = std::function<void()>;
    using StartThread = std::function<bool (juce::Thread&)>;

    static bool startNormally (juce::Thread& thread) { return thread.startThread(); }

    BakePool (const juce::String& threadName, int numThreads, const StartThread& start = startNormally);
    // Drops waiting jobs and stops the threads; a running job gets the shutdown timeout.
    ~BakePool();

    int startedThreadCount() const noexcept { return static_cast<int> (workers.size()); }

    // Queues the job; with no started thread it is never run.
    void addJob (Job job);

    // Drops every waiting job and waits up to timeoutMs (-1: for ever) for running ones.
    // False when a job was still running at the end.
    bool removeAllJobs (int timeoutMs);

private:
    static constexpr int shutdownTimeoutMs = 5000;

    class Worker : public juce::Thread
    {
    public:
        Worker (BakePool& p, const juce::String& name) : juce::Thread (name), pool (p) {}
        void run() override { pool.work(); }

    private:
        BakePool& pool;
    };

    void work();

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<Job> jobs;
    int running = 0;
    bool stopping = false;
    std::vector<std::unique_ptr<Worker>> workers;

    JUCE_DECLARE_NON_COPYABLE (BakePool)
};
} // namespace ostrel::family::art
