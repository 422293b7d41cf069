/*
 * Checks how openFolderInFileBrowser finds and starts the desktop's opener. PATH is pointed at a
 * private folder, holding either a small script named xdg-open that records its arguments or
 * nothing at all, so the real opener is never started.
 */
#include "presets/manager/PresetManager.h"

#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace
{
using corvane::test::TempFolder;

// PATH pointing at one folder for the scope.
struct ScopedPath
{
    explicit ScopedPath (const std::string& folder) : saved (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "")
    {
        setenv ("PATH", folder.c_str(), 1);
    }

    ~ScopedPath() { setenv ("PATH", saved.c_str(), 1); }

    std::string saved;
};

TEST (FolderLaunch, PassesTheFolderAsOneArgumentWithoutAShell)
{
    TempFolder bin, target;
    const auto record = bin.file ("argv");
    // A stand-in opener that writes down the arguments it was given.
    corvane::test::writeBytes (bin.file ("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + record + ".part\" && /bin/mv \"" + record + ".part\" \"" + record + "\"\n");
    // The script writes to a side file and then renames it, so the wait below cannot see a
    // half-written record. It calls mv by its full path because PATH holds only this folder.
    ASSERT_EQ (chmod (bin.file ("xdg-open").c_str(), 0755), 0);

    const auto folder = target.file ("Presets $(touch pwned); `id` 'x'");
    ASSERT_EQ (mkdir (folder.c_str(), 0755), 0);

    {
        const ScopedPath path (bin.path());
        ostrel::presets::openFolderInFileBrowser (folder, {});
    }

    // The launch does not wait for the opener, so allow it up to two seconds.
    for (int i = 0; i < 400 && ! juce::File (record).exists(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    // The first line is the argument count. Splitting at the spaces would raise it, and shell
    // expansion would change the path.
    EXPECT_EQ (corvane::test::readBytes (record), "1\n" + folder + "\n");
    EXPECT_FALSE (juce::File (target.file ("pwned")).exists());
    EXPECT_FALSE (juce::File ("pwned").exists());
}

TEST (FolderLaunch, ReportsFailureWithoutAnOpener)
{
    TempFolder empty;
    const ScopedPath path (empty.path());
    std::optional<bool> told;
    ostrel::presets::openFolderInFileBrowser (empty.path(), [&told] (bool opened) { told = opened; });
    // An empty value would mean that the callback had not run by the time the call returned.
    EXPECT_EQ (told, std::optional<bool> (false));
}
} // namespace
