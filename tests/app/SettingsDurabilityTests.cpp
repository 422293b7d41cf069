#include "processor/PluginProcessor.h"
#include "support/ChildProcessRunner.h"
#include "support/TempHome.h"
#include "ui-toolkit/services/PropertiesFileIO.h"

#include <gtest/gtest.h>

// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include "AppRun.h"
#include "AppWindow.h"
#include "LogTail.h"
#include "X11Windows.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

// What the wrapper's settings file keeps when the machine or the application stops
// without warning: a change the running application made is on disk once the save
// delay has passed, and every save is flushed before it replaces the old file.
using namespace corvane::test;
namespace io = moskin7::ui::detail;

namespace
{
constexpr const char* headlessDisplay = ":1999";
constexpr int startWithinMs = 20000;
constexpr int quitWithinMs = 15000;
// The wrapper saves a change this long after it (the framework's properties-file delay);
// the wait for the saved change allows a loaded machine as much again and more.
constexpr int wrapperSaveDelayMs = 3000;
constexpr int savedWithinMs = wrapperSaveDelayMs + 20000;

const juce::String userNote ("kept across starts");

juce::String document (const juce::StringPairArray& values)
{
    juce::String body;
    for (const auto& key : values.getAllKeys())
        body << "  <VALUE name=\"" << key << "\" val=\"" << values[key] << "\"/>\r\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n" + body + "</PROPERTIES>\r\n";
}

void writeWrapperFile (const TempHome& home, const juce::StringPairArray& values)
{
    const auto file = settingsFileIn (home.getHome());
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (document (values), false, false, nullptr));
}

// Polls until the condition holds; false when it did not within the time.
template <typename Condition>
bool waitUntil (Condition condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::Thread::sleep (25);
    }

    return true;
}

// True once the process has its own handler for the signal (its SigCgt mask), so the
// signal reaches the application instead of ending the process.
bool catchesSignal (pid_t pid, int signal)
{
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
    const auto mask = status.fromFirstOccurrenceOf ("SigCgt:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    return mask.isNotEmpty() && ((mask.getHexValue64() >> (signal - 1)) & 1) != 0;
}

juce::String realPath (const juce::File& f)
{
    char resolved[PATH_MAX];
    return ::realpath (f.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::String::fromUTF8 (resolved)
                                                                             : f.getFullPathName();
}
} // namespace

// A change the running application makes ("Reset to default state" drops the stored
// processor state) is on disk once the save delay has passed: the application killed
// then keeps it, though no shutdown save ran.
class DelayedSettingsSave : public AppWindowTest
{
protected:
    DelayedSettingsSave() { commandPauseMs = 300; }
};

TEST_F (DelayedSettingsSave, AChangeIsOnDiskAfterTheSaveDelayWhenTheApplicationIsKilled)
{
    juce::StringPairArray values;
    values.set ("userNote", userNote);
    values.set ("filterState", stateOfMode (busRole));
    writeWrapperFile (home, values);
    const auto file = settingsFileIn (home.getHome());

    ASSERT_TRUE (startApp (busRole)) << logTail (logFile(), 20);
    ASSERT_TRUE (focusWindow());

    // The wrapper's "Options" button in its title bar opens on the press; "Reset to
    // default state" is the menu's last item.
    const auto w = windowOnScreen (display, window);
    ASSERT_TRUE (xdotool ({ "mousemove", juce::String (w.getX() + 38), juce::String (w.getY() + 15), "sleep", "0.2", "click", "1" }));
    screenshot ("delayed-save-options-menu", w.withHeight (200).withWidth (300));
    ASSERT_TRUE (xdotool ({ "key", "--delay", "80", "Up", "Return" }));
    ASSERT_TRUE (waitForRole (channelRole, 20000)) << "the reset shows the Channel desk\n"
                                                   << logTail (logFile(), 20);

    const auto savedWithoutState = [&] {
        const auto read = io::readSettingsFile (file);
        return read.status == io::SettingsRead::Kind::ok && read.values.count ("filterState") == 0;
    };
    EXPECT_TRUE (waitUntil (savedWithoutState, savedWithinMs)) << "the reset is saved after the delay\n"
                                                               << file.loadFileAsString().substring (0, 400);

    app.sendSignal (SIGKILL);
    EXPECT_EQ (app.waitForExit (quitWithinMs), 128 + SIGKILL);

    const auto read = io::readSettingsFile (file);
    ASSERT_EQ (read.status, io::SettingsRead::Kind::ok) << read.problem;
    EXPECT_EQ (read.values.count ("filterState"), 0u) << "the reset survives the kill";
    ASSERT_EQ (read.values.count ("userNote"), 1u);
    EXPECT_EQ (read.values.at ("userNote"), userNote);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0);
}

// Every save of the wrapper's file is flushed to disk before it is moved over the old
// file, and the folder is flushed after the move, so a power cut leaves the old file or
// the whole new one. The application runs with a preloaded library that records the
// order of its fsync and rename calls.
TEST (SettingsDurability, EachSaveIsFlushedBeforeItReplacesTheFileAndTheFolderAfter)
{
#ifndef CORVANE_FILE_SYNC_LOG_LIBRARY
    GTEST_SKIP() << "the call-recording library is not built with ThreadSanitizer";
#else
    TempHome home;
    juce::StringPairArray values;
    values.set ("userNote", userNote);
    writeWrapperFile (home, values);
    const auto file = settingsFileIn (home.getHome());
    const auto callLog = home.getHome().getChildFile ("calls.log");
    const auto appLog = home.getHome().getChildFile ("app.log");

    auto env = appEnvironment (home, headlessDisplay);
    env.set ("LD_PRELOAD", CORVANE_FILE_SYNC_LOG_LIBRARY);
    env.set ("CORVANE_FILE_SYNC_LOG", callLog.getFullPathName());
    // A sanitized application's runtime refuses to start after a preloaded library
    // unless told that this order is meant.
    const auto asanOptions = juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {});
    env.set ("ASAN_OPTIONS", asanOptions + (asanOptions.isEmpty() ? "" : ":") + "verify_asan_link_order=0");

    // The quit saves the processor state, which the file does not hold yet.
    ChildProcessRunner app;
    ASSERT_TRUE (app.start ({ CORVANE_APP_PATH }, env, appLog, SIGKILL));
    ASSERT_TRUE (waitUntil ([&] { return catchesSignal (app.getPid(), SIGTERM); }, startWithinMs)) << logTail (appLog, 20);
    app.sendSignal (SIGTERM);
    ASSERT_EQ (app.waitForExit (quitWithinMs), 0) << logTail (appLog, 20);
    ASSERT_TRUE (file.loadFileAsString().contains ("filterState")) << "the quit saved";

    juce::StringArray calls;
    calls.addLines (callLog.loadFileAsString());
    calls.removeEmptyStrings();
    const auto target = realPath (file);
    const auto folder = realPath (file.getParentDirectory());
    int saves = 0;

    const auto replacesTarget = [&] (int i) {
        return calls[i].startsWith ("rename ") && calls[i].fromLastOccurrenceOf (" -> ", false, false) == target;
    };

    for (int i = 0; i < calls.size(); ++i)
    {
        if (! replacesTarget (i))
            continue;

        ++saves;
        const auto written = calls[i].fromFirstOccurrenceOf ("rename ", false, false).upToLastOccurrenceOf (" -> ", false, false);
        int next = i + 1;
        while (next < calls.size() && ! replacesTarget (next))
            ++next;

        const juce::StringArray before (calls.begin(), i), untilNextSave (calls.begin() + i + 1, next - i - 1);
        EXPECT_TRUE (before.contains ("fsync " + written)) << "the new file is flushed before it replaces the old\n"
                                                           << calls.joinIntoString ("\n");
        EXPECT_TRUE (untilNextSave.contains ("fsync " + folder)) << "the folder is flushed after the move\n"
                                                                 << calls.joinIntoString ("\n");
    }

    EXPECT_GE (saves, 1) << "a save replaced the file\n"
                         << calls.joinIntoString ("\n");
#endif
}
