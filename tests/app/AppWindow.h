#pragma once

#include "support/ChildProcessRunner.h"
#include "support/TempHome.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include <X11/Xlib.h>

namespace corvane::test
{
// The application under a private 1920 x 1200 x 24 Xvfb with no window manager, driven
// as a user would with xdotool: each pointer move, click and key is sent once.
class AppWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    juce::File logFile() const { return home.getHome().getChildFile ("app.log"); }

    // Writes the processor state of the given role (0 Channel, 1 Bus) where the
    // application reads it at start.
    void seedRole (int role);

    // Starts the application and waits until its window is mapped at the editor width of
    // the given role and its art had time to bake.
    bool startApp (int role);

    // Waits until the window's editor is exactly the width of the given role.
    bool waitForRole (int role, int timeoutMs);

    // Gives the window the input focus, as a window manager does for a new window.
    bool focusWindow();

    // The editor's rectangle on the screen (the wrapper's frame surrounds it).
    juce::Rectangle<int> editorOnScreen();

    // One xdotool command; false when it failed.
    bool xdotool (const juce::StringArray& arguments);

    // Moves the pointer to a point of the editor, waits a moment as a hand does, and
    // clicks once.
    bool clickInEditor (juce::Point<int> p);

    // The screen in root coordinates, also written to the test output as name.png.
    juce::Image screenshot (const juce::String& name, juce::Rectangle<int> area);
    juce::Image screenshotOfEditor (const juce::String& name) { return screenshot (name, editorOnScreen()); }

    // A window's rectangle in root coordinates, found by title; empty when none.
    juce::Rectangle<int> windowNamed (const juce::String& title);

    // The centre of a header cap (button index, -1 the Presets box, -2 Options) on the
    // header of a role at scale 1.
    static juce::Point<int> headerCapCentre (int role, int button);

    XvfbSession xvfb { 1920, 1200 };
    Display* display = nullptr;
    TempHome home;
    ChildProcessRunner app;
    Window window = 0;
    int shownRole = 0;
};

float meanBrightness (const juce::Image& image, juce::Rectangle<int> area);
} // namespace corvane::test
