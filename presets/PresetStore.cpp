/*
 * Finds, lists, checks and reads preset files below a set of root folders. The roots come from an
 * environment variable or a fallback folder, and the constructor normalises them once; later path
 * tests compare against that form. Listing reads only the head of each candidate file, while
 * loading first proves that the path lies in a root, then checks type and size, and only then
 * hands the whole text to the parser. Files are opened through one small owner of a descriptor,
 * which repeats the type check on what was really opened.
 */
#include "presets/PresetStore.h"

#include "presets/FileOps.h"
#include "presets/PresetNames.h"
#include "presets/PresetPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>

namespace ostrel::presets
{
namespace
{
constexpr size_t maxFolderNameBytes = 120;
constexpr std::string_view presetsBelowAppData = "/Ostrel Audio/Presets/";
const char* const notOurs = "That is not one of this plugin's presets.";
const char* const tooLarge = "That file is too large to be a preset.";
const char* const unreadable = "Could not read the preset.";

bool isUsableFolderName (std::string_view name)
{
    // The empty test must come first, since back() needs at least one character.
    if (name.empty() || name.size() > maxFolderNameBytes || name == "." || name == ".." || name.back() == '.'
        || name.back() == ' ')
        return false;

    // The unsigned type matters: as signed chars, the bytes of non-ASCII letters would be negative
    // and fail the test against 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || std::string_view ("\"*/:<>?\\|").find ((char) c) != std::string_view::npos)
            return false;

    return true;
}

bool isRegularFile (const std::string& path, struct stat* status = nullptr)
{
    struct stat s
    {};

    if (fileOps().stat (path.c_str(), &s) != 0 || ! S_ISREG (s.st_mode))
        return false;

    if (status != nullptr)
        *status = s;

    return true;
}

// A descriptor closed with the object.
struct OpenFile
{
    explicit OpenFile (const std::string& path)
        // O_NONBLOCK: a FIFO planted under a preset name must not hang the message thread.
        : fd (fileOps().open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0))
    {
    }

    ~OpenFile()
    {
        if (fd >= 0)
            fileOps().close (fd);
    }

    // Asks the open descriptor, not the path, because the name may have come to mean another file
    // since an earlier stat.
    bool isRegular (struct stat& status) const { return fd >= 0 && fileOps().fstat (fd, &status) == 0 && S_ISREG (status.st_mode); }

    // Reads until `limit` bytes or the end; false on a read error.
    bool readUpTo (size_t limit, std::string& bytes) const
    {
        bytes.clear();
        bytes.resize (limit);
        size_t filled = 0;

        // One read may return less than was asked for, so reading goes on until the limit or the
        // end. On an error `bytes` keeps its full `limit` length, so callers must go by the
        // result, not the content.
        while (filled < limit)
        {
            const auto n = fileOps().read (fd, bytes.data() + filled, limit - filled);

            if (n < 0)
                return false;

            if (n == 0)
                break;

            filled += (size_t) n;
        }

        bytes.resize (filled);
        return true;
    }

    int fd;
};

struct FolderCloser
{
    void operator() (DIR* d) const { closedir (d); }
};

// Calls `visit` with the name of each entry of a folder ("." and ".." left out), at most
// `limit` of them, until it returns false. Stops quietly at a read error.
template <typename Visit>
void forEachEntry (const std::string& folder, size_t limit, Visit&& visit)
{
    std::unique_ptr<DIR, FolderCloser> dir (opendir (folder.c_str()));

    if (dir == nullptr)
        return;

    for (size_t counted = 0;;)
    {
        errno = 0;
        const auto* entry = readdir (dir.get());

        if (entry == nullptr)
            return;

        // This view points into the directory stream's entry, so it holds only until the next
        // readdir; a visitor that wants to keep the name must copy it.
        const std::string_view name (entry->d_name);

        if (name == "." || name == "..")
            continue;

        // Every entry counts, preset or not. With a limit of 2000 the 2001st entry ends the walk
        // unvisited.
        if (++counted > limit || ! visit (name))
            return;
    }
}

// Gives both sides of a folder comparison the same ending; "/" stays as it is, which normalisePath
// leaves with its slash.
std::string withTrailingSlash (std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';

    return path;
}
} // namespace

std::string readEnvironmentUtf8 (const char* name)
{
    const char* value = std::getenv (name);

    // The null test guards the conversion to a string view, which needs a real string.
    if (value == nullptr || ! isValidUtf8 (value))
        return {};

    return value;
}

std::vector<std::string> presetFolderCandidates (std::string_view appData, std::string_view productFolderName)
{
    if (! isUsableFolderName (productFolderName) || appData.empty())
        return {};

    // Normalising removes the double slash of an `appData` that ends in one: "/data/" with folder
    // "X" gives "/data/Ostrel Audio/Presets/X".
    return { normalisePath (std::string (appData) + std::string (presetsBelowAppData) + std::string (productFolderName)) };
}

std::vector<std::string> presetFoldersFromAppData (std::string_view productFolderName, std::string_view fallbackAppData)
{
    const auto appData = readEnvironmentUtf8 ("APPDATA");

    // A relative APPDATA is passed over for the fallback, but an absolute one is final: an
    // unusable product folder name then yields no folder at all.
    if (! appData.empty() && appData[0] == '/')
        return presetFolderCandidates (appData, productFolderName);

    if (! fallbackAppData.empty() && fallbackAppData[0] == '/')
        return presetFolderCandidates (fallbackAppData, productFolderName);

    return {};
}

bool presetNameLess (const PresetEntry& a, const PresetEntry& b)
{
    // Compares as unsigned bytes, so non-ASCII letters sort after ASCII whether or not plain char
    // is signed.
    const auto byteLess = [] (std::string_view x, std::string_view y) {
        return std::lexicographical_compare (x.begin(), x.end(), y.begin(), y.end(),
                                             [] (char l, char r) { return (unsigned char) l < (unsigned char) r; });
    };

    const auto foldedA = foldAscii (a.name), foldedB = foldAscii (b.name);

    if (foldedA != foldedB)
        return byteLess (foldedA, foldedB);

    // Breaks ties between names that differ only in case, so that the order does not depend on the
    // input order: "Bass" comes before "bass", as 0x42 is below 0x62.
    return byteLess (a.name, b.name);
}

bool readFileHead (const std::string& path, std::string& bytes)
{
    bytes.clear();

    // Looks before opening, so that a device or FIFO is normally not opened at all; the check on
    // the descriptor below covers a change in between.
    if (! isRegularFile (path))
        return false;

    const OpenFile file (path);
    struct stat status
    {};

    return file.isRegular (status) && file.readUpTo (presetHeadBytes, bytes) && ! bytes.empty();
}

PresetStore::PresetStore (std::string productCode, std::vector<std::string> rootFolders)
    : product (std::move (productCode))
{
    // Empty roots are dropped because normalisePath would turn "" into ".", making the current
    // directory a preset folder.
    for (auto& root : rootFolders)
        if (! root.empty())
            roots.push_back (normalisePath (root));
}

std::vector<PresetEntry> PresetStore::list() const
{
    std::vector<PresetEntry> entries;
    // Folded names already taken; a hash set keeps a full list linear.
    std::unordered_set<std::string> taken;

    for (const auto& rootUtf8 : roots)
    {
        std::string root;

        if (! utf8ToPath (rootUtf8, root))
            continue;

        forEachEntry (root, maxEntriesPerRoot, [&] (std::string_view fileName) {
            // Once the list is full, this ends the walk of the current root, and that of each
            // later root at its first entry.
            if (entries.size() >= maxListedPresets)
                return false;

            std::string path, head, storedProduct, storedName;
            size_t position = 0;

            // The order counts: name tests come before any file is opened, and each step fills
            // what the next one reads. The name is claimed last, so a file of another product or
            // with a bad header cannot hide a valid preset. Of two files with the same stored name
            // the first met wins, so earlier roots take precedence. Returning true merely skips
            // the file.
            if (pathToUtf8 (fileName).empty() || ! hasPresetExtension (fileName) || ! joinPath (root, fileName, path)
                || ! readFileHead (path, head) || ! readPresetHeader (head, position, storedProduct, storedName).ok()
                || storedProduct != product || ! taken.insert (foldAscii (storedName)).second)
                return true;

            entries.push_back ({ std::move (storedName), std::move (path) });
            return true;
        });
    }

    // Directory order is arbitrary, so sorting waits until all roots are read. The cap was applied
    // before it: a full list holds the first presets found, not the first by name.
    std::sort (entries.begin(), entries.end(), presetNameLess);
    return entries;
}

std::string PresetStore::findFileIgnoringCase (const std::string& folder, std::string_view fileName)
{
    std::string exact;

    if (! joinPath (folder, fileName, exact))
        return {};

    if (isRegularFile (exact))
        return exact;

    const auto wanted = foldAscii (fileName);
    std::string found;

    forEachEntry (folder, maxEntriesPerRoot, [&] (std::string_view candidate) {
        std::string path;

        // Folding A-Z keeps the length, so the size test rules out most candidates before a folded
        // copy is made.
        if (candidate.size() == wanted.size() && foldAscii (candidate) == wanted && joinPath (folder, candidate, path)
            && isRegularFile (path))
        {
            found = std::move (path);
            return false;
        }

        return true;
    });

    return found;
}

// Turns the name into a file name and tries the roots in order. `entry` is written only when a
// file is found.
bool PresetStore::findByName (std::string_view name, PresetEntry& entry) const
{
    std::string trimmed;

    if (! validatePresetName (name, trimmed).ok())
        return false;

    const auto fileName = presetFileName (trimmed) + std::string (presetExtension);

    for (const auto& rootUtf8 : roots)
    {
        std::string root;

        if (! utf8ToPath (rootUtf8, root))
            continue;

        const auto path = findFileIgnoringCase (root, fileName);

        if (path.empty())
            continue;

        entry.path = pathToUtf8 (path);
        entry.name = trimmed;

        std::string head, storedProduct, storedName;
        size_t position = 0;

        // A file whose header cannot be read still counts as found, under the trimmed name that
        // was asked for.
        if (readFileHead (path, head) && readPresetHeader (head, position, storedProduct, storedName).ok())
            entry.name = std::move (storedName);

        return true;
    }

    return false;
}

bool PresetStore::resolvePresetPath (std::string_view path, std::string& resolved) const
{
    // Refuses ".." as a whole piece, with either slash as separator; "a..b" passes. This must
    // precede normalisePath, which would cancel "link/.." as text, whereas the file system follows
    // the link and may end up in another folder.
    for (size_t start = 0; start <= path.size();)
    {
        auto end = path.find_first_of ("/\\", start);

        if (end == std::string_view::npos)
            end = path.size();

        if (path.substr (start, end - start) == "..")
            return false;

        start = end + 1;
    }

    std::string converted;

    if (! utf8ToPath (path, converted))
        return false;

    const auto fileName = fileNameOf (converted);

    if (fileName.empty() || fileName == "." || fileName == ".." || ! hasPresetExtension (fileName))
        return false;

    // The folder must equal a root, not merely begin with one: with root "/r", "/r//a" has the
    // folder "/r/" and matches, while "/r/sub/a" has "/r/sub/" and does not.
    const auto folder = withTrailingSlash (normalisePath (folderOf (converted)));
    const bool inRoot = std::any_of (roots.begin(), roots.end(),
                                     [&] (const std::string& root) { return withTrailingSlash (root) == folder; });

    if (! inRoot || ! isRegularFile (converted))
        return false;

    // `fileName` is a view into `converted`, so it must not be used after this move.
    resolved = std::move (converted);
    return true;
}

Result PresetStore::load (std::string_view path, Preset& preset) const
{
    // Cleared first, so a failure before parsing does not leave the previous preset's values
    // behind.
    preset = {};
    std::string resolved;

    if (! resolvePresetPath (path, resolved))
        return Result::failure (codeNotOurs, notOurs);

    struct stat status
    {};

    // Looks again to obtain the size, and to report a file that vanished after the path test as
    // missing.
    if (! isRegularFile (resolved, &status))
        return Result::failure (codeMissing, "The preset file is missing.");

    // Turns away an oversized file before a buffer is allocated for it.
    if ((uint64_t) status.st_size > maxPresetTextBytes)
        return Result::failure (codeTooLarge, tooLarge);

    const OpenFile file (resolved);

    if (file.fd < 0 || ! file.isRegular (status))
        return Result::failure (codeUnreadable, unreadable);

    // One byte more than allowed, to see a file that grew since its size was read.
    std::string bytes;

    if (! file.readUpTo (maxPresetTextBytes + 1, bytes))
        return Result::failure (codeUnreadable, unreadable);

    if (bytes.size() > maxPresetTextBytes)
        return Result::failure (codeTooLarge, tooLarge);

    return readPresetText (bytes, product, preset);
}
} // namespace ostrel::presets
