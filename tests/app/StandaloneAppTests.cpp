#include "processor/PluginProcessor.h"
#include "support/ChildProcessRunner.h"
#include "support/TempHome.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>

using namespace corvane::test;

namespace
{
constexpr const char* headlessDisplay = ":1999";

juce::File settingsFileIn (const juce::File& home)
{
    return home.getChildFile (".config").getChildFile ("Corvane Summing.settings");
}

std::unique_ptr<juce::XmlElement> readSettings (const juce::File& home)
{
    return juce::parseXML (settingsFileIn (home));
}

juce::String settingValue (const juce::XmlElement& xml, const juce::String& key)
{
    for (auto* e : xml.getChildWithTagNameIterator ("VALUE"))
        if (e->getStringAttribute ("name") == key)
            return e->getStringAttribute ("val");
    return {};
}

// The saved state must be one a processor accepts: decode it into a fresh one.
bool stateRestoresTo (const juce::String& base64, int expectedMode)
{
    juce::MemoryBlock data;
    if (! data.fromBase64Encoding (base64) || data.getSize() == 0)
        return false;

    corvane::group::GroupRegistry registry;
    CorvaneSummingAudioProcessor p (registry);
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
    p.setMode (1);
    juce::MemoryBlock data;
    p.getStateInformation (data);
    return data.toBase64Encoding();
}

juce::StringPairArray appEnvironment (const TempHome& home, const juce::String& display)
{
    juce::StringPairArray env;
    env.set ("HOME", home.getHome().getFullPathName());
    env.set ("XDG_CONFIG_HOME", home.getConfig().getFullPathName());
    env.set ("DISPLAY", display);
    // Keep the app off any JACK server a developer may be running.
    env.set ("JACK_NO_START_SERVER", "1");
    env.set ("JACK_DEFAULT_SERVER", "corvane-no-server-" + juce::String (getpid()));
    return env;
}

// The window's title as the window manager would read it (WM_NAME in any encoding).
std::string windowTitle (Display* display, Window window)
{
    XTextProperty property {};
    std::string title;

    if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
    {
        char** list = nullptr;
        int count = 0;

        if (XmbTextPropertyToTextList (display, &property, &list, &count) >= Success && count > 0 && list != nullptr)
            title = list[0];

        if (list != nullptr)
            XFreeStringList (list);

        XFree (property.value);
    }

    return title;
}

Window findWindowNamed (Display* display, Window parent, const std::string& title)
{
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, parent, &root, &parentOut, &children, &count) == 0)
        return 0;

    Window found = 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = windowTitle (display, children[i]) == title ? children[i] : findWindowNamed (display, children[i], title);

    if (children != nullptr)
        XFree (children);

    return found;
}

// Windows come and go while the application starts; a query on one that just vanished
// must not end the test process (Xlib's default handler exits).
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

void sendCloseRequest (Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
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

    // With no window manager nobody has created the protocol atoms, and JUCE only looks
    // them up: make them exist first, as any desktop would.
    XSetErrorHandler (ignoreXErrors);
    Display* display = XOpenDisplay (xvfb.getDisplayName().toRawUTF8());
    ASSERT_NE (display, nullptr);
    for (auto* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE" })
        XInternAtom (display, atom, False);
    XSync (display, False);

    TempHome home;
    ChildProcessRunner app;
    ASSERT_TRUE (app.start ({ CORVANE_APP_PATH }, appEnvironment (home, xvfb.getDisplayName()),
                            home.getHome().getChildFile ("app.log")));

    // Wait for the window to be shown at its editor's size.
    Window window = 0;
    XWindowAttributes attributes {};
    for (int i = 0; i < 800 && app.isRunning(); ++i)
    {
        window = findWindowNamed (display, DefaultRootWindow (display), "Corvane Summing");
        if (window != 0 && XGetWindowAttributes (display, window, &attributes) != 0
            && attributes.map_state == IsViewable && attributes.width >= 540)
            break;
        window = 0;
        juce::Thread::sleep (25);
    }

    ASSERT_NE (window, 0u) << home.getHome().getChildFile ("app.log").loadFileAsString();

    sendCloseRequest (display, window);
    XCloseDisplay (display);

    EXPECT_EQ (app.waitForExit (20000), 0) << home.getHome().getChildFile ("app.log").loadFileAsString();

    auto xml = readSettings (home.getHome());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (stateRestoresTo (settingValue (*xml, "filterState"), 0));
    EXPECT_TRUE (settingValue (*xml, "windowX").isNotEmpty());
    EXPECT_TRUE (settingValue (*xml, "windowY").isNotEmpty());
}
