#include "ui-toolkit/DesktopOpener.h"

#include "support/ChildProcessRunner.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>

namespace
{
using moskin7::ui::openOnDesktop;
using moskin7::ui::ProgramArguments;
using moskin7::ui::startProgram;

// A folder of stand-in programs that is the whole PATH for the scope. Each stand-in writes
// its arguments, one a line, then its process id, to "<name>.args" beside itself.
class FakeDesktop
{
public:
    FakeDesktop()
    {
        folder = juce::File::createTempFile ("corvane-desktop");
        folder.createDirectory();

        if (const char* path = std::getenv ("PATH"))
            oldPath = path;

        ::setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~FakeDesktop()
    {
        ::setenv ("PATH", oldPath.c_str(), 1);
        folder.deleteRecursively();
    }

    void addProgram (const juce::String& name, bool runnable = true)
    {
        const auto script = folder.getChildFile (name);
        const auto record = folder.getChildFile (name + ".args").getFullPathName();
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + ".tmp'\necho $$ >> '"
                                    + record + ".tmp'\n/bin/mv '" + record + ".tmp' '" + record + "'\n",
                                false, false, "\n");
        ::chmod (script.getFullPathName().toRawUTF8(), runnable ? 0755 : 0644);
    }

    // The recorded lines once the program has run; empty after `timeoutMs`.
    juce::StringArray waitForRun (const juce::String& name, int timeoutMs = 10000) const
    {
        const auto record = folder.getChildFile (name + ".args");
        if (! corvane::test::waitForFile (record, timeoutMs))
            return {};

        return juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
    }

    bool ran (const juce::String& name) const { return folder.getChildFile (name + ".args").exists(); }

private:
    juce::File folder;
    std::string oldPath;
};

using corvane::test::waitUntilReaped;

const std::string hostileTarget = "/tmp/Presets $(touch pwned); `id` 'x' \"y\"";

TEST (DesktopOpenerThreads, StartsXdgOpenWithTheTargetAsOneArgumentAndReapsIt)
{
    FakeDesktop desktop;
    desktop.addProgram ("xdg-open");
    desktop.addProgram ("gio");

    EXPECT_TRUE (openOnDesktop (hostileTarget));

    const auto run = desktop.waitForRun ("xdg-open");
    ASSERT_EQ (run.size(), 2);
    EXPECT_EQ (run[0], juce::String (hostileTarget));
    EXPECT_TRUE (waitUntilReaped (run[1].getIntValue()));
    EXPECT_FALSE (desktop.ran ("gio"));
}

TEST (DesktopOpenerThreads, FallsBackToGioOpenWhenXdgOpenCannotStart)
{
    for (const bool xdgOpenPresent : { false, true })
    {
        SCOPED_TRACE (xdgOpenPresent ? "xdg-open not runnable" : "no xdg-open");
        FakeDesktop desktop;
        desktop.addProgram ("gio");

        if (xdgOpenPresent)
            desktop.addProgram ("xdg-open", false);

        EXPECT_TRUE (openOnDesktop (hostileTarget));

        const auto run = desktop.waitForRun ("gio");
        ASSERT_EQ (run.size(), 3);
        EXPECT_EQ (run[0], "open");
        EXPECT_EQ (run[1], juce::String (hostileTarget));
        EXPECT_TRUE (waitUntilReaped (run[2].getIntValue()));
    }
}

TEST (DesktopOpenerThreads, ReportsFailureWhenNoOpenerCanStart)
{
    FakeDesktop desktop;
    EXPECT_FALSE (openOnDesktop ("/tmp"));
    EXPECT_FALSE (startProgram ({ "xdg-open", "/tmp" }));
    EXPECT_FALSE (startProgram ({}));
    EXPECT_FALSE (startProgram ({ "" }));
    EXPECT_FALSE (openOnDesktop ("", [] (const ProgramArguments&) { return true; }));
}

TEST (DesktopOpener, TriesTheOpenersInOrderUntilOneStarts)
{
    std::vector<ProgramArguments> tried;
    const auto refuseXdgOpen = [&] (const ProgramArguments& command) {
        tried.push_back (command);
        return command.front() != "xdg-open";
    };

    EXPECT_TRUE (openOnDesktop ("https://ostrel.audio/", refuseXdgOpen));
    const std::vector<ProgramArguments> expected { { "xdg-open", "https://ostrel.audio/" },
                                                   { "gio", "open", "https://ostrel.audio/" } };
    EXPECT_EQ (tried, expected);
}
} // namespace
