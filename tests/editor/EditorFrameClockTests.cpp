#include "EditorTestSupport.h"

#include "editor/PluginEditor.h"
#include "family/art/Store.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
// The editor's frame clock with a window that the test answers for (headless tests have
// no window server): how often a frame asks whether the window is minimised.
class EditorFrameClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv ("OSTREL_NO_UPDATE_CHECK", "1", 1);
        ostrel::family::art::Store::TestAccess::destroy();
        editor = std::make_unique<CorvaneSummingAudioProcessorEditor> (*fixture.processor);
        editor->setVisible (true);
        auto& showing = editor->getShowingTest();
        showing.hasWindow = [] (const juce::Component&) { return true; };
        showing.isMinimised = [this] (const juce::Component&) { return minimised; };
        showing.recheck();
    }

    void TearDown() override
    {
        editor.reset();
        ostrel::family::art::Store::TestAccess::destroy();
    }

    // Vertical blanks every 10 ms (the framework's rate on a display that reports none)
    // from `from` for `seconds`; returns how many ran a frame.
    int vblanks (double from, double seconds)
    {
        int frames = 0;

        for (int i = 0; i < static_cast<int> (seconds * 100.0 + 0.5); ++i)
        {
            const double before = editor->getFrameGate().lastFrameTime;
            editor->onVBlank (from + i * 0.01);
            frames += editor->getFrameGate().lastFrameTime != before ? 1 : 0;
        }

        return frames;
    }

    corvane::test::TempHome home;
    editor_test::ProcessorFixture fixture;
    std::unique_ptr<CorvaneSummingAudioProcessorEditor> editor;
    bool minimised = false;
};

TEST_F (EditorFrameClock, FramesAskTheWindowAtMostTenTimesASecondAndStopSoonAfterMinimising)
{
    // One second at 100 vertical blanks: the gate runs every other one (12.5 ms apart at
    // least), and the window is asked once per 100 ms, not on every blank.
    EXPECT_EQ (vblanks (100.0, 1.0), 50);
    const int queries = editor->getShowingTest().minimisedQueries;
    EXPECT_GE (queries, 9);
    EXPECT_LE (queries, 11);

    // Minimised: frames stop within 100 ms and do not resume while it lasts.
    minimised = true;
    EXPECT_LE (vblanks (101.0, 0.1), 6);
    EXPECT_EQ (vblanks (101.1, 0.5), 0);

    // Restored: frames resume within 100 ms (of the 15 frames 300 ms can hold, at most 5
    // are lost).
    minimised = false;
    EXPECT_GE (vblanks (101.6, 0.3), 8);
}
} // namespace
