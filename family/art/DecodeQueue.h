#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <set>
#include <string>

namespace ostrel::family::art
{
class BakeScheduler;
class RepaintNotifier;

// When urgent art work last came or went; low-priority work waits for a quiet spell.
// Guarded by the store's lock.
struct Activity
{
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    double last = 0.0;

    void mark() { last = clock(); }
    bool quietFor (double ms) const { return clock() - last >= ms; }
};

// A master decode waiting for the message thread; the bytes are constant bundle data.
struct DecodeRequest
{
    juce::String key;
    const void* data;
    int size;
    bool lowPriority;
};

// Masters asked for off the message thread, decoded there by the drain: urgent requests
// first and in bursts, low-priority ones and deferred bakes only once no bake runs, no
// repaint waits and the quiet period has passed. Shares the store's lock; the drain and
// its timer run on the message thread only.
class DecodeQueue
{
public:
    // The store's entry that finds the live store and runs a posted drain there.
    using PostedEntry = void (*)();
    using Decode = std::function<void (const DecodeRequest&)>;

    // No urgent work for this long before low-priority work may run.
    static constexpr double quietPeriodMs = 100.0;
    // Urgent decodes one pass may do back to back before it gives the message loop back.
    static constexpr double passBudgetMs = 8.0;
    // The drain timer: again at once while urgent decodes wait, about a frame for the rest.
    static constexpr int urgentIntervalMs = 1;
    static constexpr int lowPriorityIntervalMs = 16;

    DecodeQueue (juce::CriticalSection& storeLock, Activity& activity, BakeScheduler& bakes,
                 const RepaintNotifier& repaints, Decode decode, PostedEntry postedEntry);
    ~DecodeQueue();

    // Under the store lock. Queues the request unless its key waits already; an urgent
    // request overtakes a low-priority one of the same key. True when newly queued.
    bool add (const DecodeRequest& request);
    // Under the store lock: keys whose decode failed off the message thread.
    void markFailed (const juce::String& key);
    bool hasFailed (const juce::String& key) const;
    bool contains (const juce::String& key, bool* lowPriority = nullptr) const;
    size_t size() const noexcept { return requests.size(); }

    // Any thread: posts one drain to the message thread unless one is posted already.
    void schedule();
    // Message thread: the posted drain.
    void runPosted();
    // One pass; false (and nothing done) off the message thread. True when it decoded.
    bool drain();
    void stopTimer() { timer.stopTimer(); }

    bool isTimerRunning() const noexcept { return timer.isTimerRunning(); }
    int timerInterval() const noexcept { return timer.getTimerInterval(); }

private:
    struct Timer : juce::Timer
    {
        explicit Timer (DecodeQueue& q) : queue (q) {}
        void timerCallback() override { queue.drain(); }
        DecodeQueue& queue;
    };

    // Under the store lock.
    bool urgentWaits() const noexcept { return ! requests.empty() && ! requests.front().lowPriority; }
    bool lowPriorityWaits() const;
    DecodeRequest popFront();
    // Decodes the first request, then further urgent ones within the pass budget.
    void decodeBurst (DecodeRequest first, double passStart);

    juce::CriticalSection& lock;
    Activity& activity;
    BakeScheduler& bakes;
    const RepaintNotifier& repaints;
    const Decode decode;
    const PostedEntry postedEntry;

    std::deque<DecodeRequest> requests;
    std::set<std::string> failedKeys;
    std::atomic<bool> posted { false };
    Timer timer { *this };

    JUCE_DECLARE_NON_COPYABLE (DecodeQueue)
};
} // namespace ostrel::family::art
