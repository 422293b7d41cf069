/*
 * Checks that GestureCoalescer joins a run of nudges into one host gesture and closes it after a
 * quiet time of 400 ms. Its working state is a separate shared object holding the clock, the timer
 * and the open flag, so it can outlive the coalescer when a parameter callback deletes the owner.
 * ProbeProcessor logs each begin, value and end, and its onEvent hook lets a test act from inside
 * those calls.
 */
#include "ui-toolkit/GestureCoalescer.h"

#include "ParameterProbe.h"

#include <gtest/gtest.h>

#include <memory>

using moskin7::ui::GestureCoalescer;
using moskin7::ui::StepKind;
using moskin7::ui::StepSpec;
using toolkit_test::ProbeProcessor;
using Event = ProbeProcessor::Event;

namespace
{
class CoalescerTest : public ::testing::Test
{
protected:
    CoalescerTest()
    {
        // The clock and the timer live in the shared state, so the fake time is installed there
        // and not on the coalescer.
        coalescer->getState()->clock = [this] { return nowMs; };
        coalescer->setParameter (probe.mix);
    }

    // Runs the 60 ms timer's callbacks up to the given time, as the message loop would.
    void advanceTo (uint32_t t)
    {
        // Only whole 60 ms periods fire a callback, and the remainder just moves the clock. Each
        // call therefore counts its periods from wherever the last one stopped.
        while (nowMs + 60 <= t)
        {
            nowMs += 60;
            // Fetched anew each round and held during the callback, so the state stays alive while
            // its own code runs.
            auto state = coalescer->getState();
            if (state->isTimerRunning())
                state->timerCallback();
        }
        nowMs = t;
    }

    uint32_t nowMs = 5000;
    ProbeProcessor probe;
    std::unique_ptr<GestureCoalescer> coalescer = std::make_unique<GestureCoalescer>();
};
} // namespace

// Three steps of 5 take 50 to 65 under one begin.
TEST_F (CoalescerTest, BurstOfStepsIsOneGestureEndingAfterTheQuietTime)
{
    coalescer->nudge (1, StepSpec(), false);
    advanceTo (nowMs + 100);
    coalescer->nudge (1, StepSpec(), false);
    advanceTo (nowMs + 100);
    coalescer->nudge (1, StepSpec(), false);
    const auto lastStep = nowMs;

    EXPECT_EQ (probe.count (Event::begin), 1);
    EXPECT_EQ (probe.count (Event::value), 3);
    EXPECT_NEAR (probe.mix->get(), 65.0f, 1e-4f);

    uint32_t endedAt = 0;
    probe.onEvent = [&] (const Event& e) { if (e.kind == Event::end) endedAt = nowMs; };

    // Six callbacks, the last at 360 ms, leave the gesture open. The clock then stands at 399, so
    // the next callback comes at 459 ms and is the first past 400, within the one timer period
    // allowed.
    advanceTo (lastStep + 399);
    EXPECT_EQ (probe.count (Event::end), 0);
    advanceTo (lastStep + 600);
    ASSERT_EQ (probe.count (Event::end), 1);
    EXPECT_GE (endedAt - lastStep, 400u);
    EXPECT_LE (endedAt - lastStep, 460u);
    EXPECT_FALSE (coalescer->getState()->isTimerRunning());
}

// With no gesture open, keepAlive must not start the timer. Later it restarts the quiet time: 600
// ms after the step the gesture is still open, being only 300 ms past keepAlive, and it ends at
// the callback 420 ms past it.
TEST_F (CoalescerTest, KeepAliveHoldsTheGestureOpen)
{
    coalescer->keepAlive();
    EXPECT_FALSE (coalescer->getState()->isTimerRunning());

    coalescer->nudge (-1, StepSpec(), true);
    advanceTo (nowMs + 300);
    coalescer->keepAlive();
    advanceTo (nowMs + 300);
    EXPECT_EQ (probe.count (Event::end), 0);
    advanceTo (nowMs + 200);
    EXPECT_EQ (probe.count (Event::end), 1);
    EXPECT_NEAR (probe.mix->get(), 49.0f, 1e-4f);
}

TEST_F (CoalescerTest, FractionStepsFollowTheSkewedNormalisedTravel)
{
    coalescer->setParameter (probe.freq);
    const auto& r = probe.freq->getNormalisableRange();
    // AudioParameterFloat hides getValue, so the normalised value is read through the base class.
    const float before = static_cast<juce::RangedAudioParameter*> (probe.freq)->getValue();

    coalescer->nudge (2, StepSpec(), false);
    // Steps land on multiples of 0.05 of the travel. From 0.52, for example, two steps up give (10
    // + 2) * 0.05 = 0.60. The 1e-9 keeps a value already on a line from being rounded down to the
    // line below.
    const double expected = (std::floor (before / 0.05 + 1e-9) + 2) * 0.05;
    EXPECT_NEAR (static_cast<juce::RangedAudioParameter*> (probe.freq)->getValue(), expected, 1e-5);
    EXPECT_GT (r.convertFrom0to1 ((float) expected), 1000.0f);

    StepSpec log;
    log.kind = StepKind::logarithmic;
    log.coarseStep = 2.0;
    log.origin = 1000.0;
    coalescer->nudge (1, log, false);
    // Logarithmic lines lie at 1000 times a power of two, and one step up goes to the next line:
    // 3000 has a log2 ratio of about 1.58, rounded up to 2, which gives 4000.
    EXPECT_NEAR (probe.freq->get(), std::pow (2.0f, std::ceil (std::log2 (r.convertFrom0to1 ((float) expected) / 1000.0f))) * 1000.0f, 0.5f);
}

// A step size of 0 has no grid to land on, so this guards against dividing by it. The host still
// gets a begin and a value, and the value stays 50.
TEST_F (CoalescerTest, ZeroFractionStepStillSendsTheUnchangedValue)
{
    StepSpec zero;
    zero.coarseStep = 0.0;
    coalescer->nudge (3, zero, false);
    EXPECT_EQ (probe.count (Event::begin), 1);
    ASSERT_EQ (probe.count (Event::value), 1);
    EXPECT_NEAR (probe.mix->get(), 50.0f, 1e-4f);
}

// Events 0 to 2 are begin, value and end on mix, and 3 and 4 are begin and value on gain. The host
// must never see the new parameter's gesture open before the old one is closed.
TEST_F (CoalescerTest, ChangingTheParameterEndsTheGestureOnTheOldOne)
{
    coalescer->nudge (1, StepSpec(), false);
    coalescer->setParameter (probe.gain);
    coalescer->nudge (1, StepSpec(), false);

    ASSERT_EQ (probe.events.size(), 5u);
    EXPECT_EQ (probe.events[2].kind, Event::end);
    EXPECT_EQ (probe.events[2].index, probe.mix->getParameterIndex());
    EXPECT_EQ (probe.events[3].kind, Event::begin);
    EXPECT_EQ (probe.events[3].index, probe.gain->getParameterIndex());
}

TEST_F (CoalescerTest, EndRequestedInsideTheValueCallIsSentAfterItReturns)
{
    bool inValueCall = false;
    bool endFromInside = false;

    // If the end were sent at once, this hook would be entered again while inValueCall is still
    // true, and endFromInside would record it.
    probe.onEvent = [&] (const Event& e) {
        if (e.kind == Event::value)
        {
            inValueCall = true;
            coalescer->endGesture();
            // A step from inside a parameter call is ignored.
            coalescer->nudge (1, StepSpec(), false);
            inValueCall = false;
        }
        if (e.kind == Event::end)
            endFromInside = inValueCall;
    };

    coalescer->nudge (1, StepSpec(), false);
    EXPECT_EQ (probe.count (Event::value), 1);
    EXPECT_EQ (probe.count (Event::end), 1);
    EXPECT_FALSE (endFromInside);
    EXPECT_FALSE (coalescer->isGestureOpen());
}

// The owner disappears during begin, before a value is sent. The rest of nudge has to work on the
// shared state alone, which skips the value but still sends the matching end.
TEST_F (CoalescerTest, OwnerDestroyedInsideACallLeavesNoGestureOpen)
{
    probe.onEvent = [&] (const Event& e) {
        if (e.kind == Event::begin)
            coalescer.reset();
    };

    auto state = coalescer->getState();
    coalescer->nudge (1, StepSpec(), false);
    EXPECT_EQ (coalescer, nullptr);
    EXPECT_EQ (probe.count (Event::begin), 1);
    EXPECT_EQ (probe.count (Event::end), 1);
    EXPECT_EQ (probe.count (Event::value), 0);
    EXPECT_FALSE (state->gestureOpen);
}

TEST_F (CoalescerTest, DestroyingTheOwnerEndsTheGestureOnce)
{
    coalescer->nudge (1, StepSpec(), false);
    auto state = coalescer->getState();
    coalescer.reset();
    EXPECT_EQ (probe.count (Event::end), 1);

    // A late timer callback on the surviving state must not send a second end.
    nowMs += 1000;
    state->timerCallback();
    EXPECT_FALSE (state->isTimerRunning());
    EXPECT_EQ (probe.count (Event::end), 1);
    EXPECT_EQ (probe.count (Event::begin), 1);
}
