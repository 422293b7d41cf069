/*
 * Checks that writeFileSafely either puts the new contents in place or keeps the old ones, and
 * that it cleans up its sibling files. Most tests take the real FileOps table, replace single
 * calls in it and install it through ScopedFileOps for one scope, so that a chosen step fails
 * while the others reach the disk. Two further tests use real concurrency: eight threads saving to
 * one target, and a child process killed during its saves. The child is this same executable,
 * started with a filter and an environment variable that names its target.
 */
#include "presets/SafeFileWrite.h"

#include "presets/FileOps.h"
#include "presets/PresetNames.h"
#include "presets/PresetPaths.h"
#include "presets/PresetStore.h"
#include "presets/PresetTestSupport.h"
#include "support/ChildProcessRunner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace ostrel::presets;
using corvane::test::readBytes;
using corvane::test::TempFolder;
using corvane::test::writeBytes;

bool contains (const std::string& text, const std::string& piece) { return text.find (piece) != std::string::npos; }

// Real calls, with every move and sleep recorded and moves failed on request.
struct Recorder
{
    // The stored functions capture this, so a Recorder must stay where it was built and outlive
    // the ScopedFileOps that uses its table. Tests therefore declare it first.
    Recorder()
    {
        ops.sleepMs = [this] (int ms) { sleeps.push_back (ms); };
        ops.rename = [this] (const char* from, const char* to) {
            moves.emplace_back (from, to);

            // The move is recorded before this check, so failed attempts count in moves too.
            // failMove is read at each call and may be set after construction; while it is empty,
            // moves go straight to the system.
            if (failMove && failMove (from, to))
            {
                errno = EACCES;
                return -1;
            }

            return ::rename (from, to);
        };
    }

    FileOps ops = FileOps::system();
    std::function<bool (const std::string& from, const std::string& to)> failMove;
    std::vector<std::pair<std::string, std::string>> moves;
    std::vector<int> sleeps;
};

struct SafeWriteTest : ::testing::Test
{
    void SetUp() override { writeBytes (target, "old contents"); }

    TempFolder folder;
    // Built from folder, so it has to be declared after it.
    std::string target = folder.file ("Warm Glue.ospreset");
};

TEST_F (SafeWriteTest, ReplacesTheTargetAndLeavesNothingBeside)
{
    EXPECT_TRUE (writeFileSafely (target, "new contents"));
    EXPECT_EQ (readBytes (target), "new contents");
    EXPECT_EQ (folder.names(), juce::StringArray { "Warm Glue.ospreset" });

    EXPECT_TRUE (writeFileSafely (target, ""));
    EXPECT_EQ (readBytes (target), "");
    struct stat s
    {};
    // readBytes returns an empty string for a missing file as well, so only stat shows that an
    // empty file really exists.
    ASSERT_EQ (stat (target.c_str(), &s), 0);
    EXPECT_EQ (s.st_size, 0);
}

TEST_F (SafeWriteTest, CreatesTheFolderChain)
{
    const auto deep = folder.file ("a/b/c/New.ospreset");
    EXPECT_TRUE (writeFileSafely (deep, "x"));
    EXPECT_EQ (readBytes (deep), "x");
}

TEST_F (SafeWriteTest, WritesInBoundedPiecesAndFinishesShortWrites)
{
    std::vector<size_t> asked;
    auto ops = FileOps::system();
    ops.write = [&] (int fd, const void* data, size_t size) {
        // Records the size requested, not the size taken, because the limit checked below applies
        // to the request.
        asked.push_back (size);
        // The kernel may take less than asked for.
        return ::write (fd, data, std::min<size_t> (size, 700000));
    };
    const ScopedFileOps scoped (ops);

    // At 700000 bytes or fewer per call, 2500000 bytes need at least four calls, so the writer has
    // to carry on after a short count.
    std::string big (2500000, '\0');

    // 31 is odd, so the pattern runs through all 256 byte values before it repeats. 700000 leaves
    // a remainder of 96 when divided by 256, so a piece resumed from its start instead of where
    // the short write ended would give different bytes.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char) (i * 31);

    EXPECT_TRUE (writeFileSafely (target, big));
    EXPECT_EQ (readBytes (target), big);

    for (auto size : asked)
        EXPECT_LE (size, 0x100000u);
}

TEST_F (SafeWriteTest, RetriesTheMoveWithGrowingWaits)
{
    Recorder r;
    int failures = 2;
    // The counter drops only for moves of the temporary file, because the name is tested first. It
    // goes 2, 1, 0, so two moves fail and the third succeeds after waits of 15 and 30 ms.
    r.failMove = [&] (const std::string& from, const std::string&) { return contains (from, ".tmp-") && failures-- > 0; };
    const ScopedFileOps scoped (r.ops);

    EXPECT_TRUE (writeFileSafely (target, "third time"));
    EXPECT_EQ (readBytes (target), "third time");
    EXPECT_EQ (r.sleeps, (std::vector<int> { 15, 30 }));
    EXPECT_EQ (folder.names(), juce::StringArray { "Warm Glue.ospreset" });
}

TEST_F (SafeWriteTest, BackupRouteAfterSixFailedMoves)
{
    Recorder r;
    int directFailures = 6;
    r.failMove = [&] (const std::string& from, const std::string& to) {
        // Only the temporary file's move onto the target fails, and only six times. The move of
        // the target to its backup name and the later second try of the temporary file go through.
        return contains (from, ".tmp-") && to == target && directFailures-- > 0;
    };
    const ScopedFileOps scoped (r.ops);

    EXPECT_TRUE (writeFileSafely (target, "via backup"));
    EXPECT_EQ (readBytes (target), "via backup");
    // Six attempts have five waits between them, 465 ms in total; the sixth failure leads to the
    // backup route without another wait.
    EXPECT_EQ (r.sleeps, (std::vector<int> { 15, 30, 60, 120, 240 }));
    // Moves 0 to 5 are the failed attempts, move 6 puts the target aside under the backup name,
    // and move 7 brings the temporary file to the target. This is fatal on a mismatch because
    // index 6 is read next.
    ASSERT_EQ (r.moves.size(), 8u);
    EXPECT_EQ (r.moves[6].first, target);
    EXPECT_TRUE (contains (r.moves[6].second, "Warm Glue.ospreset.bak-"));
    EXPECT_EQ (folder.names(), juce::StringArray { "Warm Glue.ospreset" });
}

// One fault and the state it must leave. inject edits the table before it is installed and gets
// the target path because some rules compare against it. leftOver is read only when targetKept is
// false, so such a row needs a name part there.
struct FailureRow
{
    const char* label;
    std::function<void (FileOps&, const std::string& target)> inject;
    bool targetKept;      // false: the target is missing
    const char* leftOver; // the one sibling expected, by name part; nullptr for none
};

// Every row of the failure table, each through one injected call.
TEST_F (SafeWriteTest, FailureTable)
{
    // Makes an injector that refuses to open paths containing the given part and passes other
    // paths to the system. The part is kept as a bare pointer, so it must outlive the table, as a
    // string literal does.
    const auto failOpenOf = [] (const char* part) {
        return [part] (FileOps& ops, const std::string&) {
            ops.open = [part] (const char* path, int flags, mode_t mode) {
                if (contains (path, part))
                {
                    errno = EACCES;
                    return -1;
                }

                return ::open (path, flags, mode);
            };
        };
    };

    const auto failMoves = [] (std::function<bool (const std::string&, const std::string&, const std::string&)> rule) {
        return [rule] (FileOps& ops, const std::string& target) {
            // The rule and target are captured by value because this function is called long after
            // failMoves and the injector have returned.
            ops.rename = [rule, target] (const char* from, const char* to) {
                if (rule (from, to, target))
                {
                    errno = EBUSY;
                    return -1;
                }

                return ::rename (from, to);
            };
        };
    };

    // Has no limit on failures, unlike the test of the backup route above. It therefore also
    // blocks the second try after the target has stepped aside, and the old file has to be brought
    // back.
    const auto everyDirectMove = [] (const std::string& from, const std::string& to, const std::string& target) {
        return contains (from, ".tmp-") && to == target;
    };

    const FailureRow rows[] = {
        { "temporary file cannot be created", failOpenOf (".tmp-"), true, nullptr },
        { "a write fails", [] (FileOps& ops, const std::string&) { ops.write = [] (int, const void*, size_t) -> ssize_t { errno = ENOSPC; return -1; }; }, true, nullptr },
        { "a write reports 0 bytes", [] (FileOps& ops, const std::string&) { ops.write = [] (int, const void*, size_t) -> ssize_t { return 0; }; }, true, nullptr },
        { "the flush fails", [] (FileOps& ops, const std::string&) { ops.fsync = [] (int) { errno = EIO; return -1; }; }, true, nullptr },
        { "the close fails", [] (FileOps& ops, const std::string&) { ops.close = [] (int fd) { ::close (fd); errno = EIO; return -1; }; }, true, nullptr },
        { "six moves fail, no placeholder", [failOpenOf, failMoves, everyDirectMove] (FileOps& ops, const std::string& t) {
              // With no backup placeholder the target is never moved aside, so it stays as it was.
              failOpenOf (".bak-") (ops, t);
              failMoves (everyDirectMove) (ops, t); }, true, nullptr },
        { "six moves fail, the placeholder's close fails", [failMoves, everyDirectMove] (FileOps& ops, const std::string& t) {
              failMoves (everyDirectMove) (ops, t);
              // The first close belongs to the temporary file and must succeed for the moves to be
              // reached; the second is the placeholder's. The descriptor is really closed in both
              // cases, and only the reported result differs.
              ops.close = [calls = 0] (int fd) mutable { ::close (fd); return ++calls == 2 ? -1 : 0; }; }, true, nullptr },
        { "six moves fail, target cannot step aside", failMoves ([] (const std::string& from, const std::string& to, const std::string& target) { return (contains (from, ".tmp-") && to == target) || (from == target && contains (to, ".bak-")); }), true, nullptr },
        { "temporary cannot replace the target, restored", failMoves (everyDirectMove), true, nullptr },
        { "restore fails too", [failMoves, everyDirectMove] (FileOps& ops, const std::string& t) {
              failMoves (everyDirectMove) (ops, t);
              // This is the only difference from the row above, where the target comes back. With
              // the restoring move refused, the old contents survive under the backup name alone.
              ops.renameNoReplace = [] (const char*, const char*) { errno = EIO; return -1; }; }, false, ".bak-" },
    };

    for (const auto& row : rows)
    {
        // Written again for each row, since a row may leave the target missing.
        writeBytes (target, "old contents");
        auto ops = FileOps::system();
        // Without this, each row that exhausts the six moves would really wait 465 ms.
        ops.sleepMs = [] (int) {};
        row.inject (ops, target);

        {
            // The block puts the previous table back before the folder is inspected.
            const ScopedFileOps scoped (ops);
            EXPECT_FALSE (writeFileSafely (target, "new contents")) << row.label;
        }

        const auto left = folder.names();

        if (row.targetKept)
        {
            EXPECT_EQ (readBytes (target), "old contents") << row.label;
            EXPECT_EQ (left, juce::StringArray { "Warm Glue.ospreset" }) << row.label;
        }
        else
        {
            EXPECT_FALSE (juce::File (target).exists()) << row.label;
            // Fatal on a mismatch, because the only entry is read by index below.
            ASSERT_EQ (left.size(), 1) << row.label;
            EXPECT_TRUE (left[0].contains (row.leftOver)) << row.label;
            EXPECT_EQ (readBytes (folder.file (left[0].toStdString())), "old contents") << row.label;
            // Removed so that a row added after this one would start with nothing beside the
            // target.
            juce::File (folder.file (left[0].toStdString())).deleteFile();
        }
    }
}

TEST_F (SafeWriteTest, RefusesFoldersAndInvalidNames)
{
    EXPECT_FALSE (writeFileSafely (folder.path(), "x"));
    EXPECT_TRUE (juce::File (folder.path()).isDirectory());
    // The byte 0xff cannot occur in valid UTF-8. The dot after it also ends the hex escape in the
    // literal.
    EXPECT_FALSE (writeFileSafely (folder.file ("bad\xff.ospreset"), "x"));
    EXPECT_FALSE (writeFileSafely ("", "x"));
    EXPECT_EQ (folder.names(), juce::StringArray { "Warm Glue.ospreset" });

    // A link to a folder counts as the folder.
    ASSERT_EQ (symlink (folder.path().c_str(), folder.file ("loop").c_str()), 0);
    EXPECT_FALSE (writeFileSafely (folder.file ("loop"), "x"));
}

TEST_F (SafeWriteTest, SiblingNamesPassOverLeftoversAndPlantedLinks)
{
    auto probe = createUniqueSiblingFile (target, ".tmp");
    ASSERT_FALSE (probe.path.empty());
    const auto name = std::string (fileNameOf (probe.path));
    const auto prefix = "Warm Glue.ospreset.tmp-" + std::to_string (getpid()) + "-";
    ASSERT_EQ (name.rfind (prefix, 0), 0u) << name;
    // The name ends in a number that grows by one per attempt, so reading it from a first sibling
    // tells which names come next. If the probe got 7, then 8 and 9 are occupied below and the
    // next sibling must get 10.
    const auto n = std::stoull (name.substr (prefix.size()));

    // The next two names are taken: a stray file and a link planted at a victim.
    const auto victim = folder.file ("victim");
    writeBytes (victim, "victim");
    writeBytes (folder.file (prefix + std::to_string (n + 1)), "stray");
    ASSERT_EQ (symlink (victim.c_str(), folder.file (prefix + std::to_string (n + 2)).c_str()), 0);

    auto next = createUniqueSiblingFile (target, ".tmp");
    EXPECT_EQ (std::string (fileNameOf (next.path)), prefix + std::to_string (n + 3));
    // Had the link been opened instead of passed over, the victim's contents could have changed.
    EXPECT_EQ (readBytes (victim), "victim");

    // A closed sibling that was not given up is deleted with its record.
    const auto path = next.path;
    {
        // Ownership passes to moved, which is destroyed at the closing brace and deletes the file.
        // The path was copied beforehand because next no longer owns it after the move.
        auto moved = std::move (next);
    }
    EXPECT_FALSE (juce::File (path).exists());
}

TEST_F (SafeWriteTest, GivesUpAfterSixtyFourTakenNames)
{
    auto ops = FileOps::system();
    int tries = 0;
    // EEXIST is the answer for a name already in use, so it sends the search to the next number;
    // the search stops after 64 and returns an empty path.
    ops.open = [&] (const char*, int, mode_t) { ++tries; errno = EEXIST; return -1; };
    const ScopedFileOps scoped (ops);
    EXPECT_TRUE (createUniqueSiblingFile (target, ".tmp").path.empty());
    EXPECT_EQ (tries, 64);
}

TEST (SafeWriteThreads, EightSavesOfOneTargetAllLand)
{
    TempFolder folder;
    const auto target = folder.file ("Shared.ospreset");
    std::vector<std::string> inputs;

    // The inputs differ in both letter and length, from 50000 times a to 57000 times h, so a
    // shortened file or a mixture of two saves equals none of them.
    for (int i = 0; i < 8; ++i)
        inputs.push_back (std::string (50000 + (size_t) i * 1000, (char) ('a' + i)));

    std::vector<int> failures (8, 0);
    std::vector<std::thread> threads;

    for (int i = 0; i < 8; ++i)
        threads.emplace_back ([&, i] {
            // Ten rounds in eight threads make 80 overlapping saves. Each thread counts in its own
            // element, so no lock is needed, and the counts are read only after the joins.
            for (int round = 0; round < 10; ++round)
                if (! writeFileSafely (target, inputs[(size_t) i]))
                    ++failures[(size_t) i];
        });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (failures, std::vector<int> (8, 0));
    const auto final = readBytes (target);
    EXPECT_NE (std::find (inputs.begin(), inputs.end(), final), inputs.end());
    EXPECT_EQ (folder.names(), juce::StringArray { "Shared.ospreset" });
}

// ---- Crash safety with a real process killed in the middle of its saves ---------------
constexpr const char* crashTargetVariable = "CORVANE_PRESET_CRASH_TARGET";

// The long extra gives each save a sizeable amount to write, so that a kill is likelier to land
// inside one. Texts for two fill letters have the same length, so a mixture shows only when the
// bytes are compared.
std::string crashText (char fill)
{
    Preset p;
    p.product = corvane::test::productCode;
    p.name = "Crash";
    p.params = { { "mix", 0.5f } };
    p.extras = { { "fill", std::string (400000, fill) } };
    return corvane::test::presetText (p);
}

// Runs only as the child: saves two contents in turn until it is killed.
TEST (PresetCrashChild, SavesUntilKilled)
{
    const char* target = std::getenv (crashTargetVariable);

    // In an ordinary run the variable is unset and the test must stop here, because the loop below
    // has no end.
    if (target == nullptr)
        GTEST_SKIP() << "runs as the child of CrashSafety";

    const std::string texts[] = { crashText ('a'), crashText ('b') };
    // Tells the parent that both texts are built and the saves are about to begin, so its delay is
    // not spent on process startup.
    writeBytes (std::string (target) + ".started", "");

    for (int i = 0;; ++i)
        writeFileSafely (target, texts[i % 2]);
}

TEST (CrashSafety, KilledSavesLeaveOldOrNewBytesSlow)
{
    TempFolder folder;
    const auto target = folder.file ("Crash.ospreset");
    const auto a = crashText ('a'), b = crashText ('b');
    writeBytes (target, a);

    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // The fixed seed repeats the same series of delays in each run, although the point a kill hits
    // still depends on scheduling.
    std::mt19937 random (20261226);
    int strays = 0;

    for (int round = 0; round < 20; ++round)
    {
        const auto started = juce::File (juce::String (target) + ".started");
        // The previous round's marker must go first, or the wait below would end before the new
        // child is ready.
        started.deleteFile();

        corvane::test::ChildProcessRunner child;
        juce::StringPairArray env;
        env.set (crashTargetVariable, juce::String (target));
        ASSERT_TRUE (child.start ({ exe, "--gtest_filter=PresetCrashChild.SavesUntilKilled" }, env));

        // Waits up to 1000 times 5 ms, about five seconds.
        for (int wait = 0; wait < 1000 && ! started.exists(); ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        ASSERT_TRUE (started.exists()) << "child did not start";
        // Up to 60 ms of saving, so the kills fall at different points of a save.
        std::this_thread::sleep_for (std::chrono::microseconds (std::uniform_int_distribution<int> (0, 60000) (random)));
        child.sendSignal (SIGKILL);
        // 128 plus the signal number means that the child died from the kill and did not end by
        // itself.
        EXPECT_EQ (child.waitForExit (10000), 128 + SIGKILL);

        const auto now = readBytes (target);
        // The target is not reset between rounds: each child starts from what the last one left,
        // which must again be one of the two complete texts.
        EXPECT_TRUE (now == a || now == b) << "round " << round << ": " << now.size() << " bytes";

        const auto listed = PresetStore (corvane::test::productCode, { folder.path() }).list();
        // The marker and any stray temporary file are still in the folder here, so this also shows
        // that the store does not list them.
        ASSERT_EQ (listed.size(), 1u) << "round " << round;
        EXPECT_EQ (listed[0].path, target);

        for (const auto& name : folder.names())
            if (name.contains (".tmp-"))
            {
                // Deleted after counting, so that a stray is counted in one round only.
                ++strays;
                juce::File (folder.file (name.toStdString())).deleteFile();
            }
    }

    // Most kills land inside a save, which leaves its temporary file behind.
    EXPECT_GT (strays, 0);
}
} // namespace
