// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include "AppWindow.h"

using namespace corvane::test;

namespace
{
constexpr int editorWidth = 540;
// The TONE knob's value box and the group meters.
const juce::Point<int> toneValueBox { 78, 410 };
const juce::Rectangle<int> meters { 20, 100, 200, 100 };

// The application on its Channel desk; each command is followed by a pause for the window to
// draw its answer.
class ConsoleWindow : public AppWindowTest
{
protected:
    ConsoleWindow() { commandPauseMs = 300; }

    int closeThroughTheTitleBar() { return closeAndWait (40000); }

    bool savedMuteIsOn()
    {
        corvane::group::GroupRegistry registry;
        auto p = savedProcessor (registry);
        return p != nullptr && p->parameters.getParameter ("mute")->getValue() > 0.5f;
    }
};

TEST_F (ConsoleWindow, MuteKeyAndShortcutSheetByKeyboardAndTheMuteSurvivesARestart)
{
    ASSERT_TRUE (startApp (channelRole)) << logFile().loadFileAsString();
    const auto shown = screenshot ("1-channel-desk");
    EXPECT_GT (meanBrightness (shown, { 0, 100, editorWidth, 300 }), 0.02f) << "the deck art is drawn";

    // The window manager's part: the new window gets the input focus; no click first.
    ASSERT_TRUE (focusWindow());
    ASSERT_TRUE (xdotool ({ "key", "m" }));
    const auto muted = screenshot ("2-mute-lit");
    EXPECT_GT (meanBrightness (muted, channelMuteLamp), meanBrightness (shown, channelMuteLamp) + 0.05f) << "the Mute key lights";

    ASSERT_TRUE (xdotool ({ "key", "question" }));
    const auto sheet = screenshot ("3-shortcut-sheet");
    EXPECT_LT (meanBrightness (sheet, { 0, 300, 120, 120 }), meanBrightness (muted, { 0, 300, 120, 120 }) - 0.01f)
        << "the sheet's veil darkens the desk";

    ASSERT_TRUE (xdotool ({ "key", "Escape" }));
    const auto hidden = screenshot ("4-sheet-hidden");
    EXPECT_NEAR (meanBrightness (hidden, { 0, 300, 120, 120 }), meanBrightness (muted, { 0, 300, 120, 120 }), 0.01f);

    ASSERT_EQ (closeThroughTheTitleBar(), 0) << logFile().loadFileAsString();
    EXPECT_TRUE (savedMuteIsOn());

    ASSERT_TRUE (startApp (channelRole)) << logFile().loadFileAsString();
    const auto restarted = screenshot ("5-restarted-mute-lit");
    EXPECT_GT (meanBrightness (restarted, channelMuteLamp), meanBrightness (shown, channelMuteLamp) + 0.05f) << "the Mute key is lit again";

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
