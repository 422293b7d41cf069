/*
 * Feeds FrameWatchdog a made-up clock and calls its timer callback directly, collecting the
 * milliseconds it passes to onFrame. It stays silent while primary frames arrive and supplies
 * frames itself once they have been missing for 0.25 s. The tests cover that wait, the length each
 * frame reports, and the effect of a closed gate.
 */
#include "ui-toolkit/FrameWatchdog.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using moskin7::ui::FrameWatchdog;

struct WatchdogFixture : ::testing::Test
{
    WatchdogFixture()
    {
        // Both lambdas use fixture members declared above the watchdog, so those members outlive
        // it.
        watchdog.clock = [this] { return now; };
        watchdog.onFrame = [this] (float ms) { frames.push_back (ms); };
    }

    // One timer tick at the given time.
    void tickAt (double seconds)
    {
        now = seconds;
        watchdog.timerCallback();
    }

    double now = 0.0;
    std::vector<float> frames;
    FrameWatchdog watchdog;
};

TEST_F (WatchdogFixture, WithoutPrimaryFramesFallbackStartsQuarterSecondAfterFirstTick)
{
    tickAt (10.0);
    tickAt (10.2499);
    EXPECT_TRUE (frames.empty());

    // The previous tick was 0.1 ms ago, yet the first fallback frame reports a full period, 1000 /
    // 30 = 33.3 ms. From the second on, the real gap is used: 10.283 - 10.25 gives 33 ms.
    tickAt (10.25);
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_NEAR (frames[0], 1000.0f / 30.0f, 1e-3);

    tickAt (10.283);
    ASSERT_EQ (frames.size(), 2u);
    EXPECT_NEAR (frames[1], 33.0f, 1e-3);
    EXPECT_EQ (watchdog.fallbackFrames, 2);
}

TEST_F (WatchdogFixture, PrimaryFramesKeepItSilentUntilTheyStop)
{
    double t = 5.0;

    for (int i = 0; i < 100; ++i, t += 0.016)
    {
        watchdog.lastExternalFrameSeconds = t;
        tickAt (t + 0.008);
    }

    EXPECT_TRUE (frames.empty());

    // The wait is counted from the last primary frame, not from the first tick, which by now lies
    // more than a second back.
    const double lastPrimary = watchdog.lastExternalFrameSeconds;
    tickAt (lastPrimary + 0.2499);
    EXPECT_TRUE (frames.empty());

    tickAt (lastPrimary + 0.25);
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_NEAR (frames[0], 1000.0f / 30.0f, 1e-3);
}

TEST_F (WatchdogFixture, LongGapsReportAtMost100MsAndBackwardClocksZero)
{
    tickAt (1.0);
    tickAt (1.3);
    // The gap of 4.7 s is cut to 100 ms, so animation does not leap. A clock that steps back from
    // 6.0 to 5.5 yields 0 and not a negative length.
    tickAt (6.0);
    ASSERT_EQ (frames.size(), 2u);
    EXPECT_FLOAT_EQ (frames[1], 100.0f);

    tickAt (5.5);
    ASSERT_EQ (frames.size(), 3u);
    EXPECT_FLOAT_EQ (frames[2], 0.0f);
}

TEST_F (WatchdogFixture, ClosedGateForgetsTimesSoReopeningWaitsAgain)
{
    bool open = true;
    watchdog.canTick = [&open] { return open; };

    tickAt (1.0);
    tickAt (1.3);
    ASSERT_EQ (frames.size(), 1u);

    open = false;
    tickAt (1.4);
    EXPECT_DOUBLE_EQ (watchdog.startSeconds, -1.0);
    EXPECT_DOUBLE_EQ (watchdog.previousTickSeconds, -1.0);

    // The wait starts over at 2.0, so 2.2 is too early and 2.25 is the first moment a frame may
    // come.
    open = true;
    tickAt (2.0);
    tickAt (2.2);
    EXPECT_EQ (frames.size(), 1u);

    tickAt (2.25);
    ASSERT_EQ (frames.size(), 2u);
    // The first frame after a pause reports one period, not the pause.
    EXPECT_NEAR (frames[1], 1000.0f / 30.0f, 1e-3);
}

TEST_F (WatchdogFixture, TimerRunsAtItsRateAndNotAtAllBelowOneHertz)
{
    watchdog.start();
    EXPECT_TRUE (watchdog.isTimerRunning());
    EXPECT_EQ (watchdog.getTimerInterval(), 33);

    // Starting again with a rate of 0 must also stop the timer that is already running.
    watchdog.hz = 0;
    watchdog.start();
    EXPECT_FALSE (watchdog.isTimerRunning());

    // With no silence required the very first tick gives a frame. Its period is worked out as if
    // the rate were 1 Hz, and the 100 ms limit does not apply to it.
    watchdog.minSilenceSeconds = 0.0;
    tickAt (3.0);
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_FLOAT_EQ (frames[0], 1000.0f);
}
} // namespace
