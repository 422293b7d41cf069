#pragma once

#include "support/ChildProcessRunner.h"

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>

#include <limits>
#include <string>

namespace corvane::test
{
// The window's title as the window manager would read it (WM_NAME in any encoding).
std::string windowTitle (Display* display, Window window);

// The first window below parent (depth first) with that title; 0 when there is none.
Window findWindowNamed (Display* display, Window parent, const std::string& title);

// The first window with that title if it is mapped and viewable and its width is in
// [minWidth, maxWidth); 0 otherwise.
Window shownWindowNamed (Display* display, const std::string& title, int minWidth = 0, int maxWidth = std::numeric_limits<int>::max());

// Opens the display of a private Xvfb as a test client: X errors on windows that vanish
// are ignored and the window manager's atoms exist. nullptr when it cannot be opened.
Display* openTestDisplay (const juce::String& displayName);

// Windows come and go while the application starts; a query on one that just vanished
// must not end the test process (Xlib's default handler exits).
int ignoreXErrors (Display*, XErrorEvent*);

// What a window manager's close button sends: WM_DELETE_WINDOW.
void sendCloseRequest (Display* display, Window window);

// Closes the application's window as a user would, with one close request. Returns the
// exit code, -1 when the application still runs after timeoutMs.
int closeAndWaitForExit (Display* display, Window window, ChildProcessRunner& app, int timeoutMs);

// Makes the protocol atoms exist, as any desktop would: without a window manager nobody
// has created them, and JUCE only looks them up.
void internWindowManagerAtoms (Display* display);

// A window's rectangle in root coordinates; empty when it cannot be read.
juce::Rectangle<int> windowOnScreen (Display* display, Window window);

// The screen's pixels in a rectangle of root coordinates (24-bit TrueColor), opaque.
juce::Image grabScreen (Display* display, juce::Rectangle<int> area);
} // namespace corvane::test
