/*
 * Checks how EditorSize restores, limits, fits and saves an editor's size, without a desktop
 * window. The fixtures give each test a temporary home, an editor and a keeper whose clock and
 * mouse button the test controls. No message loop runs, so tests call timerCallback themselves to
 * move a pending save or a wait for the host along, then read the settings file back.
 * HostedFixture adds a parent component that plays the host, and the lock test starts this
 * executable again to hold the settings lock from another process.
 */
#include "ui-toolkit/EditorSize.h"
#include "ui-toolkit/services/SettingsFileLock.h"

#include "support/ChildProcessRunner.h"
#include "support/TempHome.h"
#include "ui-toolkit/SizedEditor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using moskin7::ui::EditorSize;
using Size = EditorSize::Size;

using corvane::test::waitForFile;

constexpr const char* lockChildVariable = "CORVANE_EDITOR_SIZE_LOCK_FILE";
const juce::String editorId ("CorvaneSumming.bus");

// Runs only as the child process that holds the settings lock for a test.
TEST (EditorSizeChild, HoldLock)
{
    // The variable is set only by FailedSaveIsRetriedAfterASecond, so an ordinary run skips this
    // test.
    const char* path = std::getenv (lockChildVariable);

    if (path == nullptr)
        GTEST_SKIP() << "only runs as a child process";

    const juce::File lockFile (juce::String::fromUTF8 (path));
    moskin7::ui::detail::SettingsFileLock lock (lockFile);

    // On a timeout the process ends with status 2 and never creates "held", so the waiting test
    // fails instead of running without a lock.
    if (! lock.enter (5000))
        std::_Exit (2);

    // Two marker files beside the lock file keep the processes in step: "held" says the lock is
    // taken, "release" asks for the end.
    lockFile.getSiblingFile ("held").create();
    waitForFile (lockFile.getSiblingFile ("release"), 60000);
    // Leaves without running destructors or the rest of GoogleTest; status 0 is what the parent
    // expects.
    std::_Exit (0);
}

struct EditorSizeFixture : ::testing::Test
{
    // Declared first, so it is in place before the editor is built and goes after it.
    corvane::test::TempHome home;
    corvane::test::EditorRig rig { 940, 700 };
    double nowMs = 1000.0;
    bool mouseDown = false;

    // The callbacks capture the fixture, so a keeper must not outlive it; tests hold theirs in a
    // local variable or drop it at once.
    std::unique_ptr<EditorSize> makeKeeper()
    {
        auto keeper = std::make_unique<EditorSize> (rig.editor, editorId, 940, 700);
        keeper->clock = [this] { return nowMs; };
        keeper->mouseButtonDown = [this] { return mouseDown; };
        return keeper;
    }

    juce::File settingsFile() const
    {
        return home.getConfig().getChildFile ("Ostrel Audio").getChildFile ("OstrelUI.settings");
    }

    // Opens the file anew on each call, so the answer is what is on disk, not what a keeper or the
    // shared settings hold in memory. "<missing>" tells an absent key from an empty value.
    juce::String storedText (const juce::String& key) const
    {
        juce::PropertiesFile file (settingsFile(), moskin7::ui::detail::SharedSettingsFile::makeOptions());
        return file.getValue (key, "<missing>");
    }

    void store (int width, int height)
    {
        juce::NamedValueSet values;
        values.set ("editor." + editorId + ".width", width);
        values.set ("editor." + editorId + ".height", height);
        ASSERT_TRUE (moskin7::ui::detail::getSharedSettingsFile()->setValues (values));
    }

    Size editorSize() const { return { rig.editor.getWidth(), rig.editor.getHeight() }; }
};

TEST_F (EditorSizeFixture, NoStoredSizeRestoresTheDefaultAndWritesNothing)
{
    // Starts away from the default, so restore has to change something for the test to pass.
    rig.editor.setSize (1000, 745);
    auto keeper = makeKeeper();
    keeper->restore();

    EXPECT_EQ (editorSize(), (Size { 940, 700 }));
    EXPECT_TRUE (keeper->statusText.isEmpty());
    EXPECT_FALSE (keeper->isDirty());
    EXPECT_FALSE (keeper->isTimerRunning()); // no window yet
    // The destructor saves a dirty size, so the missing file also shows that restore's own resize
    // did not count as the user's.
    keeper.reset();
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (EditorSizeFixture, StoredSizesAreConstrainedToTheLimits)
{
    // The limits are 0.9 and 1.75 times the default: 940x700 gives 846x630 up to 1645x1225.
    store (3000, 3000);
    makeKeeper()->restore();
    EXPECT_EQ (editorSize(), (Size { 1645, 1225 }));

    {
        auto settings = moskin7::ui::detail::getSharedSettingsFile();
        juce::NamedValueSet values;
        values.set ("editor." + editorId + ".width", "wide");
        values.set ("editor." + editorId + ".height", "tall");
        ASSERT_TRUE (settings->setValues (values));
    }
    // Text without a number ends at the lower limit, not at the default size. The keeper is gone
    // after this statement, but the editor keeps the size it was given.
    makeKeeper()->restore();
    EXPECT_EQ (editorSize(), (Size { 846, 630 }));

    auto keeper = makeKeeper();
    const auto c = keeper->constrain ({ 1200, 100 });
    EXPECT_NEAR ((double) c.width / c.height, 940.0 / 700.0, 0.01);
    EXPECT_GE (c.height, 630);
}

TEST_F (EditorSizeFixture, UserSizeIsSavedOnceTheMouseIsUp)
{
    auto keeper = makeKeeper();
    keeper->restore();

    rig.editor.setSize (1000, 745);
    EXPECT_TRUE (keeper->isDirty());
    EXPECT_EQ (keeper->getTimerInterval(), 300);

    // While the button is down a drag may still be going on, so the callback writes nothing and
    // the size stays dirty for a later one.
    mouseDown = true;
    keeper->timerCallback();
    EXPECT_EQ (storedText ("editor.CorvaneSumming.bus.width"), "<missing>");
    EXPECT_TRUE (keeper->isDirty());

    mouseDown = false;
    keeper->timerCallback();
    EXPECT_EQ (storedText ("editor.CorvaneSumming.bus.width"), "1000");
    EXPECT_EQ (storedText ("editor.CorvaneSumming.bus.height"), "745");
    EXPECT_FALSE (keeper->isDirty());
}

TEST_F (EditorSizeFixture, EachEditorIdKeepsItsOwnSize)
{
    store (1100, 819);

    corvane::test::EditorRig channel { 540, 430 };
    EditorSize channelKeeper (channel.editor, "CorvaneSumming.channel", 540, 430);
    channelKeeper.restore();
    EXPECT_EQ ((Size { channel.editor.getWidth(), channel.editor.getHeight() }), (Size { 540, 430 }));

    // 600x478 keeps this editor's own ratio of 540 to 430, which differs from the 940 to 700 of
    // the other.
    channel.editor.setSize (600, 478);
    channelKeeper.timerCallback();
    EXPECT_EQ (storedText ("editor.CorvaneSumming.channel.width"), "600");
    EXPECT_EQ (storedText ("editor.CorvaneSumming.bus.width"), "1100");

    makeKeeper()->restore();
    EXPECT_EQ (editorSize(), (Size { 1100, 819 }));
}

TEST_F (EditorSizeFixture, SizeAlreadyStoredIsNotWrittenAgain)
{
    store (1000, 745);
    auto keeper = makeKeeper();
    keeper->restore();
    // With the file gone, any write would bring it back, so its absence at the end proves that
    // none happened.
    ASSERT_TRUE (settingsFile().deleteFile());

    rig.editor.setSize (1100, 819);
    // Only the size at the time of the callback counts: the detour over 1100x819 ends at the
    // stored size, which clears the dirty flag.
    rig.editor.setSize (1000, 745);
    keeper->timerCallback();
    EXPECT_FALSE (keeper->isDirty());
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (EditorSizeFixture, FailedSaveIsRetriedAfterASecond)
{
    auto keeper = makeKeeper();
    keeper->restore();
    const auto lockFile = moskin7::ui::detail::getSharedSettingsFile()->getLockFile();
    // Nothing has been saved yet, so the folder may not exist, and the child needs it for the lock
    // and marker files.
    lockFile.getParentDirectory().createDirectory();

    juce::StringPairArray env;
    env.set (lockChildVariable, lockFile.getFullPathName());
    corvane::test::ChildProcessRunner child;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    ASSERT_TRUE (child.start ({ exe.getFullPathName(), "--gtest_filter=EditorSizeChild.HoldLock" }, env));
    // Only once "held" exists is the lock surely taken; a resize before that could be saved and
    // spoil the test.
    ASSERT_TRUE (waitForFile (lockFile.getSiblingFile ("held")));

    rig.editor.setSize (1000, 745);
    keeper->timerCallback();
    EXPECT_TRUE (keeper->isDirty());
    EXPECT_EQ (keeper->getTimerInterval(), 1000);
    EXPECT_EQ (storedText ("editor.CorvaneSumming.bus.width"), "<missing>");

    lockFile.getSiblingFile ("release").create();
    // The retry must wait until the child has ended, since its lock is held until then.
    EXPECT_EQ (child.waitForExit (10000), 0);

    keeper->timerCallback();
    EXPECT_FALSE (keeper->isDirty());
    EXPECT_EQ (storedText ("editor.CorvaneSumming.bus.width"), "1000");
}

TEST_F (EditorSizeFixture, ChosenSizeWithoutHostIsSavedAtOnce)
{
    auto keeper = makeKeeper();
    keeper->restore();
    // No timerCallback follows: with no parent component there is no host to wait for, so
    // applySize saves by itself.
    EXPECT_TRUE (keeper->applySize ({ 1128, 840 }, true));
    EXPECT_EQ (storedText ("editor.CorvaneSumming.bus.width"), "1128");
    EXPECT_EQ (storedText ("editor.CorvaneSumming.bus.height"), "840");
}

// A host window around the editor: follows, adjusts or ignores the editor's resizes.
struct HostWindow : juce::Component
{
    enum class Reply
    {
        follow,
        adjust,
        ignore
    } reply = Reply::ignore;

    void childBoundsChanged (juce::Component* child) override
    {
        if (reply == Reply::ignore || busy)
            return;

        // Resizing the child calls this method again from within; without the guard the adjusting
        // host would take off 94x70 over and over.
        const juce::ScopedValueSetter<bool> guard (busy, true);
        if (reply == Reply::adjust)
            child->setSize (child->getWidth() - 94, child->getHeight() - 70);
        setSize (child->getWidth(), child->getHeight());
    }

    bool busy = false;
};

struct HostedFixture : EditorSizeFixture
{
    // Mirrors the state before any resize: host and editor both have the default size. The host is
    // destroyed before the rig, and a JUCE component lets go of its children without deleting
    // them.
    HostedFixture()
    {
        host.setSize (940, 700);
        host.addAndMakeVisible (rig.editor);
        rig.editor.setTopLeftPosition (0, 0);
    }

    HostWindow host;
};

TEST_F (HostedFixture, HostThatFollowsGetsTheSizeSaved)
{
    host.reply = HostWindow::Reply::follow;
    auto keeper = makeKeeper();
    keeper->restore();

    // The host grows inside the editor's own setSize call, so its answer is known before applySize
    // returns.
    EXPECT_TRUE (keeper->applySize ({ 1128, 840 }, true));
    EXPECT_FALSE (keeper->isAwaitingHost());
    EXPECT_EQ (host.getWidth(), 1128);
    EXPECT_TRUE (keeper->statusText.isEmpty());
    EXPECT_EQ (storedText ("editor.CorvaneSumming.bus.width"), "1128");
}

TEST_F (HostedFixture, HostThatAdjustsGetsItsSizeSaved)
{
    host.reply = HostWindow::Reply::adjust;
    auto keeper = makeKeeper();
    keeper->restore();

    EXPECT_TRUE (keeper->applySize ({ 1128, 840 }, true));
    EXPECT_EQ (keeper->statusText, EditorSize::hostAdjustedStatus);
    // The host's answer is saved, not the request: 1128 - 94 is 1034 and 840 - 70 is 770.
    EXPECT_EQ (storedText ("editor.CorvaneSumming.bus.width"), "1034");
    EXPECT_EQ (storedText ("editor.CorvaneSumming.bus.height"), "770");
}

TEST_F (HostedFixture, HostThatIgnoresTheResizeGetsTheOldSizeBackAfterASecond)
{
    auto keeper = makeKeeper();
    keeper->restore();

    EXPECT_TRUE (keeper->applySize ({ 1128, 840 }, true));
    EXPECT_TRUE (keeper->isAwaitingHost());
    EXPECT_EQ (keeper->getTimerInterval(), 100);

    // The request was made at 1000 ms on the fake clock. At 1999 the second is not over and the
    // new size stands; at 2001 it is, and the old size returns with nothing saved.
    nowMs += 999.0;
    keeper->timerCallback();
    EXPECT_TRUE (keeper->isAwaitingHost());
    EXPECT_EQ (editorSize(), (Size { 1128, 840 }));

    nowMs += 2.0;
    keeper->timerCallback();
    EXPECT_FALSE (keeper->isAwaitingHost());
    EXPECT_EQ (editorSize(), (Size { 940, 700 }));
    EXPECT_EQ (keeper->statusText, EditorSize::hostKeptStatus);
    EXPECT_EQ (storedText ("editor.CorvaneSumming.bus.width"), "<missing>");
}

TEST_F (EditorSizeFixture, FitsLargeSizesIntoTheAreaKeepingTheAspect)
{
    auto keeper = makeKeeper();

    // Height is the tighter side: 1200 wide would need about 894 high, so 800 high and about 1074
    // wide is the best fit.
    const auto fitted = keeper->fitToDisplay ({ 1600, 1191 }, { 1200, 800 });
    EXPECT_LE (fitted.width, 1200);
    EXPECT_LE (fitted.height, 800);
    EXPECT_GE (fitted.height, 795);
    EXPECT_NEAR ((double) fitted.width / fitted.height, 940.0 / 700.0, 0.01);

    EXPECT_EQ (keeper->fitToDisplay ({ 1000, 745 }, { 1200, 800 }), (Size { 1000, 745 }));

    // Below the minimum nothing fits: the minimum comes back, larger than the area.
    EXPECT_EQ (keeper->fitToDisplay ({ 1000, 745 }, { 500, 300 }), (Size { 846, 630 }));
    EXPECT_EQ (keeper->fitToDisplay ({ 1000, 745 }, { 1, 1 }), (Size { 846, 630 }));
}

TEST_F (EditorSizeFixture, KeeperDeletedDuringItsOwnResizeStopsAtOnce)
{
    auto keeper = makeKeeper();
    keeper->restore();
    // Deletes the keeper from inside the resize that applySize causes, as when an editor is closed
    // in the middle of one.
    rig.editor.onResized = [&keeper] { keeper.reset(); };

    // Either call may be the one that meets the deletion; neither touches the keeper after it.
    auto* raw = keeper.get();
    // Called through the raw pointer because the unique_ptr is emptied during the call; false
    // tells the caller that the keeper is gone.
    EXPECT_FALSE (raw->applySize ({ 1128, 840 }, true));
    EXPECT_EQ (keeper, nullptr);
    // The callback refers to a local variable of this test, so it must not stay on the editor.
    rig.editor.onResized = nullptr;
}

TEST_F (EditorSizeFixture, DirtySizeIsSavedWhenTheKeeperGoes)
{
    auto keeper = makeKeeper();
    keeper->restore();
    rig.editor.setSize (1000, 745);
    // No timer callback ran, so only the destructor can have written the size.
    keeper.reset();
    EXPECT_EQ (storedText ("editor.CorvaneSumming.bus.width"), "1000");
}
} // namespace
