/*
 * Checks an editor's size keeper and the renderer choice in a real window, on X screens of several
 * sizes. In the parent process the EditorOnScreen cases start this executable again through
 * runOnScreen, and the DISABLED_ scenarios run in that child. There a scenario seeds the settings
 * with store where it needs a stored size, brings up window and keeper with openWindow, drives
 * resizes, scale changes or timer calls, and reads the width back with storedWidth.
 */
#include "ui-toolkit/EditorSize.h"
#include "ui-toolkit/RendererChoice.h"

#include "support/HostWindow.h"
#include "support/TempHome.h"
#include "support/WindowTestRun.h"
#include "ui-toolkit/SizedEditor.h"

#include <gtest/gtest.h>

namespace
{
using moskin7::ui::EditorSize;
using Size = EditorSize::Size;
using corvane::test::childScreen;
using corvane::test::HostWindow;

const juce::String editorId ("CorvaneSumming.channel");

// Runs the message loop for a while, since window events and timers are only handled while it
// turns.
void pump (int ms = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

struct WindowFixture : ::testing::Test
{
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so a scenario started by hand in the
        // parent does nothing on that display.
        if (! corvane::test::isWindowChild())
            GTEST_SKIP() << "runs in a child under its own Xvfb";
    }

    // The scale factor belongs to the whole process and the scenarios share one child, so a scaled
    // test must not leave it changed for the next.
    void TearDown() override { juce::Desktop::getInstance().setGlobalScaleFactor (1.0f); }

    void store (int width, int height)
    {
        juce::NamedValueSet values;
        values.set ("editor." + editorId + ".width", width);
        values.set ("editor." + editorId + ".height", height);
        ASSERT_TRUE (moskin7::ui::detail::getSharedSettingsFile()->setValues (values));
    }

    juce::String storedWidth()
    {
        auto settings = moskin7::ui::detail::getSharedSettingsFile();
        settings->reload();
        return settings->getUserSettings()->getValue ("editor." + editorId + ".width");
    }

    // The editor in a window on the desktop, and its keeper restored.
    EditorSize& openWindow()
    {
        // The editor has to be on the desktop before restore, because the display area is found
        // from its window.
        window = std::make_unique<HostWindow> (rig.editor);
        pump();
        keeper = std::make_unique<EditorSize> (rig.editor, editorId, 940, 700);
        // Reports the button as up whatever the real pointer does, because a pressed button would
        // put off a save.
        keeper->mouseButtonDown = [] { return false; };
        keeper->restore();
        return *keeper;
    }

    // Members go in reverse order: the keeper first, while editor and window still exist, and the
    // temporary home last, so a save made by the keeper's destructor still lands there.
    corvane::test::TempHome home;
    corvane::test::EditorRig rig { 940, 700 };
    std::unique_ptr<HostWindow> window;
    std::unique_ptr<EditorSize> keeper;
};

// Scale first, then fixed margins: 1920x1200 at scale 2 is 960x600, less 32 and 64, so 928x536.
Size expectedArea (float scale)
{
    const auto screen = childScreen();
    return { juce::roundToInt ((float) screen.x / scale) - 32, juce::roundToInt ((float) screen.y / scale) - 64 };
}

bool fitsIn (Size s, Size area) { return s.width <= area.width && s.height <= area.height; }

TEST_F (WindowFixture, DISABLED_RestoresTheStoredSizeFittedToThisScreen)
{
    store (1600, 1191);
    auto& keeper = openWindow();

    const auto area = keeper.getDisplayArea();
    ASSERT_TRUE (area.has_value());
    EXPECT_EQ (*area, expectedArea (1.0f));

    const Size shown { rig.editor.getWidth(), rig.editor.getHeight() };
    EXPECT_EQ (window->getWidth(), shown.width);

    // The screen decides the branch. 1920x1200 leaves 1888x1136, too low for 1191, and 1280x800
    // leaves 1248x736, so both take the fitted branch; 800x600 leaves 768x536, less than the
    // 846x630 minimum.
    if (fitsIn ({ 1600, 1191 }, *area))
    {
        EXPECT_EQ (shown, (Size { 1600, 1191 }));
        EXPECT_TRUE (keeper.statusText.isEmpty());
    }
    else if (fitsIn ({ 846, 630 }, *area))
    {
        EXPECT_TRUE (fitsIn (shown, *area));
        EXPECT_NEAR ((double) shown.width / shown.height, 940.0 / 700.0, 0.01);
        // One side must come within two pixels of the area, otherwise a needlessly small size
        // would pass too.
        EXPECT_TRUE (shown.width >= area->width - 2 || shown.height >= area->height - 2);
        EXPECT_EQ (keeper.statusText, EditorSize::fittedStatus);
    }
    else
    {
        EXPECT_EQ (shown, (Size { 846, 630 }));
        EXPECT_EQ (keeper.statusText, EditorSize::minimumExceedsStatus);
    }

    // A fitted size is never written back: the stored one waits for a larger display.
    keeper.timerCallback();
    EXPECT_EQ (storedWidth(), "1600");
    EXPECT_EQ (keeper.getTimerInterval(), 500);
}

TEST_F (WindowFixture, DISABLED_ScaledDisplaysShrinkTheAreaAndTheWindowOnlyShrinks)
{
    store (1200, 894);
    auto& keeper = openWindow();
    const Size start { rig.editor.getWidth(), rig.editor.getHeight() };

    // On 1920x1200 the size 1200x894 still fits at 1.25 (1504x896), must shrink at 1.5 (1248x736),
    // and at 2.0 ends at the minimum, which is taller than the 536 left.
    for (const float scale : { 1.25f, 1.5f, 2.0f })
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
        pump();

        const auto area = keeper.getDisplayArea();
        ASSERT_TRUE (area.has_value());
        EXPECT_NEAR (area->width, expectedArea (scale).width, 1) << scale;
        EXPECT_NEAR (area->height, expectedArea (scale).height, 1) << scale;

        keeper.timerCallback();
        const Size shown { rig.editor.getWidth(), rig.editor.getHeight() };
        EXPECT_TRUE (fitsIn (shown, *area) || shown == (Size { 846, 630 })) << scale;
        EXPECT_LE (shown.width, start.width);
    }

    // Going back to scale 1 makes room again, yet the window keeps its smallest size and the
    // stored width stays 1200.
    const Size smallest { rig.editor.getWidth(), rig.editor.getHeight() };
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    pump();
    keeper.timerCallback();
    EXPECT_EQ ((Size { rig.editor.getWidth(), rig.editor.getHeight() }), smallest);
    EXPECT_EQ (storedWidth(), "1200");
}

TEST_F (WindowFixture, DISABLED_UserResizeOfARealWindowIsSaved)
{
    auto& keeper = openWindow();
    EXPECT_EQ (keeper.getTimerInterval(), 500);

    rig.editor.setSize (880, 655);
    pump();
    EXPECT_TRUE (keeper.isDirty());
    EXPECT_EQ (keeper.getTimerInterval(), 300);

    // 600 ms leaves room for the 300 ms timer to fire by itself; no timerCallback is called by
    // hand here.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (600);
    EXPECT_FALSE (keeper.isDirty());
    EXPECT_EQ (storedWidth(), "880");
    EXPECT_EQ (keeper.getTimerInterval(), 500);
}

TEST_F (WindowFixture, DISABLED_RendererChoiceOnARealPeer)
{
    setenv ("MOSKIN7_ENABLE_NATIVE_RENDERER", "1", 1);
    moskin7::ui::RendererChoice choice;
    // Without a window there is no peer to choose for, so the answer is false; the call after
    // HostWindow appears returns true, and a repeat on the same choice false.
    EXPECT_FALSE (moskin7::ui::chooseRenderer (choice, rig.editor));

    HostWindow shown (rig.editor);
    pump();
    EXPECT_TRUE (moskin7::ui::chooseRenderer (choice, rig.editor));
    unsetenv ("MOSKIN7_ENABLE_NATIVE_RENDERER");

    EXPECT_TRUE (choice.nativeRequested);
    EXPECT_FALSE (choice.nativeApplied);
    EXPECT_TRUE (choice.availableEngines.contains ("Software Renderer"));
    EXPECT_EQ (choice.currentEngine, "Software Renderer");
    EXPECT_FALSE (moskin7::ui::chooseRenderer (choice, rig.editor));
}

struct ScreenCase
{
    int width, height;
};

// Has to sit in the namespace of ScreenCase, where GoogleTest finds it by argument lookup;
// failures then show 1280x800 instead of raw bytes.
void PrintTo (const ScreenCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class EditorOnScreen : public ::testing::TestWithParam<ScreenCase>
{};

TEST_P (EditorOnScreen, RunsTheWindowScenarios)
{
    // Keeps a child from starting children of its own.
    if (corvane::test::isWindowChild())
        GTEST_SKIP();

    corvane::test::runOnScreen (GetParam().width, GetParam().height, "WindowFixture.*");
}

INSTANTIATE_TEST_SUITE_P (Screens, EditorOnScreen,
                          ::testing::Values (ScreenCase { 1920, 1200 }, ScreenCase { 1280, 800 }, ScreenCase { 800, 600 }),
                          [] (const auto& p) { return std::to_string (p.param.width) + "x" + std::to_string (p.param.height); });
} // namespace
