#pragma once

#include <string>
#include <string_view>

// Crash-safe replacement of a file: the bytes go to a new sibling file, which is flushed
// and then moved over the target, so the target holds either its old or its complete new
// contents. Any thread; the only shared datum is the atomic counter of sibling names.
namespace ostrel::presets
{
// One file created beside a target. Owns its descriptor and, while `path` is set, the
// file itself: the destructor closes and deletes what is still owned.
struct SiblingFile
{
    std::string path;
    int fd = -1;

    SiblingFile() = default;
    SiblingFile (SiblingFile&& other) noexcept;
    SiblingFile& operator= (SiblingFile&& other) noexcept;
    ~SiblingFile();

    // Closes the descriptor; false when the close reports an error.
    bool closeFile();
    // Gives the file up: it has become (or been moved to) something that must stay.
    void release() noexcept { path.clear(); }
};

// Creates "<target name><suffix>-<pid>-<n>" beside the target with an exclusive create,
// passing over names that exist (64 tries); `path` is empty when nothing was created.
SiblingFile createUniqueSiblingFile (const std::string& target, std::string_view suffix);

// True when the target now holds exactly `bytes`. On false the target holds its old
// contents, except when the last-resort route failed to put the old file back: then the
// target is missing and the old contents wait in a ".bak" sibling.
bool writeFileSafely (const std::string& targetUtf8, std::string_view bytes);
} // namespace ostrel::presets
