#include "editor/desk/DeskHeader.h"
#include "editor/desk/DeskView.h"
#include "processor/PluginProcessor.h"

// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include "AppRun.h"
#include "AppWindow.h"
#include "X11Windows.h"

namespace corvane::test
{
namespace
{
int editorWidthOf (int role) { return role == 1 ? 940 : 540; }
int editorHeightOf (int role) { return role == 1 ? 700 : 430; }
} // namespace

void AppWindowTest::SetUp()
{
    ASSERT_TRUE (xvfb.isReady()) << "Xvfb could not be started";
    XSetErrorHandler (ignoreXErrors);
    display = XOpenDisplay (xvfb.getDisplayName().toRawUTF8());
    ASSERT_NE (display, nullptr);
    internWindowManagerAtoms (display);
}

void AppWindowTest::TearDown()
{
    if (app.isRunning())
    {
        sendCloseRequest (display, window);
        if (app.waitForExit (20000) == -1)
            app.kill();
    }

    if (display != nullptr)
        XCloseDisplay (display);
}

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

bool AppWindowTest::startApp (int role)
{
    return app.start ({ CORVANE_APP_PATH }, appEnvironment (home, xvfb.getDisplayName()), logFile()) && waitForRole (role, 60000);
}

bool AppWindowTest::waitForRole (int role, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (app.isRunning() && juce::Time::getMillisecondCounter() - start < (juce::uint32) timeoutMs)
    {
        window = findWindowNamed (display, DefaultRootWindow (display), "Corvane Summing");
        XWindowAttributes attributes {};
        const bool mapped = window != 0 && XGetWindowAttributes (display, window, &attributes) != 0
                            && attributes.map_state == IsViewable;

        // The wrapper's frame is a few pixels wider than the editor.
        if (mapped && attributes.width >= editorWidthOf (role) && attributes.width < editorWidthOf (role) + 100)
        {
            shownRole = role;
            juce::Thread::sleep (1500);
            return true;
        }

        juce::Thread::sleep (25);
    }

    return false;
}

bool AppWindowTest::focusWindow() { return xdotool ({ "windowfocus", "--sync", juce::String ((juce::int64) window) }); }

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
    return tool.start (command, env) && tool.waitForExit (10000) == 0;
}

bool AppWindowTest::clickInEditor (juce::Point<int> p)
{
    const auto e = editorOnScreen();
    return xdotool ({ "mousemove", juce::String (e.getX() + p.x), juce::String (e.getY() + p.y), "sleep", "0.2", "click", "1" });
}

juce::Image AppWindowTest::screenshot (const juce::String& name, juce::Rectangle<int> area)
{
    XSync (display, False);
    auto image = grabScreen (display, area);
    const auto dir = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("app");
    dir.createDirectory();
    auto file = dir.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}

juce::Rectangle<int> AppWindowTest::windowNamed (const juce::String& title)
{
    const auto found = findWindowNamed (display, DefaultRootWindow (display), title.toStdString());
    XWindowAttributes attributes {};
    if (found == 0 || XGetWindowAttributes (display, found, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};
    return windowOnScreen (display, found);
}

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
    return sum / (float) std::max (1, area.getWidth() * area.getHeight());
}
} // namespace corvane::test
