/*
 * Runs Watchdog, BackgroundThread and lowerCurrentThreadPriority on real threads and checks when
 * an action or job runs, on which thread, and what finish, join and destruction wait for. Where
 * order matters, a worker raises one Signal when it reaches a point and waits on another until the
 * test lets it go on. Those waits are bounded, so a signal that does not come shows up as a
 * failure instead of a hang. Results cross threads in atomics, or in plain variables read only
 * after the worker has ended.
 */
#include "updates/BackgroundThread.h"
#include "updates/Checker.h"
#include "updates/Watchdog.h"

#include "Signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <pthread.h>
#include <system_error>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using corvane::test::Signal;
using ostrel::updates::BackgroundThread;
using ostrel::updates::Watchdog;

namespace
{
// Long enough that no test run reaches it: a watchdog with it only ends through finish.
constexpr int neverMs = 3600000;
// How long a test waits for something another thread must do before it calls it a fault.
constexpr int patienceMs = 10000;

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST (WatchdogThreads, FinishedBeforeItsDeadlineRunsNothingAndReturnsPromptly)
{
    std::atomic<int> actions { 0 };
    Watchdog watchdog (neverMs, [&] { ++actions; });

    const auto start = std::chrono::steady_clock::now();
    watchdog.finish();

    // Far below the deadline: finish woke the thread instead of waiting it out.
    EXPECT_LT (millisecondsSince (start), 5000.0);
    EXPECT_EQ (actions.load(), 0);

    watchdog.finish();
    EXPECT_EQ (actions.load(), 0);
}

TEST (WatchdogThreads, TimeOutOfZeroOrLessRunsTheActionOnceWithoutAFinish)
{
    for (const int timeoutMs : { 0, -5 })
    {
        SCOPED_TRACE (timeoutMs);
        std::atomic<int> actions { 0 };
        Signal ran;

        Watchdog watchdog (timeoutMs, [&] {
            ++actions;
            ran.raise();
        });

        // Waiting before the first finish is the point: an earlier finish could end the watchdog
        // before the action ran, and the test could not tell that the time-out alone is enough.
        ASSERT_TRUE (ran.waitFor (patienceMs));
        watchdog.finish();
        watchdog.finish();
        EXPECT_EQ (actions.load(), 1);
    }
}

TEST (WatchdogThreads, ShortTimeOutRunsTheActionOnItsOwnThread)
{
    std::atomic<int> actions { 0 };
    // Needs no atomic: the action writes it before raising ran, and the test reads it after that
    // wait and the watchdog's destruction.
    std::thread::id actionThread;
    Signal ran;

    {
        Watchdog watchdog (20, [&] {
            actionThread = std::this_thread::get_id();
            ++actions;
            ran.raise();
        });

        ASSERT_TRUE (ran.waitFor (patienceMs));
    }

    EXPECT_EQ (actions.load(), 1);
    EXPECT_NE (actionThread, std::this_thread::get_id());
}

TEST (WatchdogThreads, FinishAfterTheTimeOutWaitsForTheActionToReturn)
{
    Signal actionStarted;
    Signal release;
    std::atomic<bool> actionReturned { false };
    std::atomic<bool> returnedBeforeFinishEnded { false };

    auto watchdog = std::make_unique<Watchdog> (0, [&] {
        actionStarted.raise();
        release.waitFor (patienceMs);
        actionReturned = true;
    });

    ASSERT_TRUE (actionStarted.waitFor (patienceMs));

    Signal finisherStarted;
    // finish gets a thread of its own because it blocks until the action returns, and the test
    // thread must stay free to raise release.
    std::thread finisher ([&] {
        finisherStarted.raise();
        watchdog->finish();
        // Sampled the moment finish returns: false here would mean that finish did not wait for
        // the action.
        returnedBeforeFinishEnded = actionReturned.load();
    });

    ASSERT_TRUE (finisherStarted.waitFor (patienceMs));
    // While the action is held, finish cannot have returned.
    EXPECT_FALSE (actionReturned.load());
    release.raise();
    finisher.join();

    EXPECT_TRUE (returnedBeforeFinishEnded.load());
}

TEST (WatchdogThreads, DestructionFinishes)
{
    std::atomic<int> actions { 0 };

    {
        // With the deadline an hour away, a destructor that waited it out would hang here, and one
        // that ran the action would show in the count.
        Watchdog watchdog (neverMs, [&] { ++actions; });
    }

    EXPECT_EQ (actions.load(), 0);
}

TEST (BackgroundThreadThreads, RunsItsJobOnceAndASecondStartIsRefused)
{
    std::atomic<int> runs { 0 };
    BackgroundThread holder ("Ostrel update check");

    EXPECT_FALSE (holder.exitRequested.load());
    EXPECT_STREQ (holder.getLabel(), "Ostrel update check");

    EXPECT_TRUE (holder.start ([&] { ++runs; }));
    // Adds 100 rather than 1, so a job accepted by mistake shows up as 101 or 201. The refusal
    // must hold before and after join: a holder runs one job in its life.
    EXPECT_FALSE (holder.start ([&] { runs += 100; }));
    holder.join();
    EXPECT_FALSE (holder.start ([&] { runs += 100; }));
    holder.join();

    EXPECT_EQ (runs.load(), 1);
}

TEST (BackgroundThreadThreads, NamesItsThreadWithTheLabelCutToWhatLinuxKeeps)
{
    char name[32] = {};
    BackgroundThread holder ("Ostrel update check");

    ASSERT_TRUE (holder.start ([&] { pthread_getname_np (pthread_self(), name, sizeof (name)); }));
    holder.join();

    // Linux keeps 15 characters and a terminator, so the 19-character label loses its last four.
    EXPECT_STREQ (name, "Ostrel update c");
}

TEST (BackgroundThreadThreads, DestructionWaitsForARunningJob)
{
    Signal jobStarted;
    Signal release;
    std::atomic<bool> jobEnded { false };
    std::atomic<bool> endedBeforeDestructionReturned { false };

    auto holder = std::make_unique<BackgroundThread> ("job");
    ASSERT_TRUE (holder->start ([&] {
        jobStarted.raise();
        release.waitFor (patienceMs);
        jobEnded = true;
    }));

    ASSERT_TRUE (jobStarted.waitFor (patienceMs));

    Signal destroyerStarted;
    std::thread destroyer ([&] {
        destroyerStarted.raise();
        holder.reset();
        endedBeforeDestructionReturned = jobEnded.load();
    });

    ASSERT_TRUE (destroyerStarted.waitFor (patienceMs));
    EXPECT_FALSE (jobEnded.load());
    release.raise();
    destroyer.join();

    EXPECT_TRUE (endedBeforeDestructionReturned.load());
}

TEST (BackgroundThreadThreads, JoinFromTheJobItselfIsRefusedWithAnError)
{
    BackgroundThread holder ("job");
    std::atomic<bool> refused { false };
    Signal started;
    Signal joinTried;

    ASSERT_TRUE (holder.start ([&] {
        // The holder's thread handle is complete only once start has returned.
        started.waitFor (patienceMs);

        try
        {
            holder.join();
        }
        catch (const std::system_error&)
        {
            refused = true;
        }

        joinTried.raise();
    }));

    started.raise();
    ASSERT_TRUE (joinTried.waitFor (patienceMs));
    // The refused attempt must leave the thread joinable, so that its owner can still wait for it.
    holder.join();
    EXPECT_TRUE (refused.load());
}

TEST (BackgroundThreadThreads, UnstartedHolderJoinsAndDiesWithoutAThread)
{
    BackgroundThread holder ("job");
    holder.join();
    holder.join();
    SUCCEED();
}

TEST (CheckThreadPriorityThreads, LowersOnlyTheCallingThread)
{
    // On Linux the nice value belongs to a thread, and getpriority gets a thread ID here, so this
    // reads the calling thread alone.
    const auto niceOf = [] { return ::getpriority (PRIO_PROCESS, (id_t)::syscall (SYS_gettid)); };
    const int mine = niceOf();
    // Outside the nice range of -20 to 19, so a job that left it unwritten would be noticed.
    int lowered = -100;

    std::thread job ([&] {
        ostrel::updates::lowerCurrentThreadPriority();
        lowered = niceOf();
    });
    job.join();

    // The priority may only go down: from nice 0 the result is 10, while a run already at nice 15
    // stays at 15.
    EXPECT_EQ (lowered, std::max (mine, 10));
    EXPECT_EQ (niceOf(), mine);
}
