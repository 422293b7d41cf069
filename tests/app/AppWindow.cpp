/*
 * Runs the standalone application on a private X display and drives it from outside, through
 * xdotool and screen grabs. Starting the application polls the display until a window of the
 * expected width shows, and records that window and its role. Clicks, screenshots and close
 * requests build on these two values, so they need a successful start or role wait first, and
 * another wait after the role changes. The free functions at the end measure the grabbed pictures.
 */
#include "editor/desk/DeskHeader.h"
#include "editor/desk/DeskView.h"

// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include "AppRun.h"
#include "AppWindow.h"
#include "X11Windows.h"

namespace corvane::test
{
namespace
{
// Role 1 is the Bus; any other value gets the Channel size.
int editorWidthOf (int role) { return role == 1 ? 940 : 540; }
int editorHeightOf (int role) { return role == 1 ? 700 : 430; }
// The wrapper's frame is a few pixels wider than the editor, never this much.
constexpr int frameAllowance = 100;
} // namespace

void AppWindowTest::SetUp()
{
    ASSERT_TRUE (xvfb.isReady()) << "Xvfb could not be started";
    display = openTestDisplay (xvfb.getDisplayName());
    ASSERT_NE (display, nullptr);
}

void AppWindowTest::TearDown()
{
    // The close request travels over `display`, so the application has to be dealt with before the
    // connection is closed.
    if (app.isRunning())
    {
        const int code = closeAndWait (tearDownCloseMs);
        if (closeInTearDownMustQuit)
        {
            EXPECT_EQ (code, 0) << "one close request quits";
        }
    }

    // GoogleTest calls TearDown even after a fatal failure in SetUp, so `display` may still be
    // null here.
    if (display != nullptr)
        XCloseDisplay (display);
}

juce::File AppWindowTest::presetFolder() const
{
    return home.getConfig().getChildFile ("Ostrel Audio").getChildFile ("Presets").getChildFile ("Corvane Summing");
}

// Lets a real processor produce the state, then wraps it in the settings XML under the
// "filterState" key. It has to run before the application starts, as the file is read at start.
void AppWindowTest::seedRole (int role)
{
    corvane::group::GroupRegistry registry;
    CorvaneSummingAudioProcessor p (registry);
    p.setMode (role);
    juce::MemoryBlock data;
    p.getStateInformation (data);

    juce::XmlElement root ("PROPERTIES");
    auto* e = root.createNewChildElement ("VALUE");
    e->setAttribute ("name", "filterState");
    e->setAttribute ("val", data.toBase64Encoding());
    settingsFileIn (home.getHome()).getParentDirectory().createDirectory();
    ASSERT_TRUE (root.writeTo (settingsFileIn (home.getHome())));
}

juce::StringPairArray AppWindowTest::environment() const { return appEnvironment (home, xvfb.getDisplayName()); }

bool AppWindowTest::startApp (int role, const juce::StringPairArray& env)
{
    return app.start ({ CORVANE_APP_PATH }, env, logFile()) && waitForRole (role, 60000);
}

// Polls every 25 ms and gives up early when the application exits. The unsigned subtraction stays
// right when the millisecond counter wraps.
bool AppWindowTest::waitForRole (int role, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (app.isRunning() && juce::Time::getMillisecondCounter() - start < (juce::uint32) timeoutMs)
    {
        // Looked up again on each pass, since the window may not exist yet.
        window = findWindowNamed (display, DefaultRootWindow (display), "Corvane Summing");
        XWindowAttributes attributes {};
        const bool mapped = window != 0 && XGetWindowAttributes (display, window, &attributes) != 0
                            && attributes.map_state == IsViewable;

        // The width alone tells the roles apart: 540..639 is a Channel, 940..1039 a Bus, and the
        // two ranges never meet.
        if (mapped && attributes.width >= editorWidthOf (role) && attributes.width < editorWidthOf (role) + frameAllowance)
        {
            // Set only on success; the editor's rectangle is worked out from this role's size.
            shownRole = role;
            juce::Thread::sleep (artBakeMs);
            return true;
        }

        juce::Thread::sleep (25);
    }

    return false;
}

bool AppWindowTest::focusWindow() { return xdotool ({ "windowfocus", "--sync", juce::String ((juce::int64) window) }); }

int AppWindowTest::closeAndWait (int timeoutMs) { return closeAndWaitForExit (display, window, app, timeoutMs); }

// Takes the frame to be equally thick left, right and below, and leaves whatever remains above the
// editor. A Channel window 548 wide at x 100 with its bottom at 500 has a border of 4, so the
// editor starts at (104, 66).
juce::Rectangle<int> AppWindowTest::editorOnScreen()
{
    const auto w = windowOnScreen (display, window);
    const int width = editorWidthOf (shownRole), height = editorHeightOf (shownRole);
    const int border = (w.getWidth() - width) / 2;
    return { w.getX() + border, w.getBottom() - border - height, width, height };
}

bool AppWindowTest::xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::StringPairArray env;
    env.set ("DISPLAY", xvfb.getDisplayName());
    ChildProcessRunner tool;
    const bool ok = tool.start (command, env) && tool.waitForExit (10000) == 0;
    // The pause follows a failed command too.
    if (commandPauseMs > 0)
        juce::Thread::sleep (commandPauseMs);
    return ok;
}

bool AppWindowTest::moveInEditor (juce::Point<int> p)
{
    const auto e = editorOnScreen();
    return xdotool ({ "mousemove", juce::String (e.getX() + p.x), juce::String (e.getY() + p.y) });
}

bool AppWindowTest::clickInEditor (juce::Point<int> p, int button)
{
    const auto e = editorOnScreen();
    // Move, wait and click form one xdotool command, so commandPauseMs applies once, after the
    // click.
    return xdotool ({ "mousemove", juce::String (e.getX() + p.x), juce::String (e.getY() + p.y), "sleep", "0.2", "click", juce::String (button) });
}

juce::Image AppWindowTest::screenshot (const juce::String& name, juce::Rectangle<int> area)
{
    // Waits until the server has handled the requests sent so far on this connection, before the
    // grab.
    XSync (display, False);
    auto image = grabScreen (display, area);
    const auto dir = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("app");
    dir.createDirectory();
    auto file = dir.getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so an old picture has to go first. A file that
    // cannot be opened does not fail the call; the image is still returned.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}

bool AppWindowTest::openControllerSheet()
{
    // The reference picture has to be taken before the menu opens, as the sheet is recognised by
    // its difference from the bare desk.
    const auto desk = screenshot ("controller-sheet-opening");

    // The keys below need the popup on screen, so its window, titled "menu", is awaited first.
    if (! clickInEditor (headerCapCentre (shownRole, -2)) || waitForWindow ("menu") == 0)
        return false;

    // Show tooltips, Check for updates, Controller...
    for (int i = 0; i < 3; ++i)
        if (! xdotool ({ "key", "Down" }))
            return false;

    if (! xdotool ({ "key", "Return" }))
        return false;

    // The sheet's scrim darkens most of the desk.
    const auto e = editorOnScreen();
    // Relative to the editor, like the pictures. On a 540 x 430 Channel desk this is 270 x 215, so
    // more than 29025 changed pixels count as an open sheet.
    const juce::Rectangle<int> middle { e.getWidth() / 4, e.getHeight() / 4, e.getWidth() / 2, e.getHeight() / 2 };

    // Counts the sleeps alone: up to 50 tries, which with the screenshots take longer than 5
    // seconds. Each try overwrites the same PNG.
    for (int waited = 0; waited < 5000; waited += 100)
    {
        if (changedPixels (desk, screenshot ("controller-sheet-opening"), middle) > middle.getWidth() * middle.getHeight() / 2)
            return true;
        juce::Thread::sleep (100);
    }

    return false;
}

Window AppWindowTest::waitForWindow (const std::string& title, int timeoutMs)
{
    // A timeout of 0 or less returns 0 without looking even once.
    for (int waited = 0; waited < timeoutMs; waited += 25)
    {
        if (const auto w = shownWindowNamed (display, title))
            return w;
        juce::Thread::sleep (25);
    }
    return 0;
}

juce::Rectangle<int> AppWindowTest::windowNamed (const juce::String& title)
{
    const auto found = shownWindowNamed (display, title.toStdString());
    return found != 0 ? windowOnScreen (display, found) : juce::Rectangle<int>();
}

std::unique_ptr<CorvaneSummingAudioProcessor> AppWindowTest::savedProcessor (corvane::group::GroupRegistry& registry)
{
    auto xml = readSettings (home.getHome());
    juce::MemoryBlock data;
    // An unreadable settings file, text that does not decode and an empty state all end in
    // nullptr, so callers check the result before use.
    if (xml == nullptr || ! data.fromBase64Encoding (settingValue (*xml, "filterState")) || data.getSize() == 0)
        return nullptr;
    auto p = std::make_unique<CorvaneSummingAudioProcessor> (registry);
    p->setStateInformation (data.getData(), (int) data.getSize());
    return p;
}

// Lays out a header of its own at the role's editor width and asks it for the cap, so the click
// points follow the real layout code. A cap the header does not have gives (0, 0).
juce::Point<int> AppWindowTest::headerCapCentre (int role, int button)
{
    const bool isBus = role == 1;
    corvane::desk::DeskHeader header (corvane::desk::makeDeskFace (isBus), { isBus, 0, corvane::desk::headerButtonSpecs (isBus) });
    header.layout (0, 0, editorWidthOf (role), 1.0f);
    auto* cap = button == -1 ? header.presetsCap() : button == -2 ? header.optionsCap()
                                                                  : header.buttonCap (button);
    return cap != nullptr ? cap->getBounds().getCentre() : juce::Point<int>();
}

float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    float sum = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getPerceivedBrightness();
    // The lower bound of 1 makes an empty area return 0 instead of dividing by zero.
    return sum / (float) std::max (1, area.getWidth() * area.getHeight());
}

// Calls `where` once for each point, row by row, with the right and bottom edges excluded. A
// caller may therefore also gather data inside it, such as the bounds of the points that matched.
int countPoints (juce::Rectangle<int> area, const std::function<bool (int x, int y)>& where)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += where (x, y) ? 1 : 0;
    return n;
}

int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // Colours are compared exactly, so a difference of a single level in one component counts as a
    // changed pixel.
    return countPoints (area, [&] (int x, int y) { return a.getPixelAt (x, y) != b.getPixelAt (x, y); });
}
} // namespace corvane::test
