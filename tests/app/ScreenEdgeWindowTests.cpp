// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include "AppRun.h"
#include "AppWindow.h"
#include "X11Windows.h"

#include <X11/Xatom.h>

using namespace corvane::test;

namespace
{
// A laptop's screen, where the Bus desk's window is taller than the space below a
// centred Channel window.
const juce::Rectangle<int> smallScreen { 0, 0, 1366, 768 };
// The FLOOD key in the Bus desk's lowest row, in design pixels.
const juce::Point<int> floodKey { 652, 668 };
// The controller sheet's "160" window size on the Channel desk, and the editor that size
// gives.
const juce::Point<int> channelSize160 { 218, 135 };
constexpr int channelWidth160 = 864, channelHeight160 = 688;

class ScreenEdgeWindow : public AppWindowTest
{
protected:
    ScreenEdgeWindow() : AppWindowTest (smallScreen.getWidth(), smallScreen.getHeight()) { commandPauseMs = 400; }

    // Waits until the window lies wholly inside the area; its rectangle then, or the last
    // one seen.
    juce::Rectangle<int> waitUntilOnScreen (juce::Rectangle<int> area = smallScreen, int timeoutMs = 5000)
    {
        auto shown = windowOnScreen (display, window);

        for (int waited = 0; ! area.contains (shown) && waited < timeoutMs; waited += 25)
        {
            juce::Thread::sleep (25);
            shown = windowOnScreen (display, window);
        }

        return shown;
    }

    // One click on FLOOD, then the state saved on close has it on: the key could be reached.
    void clickFloodAndFindItSaved()
    {
        ASSERT_TRUE (clickInEditor (floodKey));
        screenshot ("edge-flood-clicked", smallScreen);
        ASSERT_EQ (closeAndWait (60000), 0);
        corvane::group::GroupRegistry registry;
        const auto saved = savedProcessor (registry);
        ASSERT_NE (saved, nullptr);
        EXPECT_GE (saved->parameters.getRawParameterValue ("flood")->load(), 0.5f) << "the click reached FLOOD";
    }

    // Publishes a work area on the root window as a window manager does for its panels
    // (one desktop).
    void publishWorkArea (juce::Rectangle<int> area)
    {
        const long items[] = { area.getX(), area.getY(), area.getWidth(), area.getHeight() };
        XChangeProperty (display, DefaultRootWindow (display), XInternAtom (display, "_NET_WORKAREA", False),
                         XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (items), 4);
        XSync (display, False);
    }
};
} // namespace

// The Channel window opens centred; the BUS cap grows it to the Bus desk, which would reach
// below the screen's edge from that corner. The window moves up instead, keeping its size,
// and the desk's lowest row answers a click.
TEST_F (ScreenEdgeWindow, TheBusDeskGrownFromACentredChannelWindowStaysOnTheScreen)
{
    ASSERT_TRUE (startApp (channelRole)) << logFile().loadFileAsString();
    const auto channelWindow = windowOnScreen (display, window);
    screenshot ("edge-1-channel-centred", smallScreen);

    ASSERT_TRUE (clickInEditor (headerCapCentre (channelRole, 1)));
    ASSERT_TRUE (waitForRole (busRole, 20000)) << "the click on BUS was lost";
    const auto busWindow = waitUntilOnScreen();
    screenshot ("edge-2-bus-desk-on-screen", smallScreen);

    EXPECT_TRUE (smallScreen.contains (busWindow)) << "the Bus window at " << busWindow.toString();
    EXPECT_GE (busWindow.getHeight(), 700) << "the window keeps the desk's full size";
    EXPECT_LT (busWindow.getY(), channelWindow.getY()) << "the window moved up";
    clickFloodAndFindItSaved();
}

// A window manager's dock along the screen's right edge: the Bus desk grown from the
// centred Channel window would reach under it (the desk is too tall for a panel at the
// lower edge beside it), and moves left of it, keeping its size.
TEST_F (ScreenEdgeWindow, TheBusDeskGrownFromACentredChannelWindowStaysLeftOfADock)
{
    const juce::Rectangle<int> workArea { 0, 0, smallScreen.getWidth() - 40, smallScreen.getHeight() };
    publishWorkArea (workArea);
    ASSERT_TRUE (startApp (channelRole)) << logFile().loadFileAsString();

    ASSERT_TRUE (clickInEditor (headerCapCentre (channelRole, 1)));
    ASSERT_TRUE (waitForRole (busRole, 20000)) << "the click on BUS was lost";
    const auto busWindow = waitUntilOnScreen (workArea);
    screenshot ("edge-6-bus-desk-left-of-a-dock", smallScreen);

    EXPECT_LE (busWindow.getRight(), workArea.getRight()) << "the Bus window at " << busWindow.toString();
    EXPECT_TRUE (workArea.contains (busWindow)) << "the Bus window at " << busWindow.toString();
    EXPECT_GE (busWindow.getHeight(), 700) << "the window keeps the desk's full size";
}

// A position saved on a larger screen puts the Bus window partly past this one's corner:
// it opens wholly on the screen.
TEST_F (ScreenEdgeWindow, ASavedPositionPastTheScreensEdgeOpensOnTheScreen)
{
    seedRole (busRole);
    auto xml = readSettings (home.getHome());
    ASSERT_NE (xml, nullptr);
    for (const auto& [key, value] : { std::pair<const char*, int> { "windowX", 900 }, { "windowY", 500 } })
    {
        auto* e = xml->createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", value);
    }
    ASSERT_TRUE (xml->writeTo (settingsFileIn (home.getHome())));

    ASSERT_TRUE (startApp (busRole)) << logFile().loadFileAsString();
    const auto shown = waitUntilOnScreen();
    screenshot ("edge-3-saved-position", smallScreen);
    EXPECT_TRUE (smallScreen.contains (shown)) << "the Bus window at " << shown.toString();
    clickFloodAndFindItSaved();
}

// On the Channel desk's controller sheet, "160" grows the centred window past the screen's
// lower edge from its corner; the window moves up and keeps the chosen size.
TEST_F (ScreenEdgeWindow, AChosenWindowSizeGrowsTheWindowOnTheScreen)
{
    ASSERT_TRUE (startApp (channelRole)) << logFile().loadFileAsString();
    ASSERT_TRUE (focusWindow());
    const auto before = windowOnScreen (display, window);
    ASSERT_TRUE (openControllerSheet()) << "the controller sheet did not open";
    screenshot ("edge-4-channel-sheet", smallScreen);

    ASSERT_TRUE (clickInEditor (channelSize160));
    auto grown = windowOnScreen (display, window);
    for (int waited = 0; grown.getWidth() < channelWidth160 && waited < 10000; waited += 25)
    {
        juce::Thread::sleep (25);
        grown = windowOnScreen (display, window);
    }
    ASSERT_GE (grown.getWidth(), channelWidth160) << "the click on 160 was lost";
    const auto shown = waitUntilOnScreen();
    screenshot ("edge-5-channel-160-on-screen", smallScreen);

    EXPECT_TRUE (smallScreen.contains (shown)) << "the window at " << shown.toString();
    EXPECT_GE (shown.getHeight(), channelHeight160) << "the window keeps the chosen size";
    EXPECT_LT (shown.getY(), before.getY()) << "the window moved up";
}
