#pragma once

namespace corvane::app
{
// The standalone application's message loop on X11, in place of the framework's.
//
// The framework reads X events only when poll() reports the display's socket readable.
// Xlib calls made on the message thread outside that read (the reply waits of XSync,
// XQueryPointer and the like, the shared-memory paint's completion check, a window's
// destruction) pull whatever the server has sent into Xlib's own queue, where poll()
// cannot see it: a click, an Expose of the area a closed popup uncovered or a close
// request then waits there until some later event makes the socket readable again.
//
// Message thread only.

// Sends what Xlib has buffered and, when Xlib already holds events, runs the framework's
// own X event handler on them. Touches the socket only to flush; returns true when it
// dispatched.
bool dispatchEventsXlibHolds();

// The framework's dispatch loop with dispatchEventsXlibHolds before every wait, until a
// quit is requested; then the framework's loop dispatches what was posted before the quit
// message and returns at it. No extra wake-ups: the check runs only when the loop woke anyway.
void runMessageLoop();

// Creates the application the framework's entry point would, initialises it, runs
// runMessageLoop and shuts it down; returns the exit code.
int runApplication();
} // namespace corvane::app
