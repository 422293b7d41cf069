#pragma once

#include "ui-toolkit/DesktopOpener.h"
#include "updates/UpdateInfo.h"

#include <functional>

namespace ostrel::updates
{
// Starts a program from an argument list (its name first); true when it started, and then
// `ended` learns how it ended (as moskin7::ui::ProgramStarter).
using Launcher = std::function<bool (const juce::StringArray& arguments, moskin7::ui::ProgramEnded ended)>;

// Starts the program without a shell, its output discarded, and reaps it on a thread of
// its own once it ends, which then runs `ended`. False when the program could not start
// (missing, not runnable).
bool launchWithoutShell (const juce::StringArray& arguments, moskin7::ui::ProgramEnded ended = {});

// True for an "https://" address with a host, made only of URL-safe characters: no space,
// quote, backquote, "$", backslash, angle bracket, control or non-ASCII character.
bool isSafeBrowserUrl (const juce::String& url);

// The address "Download" opens: the offered page when it is safe, else the maker's download
// page (the stored page itself stays as received).
juce::String downloadTarget (const UpdateInfo& info);

// "Download": hands downloadTarget to the desktop through xdg-open, and when that cannot
// start or fails, "gio open", the address as one argument. `outcome` then learns once
// whether the page opened, on the thread moskin7::ui::openOnDesktop names (false at once for
// a target that is not safe); on false the user needs the address some other way.
std::function<void()> makeDownloadAction (const UpdateInfo& info, Launcher launcher = launchWithoutShell,
                                          moskin7::ui::OpenOutcome outcome = {});
} // namespace ostrel::updates
