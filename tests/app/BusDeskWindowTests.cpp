#include "editor/desk/DeskHeader.h"
#include "editor/desk/DeskView.h"
#include "processor/PluginProcessor.h"
#include "support/ChildProcessRunner.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>

// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include "AppRun.h"
#include "X11Windows.h"

using namespace corvane::test;

namespace
{
const juce::Colour busOrange { 0xffffa033 };

// Where a header cap sits on a desk of its design width at scale 1.
juce::Point<int> headerCapCentre (bool isBus, int designWidth, int button)
{
    corvane::desk::DeskHeader header (corvane::desk::makeDeskFace (isBus), { isBus, 0, corvane::desk::headerButtonSpecs (isBus) });
    header.layout (0, 0, designWidth, 1.0f);
    auto* cap = button < 0 ? header.presetsCap() : header.buttonCap (button);
    return cap != nullptr ? cap->getBounds().getCentre() : juce::Point<int>();
}

int orangePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            n += std::abs (c.getRed() - busOrange.getRed()) < 40 && std::abs (c.getGreen() - busOrange.getGreen()) < 40
                         && c.getBlue() < 110
                     ? 1
                     : 0;
        }
    return n;
}

// The application under a private 1920 x 1200 x 24 Xvfb, switched to the Bus role from its
// header and driven with xdotool.
class BusDeskWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (xvfb.isReady()) << "Xvfb could not be started";
        XSetErrorHandler (ignoreXErrors);
        display = XOpenDisplay (xvfb.getDisplayName().toRawUTF8());
        ASSERT_NE (display, nullptr);
        internWindowManagerAtoms (display);
    }

    void TearDown() override
    {
        if (app.isRunning())
            closeThroughTheTitleBar();
        if (display != nullptr)
            XCloseDisplay (display);
    }

    juce::File logFile() const { return home.getHome().getChildFile ("app.log"); }
    juce::File presetFolder() const
    {
        return home.getConfig().getChildFile ("Ostrel Audio").getChildFile ("Presets").getChildFile ("Corvane Summing");
    }

    // Waits until the window is shown at least `width` wide and its art had time to bake.
    bool waitForWidth (int width, int timeoutMs = 60000)
    {
        for (int i = 0; i < timeoutMs / 25 && app.isRunning(); ++i)
        {
            window = findWindowNamed (display, DefaultRootWindow (display), "Corvane Summing");
            XWindowAttributes attributes {};
            if (window != 0 && XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable
                && attributes.width >= width)
            {
                juce::Thread::sleep (1500);
                editorSize = { width, width == 940 ? 700 : 430 };
                return true;
            }
            juce::Thread::sleep (25);
        }
        return false;
    }

    bool startApp (int width)
    {
        return app.start ({ CORVANE_APP_PATH }, appEnvironment (home, xvfb.getDisplayName()), logFile()) && waitForWidth (width);
    }

    juce::Rectangle<int> editorOnScreen()
    {
        const auto w = windowOnScreen (display, window);
        const int border = (w.getWidth() - editorSize.x) / 2;
        return { w.getX() + border, w.getBottom() - border - editorSize.y, editorSize.x, editorSize.y };
    }

    bool xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        juce::StringPairArray env;
        env.set ("DISPLAY", xvfb.getDisplayName());
        ChildProcessRunner tool;
        const bool ok = tool.start (command, env) && tool.waitForExit (10000) == 0;
        juce::Thread::sleep (400);
        return ok;
    }

    bool clickInEditor (juce::Point<int> p)
    {
        const auto e = editorOnScreen();
        // The pause lets the window see the pointer arrive before the press.
        return xdotool ({ "mousemove", juce::String (e.getX() + p.x), juce::String (e.getY() + p.y), "sleep", "0.2", "click", "1" });
    }

    juce::Image screenshot (const juce::String& name)
    {
        XSync (display, False);
        auto image = grabScreen (display, editorOnScreen());
        const auto dir = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("app");
        dir.createDirectory();
        auto file = dir.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (out.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, out);
        return image;
    }

    bool closeThroughTheTitleBar()
    {
        sendCloseRequest (display, window);
        return app.waitForExit (60000) == 0;
    }

    // The saved processor state restored into a processor of its own.
    std::unique_ptr<CorvaneSummingAudioProcessor> savedProcessor (corvane::group::GroupRegistry& registry)
    {
        auto xml = readSettings (home.getHome());
        juce::MemoryBlock data;
        if (xml == nullptr || ! data.fromBase64Encoding (settingValue (*xml, "filterState")) || data.getSize() == 0)
            return nullptr;
        auto p = std::make_unique<CorvaneSummingAudioProcessor> (registry);
        p->setStateInformation (data.getData(), (int) data.getSize());
        return p;
    }

    XvfbSession xvfb { 1920, 1200 };
    Display* display = nullptr;
    TempHome home;
    ChildProcessRunner app;
    Window window = 0;
    juce::Point<int> editorSize { 540, 430 };
};
} // namespace

TEST_F (BusDeskWindow, SlowSwitchToTheBusSaveAPresetAndFindItAfterARestart)
{
    ASSERT_TRUE (startApp (540)) << logFile().loadFileAsString();
    screenshot ("bus-1-channel-desk");

    // The BUS cap of the Channel header makes this instance the Bus; the window takes the
    // Bus desk's size and colours.
    ASSERT_TRUE (clickInEditor (headerCapCentre (false, 540, 1)));
    ASSERT_TRUE (waitForWidth (940)) << logFile().loadFileAsString();
    const auto bus = screenshot ("bus-2-bus-desk");
    EXPECT_GT (orangePixels (bus, { 0, 0, 940, 48 }), 20) << "the Bus accent lights the header";

    // "Save preset..." from the preset box: the popup's last entries, by keyboard.
    ASSERT_TRUE (clickInEditor (headerCapCentre (true, 940, -1)));
    const auto menuBefore = screenshot ("bus-3-preset-menu");
    ASSERT_TRUE (xdotool ({ "key", "Up", "Up", "Return" }));
    // The name dialog sits centred over the desk; a click puts the caret in its field.
    ASSERT_TRUE (clickInEditor ({ 470, 351 }));
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "Night Bus" }));
    screenshot ("bus-4-save-dialog");
    ASSERT_TRUE (xdotool ({ "key", "Return" }));

    // The dialog's action writes the file; a loaded machine may take a while.
    const auto file = presetFolder().getChildFile ("Night Bus.ospreset");
    for (int i = 0; i < 400 && ! file.existsAsFile(); ++i)
        juce::Thread::sleep (25);
    juce::Thread::sleep (1000);
    screenshot ("bus-5-saved");

    EXPECT_TRUE (file.existsAsFile()) << presetFolder().getFullPathName();
    EXPECT_TRUE (file.loadFileAsString().contains ("Night Bus"));

    ASSERT_TRUE (closeThroughTheTitleBar()) << logFile().loadFileAsString();
    corvane::group::GroupRegistry registry;
    auto saved = savedProcessor (registry);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getMode(), CorvaneSummingAudioProcessor::busRole);
    saved.reset();

    // After a restart the Bus desk opens again with the preset in its box.
    ASSERT_TRUE (startApp (940)) << logFile().loadFileAsString();
    const auto restarted = screenshot ("bus-6-restarted");
    EXPECT_GT (orangePixels (restarted, { 0, 0, 940, 48 }), 20);

    // The box lists the saved preset where it said "No saved presets yet" before.
    ASSERT_TRUE (clickInEditor (headerCapCentre (true, 940, -1)));
    const auto menuAfter = screenshot ("bus-7-restarted-preset-menu");
    ASSERT_TRUE (xdotool ({ "key", "Escape" }));
    const juce::Rectangle<int> userRow { 290, 344, 160, 22 };
    int changed = 0;
    for (int y = userRow.getY(); y < userRow.getBottom(); ++y)
        for (int x = userRow.getX(); x < userRow.getRight(); ++x)
            changed += menuBefore.getPixelAt (x, y) != menuAfter.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 30);

    EXPECT_TRUE (closeThroughTheTitleBar());
}
