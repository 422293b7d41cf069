#include "presets/manager/PresetManager.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel::presets
{
namespace
{
// The opener's full path from PATH, found before forking so that the child only makes
// async-signal-safe calls.
std::string findOpener()
{
    const char* searchPath = std::getenv ("PATH");
    std::string folders = searchPath != nullptr ? searchPath : "/usr/local/bin:/usr/bin:/bin";

    for (size_t start = 0; start <= folders.size();)
    {
        auto end = folders.find (':', start);

        if (end == std::string::npos)
            end = folders.size();

        const auto candidate = folders.substr (start, end - start) + "/xdg-open";

        if (end > start && ::access (candidate.c_str(), X_OK) == 0)
            return candidate;

        start = end + 1;
    }

    return {};
}
} // namespace

void openFolderInFileBrowser (const std::string& folder)
{
    const auto opener = findOpener();

    if (opener.empty() || folder.empty())
        return;

    // An argument list, never a shell: the folder name is passed as one argument.
    const char* const arguments[] = { opener.c_str(), folder.c_str(), nullptr };

    // Forked twice, so the opener is adopted by init and never left as a zombie of ours.
    const pid_t child = ::fork();

    if (child == 0)
    {
        ::setsid();

        if (::fork() == 0)
        {
            const int devNull = ::open ("/dev/null", O_RDWR);

            if (devNull >= 0)
                for (int fd = 0; fd <= 2; ++fd)
                    ::dup2 (devNull, fd);

            ::execv (opener.c_str(), const_cast<char* const*> (arguments));
        }

        ::_exit (0);
    }

    if (child > 0)
    {
        int status = 0;
        ::waitpid (child, &status, 0);
    }
}
} // namespace ostrel::presets
