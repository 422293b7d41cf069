#include "ui-toolkit/DesktopOpener.h"

#include "support/ChildProcessRunner.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using moskin7::ui::OpenOutcome;
using moskin7::ui::openOnDesktop;
using moskin7::ui::ProgramArguments;
using moskin7::ui::ProgramEnded;
using moskin7::ui::startProgram;

// A folder of stand-in programs that is the whole PATH for the scope. Each stand-in writes
// its arguments, one a line, then its process id, to "<name>.args" beside itself; its
// session id and where its standard input, output and error lead to "<name>.proc"; then it
// exits with the status it was given.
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

    void addProgram (const juce::String& name, bool runnable = true, int exitStatus = 0)
    {
        const auto script = folder.getChildFile (name);
        const auto record = folder.getChildFile (name + ".args").getFullPathName();
        const auto facts = folder.getChildFile (name + ".proc").getFullPathName();
        script.replaceWithText ("#!/bin/sh\n"
                                "i=$(/bin/readlink /proc/$$/fd/0); o=$(/bin/readlink /proc/$$/fd/1); e=$(/bin/readlink /proc/$$/fd/2)\n"
                                "read -r stat < /proc/$$/stat\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                    + record + ".tmp'\necho $$ >> '" + record + ".tmp'\n"
                                    + "set -- $stat\nprintf '%s\\n' \"$6\" \"$i\" \"$o\" \"$e\" > '" + facts + "'\n"
                                    + "/bin/mv '" + record + ".tmp' '" + record + "'\nexit " + juce::String (exitStatus) + "\n",
                                false, false, "\n");
        ::chmod (script.getFullPathName().toRawUTF8(), runnable ? 0755 : 0644);
    }

    // The recorded lines once the program has run; empty after `timeoutMs`.
    juce::StringArray waitForRun (const juce::String& name, int timeoutMs = 10000) const
    {
        return linesOf (folder.getChildFile (name + ".args"), timeoutMs);
    }

    // Session id, standard input, output and error of the program's run.
    juce::StringArray processFacts (const juce::String& name) const
    {
        return linesOf (folder.getChildFile (name + ".proc"), 10000);
    }

    bool ran (const juce::String& name) const { return folder.getChildFile (name + ".args").exists(); }

private:
    static juce::StringArray linesOf (const juce::File& record, int timeoutMs)
    {
        if (! corvane::test::waitForFile (record, timeoutMs))
            return {};

        return juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
    }

    juce::File folder;
    std::string oldPath;
};

using corvane::test::waitUntilReaped;

const std::string hostileTarget = "/tmp/Presets $(touch pwned); `id` 'x' \"y\"";

// Collects the one outcome of an opening, from whichever thread tells it.
struct OutcomeProbe
{
    OpenOutcome outcome()
    {
        return [this] (bool opened) {
            if (++told == 1)
                result.set_value (opened);
        };
    }

    // The outcome, or nothing when none came in time.
    std::optional<bool> wait()
    {
        if (future.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
            return std::nullopt;

        return future.get();
    }

    std::promise<bool> result;
    std::future<bool> future = result.get_future();
    std::atomic<int> told { 0 };
};

TEST (DesktopOpenerThreads, StartsXdgOpenWithTheTargetAsOneArgumentAndReapsIt)
{
    FakeDesktop desktop;
    desktop.addProgram ("xdg-open");
    desktop.addProgram ("gio");
    OutcomeProbe probe;

    openOnDesktop (hostileTarget, probe.outcome());

    const auto run = desktop.waitForRun ("xdg-open");
    ASSERT_EQ (run.size(), 2);
    EXPECT_EQ (run[0], juce::String (hostileTarget));
    EXPECT_TRUE (waitUntilReaped (run[1].getIntValue()));
    EXPECT_EQ (probe.wait(), std::optional<bool> (true));
    EXPECT_FALSE (desktop.ran ("gio"));
    EXPECT_EQ (probe.told.load(), 1);
}

// The started program lives apart from the application: a session of its own (it leads
// it, so its session id is its process id) and no terminal or pipe of ours on its streams.
TEST (DesktopOpenerThreads, TheOpenerRunsInASessionOfItsOwnWithItsStreamsOnDevNull)
{
    FakeDesktop desktop;
    desktop.addProgram ("xdg-open");
    OutcomeProbe probe;

    openOnDesktop ("/tmp", probe.outcome());

    const auto run = desktop.waitForRun ("xdg-open");
    ASSERT_EQ (run.size(), 2);
    const auto facts = desktop.processFacts ("xdg-open");
    ASSERT_EQ (facts.size(), 4);
    EXPECT_EQ (facts[0], run[1]) << "the opener shares a session";
    EXPECT_NE (facts[0].getIntValue(), (int) ::getsid (0));
    EXPECT_EQ (facts[1], "/dev/null") << "standard input";
    EXPECT_EQ (facts[2], "/dev/null") << "standard output";
    EXPECT_EQ (facts[3], "/dev/null") << "standard error";
    EXPECT_EQ (probe.wait(), std::optional<bool> (true));
}

// Which openers run and what the user is told, for xdg-open and gio missing, not runnable,
// failing (as xdg-open does on a desktop with no handler: status 3) or opening.
TEST (DesktopOpenerThreads, AFailedOpenerHandsOnToTheNextAndOnlyOneThatOpensIsSuccess)
{
    enum Kind
    {
        missing,
        notRunnable,
        fails,
        opens
    };

    struct Case
    {
        const char* name;
        Kind xdgOpen, gio;
        bool gioRuns, opened;
    };

    const Case cases[] = {
        { "xdg-open opens", opens, opens, false, true },
        { "xdg-open fails, gio opens", fails, opens, true, true },
        { "no xdg-open, gio opens", missing, opens, true, true },
        { "xdg-open not runnable, gio opens", notRunnable, opens, true, true },
        { "both fail", fails, fails, true, false },
        { "xdg-open fails, no gio", fails, missing, false, false },
        { "neither exists", missing, missing, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeDesktop desktop;

        for (const auto& [name, kind] : { std::pair { "xdg-open", c.xdgOpen }, std::pair { "gio", c.gio } })
            if (kind != missing)
                desktop.addProgram (name, kind != notRunnable, kind == fails ? 3 : 0);

        OutcomeProbe probe;
        openOnDesktop (hostileTarget, probe.outcome());

        EXPECT_EQ (probe.wait(), std::optional<bool> (c.opened));
        EXPECT_EQ (desktop.ran ("gio"), c.gioRuns);

        if (c.gioRuns)
        {
            const auto run = desktop.waitForRun ("gio");
            ASSERT_EQ (run.size(), 3);
            EXPECT_EQ (run[0], "open");
            EXPECT_EQ (run[1], juce::String (hostileTarget));
            EXPECT_TRUE (waitUntilReaped (run[2].getIntValue()));
        }

        EXPECT_EQ (probe.told.load(), 1);
    }
}

TEST (DesktopOpenerThreads, ReportsFailureWhenNoOpenerCanStart)
{
    FakeDesktop desktop;
    EXPECT_FALSE (startProgram ({ "xdg-open", "/tmp" }));
    EXPECT_FALSE (startProgram ({}));
    EXPECT_FALSE (startProgram ({ "" }));

    // Nothing started, so the answer is there before the call returns.
    for (const auto& target : { std::string ("/tmp"), std::string() })
    {
        std::optional<bool> told;
        openOnDesktop (target, [&] (bool opened) { told = opened; });
        EXPECT_EQ (told, std::optional<bool> (false));
    }
}

TEST (DesktopOpener, TriesTheOpenersInOrderUntilOneStartsAndSucceeds)
{
    std::vector<ProgramArguments> tried;
    std::optional<bool> told;
    // xdg-open cannot start; gio starts and fails at once.
    const auto start = [&] (const ProgramArguments& command, ProgramEnded ended) {
        tried.push_back (command);

        if (command.front() == "xdg-open")
            return false;

        ended (false);
        return true;
    };

    openOnDesktop (
        "https://ostrel.audio/", [&] (bool opened) { told = opened; }, start);
    const std::vector<ProgramArguments> expected { { "xdg-open", "https://ostrel.audio/" },
                                                   { "gio", "open", "https://ostrel.audio/" } };
    EXPECT_EQ (tried, expected);
    EXPECT_EQ (told, std::optional<bool> (false));
}

// An outcome posted to the message thread runs there, only after the opening call
// returned, whichever thread told it.
TEST (DesktopOpener, OnMessageThreadRunsTheOutcomeLaterOnTheMessageThread)
{
    for (const bool fromOtherThread : { false, true })
    {
        SCOPED_TRACE (fromOtherThread ? "told on another thread" : "told at once");
        std::optional<bool> told;
        bool onMessageThread = false;
        auto outcome = moskin7::ui::onMessageThread ([&] (bool opened) {
            told = opened;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });

        openOnDesktop ("/tmp", outcome, [fromOtherThread] (const ProgramArguments&, ProgramEnded ended) {
            if (fromOtherThread)
                std::thread ([ended] { ended (true); }).join();
            else
                ended (true);

            return true;
        });

        EXPECT_FALSE (told.has_value());

        for (int i = 0; i < 400 && ! told.has_value(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        EXPECT_EQ (told, std::optional<bool> (true));
        EXPECT_TRUE (onMessageThread);
    }
}
} // namespace
