/*
 * Checks how preset folders are chosen and how a store lists, finds and loads presets in them,
 * using real files, links and FIFOs in temporary folders. The fixture writes presets into two
 * roots, and each store() call builds a new store over both, so what one call sees comes from the
 * disk and not from an earlier call. Results come back as codes with messages. Read errors that
 * are hard to stage on a real disk are produced by swapping single file operations for one scope.
 */
#include "presets/PresetStore.h"

#include "presets/FileOps.h"
#include "presets/PresetNames.h"
#include "presets/PresetPaths.h"
#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace ostrel::presets;
using corvane::test::presetText;
using corvane::test::productCode;
using corvane::test::readBytes;
using corvane::test::TempFolder;
using corvane::test::writeBytes;

// Keeps the order of the entries, so comparing the result checks sorting as well as content.
std::vector<std::string> names (const std::vector<PresetEntry>& entries)
{
    std::vector<std::string> out;

    for (const auto& e : entries)
        out.push_back (e.name);

    return out;
}

// Sets or unsets an environment variable for one scope.
struct ScopedEnv
{
    // A null value unsets the variable, while an empty string sets it to empty; the tests need
    // both cases.
    ScopedEnv (const char* variable, const char* value) : name (variable)
    {
        // The old value is copied at once, since the pointer from getenv may no longer be valid
        // after setenv or unsetenv.
        if (const char* old = std::getenv (variable))
            saved = old, had = true;

        if (value != nullptr)
            setenv (variable, value, 1);
        else
            unsetenv (variable);
    }

    ~ScopedEnv()
    {
        if (had)
            setenv (name, saved.c_str(), 1);
        else
            unsetenv (name);
    }

    // Only the pointer is kept, so the text must outlive this object. The string literals passed
    // here do.
    const char* name;
    std::string saved;
    // Tells a variable that was unset from one that was set but empty, so the destructor can
    // restore either state.
    bool had = false;
};

struct StoreTest : ::testing::Test
{
    // The order matters: when two roots hold the same name, the first one wins.
    PresetStore store() const { return PresetStore (productCode, { first.path(), second.path() }); }

    // The file name and the name stored inside are independent, which lets tests make them
    // disagree. Passing another product code writes a well-formed preset that belongs to a
    // different product.
    std::string save (const TempFolder& root, const std::string& fileName, const std::string& name,
                      const std::string& product = productCode)
    {
        const auto path = root.file (fileName);
        writeBytes (path, presetText (name, product));
        return path;
    }

    TempFolder first, second;
};

// A product folder name that is not acceptable gives an empty list; it is not repaired. The limit
// is 120 bytes, so 121 yields no root. The application data path, in contrast, is normalised:
// /home/u/x/../.config/ becomes /home/u/.config.
TEST (PresetRoots, Candidates)
{
    struct Case
    {
        const char* label;
        std::string appData, folder;
        std::vector<std::string> roots;
    };

    const Case cases[] = {
        { "ordinary", "/home/u/.config", "Corvane Summing", { "/home/u/.config/Ostrel Audio/Presets/Corvane Summing" } },
        { "normalised", "/home/u/x/../.config/", "Corvane Summing", { "/home/u/.config/Ostrel Audio/Presets/Corvane Summing" } },
        { "no app data", "", "Corvane Summing", {} },
        { "121 bytes", "/a", std::string (121, 'n'), {} },
        { "120 bytes", "/a", std::string (120, 'n'), { "/a/Ostrel Audio/Presets/" + std::string (120, 'n') } },
        { "dot dot", "/a", "..", {} },
        { "dot", "/a", ".", {} },
        { "ends in a dot", "/a", "Corvane.", {} },
        { "ends in a space", "/a", "Corvane ", {} },
        { "colon", "/a", "Cor:vane", {} },
        { "slash", "/a", "Cor/vane", {} },
        { "control", "/a", "Cor\x01vane", {} },
        { "empty", "/a", "", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (presetFolderCandidates (c.appData, c.folder), c.roots) << c.label;
}

TEST (PresetRoots, AppDataWhenAbsoluteElseTheFallback)
{
    {
        const ScopedEnv env ("APPDATA", "/srv/data");
        EXPECT_EQ (presetFoldersFromAppData ("P", "/fallback"), std::vector<std::string> { "/srv/data/Ostrel Audio/Presets/P" });
    }

    // Unset, empty, relative and invalid UTF-8 values all lead to the fallback. The last one is
    // absolute, so being absolute is not enough.
    for (const char* value : { (const char*) nullptr, "", "relative/path", "/bad\xff" })
    {
        const ScopedEnv env ("APPDATA", value);
        EXPECT_EQ (presetFoldersFromAppData ("P", "/fallback"), std::vector<std::string> { "/fallback/Ostrel Audio/Presets/P" })
            << (value != nullptr ? value : "unset");
        // Without a fallback either, the result is no root at all instead of a path relative to
        // the current directory.
        EXPECT_TRUE (presetFoldersFromAppData ("P", "").empty());
    }

    // The variable is usable here, so the empty result comes from the folder name alone.
    const ScopedEnv env ("APPDATA", "/srv/data");
    EXPECT_TRUE (presetFoldersFromAppData ("bad/name", "/fallback").empty());
}

// Names are compared without regard to case across both roots, so BETA in the second root gives
// way to Beta in the first. The upper-case extension of a2.OSPRESET still counts.
TEST_F (StoreTest, ListsSortedOncePerNameFirstRootWinning)
{
    save (first, "b.ospreset", "Beta");
    save (first, "a.ospreset", "alpha");
    save (second, "a2.OSPRESET", "Alpha2");
    save (second, "dup.ospreset", "BETA");
    const auto kept = save (first, "same.ospreset", "Same");
    save (second, "same.ospreset", "same");

    const auto listed = store().list();
    EXPECT_EQ (names (listed), (std::vector<std::string> { "alpha", "Alpha2", "Beta", "Same" }));

    const auto same = std::find_if (listed.begin(), listed.end(), [] (auto& e) { return e.name == "Same"; });
    ASSERT_NE (same, listed.end());
    // The path shows which of the two copies survived, not just how its name is spelled.
    EXPECT_EQ (same->path, kept);
}

// Case is folded first and serves only to break ties, so "ab" comes after both "A" and "a" but
// before "B". The tie-break matters because std::sort gives no fixed order to elements that
// compare equal. The e-acute sorts after Z.
TEST_F (StoreTest, SortFoldsCaseThenPutsCapitalsFirst)
{
    std::vector<PresetEntry> entries { { "b", "" }, { "B", "" }, { "a", "" }, { "ab", "" }, { "A", "" }, { "\xc3\xa9", "" }, { "Z", "" } };
    std::sort (entries.begin(), entries.end(), presetNameLess);
    EXPECT_EQ (names (entries), (std::vector<std::string> { "A", "a", "ab", "B", "b", "Z", "\xc3\xa9" }));
}

TEST_F (StoreTest, ListIgnoresWhatIsNoPresetOfThisProduct)
{
    save (first, "good.ospreset", "Good");
    save (first, "other.ospreset", "Other", "Zz9");
    save (first, ".ospreset", "Bare");
    save (first, "x.ospreset.tmp-42-0", "Stray");
    save (first, "x.ospreset.bak-42-1", "Backup");
    save (first, "x.txt", "Text");
    writeBytes (first.file ("empty.ospreset"), "");
    // The version in the first line is not a valid one, so no name is taken from this header.
    writeBytes (first.file ("head.ospreset"), "OSTREL-PRESET x\nproduct Qd4t\nname Head\n");
    // The header is sound and only the params line is bad. Listing goes by the header, so the
    // entry appears, and the damage shows up as code 8 on loading.
    writeBytes (first.file ("body.ospreset"), "OSTREL-PRESET 1\nproduct Qd4t\nname Body\nparams zz\n");
    // The right extension is not enough: directories and FIFOs are skipped, and so is a link whose
    // target does not exist.
    ASSERT_EQ (mkdir (first.file ("folder.ospreset").c_str(), 0755), 0);
    ASSERT_EQ (mkfifo (first.file ("fifo.ospreset").c_str(), 0644), 0);
    ASSERT_EQ (symlink (first.file ("good.ospreset").c_str(), first.file ("link.ospreset").c_str()), 0);
    ASSERT_EQ (symlink ("/nonexistent", first.file ("dangling.ospreset").c_str()), 0);
    ASSERT_EQ (mkdir (first.file ("sub").c_str(), 0755), 0);
    // The store does not descend into subfolders, so this otherwise good preset stays out of the
    // list.
    save (first, "sub/deep.ospreset", "Deep");

    // The damaged body is listed; the link to Good shares its stored name.
    const auto listed = store().list();
    EXPECT_EQ (names (listed), (std::vector<std::string> { "Body", "Good" }));

    Preset preset;
    const auto body = std::find_if (listed.begin(), listed.end(), [] (auto& e) { return e.name == "Body"; });
    ASSERT_NE (body, listed.end());
    const auto loaded = store().load (body->path, preset);
    EXPECT_EQ (loaded.code, 8);
    EXPECT_EQ (loaded.message, "The preset file is damaged.");
}

// Two limits are tested apart: the number of folder entries examined, and the number of presets
// returned.
TEST_F (StoreTest, ListCapsEntriesPerRootAndPresetsInAll)
{
    // 2500 entries, every fifth a preset: only those among the first 2000 the folder
    // yields are examined.
    for (int i = 0; i < 2500; ++i)
    {
        if (i % 5 == 0)
            save (first, "p" + std::to_string (i) + ".ospreset", "P" + std::to_string (i));
        else
            writeBytes (first.file ("junk" + std::to_string (i)), "x");
    }

    // The order in which a folder yields its entries is unspecified, so the expected set is worked
    // out by reading the same unchanged folder the same way.
    std::set<std::string> expected;
    auto* dir = opendir (first.path().c_str());
    int counted = 0;

    while (auto* entry = readdir (dir))
    {
        const std::string name = entry->d_name;

        // These two entries do not use up any of the 2000.
        if (name == "." || name == "..")
            continue;

        if (++counted > 2000)
            break;

        // Removes the leading p and the nine characters of the extension, ten in all:
        // p1495.ospreset has 14 characters, so four digits remain and give P1495.
        if (name[0] == 'p')
            expected.insert ("P" + name.substr (1, name.size() - 10));
    }

    closedir (dir);
    const auto listed = names (PresetStore (productCode, { first.path() }).list());
    EXPECT_EQ (std::set<std::string> (listed.begin(), listed.end()), expected);
    // 500 presets were written, so a smaller count shows that the entry limit really left some
    // out.
    EXPECT_LT (listed.size(), 500u);

    for (int i = 0; i < 1100; ++i)
        save (second, "q" + std::to_string (i) + ".ospreset", "Q" + std::to_string (i));

    // 1100 files stay below the entry limit of 2000, so here it is the limit of 1000 presets that
    // cuts the list.
    EXPECT_EQ (PresetStore (productCode, { second.path() }).list().size(), 1000u);
}

// The asked name is trimmed and turned into a file stem, and that file is looked up in the roots.
// "  Bass*  " and "Bass?" both become Bass_, so the search finds the file and reports the name
// stored in it.
TEST_F (StoreTest, FindByNameGoesByFileNameAndFoldsCase)
{
    save (second, "Bass_.ospreset", "Bass?");
    PresetEntry entry;
    ASSERT_TRUE (store().findByName ("  Bass*  ", entry));
    EXPECT_EQ (entry.name, "Bass?");
    EXPECT_EQ (entry.path, second.file ("Bass_.ospreset"));

    // Neither the file name nor the stored name matches the capitals asked for; the entry carries
    // the spelling found on disk.
    save (first, "warm glue.ospreset", "warm glue");
    ASSERT_TRUE (store().findByName ("Warm Glue", entry));
    EXPECT_EQ (entry.path, first.file ("warm glue.ospreset"));
    EXPECT_EQ (entry.name, "warm glue");

    // Another product's file at that place is found too; its name stays the asked one
    // when the header cannot be read.
    save (first, "Other.ospreset", "Other", "Zz9");
    EXPECT_TRUE (store().findByName ("Other", entry));
    writeBytes (first.file ("Broken.ospreset"), "junk");
    ASSERT_TRUE (store().findByName ("Broken ", entry));
    EXPECT_EQ (entry.name, "Broken");

    EXPECT_FALSE (store().findByName ("Missing", entry));
    EXPECT_FALSE (store().findByName ("", entry));
    EXPECT_FALSE (store().findByName ("a\tb", entry));
    // A directory with a matching name does not count as a preset.
    ASSERT_EQ (mkdir (first.file ("Dir.ospreset").c_str(), 0755), 0);
    EXPECT_FALSE (store().findByName ("Dir", entry));
}

// A path must name a regular preset file directly inside a root. Everything else gets the same
// code and message, whether the file is absent, of the wrong kind, in a subfolder or outside the
// roots.
TEST_F (StoreTest, LoadRefusesWhatIsNotOneOfItsFiles)
{
    const auto good = save (first, "Good.ospreset", "Good");
    TempFolder outside;
    const auto stranger = save (outside, "Good.ospreset", "Good");
    ASSERT_EQ (mkdir (first.file ("sub").c_str(), 0755), 0);
    const auto deep = save (first, "sub/Deep.ospreset", "Deep");
    writeBytes (first.file ("plain.txt"), presetText ("Plain"));
    ASSERT_EQ (mkfifo (first.file ("fifo.ospreset").c_str(), 0644), 0);

    // The first two paths would resolve to the real Good.ospreset, yet any ".." in the given path
    // is enough to refuse it. A bare file name is refused too, as it is not tied to a root.
    const std::string cases[] = {
        first.path() + "/../" + fileNameOf (first.path()).data() + "/Good.ospreset",
        first.path() + "/sub/../Good.ospreset",
        first.path() + "\\..\\Good.ospreset",
        "..",
        deep,
        first.file ("plain.txt"),
        stranger,
        first.file ("Gone.ospreset"),
        first.file ("fifo.ospreset"),
        first.file (".ospreset"),
        first.path() + "/",
        "",
        "Good.ospreset",
        first.path() + "/Good.ospreset\xff",
    };

    for (const auto& path : cases)
    {
        Preset preset;
        // A refused load must reset the whole output, so nothing from an earlier preset remains
        // for the caller to use by mistake.
        preset.name = "stale";
        const auto result = store().load (path, preset);
        EXPECT_EQ (result.code, 6) << path;
        EXPECT_EQ (result.message, "That is not one of this plugin's presets.") << path;
        EXPECT_EQ (preset, Preset()) << path;
    }

    // The same file reached through a spelling that normalises to a root is accepted.
    Preset preset;
    // Doubled slashes and a single dot are normalised away before the comparison with the roots,
    // unlike "..".
    EXPECT_EQ (store().load (first.path() + "//./Good.ospreset", preset).code, 0);
    EXPECT_EQ (store().load (good, preset).code, 0);
    EXPECT_EQ (preset.name, "Good");
}

TEST_F (StoreTest, LoadSizesAndReadFailures)
{
    const auto big = first.file ("Big.ospreset");
    // One byte over the limit is the smallest size that must be refused.
    writeBytes (big, std::string (maxPresetTextBytes + 1, 'x'));
    Preset preset;
    auto result = store().load (big, preset);
    EXPECT_EQ (result.code, 7);
    EXPECT_EQ (result.message, "That file is too large to be a preset.");

    const auto good = save (first, "Good.ospreset", "Good");
    const auto other = save (first, "Other.ospreset", "Other", "Zz9");
    // The path is acceptable here, so the refusal comes from the product code in the file and has
    // its own code, 9.
    EXPECT_EQ (store().load (other, preset).code, 9);

    struct Case
    {
        const char* label;
        // Replaces one operation in a table that otherwise calls the real system.
        std::function<void (FileOps&)> break_;
        int code;
        std::string message;
    };

    const Case cases[] = {
        { "open fails", [] (FileOps& ops) { ops.open = [] (const char*, int, mode_t) { errno = EACCES; return -1; }; }, 4, "Could not read the preset." },
        { "read fails", [] (FileOps& ops) { ops.read = [] (int, void*, size_t) -> ssize_t { errno = EIO; return -1; }; }, 4, "Could not read the preset." },
        { "file grew past the limit", [] (FileOps& ops) { ops.read = [] (int, void* data, size_t size) -> ssize_t {
              std::memset (data, 'x', size);
              return (ssize_t) size; }; }, 7, "That file is too large to be a preset." },
        { "vanished after the path test", [] (FileOps& ops) { ops.stat = [calls = 0] (const char* path, struct stat* s) mutable {
                  if (++calls > 1) { errno = ENOENT; return -1; }
                  return ::stat (path, s); }; }, 5, "The preset file is missing." },
    };

    for (const auto& c : cases)
    {
        // Each row starts from a new system table, so one row's fault cannot leak into the next.
        auto ops = FileOps::system();
        c.break_ (ops);
        const ScopedFileOps scoped (ops);
        preset.name = "stale";
        result = store().load (good, preset);
        EXPECT_EQ (result.code, c.code) << c.label;
        EXPECT_EQ (result.message, c.message) << c.label;
        EXPECT_EQ (preset, Preset()) << c.label;
    }
}

// The file exists and is a good preset, but with no root to contain it, loading refuses it like a
// stranger's file.
TEST_F (StoreTest, NoRootsMeansNothing)
{
    save (first, "Good.ospreset", "Good");
    const PresetStore none (productCode, {});
    PresetEntry entry;
    Preset preset;
    EXPECT_TRUE (none.list().empty());
    EXPECT_FALSE (none.findByName ("Good", entry));
    EXPECT_EQ (none.load (first.file ("Good.ospreset"), preset).code, 6);
}

// The root itself may contain ".." and a trailing slash, because it is normalised when the store
// uses it. Listed paths come out in the normalised form, so load accepts them although it refuses
// ".." in a path it is given.
TEST_F (StoreTest, RootWithDotDotStillLoadsWhatItLists)
{
    save (first, "Good.ospreset", "Good");
    const PresetStore roundabout (productCode, { first.path() + "/../" + std::string (fileNameOf (first.path())) + "/" });
    const auto listed = roundabout.list();
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].path, first.file ("Good.ospreset"));
    Preset preset;
    EXPECT_EQ (roundabout.load (listed[0].path, preset).code, 0);
}

// A long file is cut to presetHeadBytes and still succeeds. An empty file counts as a failure, as
// do a directory and a missing path.
TEST_F (StoreTest, FileHead)
{
    std::string head;
    writeBytes (first.file ("long"), std::string (10000, 'h'));
    EXPECT_TRUE (readFileHead (first.file ("long"), head));
    EXPECT_EQ (head.size(), presetHeadBytes);
    writeBytes (first.file ("empty"), "");
    EXPECT_FALSE (readFileHead (first.file ("empty"), head));
    EXPECT_FALSE (readFileHead (first.path(), head));
    EXPECT_FALSE (readFileHead (first.file ("missing"), head));
    // A FIFO with no writer never blocks the reader.
    ASSERT_EQ (mkfifo (first.file ("fifo").c_str(), 0644), 0);
    EXPECT_FALSE (readFileHead (first.file ("fifo"), head));
}
} // namespace
