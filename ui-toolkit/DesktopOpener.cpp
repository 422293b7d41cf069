#include "ui-toolkit/DesktopOpener.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace moskin7::ui
{
namespace
{
// Owns the spawn attributes and file actions for the duration of one start.
struct SpawnSetup
{
    SpawnSetup()
    {
        ready = posix_spawnattr_init (&attributes) == 0;

        if (posix_spawn_file_actions_init (&actions) != 0)
        {
            if (ready)
                posix_spawnattr_destroy (&attributes);

            ready = false;
            return;
        }

        sigset_t none, defaults;
        sigemptyset (&none);
        sigemptyset (&defaults);
        sigaddset (&defaults, SIGPIPE);

        // The child starts detached from our terminal session, with no signal blocked and
        // SIGPIPE back at its default, whatever the calling thread had.
        ready = ready && posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0
                && posix_spawnattr_setsigmask (&attributes, &none) == 0
                && posix_spawnattr_setsigdefault (&attributes, &defaults) == 0;

        for (int fd = 0; fd <= 2 && ready; ++fd)
            ready = posix_spawn_file_actions_addopen (&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
    }

    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
    }

    posix_spawnattr_t attributes {};
    posix_spawn_file_actions_t actions {};
    bool ready = false;
};

bool reap (pid_t child)
{
    int status = 0;
    pid_t reaped = -1;

    while ((reaped = ::waitpid (child, &status, 0)) < 0 && errno == EINTR)
    {
    }

    return reaped == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

// Tries the openers from `next` on; a started one that fails hands on to the one after it.
void openFrom (std::shared_ptr<const std::vector<ProgramArguments>> commands, size_t next, OpenOutcome outcome,
               ProgramStarter start)
{
    for (; next < commands->size(); ++next)
    {
        auto ended = [commands, next, outcome, start] (bool succeeded) {
            if (succeeded)
                outcome (true);
            else
                openFrom (commands, next + 1, outcome, start);
        };

        if (start ((*commands)[next], std::move (ended)))
            return;
    }

    outcome (false);
}
} // namespace

bool startProgram (const ProgramArguments& arguments, ProgramEnded ended)
{
    if (arguments.empty() || arguments.front().empty())
        return false;

    SpawnSetup setup;

    if (! setup.ready)
        return false;

    std::vector<char*> argv;

    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));

    argv.push_back (nullptr);

    // glibc's posix_spawnp reports a failed exec as its own result (and reaps that child).
    pid_t child = -1;

    if (posix_spawnp (&child, argv.front(), &setup.actions, &setup.attributes, argv.data(), environ) != 0)
        return false;

    auto whenEnded = std::make_shared<ProgramEnded> (std::move (ended));

    try
    {
        std::thread ([child, whenEnded] {
            const bool succeeded = reap (child);

            try
            {
                if (*whenEnded)
                    (*whenEnded) (succeeded);
            }
            catch (...)
            {
                // Nothing on this thread could take the news; the program has ended anyway.
            }
        }).detach();
    }
    catch (...)
    {
        // Without a reaper the ended program stays a zombie until the application exits, and
        // how it ended stays unknown: it started, which is all that can be said.
        if (*whenEnded)
            (*whenEnded) (true);
    }

    return true;
}

std::vector<ProgramArguments> openerCommands (const std::string& target)
{
    return { { "xdg-open", target }, { "gio", "open", target } };
}

void openOnDesktop (const std::string& target, OpenOutcome outcome, ProgramStarter start)
{
    if (outcome == nullptr)
        outcome = [] (bool) {};

    if (target.empty() || start == nullptr)
    {
        outcome (false);
        return;
    }

    openFrom (std::make_shared<const std::vector<ProgramArguments>> (openerCommands (target)), 0, std::move (outcome),
              std::move (start));
}

OpenOutcome onMessageThread (OpenOutcome action)
{
    return [action = std::move (action)] (bool opened) {
        if (action != nullptr)
            juce::MessageManager::callAsync ([action, opened] { action (opened); });
    };
}
} // namespace moskin7::ui
