/*
 * The test binary plays two parts here. The window test starts the application, then runs its own
 * executable a second time, filtered to the holder test, which takes the lock on the shared
 * settings and creates a file named "held" beside them. Once that file exists the test toggles an
 * option in the application, so the save meets a lock that is taken. The refusal is read from the
 * application's log; then the holder is killed, the application closed and the settings file read
 * back.
 */
#include "support/ChildProcessRunner.h"
#include "ui-toolkit/services/PropertiesFileIO.h"
#include "ui-toolkit/services/SettingsFileLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include "AppRun.h"
#include "AppWindow.h"
#include "X11Windows.h"

// The real application under Xvfb changing the shared settings file while another
// program holds its cross-process lock: the change must be reported and saved later.
using namespace corvane::test;

namespace
{
// Carries the settings path to the child process; without it the holder test skips, as it does in
// an ordinary run of the whole suite.
const char* const holderFileVariable = "CORVANE_LOCK_HOLDER_FILE";

juce::File lockFileFor (const juce::File& settings)
{
    return settings.getSiblingFile (moskin7::ui::detail::SettingsFileLock::lockNameFor (settings.getFullPathName()) + ".lock");
}

class SharedSettingsLockWindow : public AppWindowTest
{
protected:
    SharedSettingsLockWindow() { commandPauseMs = 400; }
};
} // namespace

// Runs only as the lock holder the window test starts: takes the lock, says so and waits.
TEST (SharedSettingsLockHolder, Run)
{
    const char* path = std::getenv (holderFileVariable);

    if (path == nullptr)
        GTEST_SKIP() << "only runs as a child process";

    const juce::File settings (juce::String::fromUTF8 (path));
    moskin7::ui::detail::SettingsFileLock lock (lockFileFor (settings));

    if (! lock.enter (5000))
        std::_Exit (2);

    // Created after the lock is taken, so its existence tells the waiting test that the lock is
    // held.
    settings.getSiblingFile ("held").create();
    // Far longer than the 10 s the window test waits for the refusal, yet bounded if nobody kills
    // this process.
    std::this_thread::sleep_for (std::chrono::seconds (120));
    std::_Exit (3);
}

TEST_F (SharedSettingsLockWindow, ATooltipsToggleRefusedForTheLockIsReportedAndSavedByTheQuit)
{
    const auto shared = sharedSettingsFileIn (home);
    ASSERT_TRUE (shared.getParentDirectory().createDirectory());
    // Tooltips start at 1, so one toggle must give 0; the second value shows that the late save
    // keeps its neighbours.
    ASSERT_TRUE (shared.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                         "  <VALUE name=\"showTooltips\" val=\"1\"/>\n  <VALUE name=\"checkForUpdates\" val=\"0\"/>\n"
                                         "</PROPERTIES>\n"));
    ASSERT_TRUE (startApp (channelRole) && focusWindow()) << logFile().loadFileAsString();

    ChildProcessRunner holder;
    juce::StringPairArray env;
    env.set (holderFileVariable, shared.getFullPathName());
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    ASSERT_TRUE (holder.start ({ exe.getFullPathName(), "--gtest_filter=SharedSettingsLockHolder.Run" }, env,
                               home.getHome().getChildFile ("holder.log")));
    ASSERT_TRUE (waitForFile (shared.getSiblingFile ("held")));

    // "Show tooltips" is the menu's first item.
    ASSERT_TRUE (clickInEditor (headerCapCentre (channelRole, -2)));
    ASSERT_NE (windowNamed ("menu"), juce::Rectangle<int>()) << "the options menu opens on one click";
    ASSERT_TRUE (xdotool ({ "key", "Down" }));
    ASSERT_TRUE (xdotool ({ "key", "Return" }));

    const auto refused = "\"" + shared.getFullPathName() + "\" could not be saved (another program holds its lock";
    for (int waited = 0; waited < 10000 && ! logFile().loadFileAsString().contains (refused); waited += 50)
        juce::Thread::sleep (50);
    EXPECT_TRUE (logFile().loadFileAsString().contains (refused)) << logFile().loadFileAsString();

    // The lock must be free before the application closes, because the save at quit needs it.
    holder.kill();
    holder.waitForExit (5000);

    ASSERT_EQ (closeAndWait (40000), 0) << logFile().loadFileAsString();
    const auto read = moskin7::ui::detail::readSettingsFile (shared);
    ASSERT_EQ (read.status, moskin7::ui::detail::SettingsRead::Kind::ok) << read.problem;
    EXPECT_EQ (read.values.at ("showTooltips"), "0") << "the change is saved at the latest at quit";
    EXPECT_EQ (read.values.at ("checkForUpdates"), "0");
}
