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

// The Tab key walks the whole Bus desk of the one instance (no Channels in its group, so
// the strip area has nothing to show and is no stop), and every stop shows where the focus
// is, value boxes with a ring as the knobs have. Each stop's changed pixels lie on the
// control expected next: the header left to right with Options last, then the desk top to
// bottom and left to right, each knob followed by its value box.
TEST_F (BusDeskWindow, EveryTabStopShowsItsFocusInTheOrderTheDeskIsRead)
{
    // The controls' rectangles on the Bus desk at scale 1, in design pixels.
    struct Stop
    {
        const char* name;
        juce::Rectangle<int> area;
    };
    const Stop stops[] = {
        { "previous preset", { 240, 10, 17, 28 } },
        { "next preset", { 257, 10, 17, 28 } },
        { "presets", { 274, 8, 159, 32 } },
        { "A", { 452, 10, 22, 28 } },
        { "B", { 477, 10, 22, 28 } },
        { "COPY", { 503, 10, 44, 28 } },
        { "CHANNEL", { 759, 10, 67, 28 } },
        { "BUS", { 831, 10, 37, 28 } },
        { "Options", { 896, 8, 40, 32 } },
        { "group caption", { 24, 67, 676, 20 } },
        { "mix", { 753, 377, 66, 66 } },
        { "mix value", { 734, 446, 104, 24 } },
        { "output", { 837, 377, 66, 66 } },
        { "output value", { 818, 446, 104, 24 } },
        { "all saturation", { 42, 542, 100, 100 } },
        { "all saturation value", { 40, 651, 104, 26 } },
        { "low", { 192, 547, 66, 66 } },
        { "low value", { 173, 618, 104, 24 } },
        { "low mids", { 282, 547, 66, 66 } },
        { "low mids value", { 263, 618, 104, 24 } },
        { "high mids", { 372, 547, 66, 66 } },
        { "high mids value", { 353, 618, 104, 24 } },
        { "air", { 462, 547, 66, 66 } },
        { "air value", { 443, 618, 104, 24 } },
        { "push", { 593, 547, 66, 66 } },
        { "push value", { 574, 618, 104, 24 } },
        { "width", { 711, 547, 66, 66 } },
        { "width value", { 692, 618, 104, 24 } },
        { "space", { 823, 547, 66, 66 } },
        { "space value", { 804, 618, 104, 24 } },
        { "EQ IN", { 324, 644, 72, 47 } },
        { "push IN", { 570, 654, 49, 29 } },
        { "FLOOD", { 622, 654, 61, 29 } },
        { "width IN", { 714, 644, 62, 47 } },
        { "space IN", { 824, 644, 62, 47 } },
    };
    // A ring may reach a few pixels past its control (the live header's caps sit a few
    // pixels from these); an underline is one pixel high. A ring changes a pixel by far more
    // than the few levels a redrawn anti-aliased edge may differ by.
    constexpr int ringReach = 10, ringHeight = 12, ringContrast = 24;

    seedRole (busRole);
    ASSERT_TRUE (startApp (busRole)) << logFile().loadFileAsString();
    ASSERT_TRUE (focusWindow());
    const auto e = editorOnScreen();
    // The pointer rests off the window, so no hover look mixes in.
    ASSERT_TRUE (xdotool ({ "mousemove", juce::String (e.getRight() + 40), juce::String (e.getBottom() + 20) }));
    const auto unfocused = screenshot ("bus-tab-00-none");
    const juce::Rectangle<int> desk { 0, 0, e.getWidth(), e.getHeight() };

    const auto changedArea = [&] (const juce::Image& shown) {
        juce::Rectangle<int> changed;
        countPoints (desk, [&] (int x, int y) {
            const auto a = shown.getPixelAt (x, y), b = unfocused.getPixelAt (x, y);
            if (std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) })
                <= ringContrast)
                return false;
            changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });
            return true;
        });
        return changed;
    };

    int index = 0;
    for (const auto& stop : stops)
    {
        ++index;
        ASSERT_TRUE (xdotool ({ "key", "Tab" }));
        const auto changed = changedArea (
            screenshot ("bus-tab-" + juce::String (index).paddedLeft ('0', 2) + "-" + juce::String (stop.name).replaceCharacter (' ', '-')));

        ASSERT_FALSE (changed.isEmpty()) << "Tab " << index << " (" << stop.name << ") shows nothing";
        EXPECT_TRUE (stop.area.expanded (ringReach).contains (changed))
            << "Tab " << index << " should show " << stop.name << " at " << stop.area.toString() << ", changed " << changed.toString();
        EXPECT_GE (changed.getHeight(), std::min (ringHeight, stop.area.getHeight())) << stop.name << " shows a ring, not an underline";
    }

    // Past the last stop the focus leaves the desk for the wrapper's own buttons above it
    // (its Options button, and Settings... on the notice of muted input while that shows),
    // and the next Tab passes over the editor itself (it has nothing to show) back to the
    // first stop of the header.
    const auto above = screenshot ("bus-tab-36-above-the-editor", { e.getX(), e.getY() - 15, e.getWidth(), 1 });
    const bool noticeShown = above.getPixelAt (e.getWidth() / 2, 0).getPerceivedBrightness() > 0.8f;
    const int wrapperStops = noticeShown ? 2 : 1;

    for (int i = 0; i < wrapperStops; ++i)
    {
        ASSERT_TRUE (xdotool ({ "key", "Tab" }));
        EXPECT_TRUE (changedArea (screenshot ("bus-tab-" + juce::String (37 + i) + "-wrapper")).isEmpty()) << "the focus left the desk";
    }

    ASSERT_TRUE (xdotool ({ "key", "Tab" }));
    const auto again = changedArea (screenshot ("bus-tab-39-previous-preset-again"));
    EXPECT_TRUE (! again.isEmpty() && stops[0].area.expanded (ringReach).contains (again)) << "changed " << again.toString();
}
