#include "ControllerSheetFixture.h"

#include "support/ChildProcessRunner.h"
#include "support/HostWindow.h"
#include "support/XvfbSession.h"

#include <cstdlib>
#include <dlfcn.h>

// Real windows: JUCE opens its X display once per process, so these scenarios run in a
// child of this executable started under a private Xvfb with a 1280 x 864 screen.
namespace
{
using namespace corvane::test;
using Size = moskin7::ui::EditorSize::Size;

const char* const screenChildVariable = "CORVANE_SHEET_SCREEN_CHILD";
constexpr int screenWidth = 1280, screenHeight = 864;

bool isScreenChild() { return std::getenv (screenChildVariable) != nullptr; }

std::vector<int> offered (const ostrel::midi::ControllerSheet& s)
{
    std::vector<int> percentages;

    for (const auto& [p, word] : s.windowSizeButtons)
        percentages.push_back (p);

    return percentages;
}

class ControllerSheetOnScreen : public ControllerSheetTest
{
protected:
    void SetUp() override
    {
        if (! isScreenChild())
            GTEST_SKIP() << "runs in a child under its own Xvfb";

        ControllerSheetTest::SetUp();
    }

    void TearDown() override
    {
        if (! isScreenChild())
            return;

        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        sheet.reset();
        keeper.reset();
        window.reset();
        ControllerSheetTest::TearDown();
    }

    // The editor in a window on the desktop, its keeper restored, the sheet opened.
    CountingSheet& openInWindow (int baseWidth, int baseHeight)
    {
        closeAll();
        window.reset();
        pluginEditor = std::make_unique<SizedEditor> (*processor, baseWidth, baseHeight);
        pluginEditor->setWantsKeyboardFocus (true); // as the console editor does
        window = std::make_unique<HostWindow> (*pluginEditor);
        pump (50);
        keeper = std::make_unique<moskin7::ui::EditorSize> (
            *pluginEditor, baseWidth == busWidth ? "CorvaneSumming.bus" : "CorvaneSumming.channel", baseWidth, baseHeight);
        keeper->mouseButtonDown = [] { return false; };
        keeper->restore();
        auto& s = makeAndOpen();
        pump (50);
        return s;
    }

    Size editorSize() const { return { pluginEditor->getWidth(), pluginEditor->getHeight() }; }

    std::unique_ptr<HostWindow> window;
};

// With no window manager nobody has made the protocol atoms, and JUCE only looks them
// up: make them exist first, as any desktop would (they outlive this client). Xlib is
// reached the way JUCE reaches it, by loading it at run time.
bool makeWindowManagerAtoms (const juce::String& displayName)
{
    auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

    if (xlib == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using Sync = int (*) (void*, int);
    using CloseDisplay = int (*) (void*);

    const auto open = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
    const auto intern = reinterpret_cast<InternAtom> (dlsym (xlib, "XInternAtom"));
    const auto sync = reinterpret_cast<Sync> (dlsym (xlib, "XSync"));
    const auto close = reinterpret_cast<CloseDisplay> (dlsym (xlib, "XCloseDisplay"));
    bool made = false;

    if (open != nullptr && intern != nullptr && sync != nullptr && close != nullptr)
    {
        if (auto* display = open (displayName.toRawUTF8()))
        {
            for (auto* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE" })
                intern (display, atom, 0);

            sync (display, 0);
            close (display);
            made = true;
        }
    }

    dlclose (xlib);
    return made;
}

TEST (ControllerSheetOnScreenRun, OnA1280x864Screen)
{
    if (isScreenChild())
        GTEST_SKIP() << "the parent's test";

    XvfbSession xvfb (screenWidth, screenHeight);
    ASSERT_TRUE (xvfb.isReady()) << "Xvfb did not start";
    ASSERT_TRUE (makeWindowManagerAtoms (xvfb.getDisplayName()));

    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto log = juce::File::createTempFile ("sheet-screen-child.log");
    juce::StringPairArray env;
    env.set ("DISPLAY", xvfb.getDisplayName());
    env.set (screenChildVariable, "1");

    ChildProcessRunner child;
    ASSERT_TRUE (child.start ({ exe.getFullPathName(), "--gtest_also_run_disabled_tests",
                                "--gtest_filter=ControllerSheetOnScreen.DISABLED_*" },
                              env, log));
    const int code = child.waitForExit (120000);
    EXPECT_EQ (code, 0) << log.loadFileAsString();
    log.deleteFile();
}

TEST_F (ControllerSheetOnScreen, DISABLED_OffersWhatTheScreenHoldsForBothDesks)
{
    auto& bus = openInWindow (busWidth, busHeight);
    const auto area = keeper->getDisplayArea();
    ASSERT_TRUE (area.has_value());
    EXPECT_EQ (*area, (Size { screenWidth - 32, screenHeight - 64 }));
    EXPECT_EQ (offered (bus), std::vector<int> { 100 }) << "125 % needs 1175 x 875";

    sheet.reset();
    keeper.reset();
    window.reset();
    pluginEditor.reset();

    auto& channel = openInWindow (channelWidth, channelHeight);
    EXPECT_EQ (offered (channel), (std::vector<int> { 100, 125, 135, 150, 160 }));

    channel.chooseWindowSize (125);
    EXPECT_EQ (editorSize(), keeper->constrain ({ 675, 538 }));
    EXPECT_TRUE (channel.windowSizeButtons[1].second->getToggleState());
    EXPECT_TRUE (channel.windowSizeStatus.isEmpty());

    // A drag to a size between two steps lights nothing.
    pluginEditor->setSize (700, 557);
    pump();
    channel.timerCallback();

    for (const auto& [p, word] : channel.windowSizeButtons)
        EXPECT_FALSE (word->getToggleState()) << p;

    // A smaller screen drops the larger steps; a focused step that stays keeps the focus
    // on its new button.
    channel.windowSizeButtons[1].second->grabKeyboardFocus();
    ASSERT_TRUE (channel.windowSizeButtons[1].second->hasKeyboardFocus (false));
    juce::Desktop::getInstance().setGlobalScaleFactor (1.25f);
    pump (100);
    channel.timerCallback();
    EXPECT_EQ (offered (channel), (std::vector<int> { 100, 125, 135 }));
    EXPECT_TRUE (channel.windowSizeButtons[1].second->hasKeyboardFocus (false));
}

TEST_F (ControllerSheetOnScreen, DISABLED_SizesTheScreenCannotHoldAreFittedAndReported)
{
    store (mapping ("tone", 20));
    auto& s = openInWindow (busWidth, busHeight);

    s.chooseWindowSize (150);
    const auto area = *keeper->getDisplayArea();
    EXPECT_LE (pluginEditor->getWidth(), area.width);
    EXPECT_LE (pluginEditor->getHeight(), area.height);
    EXPECT_GT (pluginEditor->getWidth(), busWidth);
    EXPECT_EQ (s.windowSizeStatus, "Window fitted to this display");
    EXPECT_EQ (s.windowStatusArea.getHeight(), s.S (20));

    // The focused 100 % button: when the screen shrinks below the minimum, the step
    // goes, the focus moves to the default command, and a choice reports the display.
    s.chooseWindowSize (100);
    EXPECT_TRUE (s.windowSizeStatus.isEmpty());
    s.windowSizeButtons[0].second->grabKeyboardFocus();
    ASSERT_TRUE (s.windowSizeButtons[0].second->hasKeyboardFocus (false));

    juce::Desktop::getInstance().setGlobalScaleFactor (2.0f);
    pump (100);
    s.timerCallback();
    EXPECT_TRUE (offered (s).empty());
    EXPECT_TRUE (s.saveDefaultWord.hasKeyboardFocus (false));

    s.chooseWindowSize (100);
    EXPECT_EQ (s.windowSizeStatus, "Minimum window size exceeds this display");
    EXPECT_EQ (editorSize(), (Size { 846, 630 }));
}

TEST_F (ControllerSheetOnScreen, DISABLED_DeviceAndDefaultCommandsMoveTheFocusOnlyWhenItsButtonGoes)
{
    devices->plug ("Desk A", "a");
    devices->plug ("Desk B", "b");
    store (mapping ("tone", 20));
    auto& s = openInWindow (busWidth, busHeight);
    ASSERT_TRUE (s.hasKeyboardFocus (false));

    auto* deskB = s.deviceButtons[2].get();
    deskB->grabKeyboardFocus();
    ASSERT_TRUE (deskB->hasKeyboardFocus (false));
    s.rescan();
    EXPECT_EQ (s.deviceButtons[2].get(), deskB);
    EXPECT_TRUE (deskB->hasKeyboardFocus (false)) << "an unchanged list keeps the focus";

    devices->unplug ("a");
    s.rescan();
    EXPECT_EQ (s.deviceButtons[1].get(), deskB);
    EXPECT_TRUE (deskB->hasKeyboardFocus (false)) << "a device that stays keeps its focus";

    devices->unplug ("b");
    s.rescan();
    ASSERT_EQ (s.deviceButtons.size(), 1u);
    EXPECT_TRUE (s.deviceButtons[0]->hasKeyboardFocus (false)) << "the focus moves to Off";

    // Clearing the default from its own word moves the focus to Close.
    s.saveDefault();
    ASSERT_TRUE (s.clearDefaultWord.isVisible());
    s.clearDefaultWord.grabKeyboardFocus();
    s.clearDefault();
    EXPECT_FALSE (s.clearDefaultWord.isVisible());
    EXPECT_TRUE (s.closeWord.hasKeyboardFocus (false));

    // Tab and Shift+Tab move the focus between the sheet's own components.
    s.searchField.grabKeyboardFocus();
    ASSERT_TRUE (s.searchField.hasKeyboardFocus (false));
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    auto* next = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_NE (next, &s.searchField);
    EXPECT_TRUE (s.isParentOf (next));
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (s.searchField.hasKeyboardFocus (false));

    // Dismissal gives the focus back to the editor.
    s.dismiss();
    EXPECT_TRUE (pluginEditor->hasKeyboardFocus (false));
}
} // namespace
