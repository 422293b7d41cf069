#include "editor/desk/DeskHeader.h"
#include "editor/desk/DeskView.h"

#include <sys/stat.h>

// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include "AppRun.h"
#include "AppWindow.h"
#include "LogTail.h"
#include "X11Windows.h"

// The preset commands and the update chip as a user meets them: the application on a
// private Xvfb, started on the Bus desk with an update on offer (seeded in the shared
// settings file; the check itself is switched off, so nothing reaches the network), driven
// with xdotool, its openers stand-ins on PATH.
using namespace corvane::test;

namespace
{
constexpr int busWidth = 940;
const juce::String offeredVersion = "1.3.20";
const juce::String offeredPage = "https://ostrel.audio/corvane-summing";

// The Bus header as it lays itself out with the chip shown, at scale 1.
juce::Rectangle<int> headerCap (bool chip)
{
    corvane::desk::DeskHeader header (corvane::desk::makeDeskFace (true), { true, 0, corvane::desk::headerButtonSpecs (true) });
    corvane::desk::UpdateState offered;
    offered.newer = true;
    offered.latest = offeredVersion;
    header.setUpdateState (offered);
    header.layout (0, 0, busWidth, 1.0f);
    auto* cap = chip ? header.chipCap() : header.presetsCap();
    return cap != nullptr ? cap->getBounds() : juce::Rectangle<int>();
}

// Pixels of the chip's warm light (its mark, text and chevron), hovered or not.
int warmPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    return countPoints (area, [&] (int x, int y) {
        const auto c = image.getPixelAt (x, y);
        return c.getRed() - c.getBlue() > 80;
    });
}

void writeProperties (const juce::File& file, const juce::StringPairArray& values)
{
    juce::XmlElement root ("PROPERTIES");
    for (const auto& key : values.getAllKeys())
    {
        auto* e = root.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", values[key]);
    }
    file.getParentDirectory().createDirectory();
    root.writeTo (file);
}

// Each command is followed by a pause for the window to draw its answer; a close request
// left for TearDown must be answered.
class PresetAndUpdateWindow : public AppWindowTest
{
protected:
    PresetAndUpdateWindow()
    {
        commandPauseMs = 400;
        closeInTearDownMustQuit = true;
    }

    void SetUp() override
    {
        AppWindowTest::SetUp();
        bin.createDirectory();
        seedSettings();
    }

    void TearDown() override
    {
        AppWindowTest::TearDown();
        bin.deleteRecursively();
    }

    // A Bus instance in the wrapper's settings, and an update on offer that was checked a
    // moment ago in the shared settings file.
    void seedSettings()
    {
        seedRole (busRole);

        juce::StringPairArray shared;
        shared.set ("checkForUpdates", "0");
        shared.set ("updates.Qd4t.latest", offeredVersion);
        shared.set ("updates.Qd4t.page", offeredPage);
        shared.set ("updates.Qd4t.checkedAt", juce::String (juce::Time::currentTimeMillis()));
        writeProperties (sharedSettings(), shared);
    }

    juce::File sharedSettings() const { return sharedSettingsFileIn (home); }
    juce::File openerLog() const { return bin.getChildFile ("opened.log"); }

    // Stand-ins for the desktop's openers: each appends its name and arguments, one line,
    // then exits with the status given (3 is xdg-open's "no method available").
    void addOpener (const juce::String& name, int exitStatus = 0)
    {
        const auto script = bin.getChildFile (name);
        script.replaceWithText ("#!/bin/sh\nprintf '%s' '" + name + "' >> '" + openerLog().getFullPathName()
                                    + "'\nfor a in \"$@\"; do printf '|%s' \"$a\" >> '" + openerLog().getFullPathName()
                                    + "'; done\necho >> '" + openerLog().getFullPathName() + "'\nexit " + juce::String (exitStatus) + "\n",
                                false, false, "\n");
        ::chmod (script.getFullPathName().toRawUTF8(), 0755);
    }

    // The opener log once it holds `count` lines; what it holds after `timeoutMs` otherwise.
    juce::StringArray waitForOpened (int count, int timeoutMs = 10000)
    {
        juce::StringArray lines;
        for (int i = 0; i < timeoutMs / 25; ++i)
        {
            lines = juce::StringArray::fromLines (openerLog().loadFileAsString().trimEnd());
            lines.removeEmptyStrings();
            if (lines.size() >= count)
                break;
            juce::Thread::sleep (25);
        }
        return lines;
    }

    bool startApp()
    {
        auto env = environment();
        // Only the stand-in openers can be found: nothing real opens a browser in a test.
        env.set ("PATH", bin.getFullPathName());
        // The art bakes; then the window is given the input focus as a window manager would.
        return AppWindowTest::startApp (busRole, env) && focusWindow();
    }

    bool keys (const juce::StringArray& names)
    {
        juce::StringArray arguments { "key", "--delay", "80" };
        arguments.addArray (names);
        return xdotool (arguments);
    }

    bool type (const juce::String& text) { return xdotool ({ "type", "--delay", "60", text }); }

    // Waits for a top-level window of that title to be shown (true) or gone (false).
    bool waitForWindow (const std::string& title, bool shown, int timeoutMs = 10000)
    {
        for (int i = 0; i < timeoutMs / 25; ++i)
        {
            if ((shownWindowNamed (display, title) != 0) == shown)
                return true;
            juce::Thread::sleep (25);
        }
        return false;
    }

    bool waitForFile (const juce::File& file, bool exists, int timeoutMs = 10000)
    {
        for (int i = 0; i < timeoutMs / 25 && file.existsAsFile() != exists; ++i)
            juce::Thread::sleep (25);
        return file.existsAsFile() == exists;
    }

    // The screen as the user sees it a moment later, with no further input.
    juce::Image screenshot (const juce::String& name)
    {
        juce::Thread::sleep (300);
        return AppWindowTest::screenshot (name);
    }

    juce::String storedSetting (const juce::File& file, const juce::String& key)
    {
        auto xml = juce::parseXML (file);
        return xml != nullptr ? settingValue (*xml, key) : juce::String();
    }

    int quit() { return closeAndWait (30000); }

    juce::File bin = juce::File::createTempFile ("corvane-openers");
    const juce::Rectangle<int> presetsCap = headerCap (false);
    const juce::Rectangle<int> chipCap = headerCap (true);
};
} // namespace

TEST_F (PresetAndUpdateWindow, TypedNamesAreSavedRenamedAndDeletedAndTheHeaderNamesThem)
{
    addOpener ("xdg-open");
    ASSERT_TRUE (startApp()) << logTail (logFile(), 40);
    const auto header = presetsCap;
    const auto fresh = screenshot ("presets-1-bus-desk");

    // "Save preset...": the popup's last item but one while there are no user presets. The
    // name field has the typing at once, no click needed.
    ASSERT_TRUE (clickInEditor (presetsCap.getCentre()));
    screenshot ("presets-2-menu");
    ASSERT_TRUE (keys ({ "Up", "Up", "Return" }));
    ASSERT_TRUE (waitForWindow ("Save preset", true));
    ASSERT_TRUE (type ("My Glue"));
    screenshot ("presets-3-save-dialog-typed");
    ASSERT_TRUE (keys ({ "Return" }));
    ASSERT_TRUE (waitForFile (presetFolder().getChildFile ("My Glue.ospreset"), true)) << presetFolder().getFullPathName();
    ASSERT_TRUE (waitForWindow ("Save preset", false));
    const auto saved = screenshot ("presets-4-saved-header-names-it");
    EXPECT_GT (changedPixels (fresh, saved, header), 30) << "the header still reads the factory program";

    // Escape cancels a typed name.
    ASSERT_TRUE (clickInEditor (presetsCap.getCentre()));
    ASSERT_TRUE (keys ({ "Up", "Up", "Up", "Up", "Return" }));
    ASSERT_TRUE (waitForWindow ("Save preset", true));
    ASSERT_TRUE (type ("Nope"));
    ASSERT_TRUE (keys ({ "Escape" }));
    ASSERT_TRUE (waitForWindow ("Save preset", false));
    EXPECT_FALSE (presetFolder().getChildFile ("Nope.ospreset").existsAsFile());

    // "Rename preset" > "My Glue": the old name is selected, so typing replaces it.
    ASSERT_TRUE (clickInEditor (presetsCap.getCentre()));
    ASSERT_TRUE (keys ({ "Up", "Up", "Up", "Right", "Return" }));
    ASSERT_TRUE (waitForWindow ("Rename preset", true));
    screenshot ("presets-5-rename-dialog-old-name-selected");
    ASSERT_TRUE (type ("Night Glue"));
    ASSERT_TRUE (keys ({ "Return" }));
    ASSERT_TRUE (waitForFile (presetFolder().getChildFile ("Night Glue.ospreset"), true));
    EXPECT_TRUE (waitForFile (presetFolder().getChildFile ("My Glue.ospreset"), false));
    ASSERT_TRUE (waitForWindow ("Rename preset", false));
    const auto renamed = screenshot ("presets-6-renamed-header-follows");
    EXPECT_GT (changedPixels (saved, renamed, header), 30) << "the header kept the old name";

    // "Show preset folder" hands the folder to xdg-open as one argument.
    ASSERT_TRUE (clickInEditor (presetsCap.getCentre()));
    ASSERT_TRUE (keys ({ "Up", "Return" }));
    const auto opened = waitForOpened (1);
    ASSERT_EQ (opened.size(), 1) << logTail (logFile(), 20);
    EXPECT_EQ (opened[0], "xdg-open|" + presetFolder().getFullPathName());

    // "Delete preset" > "Night Glue", confirmed with Return: the header stops naming it.
    ASSERT_TRUE (clickInEditor (presetsCap.getCentre()));
    ASSERT_TRUE (keys ({ "Up", "Up", "Right", "Return" }));
    ASSERT_TRUE (waitForWindow ("Delete preset?", true));
    ASSERT_TRUE (keys ({ "Return" }));
    ASSERT_TRUE (waitForFile (presetFolder().getChildFile ("Night Glue.ospreset"), false));
    ASSERT_TRUE (waitForWindow ("Delete preset?", false));
    const auto deleted = screenshot ("presets-7-deleted-header-follows");
    EXPECT_GT (changedPixels (renamed, deleted, header), 30) << "the header kept the deleted name";

    ASSERT_EQ (quit(), 0) << logTail (logFile(), 20);
    corvane::group::GroupRegistry registry;
    auto state = savedProcessor (registry);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getShownPreset().userPresetName, "");
}

TEST_F (PresetAndUpdateWindow, UpdateChipOffersDownloadAndLaterHidesIt)
{
    addOpener ("xdg-open");
    ASSERT_TRUE (startApp()) << logTail (logFile(), 40);
    const auto offered = screenshot ("update-1-chip-shown");
    ASSERT_GT (warmPixels (offered, chipCap), 60) << "no chip on offer";

    // "Download 1.3.20", the popup's first item, opens the offered page; the chip stays.
    ASSERT_TRUE (clickInEditor (chipCap.getCentre()));
    screenshot ("update-2-popup");
    ASSERT_TRUE (keys ({ "Down", "Return" }));
    const auto opened = waitForOpened (1);
    ASSERT_EQ (opened.size(), 1) << logTail (logFile(), 20);
    EXPECT_EQ (opened[0], "xdg-open|" + offeredPage);
    const auto afterDownload = screenshot ("update-3-after-download");
    EXPECT_GT (warmPixels (afterDownload, chipCap), 60) << "the chip stays after Download";

    // "Later", the last item, puts the notice off: stored, and the chip goes.
    ASSERT_TRUE (clickInEditor (chipCap.getCentre()));
    ASSERT_TRUE (keys ({ "Up", "Return" }));
    juce::Thread::sleep (1000);
    const auto later = screenshot ("update-4-later-hides-the-chip");
    // The header lays itself out again: BUS and its lit bar move right, the bar below the
    // chip's text band.
    EXPECT_EQ (warmPixels (later, chipCap.withHeight (20)), 0) << "the chip is still drawn";

    ASSERT_EQ (quit(), 0) << logTail (logFile(), 20);
    EXPECT_EQ (storedSetting (sharedSettings(), "updates.Qd4t.dismissed"), offeredVersion);
}

TEST_F (PresetAndUpdateWindow, WithoutAnOpenerTheUserIsToldWhereToGo)
{
    ASSERT_TRUE (startApp()) << logTail (logFile(), 40);

    ASSERT_TRUE (clickInEditor (presetsCap.getCentre()));
    ASSERT_TRUE (keys ({ "Up", "Return" }));
    ASSERT_TRUE (waitForWindow ("Could not show preset folder", true)) << logTail (logFile(), 20);
    screenshot ("opener-1-no-file-browser");
    ASSERT_TRUE (keys ({ "Return" }));
    ASSERT_TRUE (waitForWindow ("Could not show preset folder", false));
    EXPECT_TRUE (presetFolder().isDirectory());

    ASSERT_TRUE (clickInEditor (chipCap.getCentre()));
    ASSERT_TRUE (keys ({ "Down", "Return" }));
    ASSERT_TRUE (waitForWindow ("Could not open the download page", true)) << logTail (logFile(), 20);
    screenshot ("opener-2-no-browser");
    ASSERT_TRUE (keys ({ "Return" }));
    ASSERT_TRUE (waitForWindow ("Could not open the download page", false));

    EXPECT_EQ (quit(), 0) << logTail (logFile(), 20);
}

// On a desktop whose xdg-open finds no handler (it exits 3), the user is told, as when no
// opener exists, once gio open has failed too or is missing; the message keeps the folder
// or the address on a line of its own.
TEST_F (PresetAndUpdateWindow, AnOpenerThatStartsAndFailsIsReportedAfterGioWasTried)
{
    addOpener ("xdg-open", 3);
    ASSERT_TRUE (startApp()) << logTail (logFile(), 40);

    // "Show preset folder" with no gio: xdg-open runs, fails, and the user learns it.
    ASSERT_TRUE (clickInEditor (presetsCap.getCentre()));
    ASSERT_TRUE (keys ({ "Up", "Return" }));
    ASSERT_TRUE (waitForWindow ("Could not show preset folder", true)) << logTail (logFile(), 20);
    EXPECT_EQ (waitForOpened (1), juce::StringArray { "xdg-open|" + presetFolder().getFullPathName() });
    juce::Thread::sleep (300);
    const auto folderMessage = AppWindowTest::screenshot ("opener-3-xdg-open-failed-folder", windowNamed ("Could not show preset folder"));
    ASSERT_TRUE (keys ({ "Return" }));
    ASSERT_TRUE (waitForWindow ("Could not show preset folder", false));

    // "Download" with a gio that fails too: both are tried, in order, then the message.
    addOpener ("gio", 4);
    ASSERT_TRUE (clickInEditor (chipCap.getCentre()));
    ASSERT_TRUE (keys ({ "Down", "Return" }));
    ASSERT_TRUE (waitForWindow ("Could not open the download page", true)) << logTail (logFile(), 20);
    const juce::StringArray tried { "xdg-open|" + presetFolder().getFullPathName(), "xdg-open|" + offeredPage,
                                    "gio|open|" + offeredPage };
    EXPECT_EQ (waitForOpened (3), tried);
    juce::Thread::sleep (300);
    const auto downloadMessage = AppWindowTest::screenshot ("opener-4-both-openers-failed-download", windowNamed ("Could not open the download page"));
    // Both messages are the desk's dialogs: the same ground beside their text.
    const auto ground = [] (const juce::Image& shot) { return shot.getPixelAt (6, shot.getHeight() / 2); };
    ASSERT_FALSE (folderMessage.isNull() || downloadMessage.isNull());
    EXPECT_EQ (ground (downloadMessage), ground (folderMessage)) << "the download message has another look";
    ASSERT_TRUE (keys ({ "Return" }));
    ASSERT_TRUE (waitForWindow ("Could not open the download page", false));

    EXPECT_EQ (quit(), 0) << logTail (logFile(), 20);
}

// Return on an empty name leaves the user in the dialog, told what is wrong; the name
// typed next is saved (or the preset renamed) from the same dialog.
TEST_F (PresetAndUpdateWindow, ReturnOnAnEmptyNameKeepsTheSaveAndRenameDialogs)
{
    ASSERT_TRUE (startApp()) << logTail (logFile(), 40);

    ASSERT_TRUE (clickInEditor (presetsCap.getCentre()));
    ASSERT_TRUE (keys ({ "Up", "Up", "Return" }));
    ASSERT_TRUE (waitForWindow ("Save preset", true));
    ASSERT_TRUE (keys ({ "Return" }));
    juce::Thread::sleep (300);
    AppWindowTest::screenshot ("empty-name-1-save-dialog-says-why", windowNamed ("Save preset"));
    ASSERT_TRUE (type ("My Glue"));
    ASSERT_TRUE (keys ({ "Return" }));
    ASSERT_TRUE (waitForFile (presetFolder().getChildFile ("My Glue.ospreset"), true)) << presetFolder().getFullPathName();
    ASSERT_TRUE (waitForWindow ("Save preset", false));

    // "Rename preset" > "My Glue": the old name is selected; BackSpace empties the field.
    ASSERT_TRUE (clickInEditor (presetsCap.getCentre()));
    ASSERT_TRUE (keys ({ "Up", "Up", "Up", "Right", "Return" }));
    ASSERT_TRUE (waitForWindow ("Rename preset", true));
    ASSERT_TRUE (keys ({ "BackSpace", "Return" }));
    juce::Thread::sleep (300);
    AppWindowTest::screenshot ("empty-name-2-rename-dialog-says-why", windowNamed ("Rename preset"));
    ASSERT_TRUE (type ("Night Glue"));
    ASSERT_TRUE (keys ({ "Return" }));
    ASSERT_TRUE (waitForFile (presetFolder().getChildFile ("Night Glue.ospreset"), true));
    EXPECT_TRUE (waitForFile (presetFolder().getChildFile ("My Glue.ospreset"), false));
    ASSERT_TRUE (waitForWindow ("Rename preset", false));

    // No message window took the user out of the dialogs on the way.
    EXPECT_EQ (shownWindowNamed (display, "Could not save preset"), 0u);
    EXPECT_EQ (shownWindowNamed (display, "Could not rename preset"), 0u);
    EXPECT_EQ (quit(), 0) << logTail (logFile(), 20);
}
