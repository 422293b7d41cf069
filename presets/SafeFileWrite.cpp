#include "presets/SafeFileWrite.h"

#include "presets/FileOps.h"
#include "presets/PresetPaths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>

namespace ostrel::presets
{
namespace
{
constexpr int siblingNameAttempts = 64;
constexpr size_t maxWriteChunk = 0x100000;
constexpr int moveAttempts = 6;
constexpr int moveRetryWaitsMs[moveAttempts - 1] = { 15, 30, 60, 120, 240 };
constexpr mode_t fileMode = 0644;
constexpr mode_t folderMode = 0755;

std::atomic<uint64_t> siblingCounter { 0 };

bool isFolder (const std::string& path)
{
    struct stat status
    {};
    return fileOps().stat (path.c_str(), &status) == 0 && S_ISDIR (status.st_mode);
}

// mkdir -p; failures are left for the exclusive create to report.
void createFolderChain (const std::string& folder)
{
    if (folder.empty() || folder == "/" || folder == "." || isFolder (folder))
        return;

    createFolderChain (folderOf (folder));
    fileOps().mkdir (folder.c_str(), folderMode);
}

bool writeAll (int fd, std::string_view bytes)
{
    while (! bytes.empty())
    {
        const auto n = fileOps().write (fd, bytes.data(), std::min (bytes.size(), maxWriteChunk));

        if (n <= 0)
            return false;

        bytes.remove_prefix ((size_t) n);
    }

    return true;
}

bool move (const std::string& from, const std::string& to) { return fileOps().rename (from.c_str(), to.c_str()) == 0; }

// Makes a completed move durable. The move has happened whatever this reports, so a
// failure here does not turn the write into a failure.
void syncFolderOf (const std::string& path)
{
    const auto& ops = fileOps();
    const int fd = ops.open (folderOf (path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);

    if (fd < 0)
        return;

    ops.fsync (fd);
    ops.close (fd);
}

bool replaceTarget (const std::string& target, std::string_view bytes)
{
    if (fileNameOf (target).empty() || isFolder (target))
        return false;

    createFolderChain (folderOf (target));

    auto temporary = createUniqueSiblingFile (target, ".tmp");

    if (temporary.path.empty())
        return false;

    // The data must be on the disk before the name points at it, or a crash after the
    // move could leave an empty target.
    if (! writeAll (temporary.fd, bytes) || fileOps().fsync (temporary.fd) != 0 || ! temporary.closeFile())
        return false;

    for (int attempt = 0; attempt < moveAttempts; ++attempt)
    {
        if (move (temporary.path, target))
        {
            temporary.release();
            syncFolderOf (target);
            return true;
        }

        if (attempt < moveAttempts - 1)
            fileOps().sleepMs (moveRetryWaitsMs[attempt]);
    }

    // Last route: the old file steps aside into a backup, the new one takes its place.
    auto backup = createUniqueSiblingFile (target, ".bak");

    if (backup.path.empty() || ! backup.closeFile())
        return false;

    if (! move (target, backup.path))
        return false;

    if (move (temporary.path, target))
    {
        temporary.release();
        syncFolderOf (target);
        return true;
    }

    // Put the old file back without replacing anything that appeared meanwhile; whether
    // or not that works, the backup is never deleted here.
    fileOps().renameNoReplace (backup.path.c_str(), target.c_str());
    backup.release();
    syncFolderOf (target);
    return false;
}
} // namespace

SiblingFile::SiblingFile (SiblingFile&& other) noexcept
    : path (std::move (other.path)), fd (other.fd)
{
    other.path.clear();
    other.fd = -1;
}

SiblingFile& SiblingFile::operator= (SiblingFile&& other) noexcept
{
    if (this != &other)
    {
        if (fd >= 0)
            closeFile();

        if (! path.empty())
            fileOps().unlink (path.c_str());

        path = std::move (other.path);
        fd = other.fd;
        other.path.clear();
        other.fd = -1;
    }

    return *this;
}

SiblingFile::~SiblingFile()
{
    if (fd >= 0)
        closeFile();

    if (! path.empty())
        fileOps().unlink (path.c_str());
}

bool SiblingFile::closeFile()
{
    const int result = fileOps().close (fd);
    fd = -1;
    return result == 0;
}

SiblingFile createUniqueSiblingFile (const std::string& target, std::string_view suffix)
{
    SiblingFile file;
    const auto pid = std::to_string (fileOps().processId());
    const auto baseName = pathToUtf8 (fileNameOf (target));
    const auto folder = folderOf (target);

    for (int attempt = 0; attempt < siblingNameAttempts; ++attempt)
    {
        const auto n = siblingCounter.fetch_add (1);
        std::string candidate;

        if (! joinPath (folder, baseName + std::string (suffix) + "-" + pid + "-" + std::to_string (n), candidate))
            return file;

        // O_EXCL also refuses a planted link at the name: nothing is ever written through one.
        const int fd = fileOps().open (candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, fileMode);

        if (fd >= 0)
        {
            file.path = std::move (candidate);
            file.fd = fd;
            return file;
        }

        if (errno != EEXIST)
            return file;
    }

    return file;
}

bool writeFileSafely (const std::string& targetUtf8, std::string_view bytes)
{
    std::string target;

    if (! utf8ToPath (targetUtf8, target) || target.empty())
        return false;

    try
    {
        return replaceTarget (target, bytes);
    }
    catch (...)
    {
        return false;
    }
}
} // namespace ostrel::presets
