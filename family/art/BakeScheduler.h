#pragma once

#include "family/art/BakePool.h"

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel::family::art
{
struct Activity;
class DecodeQueue;
class Store;

// Bake jobs by key: each key at most once while queued or running. Urgent jobs go to the
// bake pool at once (or run on the calling thread when no bake thread started); deferred
// ones wait for the drain's quiet spell. A job that found masters missing is run again
// once the drain has decoded them, up to maxAttempts more times, and then the waiting
// repaints are posted. Shares the store's lock.
class BakeScheduler
{
public:
    using Job = std::function<void (Store&)>;
    // The store's entry that finds the live store and repaints what waits there.
    using RepaintEntry = void (*)();

    static constexpr int maxAttempts = 8;
    // Bake threads, made with the first bake.
    static constexpr int bakeThreadCount = 2;
    // How long stopping waits for running bakes.
    static constexpr int shutdownWaitMs = 30000;

    // A job put off until the drain finds the store quiet.
    struct DeferredJob
    {
        juce::String key;
        Job job;
    };

    // A job that missed masters, waiting until none of them is queued for decoding.
    struct Retry
    {
        juce::String key;
        Job job;
        int attempt;
        bool deferred;
        juce::StringArray missing;
    };

    BakeScheduler (juce::CriticalSection& storeLock, Store& store, Activity& activity, DecodeQueue& decodes,
                   RepaintEntry repaintEntry);

    // Any thread. A key already queued or running is dropped, as is every job once the
    // scheduler has begun shutting down.
    void bake (const juce::String& key, Job job, bool deferred);
    // Any thread: hands the job to a bake thread, or runs it here when none started.
    void submit (const juce::String& key, Job job, int attempt, bool deferred);

    // From here on nothing is queued or run; deferred jobs are dropped.
    void beginShutdown();
    // Drops waiting jobs and waits for the running ones; call after beginShutdown.
    void stopPool();

    // Under the store lock.
    void dropDeferred();
    bool isIdle() const noexcept { return jobsInFlight == 0; }
    bool hasDeferred() const noexcept { return ! deferredJobs.empty(); }
    DeferredJob takeDeferred();
    // The retries none of whose missing masters is still queued for decoding.
    std::vector<Retry> takeReadyRetries (const DecodeQueue& decodes);

    // Views; each takes the store's lock.
    int jobsInFlightCount() const;
    size_t retryCount() const;
    size_t deferredCount() const;
    bool isQueued (const juce::String& key) const;

    // Starts each bake thread when the pool is made; tests replace it to make starts fail.
    BakePool::StartThread startThread = BakePool::startNormally;

private:
    void run (const juce::String& key, const Job& job, int attempt, bool deferred);
    // Under the store lock.
    void finish (const juce::String& key, bool deferred);

    juce::CriticalSection& lock;
    Store& store;
    Activity& activity;
    DecodeQueue& decodes;
    const RepaintEntry repaintEntry;

    std::vector<Retry> retries;
    std::deque<DeferredJob> deferredJobs;
    int jobsInFlight = 0;
    std::set<std::string> queuedKeys;
    bool shuttingDown = false;
    std::unique_ptr<BakePool> pool;

    JUCE_DECLARE_NON_COPYABLE (BakeScheduler)
};
} // namespace ostrel::family::art
