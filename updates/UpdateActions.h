#pragma once

#include "updates/UpdateInfo.h"

#include <functional>

namespace ostrel::updates
{
// Starts a program from an argument list (its name first); true when it started.
using Launcher = std::function<bool (const juce::StringArray& arguments)>;

// Starts the program without a shell, its output discarded, and reaps it on a thread of
// its own once it ends. False when the program could not start (missing, not runnable).
bool launchWithoutShell (const juce::StringArray& arguments);

// True for an "https://" address with a host, made only of URL-safe characters: no space,
// quote, backquote, "$", backslash, angle bracket, control or non-ASCII character.
bool isSafeBrowserUrl (const juce::String& url);

// The address "Download" opens: the offered page when it is safe, else the maker's download
// page (the stored page itself stays as received).
juce::String downloadTarget (const UpdateInfo& info);

// "Download": hands downloadTarget to the desktop through xdg-open, else "gio open", the
// address as one argument. The action is true when an opener started, false when none
// could (the user then needs the address some other way).
std::function<bool()> makeDownloadAction (const UpdateInfo& info, Launcher launcher = launchWithoutShell);
} // namespace ostrel::updates
