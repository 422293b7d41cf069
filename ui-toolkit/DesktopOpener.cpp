#include "ui-toolkit/DesktopOpener.h"

#include <cerrno>
#include <csignal>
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

void reap (pid_t child)
{
    int status = 0;

    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
}
} // namespace

bool startProgram (const ProgramArguments& arguments)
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

    try
    {
        std::thread (reap, child).detach();
    }
    catch (...)
    {
        // Without a reaper the ended program stays a zombie until the application exits.
    }

    return true;
}

std::vector<ProgramArguments> openerCommands (const std::string& target)
{
    return { { "xdg-open", target }, { "gio", "open", target } };
}

bool openOnDesktop (const std::string& target, const ProgramStarter& start)
{
    if (target.empty() || start == nullptr)
        return false;

    for (const auto& command : openerCommands (target))
        if (start (command))
            return true;

    return false;
}
} // namespace moskin7::ui
