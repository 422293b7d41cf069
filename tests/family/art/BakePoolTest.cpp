/*
 * Checks the order in which BakePool runs jobs, how it counts its threads and what happens to jobs
 * it drops. Events hold the test and the worker in step where their order matters.
 */
#include "family/art/BakePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using ostrel::family::art::BakePool;

TEST (BakePool, JobsRunFirstInFirstOutOnNamedThreads)
{
    BakePool pool ("bake test", 1);
    ASSERT_EQ (pool.startedThreadCount(), 1);

    std::vector<int> order;
    std::atomic<bool> named { true }, elsewhere { true };
    juce::WaitableEvent last;
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 5; ++i)
        pool.addJob ([&, i] {
            auto* t = juce::Thread::getCurrentThread();
            named = named && t != nullptr && t->getThreadName() == "bake test";
            elsewhere = elsewhere && std::this_thread::get_id() != caller;
            order.push_back (i);
            if (i == 4)
                last.signal();
        });

    ASSERT_TRUE (last.wait (10000));
    // The last job signals from inside itself, so this waits until it has left before order, which
    // has no lock, is read.
    EXPECT_TRUE (pool.removeAllJobs (10000));
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_TRUE (named.load());
    EXPECT_TRUE (elsewhere.load());
}

TEST (BakePool, CountsOnlyTheThreadsThatStarted)
{
    struct Case
    {
        int failFirst;
        int expected;
    };
    for (const auto c : { Case { 0, 2 }, Case { 1, 1 }, Case { 2, 0 } })
    {
        int calls = 0;
        // The counter is tested first, so a failing attempt does not start its thread. With
        // failFirst 1 the first call fails on 1 > 1 and the second starts.
        BakePool pool ("bake test", 2, [&] (juce::Thread& t) { return ++calls > c.failFirst && t.startThread(); });
        EXPECT_EQ (pool.startedThreadCount(), c.expected) << "failing starts: " << c.failFirst;
    }
}

TEST (BakePool, WithoutThreadsJobsAreDroppedNotRun)
{
    auto token = std::make_shared<int> (0);
    std::atomic<bool> ran { false };
    {
        BakePool pool ("bake test", 2, [] (juce::Thread&) { return false; });
        pool.addJob ([&ran, token] { ran = true; });
        EXPECT_TRUE (pool.removeAllJobs (0));
        // The job held a copy of token; a count of 1 shows it was destroyed, not just left unrun.
        EXPECT_EQ (token.use_count(), 1);
    }
    EXPECT_FALSE (ran.load());
}

TEST (BakePool, RemovingAllJobsDropsWaitingOnesAndWaitsForTheRunningOne)
{
    BakePool pool ("bake test", 1);
    juce::WaitableEvent started, release;
    std::atomic<bool> finished { false }, waitingRan { false };
    pool.addJob ([&] {
        started.signal();
        release.wait (-1);
        finished = true;
    });
    pool.addJob ([&] { waitingRan = true; });
    // Without this wait the first job could still be queued and be dropped as well.
    ASSERT_TRUE (started.wait (10000));

    // The job is still blocked on release, so a zero timeout has to report false.
    EXPECT_FALSE (pool.removeAllJobs (0));
    std::thread releaser ([&] { release.signal(); });
    EXPECT_TRUE (pool.removeAllJobs (30000));
    EXPECT_TRUE (finished.load());
    releaser.join();
    EXPECT_FALSE (waitingRan.load());

    // The pool keeps working afterwards.
    juce::WaitableEvent again;
    pool.addJob ([&] { again.signal(); });
    EXPECT_TRUE (again.wait (10000));
}
