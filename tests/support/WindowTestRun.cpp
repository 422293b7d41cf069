#include "support/WindowTestRun.h"

#include "support/ChildProcessRunner.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>

// After every JUCE header: Xlib's macros (KeyPress, Window...) would clash with them.
#include <X11/Xlib.h>

namespace corvane::test
{
void runOnScreen (int width, int height, const juce::String& filter)
{
    XvfbSession xvfb (width, height);
    ASSERT_TRUE (xvfb.isReady()) << "Xvfb did not start";

    // With no window manager nobody has made the protocol atoms, and JUCE only looks
    // them up: make them exist first, as any desktop would (they outlive this client).
    if (auto* display = XOpenDisplay (xvfb.getDisplayName().toRawUTF8()))
    {
        for (auto* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE" })
            XInternAtom (display, atom, False);

        XSync (display, False);
        XCloseDisplay (display);
    }

    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto log = juce::File::createTempFile ("window-child.log");

    juce::StringPairArray env;
    env.set ("DISPLAY", xvfb.getDisplayName());
    env.set (windowChildVariable, "1");
    env.set (screenVariable, juce::String (width) + "x" + juce::String (height));

    ChildProcessRunner child;
    ASSERT_TRUE (child.start ({ exe.getFullPathName(), "--gtest_also_run_disabled_tests", "--gtest_filter=" + filter }, env, log));
    const int code = child.waitForExit (120000);
    EXPECT_EQ (code, 0) << log.loadFileAsString();
    log.deleteFile();
}
} // namespace corvane::test
