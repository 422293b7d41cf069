// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include "AppWindow.h"

using namespace corvane::test;

namespace
{
const juce::Colour busOrange { 0xffffa033 };

int orangePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    return countPoints (area, [&] (int x, int y) {
        const auto c = image.getPixelAt (x, y);
        return std::abs (c.getRed() - busOrange.getRed()) < 40 && std::abs (c.getGreen() - busOrange.getGreen()) < 40 && c.getBlue() < 110;
    });
}

// The application switched to the Bus role from its header; each command is followed by a
// pause for the window to draw its answer.
class BusDeskWindow : public AppWindowTest
{
protected:
    BusDeskWindow()
    {
        commandPauseMs = 400;
        tearDownCloseMs = 60000;
    }

    bool closeThroughTheTitleBar() { return closeAndWait (60000) == 0; }
};
} // namespace

TEST_F (BusDeskWindow, SlowSwitchToTheBusSaveAPresetAndFindItAfterARestart)
{
    ASSERT_TRUE (startApp (channelRole)) << logFile().loadFileAsString();
    screenshot ("bus-1-channel-desk");

    // The BUS cap of the Channel header makes this instance the Bus; the window takes the
    // Bus desk's size and colours.
    ASSERT_TRUE (clickInEditor (headerCapCentre (channelRole, 1)));
    ASSERT_TRUE (waitForRole (busRole)) << logFile().loadFileAsString();
    const auto bus = screenshot ("bus-2-bus-desk");
    EXPECT_GT (orangePixels (bus, { 0, 0, 940, 48 }), 20) << "the Bus accent lights the header";

    // "Save preset..." from the preset box: the popup's last entries, by keyboard.
    ASSERT_TRUE (clickInEditor (headerCapCentre (busRole, -1)));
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
    ASSERT_TRUE (startApp (busRole)) << logFile().loadFileAsString();
    const auto restarted = screenshot ("bus-6-restarted");
    EXPECT_GT (orangePixels (restarted, { 0, 0, 940, 48 }), 20);

    // The box lists the saved preset where it said "No saved presets yet" before.
    ASSERT_TRUE (clickInEditor (headerCapCentre (busRole, -1)));
    const auto menuAfter = screenshot ("bus-7-restarted-preset-menu");
    ASSERT_TRUE (xdotool ({ "key", "Escape" }));
    const juce::Rectangle<int> userRow { 290, 344, 160, 22 };
    EXPECT_GT (changedPixels (menuBefore, menuAfter, userRow), 30);

    EXPECT_TRUE (closeThroughTheTitleBar());
}
