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
constexpr int editorWidth = 540, editorHeight = 430;
// The Mute key's lamp on the Channel deck, in design pixels (the "ms" bay's first light).
const juce::Rectangle<int> muteLamp { 362, 334, 28, 11 };
// The TONE knob's value box and the group meters.
const juce::Point<int> toneValueBox { 78, 410 };
const juce::Rectangle<int> meters { 20, 100, 200, 100 };

// The application under a private 1920 x 1200 x 24 Xvfb, driven with xdotool.
class ConsoleWindow : public ::testing::Test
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
        if (display != nullptr)
            XCloseDisplay (display);
    }

    juce::File logFile() const { return home.getHome().getChildFile ("app.log"); }

    // Starts the application and waits until its window shows the editor and the deck
    // art has had time to bake.
    bool startApp()
    {
        if (! app.start ({ CORVANE_APP_PATH }, appEnvironment (home, xvfb.getDisplayName()), logFile()))
            return false;

        for (int i = 0; i < 800 && app.isRunning(); ++i)
        {
            window = findWindowNamed (display, DefaultRootWindow (display), "Corvane Summing");
            XWindowAttributes attributes {};
            if (window != 0 && XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable
                && attributes.width >= editorWidth)
            {
                juce::Thread::sleep (1500);
                return true;
            }
            juce::Thread::sleep (25);
        }
        return false;
    }

    // The editor fills the bottom of the window's content, centred across it.
    juce::Rectangle<int> editorOnScreen()
    {
        const auto w = windowOnScreen (display, window);
        const int border = (w.getWidth() - editorWidth) / 2;
        return { w.getX() + border, w.getBottom() - border - editorHeight, editorWidth, editorHeight };
    }

    bool xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        juce::StringPairArray env;
        env.set ("DISPLAY", xvfb.getDisplayName());
        ChildProcessRunner tool;
        const bool ok = tool.start (command, env) && tool.waitForExit (10000) == 0;
        juce::Thread::sleep (300);
        return ok;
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

    static float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
    {
        float sum = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += image.getPixelAt (x, y).getPerceivedBrightness();
        return sum / (float) std::max (1, area.getWidth() * area.getHeight());
    }

    int closeThroughTheTitleBar() { return closeAndWaitForExit (display, window, app, 40000); }

    bool savedMuteIsOn()
    {
        auto xml = readSettings (home.getHome());
        if (xml == nullptr)
            return false;
        juce::MemoryBlock data;
        if (! data.fromBase64Encoding (settingValue (*xml, "filterState")) || data.getSize() == 0)
            return false;
        corvane::group::GroupRegistry registry;
        CorvaneSummingAudioProcessor p (registry);
        p.setStateInformation (data.getData(), (int) data.getSize());
        return p.parameters.getParameter ("mute")->getValue() > 0.5f;
    }

    XvfbSession xvfb { 1920, 1200 };
    Display* display = nullptr;
    TempHome home;
    ChildProcessRunner app;
    Window window = 0;
};

TEST_F (ConsoleWindow, MuteKeyAndShortcutSheetByKeyboardAndTheMuteSurvivesARestart)
{
    ASSERT_TRUE (startApp()) << logFile().loadFileAsString();
    const auto shown = screenshot ("1-channel-desk");
    EXPECT_GT (meanBrightness (shown, { 0, 100, editorWidth, 300 }), 0.02f) << "the deck art is drawn";

    // The window manager's part: the new window gets the input focus; no click first.
    ASSERT_TRUE (xdotool ({ "windowfocus", "--sync", juce::String ((juce::int64) window) }));
    ASSERT_TRUE (xdotool ({ "key", "m" }));
    const auto muted = screenshot ("2-mute-lit");
    EXPECT_GT (meanBrightness (muted, muteLamp), meanBrightness (shown, muteLamp) + 0.05f) << "the Mute key lights";

    ASSERT_TRUE (xdotool ({ "key", "question" }));
    const auto sheet = screenshot ("3-shortcut-sheet");
    EXPECT_LT (meanBrightness (sheet, { 0, 300, 120, 120 }), meanBrightness (muted, { 0, 300, 120, 120 }) - 0.01f)
        << "the sheet's veil darkens the desk";

    ASSERT_TRUE (xdotool ({ "key", "Escape" }));
    const auto hidden = screenshot ("4-sheet-hidden");
    EXPECT_NEAR (meanBrightness (hidden, { 0, 300, 120, 120 }), meanBrightness (muted, { 0, 300, 120, 120 }), 0.01f);

    ASSERT_EQ (closeThroughTheTitleBar(), 0) << logFile().loadFileAsString();
    EXPECT_TRUE (savedMuteIsOn());

    ASSERT_TRUE (startApp()) << logFile().loadFileAsString();
    const auto restarted = screenshot ("5-restarted-mute-lit");
    EXPECT_GT (meanBrightness (restarted, muteLamp), meanBrightness (shown, muteLamp) + 0.05f) << "the Mute key is lit again";

    // "?" typed into a value box is the box's character, not the sheet's shortcut.
    const auto again = editorOnScreen();
    ASSERT_TRUE (xdotool ({ "mousemove", juce::String (again.getX() + toneValueBox.x), juce::String (again.getY() + toneValueBox.y), "click", "1" }));
    ASSERT_TRUE (xdotool ({ "key", "question" }));
    const auto typing = screenshot ("6-question-mark-typed-into-a-value-box");
    EXPECT_NEAR (meanBrightness (typing, meters), meanBrightness (restarted, meters), 0.01f) << "no shortcut sheet";
    ASSERT_TRUE (xdotool ({ "key", "Escape" }));
    EXPECT_EQ (closeThroughTheTitleBar(), 0) << logFile().loadFileAsString();
}
} // namespace
