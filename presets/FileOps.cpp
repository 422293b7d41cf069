/*
 * Fills a table with the real kernel calls and decides which table callers get. A null pointer in
 * `current` selects a system table built on first use; a ScopedFileOps points `current` at its own
 * table and puts the earlier pointer back when it ends. Scopes can nest, provided they end in
 * reverse order of creation.
 */
#include "presets/FileOps.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace ostrel::presets
{
namespace
{
// Repeats a call that a signal interrupted, so EINTR does not reach the caller. It handles int
// results only; read and write return ssize_t and carry the same loop themselves.
int retryOnInterrupt (const std::function<int()>& call)
{
    int result;

    do
        result = call();
    while (result == -1 && errno == EINTR);

    return result;
}

// renameat2 with RENAME_NOREPLACE where the kernel and file system have it; where it is
// refused as unsupported, a hard link (which never replaces) and the removal of the old
// name do the same.
int renameWithoutReplacing (const char* from, const char* to)
{
    const auto result = (int) ::syscall (SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);

    // errno is looked at only after a failure. EEXIST and other real errors return here with errno
    // intact; only the three unsupported codes go on to the hard link.
    if (result == 0 || (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP))
        return result;

    if (::link (from, to) != 0)
        return -1;

    ::unlink (from);
    return 0;
}

const FileOps& systemOps()
{
    static const FileOps ops = FileOps::system();
    return ops;
}

std::atomic<const FileOps*> current { nullptr };
} // namespace

FileOps FileOps::system()
{
    FileOps ops;
    ops.open = [] (const char* path, int flags, mode_t mode) { return retryOnInterrupt ([&] { return ::open (path, flags, mode); }); };
    ops.write = [] (int fd, const void* data, size_t size) {
        ssize_t n;

        do
            n = ::write (fd, data, size);
        while (n == -1 && errno == EINTR);

        return n;
    };
    ops.read = [] (int fd, void* data, size_t size) {
        ssize_t n;

        do
            n = ::read (fd, data, size);
        while (n == -1 && errno == EINTR);

        return n;
    };
    ops.fsync = [] (int fd) { return retryOnInterrupt ([&] { return ::fsync (fd); }); };
    // A close interrupted by a signal has still released the descriptor: never retried.
    ops.close = [] (int fd) { return ::close (fd); };
    ops.fstat = [] (int fd, struct stat* status) { return ::fstat (fd, status); };
    ops.stat = [] (const char* path, struct stat* status) { return ::stat (path, status); };
    ops.mkdir = [] (const char* path, mode_t mode) { return ::mkdir (path, mode); };
    ops.rename = [] (const char* from, const char* to) { return ::rename (from, to); };
    ops.renameNoReplace = renameWithoutReplacing;
    ops.unlink = [] (const char* path) { return ::unlink (path); };
    ops.sleepMs = [] (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); };
    ops.processId = [] { return (int) ::getpid(); };
    return ops;
}

const FileOps& fileOps() noexcept
{
    // Acquire pairs with the release store in ScopedFileOps, so a thread that sees the pointer
    // also sees the finished table.
    if (const auto* ops = current.load (std::memory_order_acquire))
        return *ops;

    return systemOps();
}

ScopedFileOps::ScopedFileOps (FileOps replacement)
    : ops (std::move (replacement)), previous (current.load())
{
    current.store (&ops, std::memory_order_release);
}

// The pointer is put back before the member table is destroyed, since the destructor body runs
// first.
ScopedFileOps::~ScopedFileOps() { current.store (previous, std::memory_order_release); }
} // namespace ostrel::presets
