// Loaded with LD_PRELOAD into a program under test: records, in call order, each
// fsync, fdatasync and rename the program makes, one line each, appended to the file
// that CORVANE_FILE_SYNC_LOG names:
//     fsync <path of the descriptor>
//     rename <from> -> <to>
// Each call is recorded once it has returned, so the order of the lines is the order in
// which the calls finished. fdatasync is recorded as fsync (either puts the data on disk);
// renameat's folder-relative names are recorded as absolute paths.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
template <typename Function>
Function real (const char* name)
{
    return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
}

void record (const char* what, const char* first, const char* second)
{
    const char* logPath = std::getenv ("CORVANE_FILE_SYNC_LOG");

    if (logPath == nullptr)
        return;

    const int saved = errno;
    char line[2 * PATH_MAX + 32];
    const int n = second != nullptr ? std::snprintf (line, sizeof (line), "%s %s -> %s\n", what, first, second)
                                    : std::snprintf (line, sizeof (line), "%s %s\n", what, first);
    const int fd = ::open (logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);

    if (fd >= 0)
    {
        if (n > 0)
        {
            [[maybe_unused]] const auto written = ::write (fd, line, (size_t) n < sizeof (line) ? (size_t) n : sizeof (line) - 1);
        }

        ::close (fd);
    }

    errno = saved;
}

void pathOfDescriptor (int fd, char* out, size_t size)
{
    char link[64];
    std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    const auto n = ::readlink (link, out, size - 1);
    out[n > 0 ? n : 0] = 0;
}

void pathAt (int dirFd, const char* name, char* out, size_t size)
{
    if (name[0] == '/' || dirFd == AT_FDCWD)
    {
        std::snprintf (out, size, "%s", name);
        return;
    }

    char folder[PATH_MAX];
    pathOfDescriptor (dirFd, folder, sizeof (folder));

    // A path too long for the line is recorded cut short, which no test expects.
    if (std::snprintf (out, size, "%s/%s", folder, name) >= (int) size)
        out[size - 1] = 0;
}

void recordSync (const char* what, int fd, int result)
{
    if (result != 0)
        return;

    char path[PATH_MAX];
    pathOfDescriptor (fd, path, sizeof (path));
    record (what, path, nullptr);
}

void recordRename (int fromDir, const char* from, int toDir, const char* to, int result)
{
    if (result != 0)
        return;

    char fromPath[PATH_MAX], toPath[PATH_MAX];
    pathAt (fromDir, from, fromPath, sizeof (fromPath));
    pathAt (toDir, to, toPath, sizeof (toPath));
    record ("rename", fromPath, toPath);
}
} // namespace

extern "C" int fsync (int fd)
{
    static const auto next = real<int (*) (int)> ("fsync");
    const int result = next (fd);
    recordSync ("fsync", fd, result);
    return result;
}

extern "C" int fdatasync (int fd)
{
    static const auto next = real<int (*) (int)> ("fdatasync");
    const int result = next (fd);
    recordSync ("fsync", fd, result);
    return result;
}

extern "C" int rename (const char* from, const char* to)
{
    static const auto next = real<int (*) (const char*, const char*)> ("rename");
    const int result = next (from, to);
    recordRename (AT_FDCWD, from, AT_FDCWD, to, result);
    return result;
}

extern "C" int renameat (int fromDir, const char* from, int toDir, const char* to)
{
    static const auto next = real<int (*) (int, const char*, int, const char*)> ("renameat");
    const int result = next (fromDir, from, toDir, to);
    recordRename (fromDir, from, toDir, to, result);
    return result;
}

extern "C" int renameat2 (int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    static const auto next = real<int (*) (int, const char*, int, const char*, unsigned)> ("renameat2");
    const int result = next (fromDir, from, toDir, to, flags);
    recordRename (fromDir, from, toDir, to, result);
    return result;
}
