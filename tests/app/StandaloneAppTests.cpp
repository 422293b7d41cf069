/*
 * Runs the real application as a child process and judges it by its exit code and the settings
 * file it leaves. The headless test seeds that file with a Bus state and ends the application by
 * SIGTERM, then by SIGINT, in the same home, so the second run starts from what the first one
 * saved. The Xvfb test starts without settings and closes the window instead. Saved states are
 * checked by restoring them into a new processor, not by comparing their text.
 */
#include "processor/PluginProcessor.h"
#include "support/ChildProcessRunner.h"
#include "support/TempHome.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>

// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include "AppRun.h"
#include "X11Windows.h"

#include <X11/Xlib.h>

#include <csignal>

using namespace corvane::test;

namespace
{
constexpr const char* headlessDisplay = ":1999";

// The saved state must be one a processor accepts: decode it into a fresh one.
bool stateRestoresTo (const juce::String& base64, int expectedMode)
{
    juce::MemoryBlock data;
    if (! data.fromBase64Encoding (base64) || data.getSize() == 0)
        return false;

    corvane::group::GroupRegistry registry;
    CorvaneSummingAudioProcessor p (registry);
    // The mode alone would prove nothing when a new processor already has the expected one, so the
    // restore must also raise the revision by exactly one.
    const auto before = p.stateRevision.load();
    p.setStateInformation (data.getData(), (int) data.getSize());
    return p.stateRevision.load() == before + 1 && p.getMode() == expectedMode;
}

void writeSettings (const juce::File& home, const juce::StringPairArray& values)
{
    juce::XmlElement root ("PROPERTIES");
    for (auto& key : values.getAllKeys())
    {
        auto* e = root.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", values[key]);
    }
    settingsFileIn (home).getParentDirectory().createDirectory();
    ASSERT_TRUE (root.writeTo (settingsFileIn (home)));
}

juce::String busStateBase64()
{
    corvane::group::GroupRegistry registry;
    CorvaneSummingAudioProcessor p (registry);
    // Mode 1 is the Bus desk. An application started without settings saves mode 0, as the Xvfb
    // test expects, so finding 1 again shows that the stored state was really restored.
    p.setMode (1);
    juce::MemoryBlock data;
    p.getStateInformation (data);
    return data.toBase64Encoding();
}

} // namespace

TEST (StandaloneAppTest, HeadlessRunsWithoutAWindowAndSavesItsStateOnSigterm)
{
    TempHome home;
    juce::StringPairArray initial;
    initial.set ("filterState", busStateBase64());
    writeSettings (home.getHome(), initial);

    for (int sig : { SIGTERM, SIGINT })
    {
        ChildProcessRunner app;
        ASSERT_TRUE (app.start ({ CORVANE_APP_PATH }, appEnvironment (home, headlessDisplay),
                                home.getHome().getChildFile ("app.log")));

        // It must still be up once start-up is long over.
        for (int i = 0; i < 30; ++i)
        {
            // Thirty checks 50 ms apart cover about 1.5 s, and an early exit is reported with the
            // log.
            ASSERT_TRUE (app.isRunning()) << home.getHome().getChildFile ("app.log").loadFileAsString();
            juce::Thread::sleep (50);
        }

        app.sendSignal (sig);
        EXPECT_EQ (app.waitForExit (20000), 0) << "signal " << sig;

        auto xml = readSettings (home.getHome());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (stateRestoresTo (settingValue (*xml, "filterState"), 1))
            << "the restored Bus state must be saved back, signal " << sig;
        EXPECT_TRUE (settingValue (*xml, "windowX").isEmpty()) << "no window, no position";
    }
}

TEST (StandaloneAppTest, UnderXvfbAWindowAppearsAndClosingItSavesTheState)
{
    XvfbSession xvfb;
    ASSERT_TRUE (xvfb.isReady()) << "Xvfb could not be started";

    Display* display = openTestDisplay (xvfb.getDisplayName());
    ASSERT_NE (display, nullptr);

    TempHome home;
    ChildProcessRunner app;
    ASSERT_TRUE (app.start ({ CORVANE_APP_PATH }, appEnvironment (home, xvfb.getDisplayName()),
                            home.getHome().getChildFile ("app.log")));

    // Wait for the window to be shown at its editor's size.
    Window window = 0;
    // Waits up to 800 times 25 ms, about 20 s, but stops at once if the application ends.
    for (int i = 0; i < 800 && app.isRunning() && window == 0; ++i)
    {
        window = shownWindowNamed (display, "Corvane Summing", 540);
        if (window == 0)
            juce::Thread::sleep (25);
    }

    ASSERT_NE (window, 0u) << home.getHome().getChildFile ("app.log").loadFileAsString();

    EXPECT_EQ (closeAndWaitForExit (display, window, app, 40000), 0) << home.getHome().getChildFile ("app.log").loadFileAsString();
    // Closed after the exit wait, which still uses this connection.
    XCloseDisplay (display);

    auto xml = readSettings (home.getHome());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (stateRestoresTo (settingValue (*xml, "filterState"), 0));
    EXPECT_TRUE (settingValue (*xml, "windowX").isNotEmpty());
    EXPECT_TRUE (settingValue (*xml, "windowY").isNotEmpty());
}
