#pragma once

#include <functional>

#include <sys/stat.h>
#include <sys/types.h>

// The kernel calls that preset files go through, as one table so that a test can make
// any single call fail (tests run as root, where permissions make nothing fail). The
// members have the meaning and error reporting (-1 and errno) of the POSIX calls they
// are named after.
namespace ostrel::presets
{
struct FileOps
{
    std::function<int (const char* path, int flags, mode_t mode)> open;
    std::function<ssize_t (int fd, const void* data, size_t size)> write;
    std::function<ssize_t (int fd, void* data, size_t size)> read;
    std::function<int (int fd)> fsync;
    std::function<int (int fd)> close;
    std::function<int (int fd, struct stat* status)> fstat;
    std::function<int (const char* path, struct stat* status)> stat;
    std::function<int (const char* path, mode_t mode)> mkdir;
    // Replaces `to` when it exists.
    std::function<int (const char* from, const char* to)> rename;
    // Fails with EEXIST when `to` exists.
    std::function<int (const char* from, const char* to)> renameNoReplace;
    std::function<int (const char* path)> unlink;
    std::function<void (int milliseconds)> sleepMs;
    std::function<int()> processId;

    // The real calls.
    static FileOps system();
};

// The table in use. Tests swap it with ScopedFileOps while no other thread uses it.
const FileOps& fileOps() noexcept;

class ScopedFileOps
{
public:
    explicit ScopedFileOps (FileOps replacement);
    ~ScopedFileOps();

    ScopedFileOps (const ScopedFileOps&) = delete;
    ScopedFileOps& operator= (const ScopedFileOps&) = delete;

private:
    FileOps ops;
    const FileOps* previous;
};
} // namespace ostrel::presets
