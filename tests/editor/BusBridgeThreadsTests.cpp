/*
 * Puts the Bus desk and the group registry to work while other threads are busy: processBlock
 * loops, a Channel changing its bus, or two threads writing one solo. BusBridge and BusDeskView
 * are called from the test's own thread, and AudioThreads keeps processors playing for the length
 * of a scope. Gesture logs and solo counts are checked only after the other threads have been
 * joined, so the expectations read settled values.
 */
#include "BusTestSupport.h"

#include "editor/desk/BusDeskView.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using editor_test::BridgeFixture;
using editor_test::BusGroup;

namespace
{
constexpr int blockSize = 128;

// Runs processBlock on every given processor from its own thread, as hosts run their
// tracks, until stopped.
struct AudioThreads
{
    // Each processor is prepared before its own thread starts, though threads of earlier ones may
    // already be playing. The threads hold `this` and raw pointers, so the processors must outlive
    // this object.
    explicit AudioThreads (std::vector<CorvaneSummingAudioProcessor*> processors)
    {
        for (auto* p : processors)
        {
            p->setPlayConfigDetails (2, 2, 48000.0, blockSize);
            p->prepareToPlay (48000.0, blockSize);
            threads.emplace_back ([this, p] {
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                float phase = 0.0f;

                while (! stop.load())
                {
                    // processBlock works in place, so the buffer is refilled for each block. A
                    // step of 0.05 rad at 48 kHz makes a sine of about 382 Hz, and phase carries
                    // over between blocks.
                    for (int i = 0; i < blockSize; ++i, phase += 0.05f)
                    {
                        buffer.setSample (0, i, 0.5f * std::sin (phase));
                        buffer.setSample (1, i, 0.4f * std::sin (phase));
                    }
                    p->processBlock (buffer, midi);
                    blocks.fetch_add (1);
                    std::this_thread::yield();
                }
            });
        }
    }

    ~AudioThreads()
    {
        stop.store (true);
        for (auto& t : threads)
            t.join();
    }

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::vector<std::thread> threads;
};
} // namespace

TEST (BusBridgeThreads, RidingTrimsAndSoloWhileTheChannelsPlay)
{
    BusGroup g (4);
    BridgeFixture f (g);
    {
        AudioThreads audio (g.channels);

        for (int round = 0; round < 40; ++round)
        {
            f.bridge->refreshRoster();
            const int column = round % 4;
            const float x = BridgeFixture::columnCentre (column);
            f.bridge->mouseDown (f.event (x, 386));
            f.bridge->mouseDrag (f.event (x, 380.0f - static_cast<float> (round % 7)));
            f.bridge->mouseUp (f.event (x, 380));
            // The step goes to the column after the dragged one: even rounds send +1 to columns 1
            // and 3, odd rounds send -1 to columns 2 and 0.
            f.bridge->stepTrim ((round + 1) % 4, round % 2 == 0 ? 1 : -1, round % 3 == 0);
            f.bridge->toggleSolo (round % 4);
        }

        f.bridge->endGesture();
        // Counts the blocks of all threads together. Without the wait, threads that start late
        // could see `stop` before playing anything.
        while (audio.blocks.load() < 40)
            std::this_thread::yield();
    }

    for (size_t i = 0; i < g.channels.size(); ++i)
    {
        EXPECT_FALSE (g.isOpen (i)) << i;
        EXPECT_TRUE (g.logs[i]->wellFormed()) << i;
    }

    // Forty toggles spread over four Channels leave none soloed.
    EXPECT_EQ (g.registry().busRecord (0).soloCount.load(), 0);
}

TEST (BusBridgeThreads, AChannelLeavingFromItsOwnThreadMidDrag)
{
    BusGroup g (2);
    BridgeFixture f (g);
    auto* leaving = g.channels[1];
    std::atomic<bool> go { false }, done { false };

    f.bridge->mouseDown (f.event (126, 386));
    std::thread host ([&] {
        while (! go.load())
            std::this_thread::yield();
        leaving->setBusIndex (5);
        done.store (true);
    });

    go.store (true);
    // Runs at least 20 rounds and until the move is done, so the drag and the roster refresh can
    // fall before, during or after the departure. No mouseUp follows: the bridge itself has to
    // close the gesture.
    for (int i = 0; ! done.load() || i < 20; ++i)
    {
        f.bridge->mouseDrag (f.event (126, 386.0f - static_cast<float> (i % 30)));
        f.bridge->refreshRoster();
    }
    host.join();
    // The last pass of the loop may have refreshed before the move finished, so the roster is read
    // once more after the join.
    f.bridge->refreshRoster();

    EXPECT_TRUE (f.state().dragTarget().isEmpty());
    EXPECT_EQ (f.state().rows().size(), 1u);
    EXPECT_FALSE (g.isOpen (1));
    EXPECT_TRUE (g.logs[1]->wellFormed());
}

TEST (BusBridgeThreads, TwoDesksSoloingAtOnceKeepTheCountTrue)
{
    BusGroup g (1);
    const auto h = g.handle (0);
    auto& slot = g.registry().slotAt (h.index);
    std::atomic<bool> go { false };

    auto desk = [&] {
        while (! go.load())
            std::this_thread::yield();
        // The value passed in may be out of date by the time of the call, and both threads may
        // pass the same one.
        for (int i = 0; i < 2000; ++i)
            corvane::desk::setSoloFrom (g.registry(), h, slot.solo.load (std::memory_order_relaxed) != 0);
    };

    std::thread a (desk), b (desk);
    go.store (true);
    a.join();
    b.join();

    const int count = g.registry().busRecord (0).soloCount.load();
    // Which thread wins last is not fixed, so the count is held against the Channel's final state,
    // not a constant.
    EXPECT_EQ (count, g.channels[0]->isSoloed() ? 1 : 0);
}

TEST (BusDeskThreads, FramesWhileTheBusAndItsChannelsPlay)
{
    corvane::test::TempHome home;
    BusGroup g (3);
    auto view = std::make_unique<corvane::desk::BusDeskView> (g.bus);
    view->setBounds (0, 0, 940, 700);
    std::vector<CorvaneSummingAudioProcessor*> all = g.channels;
    all.push_back (&g.bus);
    {
        AudioThreads audio (all);

        for (int frame = 0; frame < 120; ++frame)
        {
            view->tick (16.7f);
            // Side B is chosen at frames 0 and 60, side A at 30 and 90, and a copy is made at 0,
            // 40 and 80.
            if (frame % 30 == 0)
                view->headerButtonClicked (frame % 60 == 0 ? 1 : 0);
            if (frame % 40 == 0)
                view->headerButtonClicked (2);
        }

        // The Bus's own thread may have started last; its output must have been published.
        for (int i = 0; i < 5000 && g.bus.ownSlot().peakL.load() <= 0.0f; ++i)
            juce::Thread::sleep (1);
    }
    view->tick (16.7f);
    const corvane::desk::BusDeskView::TestAccess desk { *view };
    EXPECT_EQ (corvane::desk::BusBridge::TestAccess { desk.bridge() }.rows().size(), 3u);
    EXPECT_GT (corvane::desk::MasterMeters::TestAccess { desk.meters() }.outHoldDb(), -120.0f);
    view.reset();
}
