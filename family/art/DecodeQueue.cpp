/*
 * Queues image decodes and runs them in short passes on the message thread, mixing in bake retries
 * and deferred bakes. Requests enter through add under the store lock, and schedule posts a drain
 * that takes one item, decodes it without the lock, and then sets a timer according to what still
 * waits. Urgent requests stay ahead of low-priority ones in the queue, and the low-priority checks
 * rely on that order.
 */
#include "family/art/DecodeQueue.h"

#include "family/art/BakeScheduler.h"
#include "family/art/BakeScopes.h"
#include "family/art/RepaintNotifier.h"

#include <algorithm>
#include <optional>

namespace ostrel::family::art
{
DecodeQueue::DecodeQueue (juce::CriticalSection& storeLock, Activity& a, BakeScheduler& b, const RepaintNotifier& r,
                          Decode decodeOne, PostedEntry entry)
    : lock (storeLock), activity (a), bakes (b), repaints (r), decode (std::move (decodeOne)), postedEntry (entry)
{
}

DecodeQueue::~DecodeQueue() { timer.stopTimer(); }

bool DecodeQueue::add (const DecodeRequest& request)
{
    const auto queued = std::find_if (requests.begin(), requests.end(), [&] (const DecodeRequest& r) { return r.key == request.key; });
    bool insert = queued == requests.end();
    if (! insert && ! request.lowPriority && queued->lowPriority)
    {
        requests.erase (queued);
        insert = true;
    }
    if (! insert)
        return false;

    // Urgent requests go behind earlier urgent ones and before the first low-priority one.
    // urgentWaits looks at the front entry alone and depends on this order.
    if (request.lowPriority)
        requests.push_back (request);
    else
    {
        const auto firstLow = std::find_if (requests.begin(), requests.end(), [] (const DecodeRequest& r) { return r.lowPriority; });
        requests.insert (firstLow, request);
        // Marking activity restarts the quiet period that low-priority work has to wait for.
        activity.mark();
    }
    return true;
}

void DecodeQueue::markFailed (const juce::String& key) { failedKeys.insert (key.toStdString()); }

bool DecodeQueue::hasFailed (const juce::String& key) const { return failedKeys.count (key.toStdString()) != 0; }

bool DecodeQueue::contains (const juce::String& key, bool* lowPriority) const
{
    for (const auto& r : requests)
        if (r.key == key)
        {
            if (lowPriority != nullptr)
                *lowPriority = r.lowPriority;
            return true;
        }
    return false;
}

bool DecodeQueue::lowPriorityWaits() const
{
    return std::any_of (requests.begin(), requests.end(), [] (const DecodeRequest& r) { return r.lowPriority; });
}

DecodeRequest DecodeQueue::popFront()
{
    // The queue must not be empty; callers check under the same lock.
    auto request = requests.front();
    requests.pop_front();
    return request;
}

void DecodeQueue::schedule()
{
    // Only the caller that turns the flag from false to true posts, so repeated calls add no
    // further messages.
    if (posted.exchange (true))
        return;
    // A failed post clears the flag, or later calls would return early for good.
    if (! juce::MessageManager::callAsync (postedEntry))
        posted.store (false);
}

void DecodeQueue::runPosted()
{
    // Cleared before draining, so that a request arriving during the pass can post another one.
    posted.store (false);
    drain();
}

void DecodeQueue::decodeBurst (DecodeRequest request, double passStart)
{
    // Decoding here must not be taken for a paint's miss.
    auto& state = detail::threadArtState();
    auto* savedScope = state.request;
    state.request = nullptr;

    for (;;)
    {
        decode (request);
        if (request.lowPriority)
            break;

        const juce::ScopedLock sl (lock);
        // The budget is checked between decodes, so one that starts within 8 ms may finish later,
        // and the first runs regardless.
        if (juce::Time::getMillisecondCounterHiRes() - passStart < passBudgetMs && urgentWaits())
            request = popFront();
        else
            break;
    }
    state.request = savedScope;
}

bool DecodeQueue::drain()
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        return false;

    const double passStart = juce::Time::getMillisecondCounterHiRes();
    std::optional<DecodeRequest> request;
    std::optional<BakeScheduler::DeferredJob> deferred;
    {
        const juce::ScopedLock sl (lock);
        if (urgentWaits())
            request = popFront();
        else if ((! requests.empty() || bakes.hasDeferred()) && bakes.isIdle() && repaints.isEmpty()
                 && activity.quietFor (quietPeriodMs))
        {
            // A waiting low-priority decode goes before a deferred bake, and a pass takes just one
            // of them.
            if (! requests.empty())
                request = popFront();
            else
                deferred = bakes.takeDeferred();
        }
    }

    const bool decoded = request.has_value();
    if (decoded)
        decodeBurst (std::move (*request), passStart);

    std::vector<BakeScheduler::Retry> ready;
    bool urgentLeft = false, lowLeft = false;
    {
        const juce::ScopedLock sl (lock);
        ready = bakes.takeReadyRetries (*this);
        urgentLeft = urgentWaits();
        lowLeft = lowPriorityWaits() || bakes.hasDeferred();
    }

    // Jobs are gathered under the lock but submitted after it is released. Retries count one
    // attempt more, while a deferred job starts at 0.
    for (auto& r : ready)
        bakes.submit (r.key, std::move (r.job), r.attempt + 1, r.deferred);
    if (deferred.has_value())
        bakes.submit (deferred->key, std::move (deferred->job), 0, true);

    if (urgentLeft)
        timer.startTimer (urgentIntervalMs);
    else if (lowLeft)
        timer.startTimer (lowPriorityIntervalMs);
    else
        timer.stopTimer();
    return decoded;
}
} // namespace ostrel::family::art
