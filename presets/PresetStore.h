#pragma once

#include "presets/PresetFormat.h"

#include <string>
#include <string_view>
#include <vector>

// The file side of user presets: the preset folders (roots) of a product, the list of
// presets in them, the file of a name, the test that a path is one of them, and loading.
// Built anew for each operation; nothing is cached. Message thread in the program, but
// any thread may use its own store.
namespace ostrel::presets
{
struct PresetEntry
{
    std::string name; // as stored in the file's name line
    std::string path; // full path, UTF-8

    bool operator== (const PresetEntry& other) const { return name == other.name && path == other.path; }
};

inline constexpr size_t maxListedPresets = 1000;
inline constexpr size_t maxEntriesPerRoot = 2000;
inline constexpr size_t presetHeadBytes = 4096;

class PresetStore
{
public:
    // Roots are made lexically normal here, so that a ".." in a configured folder cannot
    // make every listed path fail the test of resolvePresetPath.
    PresetStore (std::string productCode, std::vector<std::string> rootFolders);

    const std::string& getProduct() const noexcept { return product; }
    const std::vector<std::string>& getRoots() const noexcept { return roots; }

    // Sorted by presetNameLess, each stored name once (letter case ignored), at most 1000.
    std::vector<PresetEntry> list() const;
    // The file a name maps to in the first root that has it, its letter case ignored on
    // this case-sensitive file system; `entry.name` is the name stored in it.
    bool findByName (std::string_view name, PresetEntry& entry) const;
    // In `folder`, the existing regular file whose name equals `fileName` with A-Z folded
    // (the exact name first); "" when there is none.
    static std::string findFileIgnoringCase (const std::string& folder, std::string_view fileName);
    // True when `path` is an existing preset file directly inside one of the roots.
    bool resolvePresetPath (std::string_view path, std::string& resolved) const;
    Result load (std::string_view path, Preset& preset) const;

private:
    std::string product;
    std::vector<std::string> roots;
};

// The roots for a product folder: "$APPDATA/Ostrel Audio/Presets/<folder>" when APPDATA
// holds an absolute path, else the same below `fallbackAppData` (the user's
// application-data folder); none when the folder name is unusable.
std::vector<std::string> presetFoldersFromAppData (std::string_view productFolderName, std::string_view fallbackAppData);
std::vector<std::string> presetFolderCandidates (std::string_view appData, std::string_view productFolderName);
// "" when unset, empty or not valid UTF-8.
std::string readEnvironmentUtf8 (const char* name);

bool presetNameLess (const PresetEntry& a, const PresetEntry& b);
// The first 4096 bytes of a regular file; false when there are none. Never blocks.
bool readFileHead (const std::string& path, std::string& bytes);
} // namespace ostrel::presets
