#include "ui-toolkit/ShowingTest.h"

#include <gtest/gtest.h>

namespace
{
using moskin7::ui::ShowingTest;

// A component inside a top-level component that stands for a window: the fixture answers
// the window questions, as the server would, and counts the costly one.
struct ShowingFixture : ::testing::Test
{
    ShowingFixture()
    {
        top.addAndMakeVisible (middle);
        middle.addAndMakeVisible (editor);
        top.setVisible (true);
        test.hasWindow = [this] (const juce::Component& c) { return &c == &top && windowExists; };
        test.isMinimised = [this] (const juce::Component&) { return windowMinimised; };
    }

    juce::Component top, middle, editor;
    bool windowExists = true;
    bool windowMinimised = false;
    ShowingTest test { editor };
};

TEST_F (ShowingFixture, VisibilityIsReadEveryCallTheMinimisedStateOncePerInterval)
{
    // Frames at 100 Hz for one second ask the window ten times, not a hundred.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE (test.isShowing (10.0 + i * 0.01));
    EXPECT_EQ (test.minimisedQueries, 10);

    // A hidden component anywhere up the chain counts at once, without asking the window.
    middle.setVisible (false);
    EXPECT_FALSE (test.isShowing (11.0));
    middle.setVisible (true);
    editor.setVisible (false);
    EXPECT_FALSE (test.isShowing (11.0));
    editor.setVisible (true);
    EXPECT_EQ (test.minimisedQueries, 10);

    windowExists = false;
    EXPECT_FALSE (test.isShowing (11.0)) << "no window: not showing, whatever was cached";
}

TEST_F (ShowingFixture, MinimisingIsSeenWithinTheIntervalAndRecheckAsksAtOnce)
{
    EXPECT_TRUE (test.isShowing (1.0));
    windowMinimised = true;
    EXPECT_TRUE (test.isShowing (1.0 + ShowingTest::defaultRecheckSeconds * 0.9)) << "cached";
    EXPECT_FALSE (test.isShowing (1.0 + ShowingTest::defaultRecheckSeconds));

    windowMinimised = false;
    test.recheck();
    EXPECT_TRUE (test.isShowing (1.0 + ShowingTest::defaultRecheckSeconds * 1.01)) << "a recheck asks the window again";

    // A clock that went back, or a new top-level component, asks again too.
    windowMinimised = true;
    EXPECT_FALSE (test.isShowing (0.5));
    windowMinimised = false;
    juce::Component otherTop;
    otherTop.setVisible (true);
    test.hasWindow = [] (const juce::Component&) { return true; };
    otherTop.addAndMakeVisible (middle);
    EXPECT_TRUE (test.isShowing (0.5));
}

TEST (ShowingTestWithoutWindow, AComponentOffTheDesktopIsNotShowing)
{
    juce::Component lone;
    lone.setVisible (true);
    ShowingTest test (lone);
    EXPECT_FALSE (test.isShowing (1.0));
    EXPECT_EQ (test.minimisedQueries, 0);
}
} // namespace
