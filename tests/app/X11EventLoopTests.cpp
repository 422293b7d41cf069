#include "app/X11EventLoop.h"

#include "support/WindowTestRun.h"

#include <gtest/gtest.h>

// The framework's X11 window-system declarations (display, lock, symbol table); Xlib's
// macros come with them, after every other JUCE and GoogleTest header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "X11Windows.h"

#include <poll.h>

// The application's message-loop step on a real display: each scenario runs in a child of
// this executable under its own Xvfb (JUCE opens its display once per process).
namespace
{
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// A desktop window that counts the close requests the framework hands it.
struct CountingWindow : juce::Component
{
    int closeRequests = 0;
    void userTriedToCloseWindow() override { ++closeRequests; }
};

struct X11EventLoopOnScreen : ::testing::Test
{
    void SetUp() override
    {
        if (! corvane::test::isWindowChild())
            GTEST_SKIP() << "runs in a child under its own Xvfb";

        window.setBounds (40, 40, 200, 120);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        pump (300);

        display = juce::XWindowSystem::getInstance()->getDisplay();
        ASSERT_NE (display, nullptr);
        other = XOpenDisplay (XDisplayString (display));
        ASSERT_NE (other, nullptr);
    }

    void TearDown() override
    {
        if (other != nullptr)
            XCloseDisplay (other);
    }

    // What Xlib holds for the application without the socket showing it.
    int queuedInXlib()
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
    }

    bool socketReadable()
    {
        pollfd descriptor { juce::X11Symbols::getInstance()->xConnectionNumber (display), POLLIN, 0 };
        return poll (&descriptor, 1, 0) > 0;
    }

    CountingWindow window;
    Display* display = nullptr;
    Display* other = nullptr;
};

TEST_F (X11EventLoopOnScreen, AnEventXlibReadWhileWaitingForAReplyIsDispatchedThoughThePollSeesNothing)
{
    // A window manager's close request reaches the server...
    corvane::test::sendCloseRequest (other, (::Window) window.getWindowHandle());
    XSync (other, False);

    // ...and the application's next round trip (XSync in a paint, a pointer query) reads
    // it into Xlib's queue before the reply.
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }

    ASSERT_GT (queuedInXlib(), 0);
    EXPECT_FALSE (socketReadable()) << "the framework's poll() would now sleep with the event unread";
    EXPECT_EQ (window.closeRequests, 0);

    EXPECT_TRUE (corvane::app::dispatchEventsXlibHolds());
    EXPECT_EQ (window.closeRequests, 1);
    EXPECT_EQ (queuedInXlib(), 0);
}

TEST_F (X11EventLoopOnScreen, ASingleEventXlibHoldsIsDispatchedAtOnce)
{
    // Nothing left from the window's start-up, in Xlib or on its way from the server...
    for (int i = 0; i < 100; ++i)
    {
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xSync (display, False);
        }
        if (! corvane::app::dispatchEventsXlibHolds())
            break;
    }
    ASSERT_EQ (queuedInXlib(), 0);

    // ...then exactly one event, read into Xlib's queue by a round trip.
    corvane::test::sendCloseRequest (other, (::Window) window.getWindowHandle());
    XSync (other, False);
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
    ASSERT_EQ (queuedInXlib(), 1);

    EXPECT_TRUE (corvane::app::dispatchEventsXlibHolds());
    EXPECT_EQ (window.closeRequests, 1);
    EXPECT_EQ (queuedInXlib(), 0);
}

TEST_F (X11EventLoopOnScreen, OnceXlibHoldsNothingTheStepDispatchesNothing)
{
    // The test's own pumping is the framework's loop, which may leave events behind.
    for (int i = 0; i < 100 && corvane::app::dispatchEventsXlibHolds(); ++i)
    {
    }

    EXPECT_EQ (queuedInXlib(), 0);
    EXPECT_FALSE (corvane::app::dispatchEventsXlibHolds());
    EXPECT_EQ (window.closeRequests, 0);
}

TEST (X11EventLoop, RunUnderXvfb)
{
    if (corvane::test::isWindowChild())
        GTEST_SKIP();

    corvane::test::runOnScreen (640, 480, "X11EventLoopOnScreen.*");
}

TEST (X11EventLoop, WithoutADisplayThereIsNothingToDispatch)
{
    if (corvane::test::isWindowChild())
        GTEST_SKIP();

    EXPECT_FALSE (corvane::app::dispatchEventsXlibHolds());
}
} // namespace
