/*
 * Takes bake jobs by key, runs them with fresh per-thread art state and repeats those that missed
 * images. An urgent job goes from bake() through submit() to run(); a deferred one waits in
 * deferredJobs until takeDeferred() hands it out. run() either parks the job in retries or calls
 * finish(), which frees its key. Shutdown needs beginShutdown() first and stopPool() after it.
 */
#include "family/art/BakeScheduler.h"

#include "family/art/BakeScopes.h"
#include "family/art/DecodeQueue.h"

#include <algorithm>

namespace ostrel::family::art
{
BakeScheduler::BakeScheduler (juce::CriticalSection& storeLock, Store& s, Activity& a, DecodeQueue& d, RepaintEntry r)
    : lock (storeLock), store (s), activity (a), decodes (d), repaintEntry (r)
{
}

void BakeScheduler::bake (const juce::String& key, Job job, bool deferred)
{
    {
        const juce::ScopedLock sl (lock);
        const auto name = key.toStdString();
        if (shuttingDown || queuedKeys.count (name) != 0)
            return;
        queuedKeys.insert (name);

        if (pool == nullptr)
            pool = std::make_unique<BakePool> ("Ostrel family art", bakeThreadCount, startThread);

        if (deferred)
            deferredJobs.push_back ({ key, std::move (job) });
        else
        {
            // Only urgent jobs are counted here, and finish() uses the same deferred flag to undo
            // it, so the flag must stay unchanged through submits and retries.
            ++jobsInFlight;
            activity.mark();
        }
    }

    // Outside the lock, because submit() may run the whole job on this thread and would otherwise
    // hold up the store's other users.
    if (deferred)
        decodes.schedule();
    else
        submit (key, std::move (job), 0, false);
}

void BakeScheduler::submit (const juce::String& key, Job job, int attempt, bool deferred)
{
    {
        const juce::ScopedLock sl (lock);
        if (shuttingDown || pool == nullptr)
        {
            finish (key, deferred);
            return;
        }

        // Added under the lock so that no job reaches the pool once shutdown has begun.
        if (pool->startedThreadCount() > 0)
        {
            pool->addJob ([this, key, job = std::move (job), attempt, deferred] { run (key, job, attempt, deferred); });
            return;
        }
    }

    // No bake thread could be started: the work stays on this thread rather than wait for ever.
    run (key, job, attempt, deferred);
}

void BakeScheduler::run (const juce::String& key, const Job& job, int attempt, bool deferred)
{
    auto& state = detail::threadArtState();
    BakeScope scope;
    scope.lowPriority = deferred;
    // Saved and put back below because this may run inside another user of the thread's state,
    // such as a paint when no bake thread started.
    const bool savedMissed = state.missed;
    state.missed = false;
    auto* savedScope = state.bake;
    state.bake = &scope;
    // A job run in place of a paint must load what it needs, not record it in the paint's scope.
    auto* savedRequest = state.request;
    state.request = nullptr;

    job (store);

    state.request = savedRequest;
    state.bake = savedScope;
    // Read before the caller's flag is restored. Attempts 0 to 7 may be followed by another, while
    // attempt 8 finishes even with images missing.
    const bool retry = state.missed && attempt < maxAttempts;
    state.missed = savedMissed;

    if (retry)
    {
        bool stopping;
        {
            const juce::ScopedLock sl (lock);
            stopping = shuttingDown;
            if (stopping)
                finish (key, deferred);
            else
                retries.push_back ({ key, job, attempt, deferred, scope.missing });
        }
        if (! stopping)
            decodes.schedule();
        return;
    }

    {
        const juce::ScopedLock sl (lock);
        finish (key, deferred);
    }
    // The entry is a plain function, so a message delivered late carries no pointer to this
    // scheduler.
    juce::MessageManager::callAsync (repaintEntry);
}

void BakeScheduler::finish (const juce::String& key, bool deferred)
{
    queuedKeys.erase (key.toStdString());
    if (! deferred)
    {
        jobsInFlight = std::max (0, jobsInFlight - 1);
        activity.mark();
    }
}

void BakeScheduler::beginShutdown()
{
    const juce::ScopedLock sl (lock);
    shuttingDown = true;
    dropDeferred();
}

void BakeScheduler::stopPool()
{
    // Reads the pool without the lock, relying on beginShutdown(): after it bake() makes no pool
    // and submit() adds no job. The store lock must not be held here, since a running job needs it
    // to finish and the wait would last until its timeout.
    if (pool != nullptr)
    {
        pool->removeAllJobs (shutdownWaitMs);
        pool.reset();
    }
}

void BakeScheduler::dropDeferred()
{
    // Erases the keys directly and not through finish(), as these jobs were never counted in
    // flight.
    for (const auto& d : deferredJobs)
        queuedKeys.erase (d.key.toStdString());
    deferredJobs.clear();
}

BakeScheduler::DeferredJob BakeScheduler::takeDeferred()
{
    // The queue must not be empty; check hasDeferred() under the same lock. The key stays in
    // queuedKeys until the job has finished.
    auto job = std::move (deferredJobs.front());
    deferredJobs.pop_front();
    return job;
}

std::vector<BakeScheduler::Retry> BakeScheduler::takeReadyRetries (const DecodeQueue& queue)
{
    std::vector<Retry> ready;
    for (auto it = retries.begin(); it != retries.end();)
    {
        // A retry that recorded no missing keys is ready at once.
        const bool waiting = std::any_of (it->missing.begin(), it->missing.end(),
                                          [&queue] (const juce::String& key) { return queue.contains (key); });
        if (waiting)
            ++it;
        else
        {
            ready.push_back (std::move (*it));
            it = retries.erase (it);
        }
    }
    return ready;
}

int BakeScheduler::jobsInFlightCount() const
{
    const juce::ScopedLock sl (lock);
    return jobsInFlight;
}

size_t BakeScheduler::retryCount() const
{
    const juce::ScopedLock sl (lock);
    return retries.size();
}

size_t BakeScheduler::deferredCount() const
{
    const juce::ScopedLock sl (lock);
    return deferredJobs.size();
}

bool BakeScheduler::isQueued (const juce::String& key) const
{
    const juce::ScopedLock sl (lock);
    return queuedKeys.count (key.toStdString()) != 0;
}
} // namespace ostrel::family::art
