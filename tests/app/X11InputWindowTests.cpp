// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include "AppWindow.h"
#include "X11Windows.h"

using namespace corvane::test;

namespace
{
// The header buttons of each role's header: CHANNEL and BUS.
constexpr int channelCapOnChannel = 0, busCapOnChannel = 1, channelCapOnBus = 3;

class X11InputWindow : public AppWindowTest
{
protected:
    X11InputWindow() { tearDownCloseMs = 20000; }

    // The mapped top-level windows other than the application's main window (popup menus,
    // dialogs), in root coordinates.
    std::vector<juce::Rectangle<int>> otherWindows()
    {
        std::vector<juce::Rectangle<int>> found;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return found;

        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            if (children[i] != window && XGetWindowAttributes (display, children[i], &attributes) != 0
                && attributes.map_state == IsViewable && attributes.c_class == InputOutput && attributes.width > 20)
                found.push_back (windowOnScreen (display, children[i]));
        }

        if (children != nullptr)
            XFree (children);
        return found;
    }

    // One press at a point of the editor, a move of dy pixels down (up when negative) and
    // the release, each a moment after the last as a hand does.
    bool dragInEditor (juce::Point<int> p, int dy)
    {
        const auto e = editorOnScreen();
        const int x = e.getX() + p.x, y = e.getY() + p.y;
        return xdotool ({ "mousemove", juce::String (x), juce::String (y), "sleep", "0.2", "mousedown", "1", "sleep", "0.1", "mousemove",
                          juce::String (x), juce::String (y + dy), "sleep", "0.1", "mouseup", "1" });
    }

    juce::Rectangle<int> wholeScreen() const { return { 0, 0, 1920, 1200 }; }
};
} // namespace

TEST_F (X11InputWindow, EverySingleClickOnTheRoleCapsSwitchesTheRoleAndOneCloseRequestQuits)
{
    ASSERT_TRUE (startApp (channelRole)) << logFile().loadFileAsString();

    // Each click is sent once; a role that does not change means the click was lost.
    constexpr int clicks = 20;
    for (int i = 0; i < clicks; ++i)
    {
        const bool toBus = shownRole == channelRole;
        ASSERT_TRUE (clickInEditor (headerCapCentre (shownRole, toBus ? busCapOnChannel : channelCapOnBus)));
        ASSERT_TRUE (waitForRole (toBus ? busRole : channelRole, 20000))
            << "click " << (i + 1) << " of " << clicks << " on the " << (toBus ? "BUS" : "CHANNEL") << " cap was lost";
    }
    screenshot ("x11-1-after-20-role-clicks");

    // One close request, as a window manager's close button sends it.
    sendCloseRequest (display, window);
    EXPECT_EQ (app.waitForExit (30000), 0) << "the close request went unanswered\n"
                                           << logFile().loadFileAsString();
}

TEST_F (X11InputWindow, AClosedMenuLeavesNoRemnantWhenADialogOpensAndEscapeClosesTheDialogAtOnce)
{
    seedRole (busRole);
    ASSERT_TRUE (startApp (busRole)) << logFile().loadFileAsString();

    // The pointer rests on the Presets box before anything opens, so its hover look is in
    // every picture.
    const auto e = editorOnScreen();
    const auto presets = headerCapCentre (busRole, -1);
    ASSERT_TRUE (xdotool ({ "mousemove", juce::String (e.getX() + presets.x), juce::String (e.getY() + presets.y) }));
    juce::Thread::sleep (600);
    const auto before = screenshot ("x11-2-before-the-menu", wholeScreen());

    ASSERT_TRUE (xdotool ({ "click", "1" }));
    juce::Thread::sleep (800);
    const auto menuWindows = otherWindows();
    ASSERT_EQ (menuWindows.size(), 1u) << "the preset menu is open";
    const auto menuArea = menuWindows.front();
    const auto withMenu = screenshot ("x11-3-preset-menu", wholeScreen());

    // "Save preset..." by keyboard; then no input at all for 300 ms.
    ASSERT_TRUE (xdotool ({ "key", "Up", "Up", "Return" }));
    juce::Thread::sleep (300);
    const auto withDialog = screenshot ("x11-4-dialog-300-ms-later", wholeScreen());
    const auto dialogs = otherWindows();
    ASSERT_EQ (dialogs.size(), 1u) << "the name dialog is open";
    const auto dialogArea = dialogs.front();

    // What the menu drew and the screen still shows, outside the dialog.
    const int remnant = countPoints (menuArea, [&] (int x, int y) {
        return ! dialogArea.contains (x, y) && withMenu.getPixelAt (x, y) != before.getPixelAt (x, y)
               && withDialog.getPixelAt (x, y) == withMenu.getPixelAt (x, y);
    });
    EXPECT_EQ (remnant, 0) << "pixels of the closed menu still on screen";

    // Escape cancels the dialog, and the screen shows the desk again without a mouse move.
    ASSERT_TRUE (xdotool ({ "key", "Escape" }));
    juce::Thread::sleep (300);
    const auto afterEscape = screenshot ("x11-5-dialog-cancelled-300-ms-later", wholeScreen());
    EXPECT_TRUE (otherWindows().empty()) << "the dialog is closed";
    const int stale = countPoints (dialogArea, [&] (int x, int y) {
        return withDialog.getPixelAt (x, y) != before.getPixelAt (x, y) && afterEscape.getPixelAt (x, y) == withDialog.getPixelAt (x, y);
    });
    EXPECT_EQ (stale, 0) << "pixels of the closed dialog still on screen";
}

TEST_F (X11InputWindow, KeysRightAfterStartReachTheEditor)
{
    ASSERT_TRUE (startApp (channelRole)) << logFile().loadFileAsString();
    const auto shown = screenshot ("x11-6-started");

    // The window manager's part, then the key: no click anywhere first.
    ASSERT_TRUE (focusWindow());
    ASSERT_TRUE (xdotool ({ "key", "m" }));
    juce::Thread::sleep (400);
    const auto muted = screenshot ("x11-7-m-right-after-start");
    EXPECT_GT (meanBrightness (muted, channelMuteLamp), meanBrightness (shown, channelMuteLamp) + 0.05f) << "the Mute key lights";
}

namespace
{
// The Channel desk's knob centres and the COMP and TONE value boxes, in design pixels.
const juce::Point<int> toneKnob { 78, 352 }, compKnob { 175, 354 };
const juce::Rectangle<int> toneValue { 38, 400, 80, 20 }, compValue { 135, 400, 80, 20 };
// The first name box of the group meters (this Channel's own column), and a bare patch of
// deck between the meters and the knobs.
const juce::Point<int> firstName { 74, 240 }, bareDeck { 300, 268 };
} // namespace

TEST_F (X11InputWindow, AfterAPopupMenuClosesTheFirstKnobDragTakesTheArrowKeys)
{
    ASSERT_TRUE (startApp (channelRole)) << logFile().loadFileAsString();
    ASSERT_TRUE (focusWindow());

    // The TONE knob's menu, closed by Escape, then by a click on the bare deck beside it.
    const juce::StringArray closings[] = { { "key", "Escape" }, { "mousemove", "+0", "+0", "click", "1" } };
    int round = 0;
    for (const auto& closing : closings)
    {
        ++round;
        const auto e = editorOnScreen();
        ASSERT_TRUE (xdotool ({ "mousemove", juce::String (e.getX() + toneKnob.x), juce::String (e.getY() + toneKnob.y), "sleep", "0.2", "click", "3" }));
        juce::Thread::sleep (500);
        ASSERT_EQ (otherWindows().size(), 1u) << "the knob's menu is open";
        auto close = closing;
        if (close[0] == "mousemove")
            close.set (1, juce::String (e.getX() + bareDeck.x)), close.set (2, juce::String (e.getY() + bareDeck.y));
        ASSERT_TRUE (xdotool (close));
        juce::Thread::sleep (400);
        ASSERT_TRUE (otherWindows().empty()) << "the knob's menu is closed";

        // A drag on COMP, then one arrow key: COMP moves, TONE does not.
        ASSERT_TRUE (dragInEditor (compKnob, -20));
        juce::Thread::sleep (500);
        const auto dragged = screenshot ("x11-8-comp-dragged-after-menu-" + juce::String (round));
        ASSERT_TRUE (xdotool ({ "key", "Up" }));
        juce::Thread::sleep (500);
        const auto stepped = screenshot ("x11-9-up-arrow-after-the-drag-" + juce::String (round));
        EXPECT_GT (changedPixels (dragged, stepped, compValue), 10) << "the Up key moved COMP, round " << round;
        EXPECT_EQ (changedPixels (dragged, stepped, toneValue), 0) << "the Up key left TONE alone, round " << round;
    }
}

TEST_F (X11InputWindow, AfterARenameTheFocusReturnsToTheEditor)
{
    ASSERT_TRUE (startApp (channelRole)) << logFile().loadFileAsString();
    ASSERT_TRUE (focusWindow());
    const auto shown = screenshot ("x11-10-before-rename");

    for (const auto* ending : { "Return", "Escape" })
    {
        const auto e = editorOnScreen();
        ASSERT_TRUE (xdotool ({ "mousemove", juce::String (e.getX() + firstName.x), juce::String (e.getY() + firstName.y), "sleep", "0.2", "click",
                                "--repeat", "2", "--delay", "80", "1" }));
        juce::Thread::sleep (400);
        ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "Kick" }));
        ASSERT_TRUE (xdotool ({ "key", ending }));
        juce::Thread::sleep (300);

        // Return now goes to the editor, which has no use for it: no menu opens.
        ASSERT_TRUE (xdotool ({ "key", "Return" }));
        juce::Thread::sleep (400);
        screenshot (juce::String ("x11-11-return-after-rename-") + ending);
        EXPECT_TRUE (otherWindows().empty()) << "a menu opened on Return after the rename ended with " << ending;
        ASSERT_TRUE (xdotool ({ "key", "Escape" }));
        juce::Thread::sleep (300);
    }

    // And the shortcuts work: the focus is the editor's.
    ASSERT_TRUE (xdotool ({ "key", "m" }));
    juce::Thread::sleep (400);
    const auto muted = screenshot ("x11-12-m-after-renames");
    EXPECT_GT (meanBrightness (muted, channelMuteLamp), meanBrightness (shown, channelMuteLamp) + 0.05f) << "the Mute key lights";
}

TEST_F (X11InputWindow, AClickDrawsNoFocusRingAndTheTabKeyDoes)
{
    ASSERT_TRUE (startApp (channelRole)) << logFile().loadFileAsString();
    ASSERT_TRUE (focusWindow());
    const auto e = editorOnScreen();

    // The pointer rests on COMP, then clicks it without moving: the knob takes the focus.
    ASSERT_TRUE (xdotool ({ "mousemove", juce::String (e.getX() + compKnob.x), juce::String (e.getY() + compKnob.y) }));
    juce::Thread::sleep (600);
    const auto hovered = screenshot ("x11-13-comp-hovered");
    ASSERT_TRUE (xdotool ({ "click", "1" }));
    juce::Thread::sleep (500);
    const auto clicked = screenshot ("x11-14-comp-clicked-no-ring");
    const juce::Rectangle<int> compArea { compKnob.x - 40, compKnob.y - 40, 80, 80 };
    EXPECT_EQ (changedPixels (hovered, clicked, compArea), 0) << "a click drew a focus ring";

    // Tab moves the focus on, and the control it reaches shows its ring.
    ASSERT_TRUE (xdotool ({ "key", "Tab" }));
    juce::Thread::sleep (500);
    const auto tabbed = screenshot ("x11-15-tab-draws-a-ring");
    EXPECT_GT (changedPixels (clicked, tabbed, { 0, 0, 540, 430 }), 50) << "the Tab key drew no ring";
}

TEST_F (X11InputWindow, AfterADialogClosesTheFirstKnobDragTakesTheArrowKeys)
{
    seedRole (busRole);
    ASSERT_TRUE (startApp (busRole)) << logFile().loadFileAsString();
    ASSERT_TRUE (focusWindow());

    // "Save preset..." from the preset menu, then cancelled.
    ASSERT_TRUE (clickInEditor (headerCapCentre (busRole, -1)));
    juce::Thread::sleep (500);
    ASSERT_TRUE (xdotool ({ "key", "Up", "Up", "Return" }));
    juce::Thread::sleep (500);
    ASSERT_EQ (otherWindows().size(), 1u) << "the name dialog is open";
    ASSERT_TRUE (xdotool ({ "key", "Escape" }));
    juce::Thread::sleep (400);
    ASSERT_TRUE (otherWindows().empty()) << "the name dialog is closed";

    // A drag on MIX, then one arrow key: MIX moves.
    const juce::Point<int> mixKnob { 785, 408 };
    const juce::Rectangle<int> mixValue { 745, 448, 80, 20 };
    ASSERT_TRUE (dragInEditor (mixKnob, 20));
    juce::Thread::sleep (500);
    const auto dragged = screenshot ("x11-16-mix-dragged-after-a-dialog");
    ASSERT_TRUE (xdotool ({ "key", "Up" }));
    juce::Thread::sleep (500);
    const auto stepped = screenshot ("x11-17-up-arrow-after-the-drag");
    EXPECT_GT (changedPixels (dragged, stepped, mixValue), 10) << "the Up key moved MIX";
}
