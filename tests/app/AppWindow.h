#pragma once

#include "processor/PluginProcessor.h"
#include "support/ChildProcessRunner.h"
#include "support/TempHome.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include <X11/Xlib.h>

namespace corvane::test
{
// The application under a private Xvfb (1920 x 1200 x 24 unless a suite names another
// screen size) with no window manager, in a private home, driven as a user would with
// xdotool: each pointer move, click and key is sent once. A suite sets the pauses its
// pictures need in its constructor.
class AppWindowTest : public ::testing::Test
{
protected:
    static constexpr int channelRole = 0, busRole = 1;

    AppWindowTest() = default;
    AppWindowTest (int screenWidth, int screenHeight) : xvfb (screenWidth, screenHeight) {}

    void SetUp() override;
    // An application still running gets one close request, as a window manager's close
    // button sends it.
    void TearDown() override;

    juce::File logFile() const { return home.getHome().getChildFile ("app.log"); }
    juce::File presetFolder() const;

    // Writes the processor state of the given role where the application reads it at start.
    void seedRole (int role);

    // The environment the application is started with.
    juce::StringPairArray environment() const;

    // Starts the application and waits until its window is mapped at the editor width of
    // the given role and its art had time to bake.
    bool startApp (int role) { return startApp (role, environment()); }
    bool startApp (int role, const juce::StringPairArray& env);

    // Waits until the window's editor is exactly the width of the given role.
    bool waitForRole (int role, int timeoutMs = 60000);

    // Gives the window the input focus, as a window manager does for a new window.
    bool focusWindow();

    // One close request; the exit code, -1 when the application still runs after timeoutMs.
    int closeAndWait (int timeoutMs);

    // The editor's rectangle on the screen (the wrapper's frame surrounds it).
    juce::Rectangle<int> editorOnScreen();

    // One xdotool command, then commandPauseMs; false when it failed.
    bool xdotool (const juce::StringArray& arguments);

    // Moves the pointer to a point of the editor.
    bool moveInEditor (juce::Point<int> p);

    // Moves the pointer to a point of the editor, waits a moment as a hand does (the window
    // sees the pointer arrive before the press), and clicks once.
    bool clickInEditor (juce::Point<int> p, int button = 1);

    // The screen in root coordinates, also written to the test output as name.png.
    juce::Image screenshot (const juce::String& name, juce::Rectangle<int> area);
    juce::Image screenshot (const juce::String& name) { return screenshot (name, editorOnScreen()); }

    // Opens the controller sheet as a user does, with one click on the Options key and the
    // keys to its "Controller..." item, and waits until the sheet covers the desk.
    bool openControllerSheet();

    // The first viewable window with that title within the time; 0 when none shows.
    Window waitForWindow (const std::string& title, int timeoutMs = 5000);

    // A window's rectangle in root coordinates, found by title; empty when none is shown.
    juce::Rectangle<int> windowNamed (const juce::String& title);

    // The state the application saved, restored into a processor of its own; nullptr when
    // there is none.
    std::unique_ptr<CorvaneSummingAudioProcessor> savedProcessor (corvane::group::GroupRegistry& registry);

    // The centre of a header cap (button index, -1 the Presets box, -2 Options) on the
    // header of a role at scale 1.
    static juce::Point<int> headerCapCentre (int role, int button);

    XvfbSession xvfb { 1920, 1200 };
    Display* display = nullptr;
    TempHome home;
    ChildProcessRunner app;
    Window window = 0;
    int shownRole = channelRole;

    // How long the art is given to bake once the window is shown, the pause after each
    // xdotool command, and how long TearDown waits for the close request to be answered
    // (an unanswered one fails the test when closeInTearDownMustQuit).
    int artBakeMs = 1500;
    int commandPauseMs = 0;
    int tearDownCloseMs = 40000;
    bool closeInTearDownMustQuit = false;
};

// The Mute key's lamp on the Channel deck, in design pixels (the "ms" bay's first light).
inline const juce::Rectangle<int> channelMuteLamp { 362, 334, 28, 11 };

float meanBrightness (const juce::Image& image, juce::Rectangle<int> area);

// How many points of an area meet a condition.
int countPoints (juce::Rectangle<int> area, const std::function<bool (int x, int y)>& where);

// The pixels of an area that differ between two pictures of the same size.
int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);
} // namespace corvane::test
