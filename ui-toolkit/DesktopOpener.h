#pragma once

#include <functional>
#include <string>
#include <vector>

namespace moskin7::ui
{
// A program's name (looked up on PATH) followed by its arguments.
using ProgramArguments = std::vector<std::string>;
// What became of a started program: true when it exited with status 0. Runs once, on the
// thread that waited for the program, never on the message thread: it must not touch UI.
using ProgramEnded = std::function<void (bool succeeded)>;
// Starts a program; true when it started, and then `ended` runs once it ended (a stand-in may
// run it before returning). False when it could not start, and `ended` never runs.
using ProgramStarter = std::function<bool (const ProgramArguments& arguments, ProgramEnded ended)>;

// Starts the program from its argument list, never through a shell, with its standard
// streams on /dev/null and in a session of its own. True only when the program itself
// started: a missing or unrunnable program is false. A detached thread waits for it, so an
// ended program never stays a zombie, and then runs `ended` on that thread. Any thread.
bool startProgram (const ProgramArguments& arguments, ProgramEnded ended = {});

// The commands that hand a folder or an address to the desktop, best first: xdg-open, and
// GLib's "gio open" for a desktop without xdg-utils or whose xdg-open finds no handler. The
// target is always one argument.
std::vector<ProgramArguments> openerCommands (const std::string& target);

// What became of an opening, told once: true when an opener ran and succeeded, false when
// none could start or each one that started failed.
using OpenOutcome = std::function<void (bool opened)>;

// Starts the first opener command that can start; when it then fails, the next one. The
// outcome runs on the calling thread before this returns when no opener could start (or the
// target is empty), else on the waiting thread of the last opener started: it must not touch
// UI (wrap it in onMessageThread). Any thread.
void openOnDesktop (const std::string& target, OpenOutcome outcome, ProgramStarter start = startProgram);

// The outcome posted to the message thread, so it always runs there, after the call that
// began the opening returned. `action` must check that what it touches still exists (an
// alive flag, a SafePointer): the opening can end after its owner is gone. An outcome that
// arrives while the message manager is gone is dropped.
OpenOutcome onMessageThread (OpenOutcome action);
} // namespace moskin7::ui
