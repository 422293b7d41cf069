#pragma once

#include <functional>
#include <string>
#include <vector>

namespace moskin7::ui
{
// A program's name (looked up on PATH) followed by its arguments.
using ProgramArguments = std::vector<std::string>;
using ProgramStarter = std::function<bool (const ProgramArguments& arguments)>;

// Starts the program from its argument list, never through a shell, with its standard
// streams on /dev/null and in a session of its own. True only when the program itself
// started: a missing or unrunnable program is false. A detached thread waits for it, so an
// ended program never stays a zombie. Any thread.
bool startProgram (const ProgramArguments& arguments);

// The commands that hand a folder or an address to the desktop, best first: xdg-open, and
// GLib's "gio open" for a desktop without xdg-utils. The target is always one argument.
std::vector<ProgramArguments> openerCommands (const std::string& target);

// Starts the first opener command that can start; false when none could (or the target is
// empty). Whether the desktop then finds a handler is the opener's business.
bool openOnDesktop (const std::string& target, const ProgramStarter& start = startProgram);
} // namespace moskin7::ui
