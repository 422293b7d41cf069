/*
 * These tests drive the shared settings object and its lock file against real files in a temporary
 * home folder. Most of them write through one object and then open a second one on the same path,
 * so the check sees what reached the disk and not what the first still holds in memory. The tests
 * that need another process start this same executable again, limited to one test, with its role
 * and the settings path passed in environment variables. Parent and child keep in step through
 * small marker files beside the settings file, and the child answers with its exit code.
 */
#include "ui-toolkit/services/SharedSettingsFile.h"

#include "support/ChildProcessRunner.h"
#include "support/TempHome.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

using moskin7::ui::detail::getSharedSettingsFile;
using moskin7::ui::detail::SettingsFileLock;
using moskin7::ui::detail::SharedSettingsFile;
using corvane::test::waitForFile;

namespace
{
// Being set at all is what tells a child process from an ordinary run; the value names the role
// the child plays.
const char* const childModeVariable = "CORVANE_SETTINGS_CHILD";
const char* const childFileVariable = "CORVANE_SETTINGS_FILE";
// Both the child and the parent write this many keys, and the final check loops over the same
// count, so the three must share one constant.
constexpr int childWriteCount = 25;

juce::String readText (const juce::File& f)
{
    return f.loadFileAsString();
}

// Writes keys prefix.0 .. prefix.(count-1); a write that finds the lock busy is retried,
// since the caller decides what follows a refused write.
bool writeKeys (SharedSettingsFile& settings, const juce::String& prefix, int count)
{
    // Each key gets its own setValue call, so two processes running this at once have many chances
    // to get in each other's way; one grouped write would give only one.
    for (int i = 0; i < count; ++i)
    {
        bool written = false;

        // The loop stops at the first accepted attempt. After 100 refusals of one key the function
        // gives up with false, and the keys before it stay written.
        for (int attempt = 0; attempt < 100 && ! written; ++attempt)
            written = settings.setValue (prefix + "." + juce::String (i), "value " + juce::String (i));

        if (! written)
            return false;
    }

    return true;
}

// Starts this test executable again in a given role. The filter keeps the child to the one test
// that reads the role, so it cannot run the whole suite and start children of its own. Its output
// goes to a log named after the role, such as child-hold.log, beside the settings file.
class SettingsChildProcess
{
public:
    SettingsChildProcess (const juce::String& mode, const juce::File& settingsFile)
    {
        const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        juce::StringPairArray env;
        env.set (childModeVariable, mode);
        env.set (childFileVariable, settingsFile.getFullPathName());
        started = runner.start ({ exe.getFullPathName(), "--gtest_filter=SettingsFileChild.Run" }, env,
                                settingsFile.getSiblingFile ("child-" + mode + ".log"));
    }

    // A failed start is only recorded here, so tests assert it before they wait for a marker file
    // or an exit code.
    bool started = false;
    corvane::test::ChildProcessRunner runner;
};

class SettingsFileTest : public ::testing::Test
{
protected:
    // As a fixture member this outlives every local of a test body, so a settings object that
    // saves as it ends still finds its folder in place.
    corvane::test::TempHome home;

    juce::File settingsPath() const
    {
        return home.getConfig().getChildFile ("Ostrel Audio").getChildFile ("OstrelUI.settings");
    }

    // ASSERT_TRUE needs a void function and returns from this helper only: a failed write marks
    // the test as failed, but the test body carries on.
    void writeFile (const juce::String& text)
    {
        settingsPath().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsPath().replaceWithText (text));
    }
};

// Works out the lock name's hash apart from the code under test: h * 101 plus the next character,
// wrapping at 64 bits. For "ab" that is 97 * 101 + 98 = 9895, or 26a7 in hex. It steps through
// whole characters, not UTF-8 bytes, and an empty text gives 0.
juce::uint64 referenceHash (const juce::String& text)
{
    juce::uint64 h = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        h = h * 101 + (juce::uint64) p.getAndAdvance();
    return h;
}
} // namespace

// Runs only as the child process started by the cross-process tests.
TEST (SettingsFileChild, Run)
{
    // An ordinary run of the suite also reaches this test, without the variable, and has to skip
    // before the file variable is read, since that one would be null too.
    const char* mode = std::getenv (childModeVariable);

    if (mode == nullptr)
        GTEST_SKIP() << "only runs as a child process";

    const juce::File settingsFile (juce::String::fromUTF8 (std::getenv (childFileVariable)));
    const juce::String which (mode);

    if (which == "hold")
    {
        SharedSettingsFile settings (settingsFile);
        SettingsFileLock lock (settings.getLockFile());

        if (! lock.enter (5000))
            std::_Exit (2);

        // The marker is created only once the lock is taken, so a parent that sees it knows the
        // lock is held and need not guess with a delay.
        settingsFile.getSiblingFile ("held").create();
        // The parent is expected to kill this process long before the sleep ends. The sleep is
        // finite so that a forgotten child cannot hold the lock for good.
        std::this_thread::sleep_for (std::chrono::seconds (60));
        std::_Exit (3);
    }

    if (which == "try")
    {
        SharedSettingsFile settings (settingsFile);
        SettingsFileLock lock (settings.getLockFile());
        // One attempt without waiting: exit code 0 means the lock was free, 1 that someone held
        // it.
        std::_Exit (lock.enter (0) ? 0 : 1);
    }

    if (which == "write")
    {
        SharedSettingsFile settings (settingsFile);
        // The settings object is built before the child reports ready, so it already exists when
        // the parent's writes begin and has to cope with a file that changes under it.
        settingsFile.getSiblingFile ("child-ready").create();

        // Waiting for the parent's signal makes both sides start writing at about the same time.
        // Code 2 means the signal did not come, 1 that a key could not be written.
        if (! waitForFile (settingsFile.getSiblingFile ("go")))
            std::_Exit (2);

        std::_Exit (writeKeys (settings, "child", childWriteCount) ? 0 : 1);
    }

    // An unknown role gets a code of its own, so a mistyped role cannot pass for a success.
    std::_Exit (4);
}

TEST_F (SettingsFileTest, FileAndLockLiveInTheUsersApplicationDataFolder)
{
    auto settings = getSharedSettingsFile();
    EXPECT_EQ (settings->getFile(), settingsPath());

    // The lock sits beside the settings file and carries a hash of its full path. The format
    // prints lower-case hex without padding, which is the form the name must have.
    char hex[32];
    std::snprintf (hex, sizeof (hex), "%llx", (unsigned long long) referenceHash (settingsPath().getFullPathName()));
    const auto expectedLock = settingsPath().getSiblingFile ("OstrelUI-" + juce::String (hex) + ".lock");
    EXPECT_EQ (settings->getLockFile(), expectedLock);
}

TEST (SettingsFileLockName, IsLowerCaseHexWithoutLeadingZeros)
{
    // The empty path hashes to 0 and is checked apart, because the loop below demands that the hex
    // does not start with a zero.
    EXPECT_EQ (SettingsFileLock::lockNameFor (""), "OstrelUI-0");

    // "x" is character 120, so its name ends in 78. The last path holds accented letters of two
    // bytes each, which would give another hash if bytes were counted instead of characters.
    for (auto path : { "/home/a/.config/Ostrel Audio/OstrelUI.settings", "x", "/tmp/\xc3\xa9t\xc3\xa9/OstrelUI.settings" })
    {
        const auto text = juce::String::fromUTF8 (path);
        const auto name = SettingsFileLock::lockNameFor (text);
        const auto hex = name.fromFirstOccurrenceOf ("OstrelUI-", false, false);

        char expected[32];
        std::snprintf (expected, sizeof (expected), "%llx", (unsigned long long) referenceHash (text));
        EXPECT_EQ (hex, juce::String (expected)) << path;
        EXPECT_FALSE (hex.startsWithChar ('0'));
        EXPECT_EQ (hex, hex.toLowerCase());
    }
}

TEST_F (SettingsFileTest, GetterSharesOneObjectWhileHeldAndRereadsAfterwards)
{
    auto first = getSharedSettingsFile();
    auto second = getSharedSettingsFile();
    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (first->getInt ("answer", -1), -1);

    // Both holders must let go. While either is left, the getter hands out the same object again,
    // and the test would not show that a new one reads the file.
    first.reset();
    second.reset();
    writeFile (R"(<?xml version="1.0"?><PROPERTIES><VALUE name="answer" val="42"/></PROPERTIES>)");

    auto third = getSharedSettingsFile();
    EXPECT_EQ (third->getInt ("answer", -1), 42);
}

TEST_F (SettingsFileTest, TypedReadsFollowTheLeadingInteger)
{
    writeFile (R"(<?xml version="1.0"?><PROPERTIES>)"
               R"(<VALUE name="zero" val="0"/><VALUE name="two" val="2"/><VALUE name="word" val="true"/>)"
               R"(<VALUE name="padded" val="  -12px"/><VALUE name="huge" val="99999999999"/>)"
               R"(<VALUE name="text" val="abc"/><VALUE name="tooltipsOffHintShown" val="3"/></PROPERTIES>)");
    auto settings = getSharedSettingsFile();

    struct Case
    {
        const char* key;
        bool asBool;
        int asInt;
    };
    // A value is read as its leading integer, and true means that integer is not zero. So "
    // -12px" gives -12 and true, while "true" has no digits and gives 0 and false. A number too
    // large for int stops at 2147483647. The fallback 77 is for absent keys only: "abc" is present
    // and gives 0.
    const Case cases[] = {
        { "zero", false, 0 },
        { "two", true, 2 },
        { "word", false, 0 },
        { "padded", true, -12 },
        { "huge", true, 2147483647 },
        { "text", false, 0 },
        { "missing", true, 77 },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (settings->getBool (c.key), c.asBool) << c.key;
        EXPECT_EQ (settings->getInt (c.key, 77), c.asInt) << c.key;
    }

    EXPECT_EQ (settings->getTooltipsOffHintShown(), 3);
    ASSERT_NE (settings->getUserSettings(), nullptr);
    EXPECT_EQ (settings->getUserSettings()->getValue ("text", "fallback"), "abc");
}

TEST_F (SettingsFileTest, GroupedWriteSavesEveryValueAndKeepsOtherProcessesKeys)
{
    auto settings = getSharedSettingsFile();
    ASSERT_TRUE (settings->setValue ("showTooltips", false));

    // Another process adds a key after this one read the file.
    writeFile (R"(<?xml version="1.0"?><PROPERTIES><VALUE name="showTooltips" val="0"/>)"
               R"(<VALUE name="updates.x.latest" val="2.0"/></PROPERTIES>)");

    juce::NamedValueSet values;
    values.set ("editor.CorvaneSumming.bus.width", 1100);
    values.set ("editor.CorvaneSumming.bus.height", 820);
    // The object's copy is out of date here, as the file gained a key behind its back. The write
    // has to merge into what the file holds now; saving the old copy would drop updates.x.latest.
    ASSERT_TRUE (settings->setValues (values));

    SharedSettingsFile fresh (settingsPath());
    EXPECT_EQ (fresh.getInt ("editor.CorvaneSumming.bus.width", 0), 1100);
    EXPECT_EQ (fresh.getInt ("editor.CorvaneSumming.bus.height", 0), 820);
    EXPECT_FALSE (fresh.getBool ("showTooltips"));
    EXPECT_EQ (fresh.getUserSettings()->getValue ("updates.x.latest"), "2.0");
    // The writing object has taken over the other process's key as well, so its memory matches the
    // file after the write.
    EXPECT_TRUE (settings->getUserSettings()->getValue ("updates.x.latest") == "2.0");
}

TEST_F (SettingsFileTest, WritingTheStoredValueDoesNotSave)
{
    auto settings = getSharedSettingsFile();
    ASSERT_TRUE (settings->setValue ("checkForUpdates", true));

    // Moving the time two hours back makes a rewrite visible even where file times are coarse. The
    // time is then read back, since the file system may have rounded it.
    const auto past = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);
    ASSERT_TRUE (settingsPath().setLastModificationTime (past));
    const auto before = settingsPath().getLastModificationTime();

    // A value that is already stored counts as written: the result is true although the file is
    // left alone.
    EXPECT_TRUE (settings->setValue ("checkForUpdates", true));
    EXPECT_EQ (settingsPath().getLastModificationTime(), before);

    EXPECT_TRUE (settings->setValue ("checkForUpdates", false));
    EXPECT_NE (settingsPath().getLastModificationTime(), before);
}

TEST_F (SettingsFileTest, GuardedKeysAreRefusedOffTheMessageThread)
{
    auto settings = getSharedSettingsFile();
    // Each flag starts as the opposite of what is expected, so a call that never ran cannot look
    // like the right answer.
    bool editorWrite = true, controllerWrite = true, plainWrite = false, reloaded = true;

    std::thread worker ([&] {
        juce::NamedValueSet values;
        values.set ("editor.CorvaneSumming.channel.width", 600);
        values.set ("editor.CorvaneSumming.channel.height", 480);
        // The group is refused as a whole: the checks below find neither width nor height in the
        // file.
        editorWrite = settings->setValues (values);
        controllerWrite = settings->setValue ("controller.CorvaneSumming.default", "<Controller/>");
        plainWrite = settings->setValue ("checkForUpdates", false);
        reloaded = settings->reload();
    });
    // The flags are plain variables written by the worker, so they may be read only after the
    // join.
    worker.join();

    EXPECT_FALSE (editorWrite);
    EXPECT_FALSE (controllerWrite);
    EXPECT_TRUE (plainWrite);
    EXPECT_FALSE (reloaded);

    SharedSettingsFile fresh (settingsPath());
    EXPECT_EQ (fresh.getInt ("editor.CorvaneSumming.channel.width", -1), -1);
    EXPECT_EQ (fresh.getInt ("editor.CorvaneSumming.channel.height", -1), -1);
    EXPECT_FALSE (fresh.getBool ("checkForUpdates"));

    // Repeated on the test's own thread, a reload and a guarded key both go through, so the
    // refusal came from the calling thread and not from the key or its value.
    EXPECT_TRUE (settings->reload());
    EXPECT_TRUE (settings->setValue ("controller.CorvaneSumming.default", "<Controller/>"));
}

TEST_F (SettingsFileTest, FailedSaveRestoresThePreviousValuesInMemory)
{
    auto settings = getSharedSettingsFile();
    ASSERT_TRUE (settings->setValue ("tooltipsOffHintShown", 1));
    const auto savedText = readText (settingsPath());

    // A file size limit makes the save itself fail, even for a privileged user.
    struct rlimit previous
    {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error that the save can report.
    auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    struct rlimit tiny = previous;
    // Sixteen bytes is less than the XML header alone. Only the soft limit is lowered, so it can
    // be raised again without special rights.
    tiny.rlim_cur = 16;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tiny), 0);

    juce::NamedValueSet values;
    values.set ("tooltipsOffHintShown", 2);
    values.set ("showTooltips", false);
    const bool written = settings->setValues (values);

    // The limit holds for the whole process, so it is lifted before any check runs; otherwise test
    // output going to a file could hit it too. That is why the result is kept in a variable first.
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (written);
    // The rollback has two cases: a key that had a value goes back to it, here 1, and a key that
    // was absent is removed again, not stored with its default.
    EXPECT_EQ (settings->getTooltipsOffHintShown(), 1);
    EXPECT_TRUE (settings->getBool ("showTooltips"));
    EXPECT_FALSE (settings->getUserSettings()->containsKey ("showTooltips"));
    // With no unsaved change left in the JUCE object, a later automatic save has nothing to write.
    EXPECT_FALSE (settings->getUserSettings()->needsToBeSaved());
    EXPECT_EQ (readText (settingsPath()), savedText);
    EXPECT_EQ (settingsPath().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0);

    EXPECT_TRUE (settings->setValues (values));
    SharedSettingsFile fresh (settingsPath());
    EXPECT_EQ (fresh.getTooltipsOffHintShown(), 2);
}

TEST_F (SettingsFileTest, DamagedFileGivesDefaultsAndIsMovedAsideOnlyByAWrite)
{
    const juce::String garbage ("\x01garbage that is not a settings file <PROPERTIES");
    writeFile (garbage);
    // An older kept-aside copy is already there, so the write has to replace it with the new
    // damage.
    settingsPath().getSiblingFile ("OstrelUI.settings.corrupt").replaceWithText ("older damage");

    {
        auto settings = getSharedSettingsFile();
        EXPECT_TRUE (settings->getBool ("showTooltips"));
        EXPECT_EQ (settings->getInt ("tooltipsOffHintShown", 0), 0);
    }

    // Reading, and ending the object that read, must leave the damaged file as it was; only the
    // write further down moves it.
    EXPECT_EQ (readText (settingsPath()), garbage);

    auto settings = getSharedSettingsFile();
    ASSERT_TRUE (settings->setValue ("showTooltips", false));

    EXPECT_EQ (readText (settingsPath().getSiblingFile ("OstrelUI.settings.corrupt")), garbage);
    SharedSettingsFile fresh (settingsPath());
    EXPECT_FALSE (fresh.getBool ("showTooltips"));
}

TEST_F (SettingsFileTest, UnreadableFileGivesDefaultsAndIsNeverReplaced)
{
    // A folder in the file's place cannot be read, whatever the user's rights.
    ASSERT_TRUE (settingsPath().createDirectory());
    ASSERT_TRUE (settingsPath().getChildFile ("keep").replaceWithText ("x"));

    auto settings = getSharedSettingsFile();
    EXPECT_TRUE (settings->getBool ("showTooltips"));
    EXPECT_FALSE (settings->setValue ("showTooltips", false));
    EXPECT_FALSE (settings->reload());
    EXPECT_TRUE (settings->getBool ("showTooltips"));

    // Ending the object is part of the test, since refused writes may be saved at that point: the
    // folder must survive that too, and must not be moved aside as damage.
    settings.reset();
    EXPECT_TRUE (settingsPath().isDirectory());
    EXPECT_TRUE (settingsPath().getChildFile ("keep").existsAsFile());
    EXPECT_FALSE (settingsPath().getSiblingFile ("OstrelUI.settings.corrupt").exists());
}

TEST_F (SettingsFileTest, BinaryFormIsReadAndKeptByTheNextWrite)
{
    {
        // The class's own options are used with only the storage format changed, so the file
        // differs from a normal one in its form alone.
        auto options = SharedSettingsFile::makeOptions();
        options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
        juce::PropertiesFile binary (settingsPath(), options);
        binary.setValue ("updates.x.page", "https://example.invalid/p");
        ASSERT_TRUE (binary.save());
    }

    auto settings = getSharedSettingsFile();
    EXPECT_EQ (settings->getUserSettings()->getValue ("updates.x.page"), "https://example.invalid/p");
    ASSERT_TRUE (settings->setValue ("showTooltips", false));
    EXPECT_FALSE (settingsPath().getSiblingFile ("OstrelUI.settings.corrupt").exists());

    SharedSettingsFile fresh (settingsPath());
    EXPECT_EQ (fresh.getUserSettings()->getValue ("updates.x.page"), "https://example.invalid/p");
    // The values survive, the binary form does not: the write turns the file into XML, without
    // treating the old form as damage.
    EXPECT_TRUE (readText (settingsPath()).contains ("<PROPERTIES>"));
}

TEST_F (SettingsFileTest, WriteFailsWhileAnotherProcessHoldsTheLock)
{
    auto settings = getSharedSettingsFile();
    ASSERT_TRUE (settings->setValue ("checkForUpdates", true));

    SettingsChildProcess holder ("hold", settingsPath());
    ASSERT_TRUE (holder.started);
    ASSERT_TRUE (waitForFile (settingsPath().getSiblingFile ("held")));

    EXPECT_FALSE (settings->setValue ("checkForUpdates", false));
    // A refused write does not show in memory: the object goes on answering with the last saved
    // value.
    EXPECT_TRUE (settings->getBool ("checkForUpdates"));
    EXPECT_FALSE (settings->reload());

    holder.runner.kill();
    // The lock is free only once the holder is really gone. Without this wait the next write could
    // still find it taken.
    holder.runner.waitForExit (5000);

    EXPECT_TRUE (settings->setValue ("checkForUpdates", false));
    EXPECT_FALSE (settings->getBool ("checkForUpdates"));
}

TEST_F (SettingsFileTest, LocksOfOneProcessExcludeEachOtherAndSurviveEachOther)
{
    auto settings = getSharedSettingsFile();
    SettingsFileLock first (settings->getLockFile());
    ASSERT_TRUE (first.enter (150));

    {
        // On POSIX systems, closing any descriptor of a file drops the fcntl locks the process has
        // on it. The end of a second lock object is therefore a moment when the first one's lock
        // could get lost.
        SettingsFileLock second (settings->getLockFile());
        EXPECT_FALSE (second.enter (20));
    }

    // The second object is gone; the process must still hold the lock.
    SettingsChildProcess probe ("try", settingsPath());
    ASSERT_TRUE (probe.started);
    EXPECT_EQ (probe.runner.waitForExit (20000), 1);

    // The first object still exists; leaving the lock must be enough for another process to take
    // it.
    first.exit();
    SettingsChildProcess probeAfter ("try", settingsPath());
    ASSERT_TRUE (probeAfter.started);
    EXPECT_EQ (probeAfter.runner.waitForExit (20000), 0);
}

TEST_F (SettingsFileTest, TwoProcessesWritingAtOnceLoseNoWrite)
{
    auto settings = getSharedSettingsFile();
    // Makes sure the file exists before the child starts, and gives a key that neither side writes
    // later, so the last check can tell whether it survived.
    ASSERT_TRUE (settings->setValue ("checkForUpdates", true));

    SettingsChildProcess writer ("write", settingsPath());
    ASSERT_TRUE (writer.started);
    ASSERT_TRUE (waitForFile (settingsPath().getSiblingFile ("child-ready")));
    settingsPath().getSiblingFile ("go").create();

    EXPECT_TRUE (writeKeys (*settings, "parent", childWriteCount));
    // The child must have finished before the file is read, and code 0 says that all its keys were
    // accepted.
    ASSERT_EQ (writer.runner.waitForExit (60000), 0);

    // Read anew from disk, the file must hold all 50 keys. If either side had saved its own older
    // copy, some of the other's would be gone.
    SharedSettingsFile fresh (settingsPath());
    auto* user = fresh.getUserSettings();

    for (int i = 0; i < childWriteCount; ++i)
    {
        EXPECT_EQ (user->getValue ("parent." + juce::String (i)), "value " + juce::String (i));
        EXPECT_EQ (user->getValue ("child." + juce::String (i)), "value " + juce::String (i));
    }

    EXPECT_TRUE (fresh.getBool ("checkForUpdates"));
}

TEST_F (SettingsFileTest, HintCountIsIncrementedFromWhatTheFileHoldsAtTheWrite)
{
    auto settings = getSharedSettingsFile();
    ASSERT_TRUE (settings->setValue ("tooltipsOffHintShown", 0));

    // Another process counted twice since this one last read the file.
    {
        SharedSettingsFile other (settingsPath());
        ASSERT_TRUE (other.setValue ("tooltipsOffHintShown", 2));
    }

    // Counting from this object's own 0 would store 1. Counting from the 2 in the file gives 3.
    EXPECT_TRUE (settings->countTooltipsOffHint (3));
    EXPECT_EQ (SharedSettingsFile (settingsPath()).getTooltipsOffHintShown(), 3);

    // At the maximum the call still succeeds, but the count stays where it is.
    EXPECT_TRUE (settings->countTooltipsOffHint (3));
    EXPECT_EQ (SharedSettingsFile (settingsPath()).getTooltipsOffHintShown(), 3) << "kept at the maximum";

    ASSERT_TRUE (settings->setValue ("tooltipsOffHintShown", -7));
    EXPECT_TRUE (settings->countTooltipsOffHint (3));
    EXPECT_EQ (SharedSettingsFile (settingsPath()).getTooltipsOffHintShown(), 1) << "a negative count starts from 0";
}

// A write refused for the cross-process lock is not lost: the user hears of it, and the
// next write, or at the latest the object's end (the quit), saves it.
TEST_F (SettingsFileTest, AWriteRefusedForTheLockIsReportedAndSavedLater)
{
    auto settings = getSharedSettingsFile();
    ASSERT_TRUE (settings->setValue ("showTooltips", true));
    const auto held = settingsPath().getSiblingFile ("held");

    {
        SettingsChildProcess holder ("hold", settingsPath());
        ASSERT_TRUE (holder.started);
        ASSERT_TRUE (waitForFile (held));

        ::testing::internal::CaptureStderr();
        EXPECT_FALSE (settings->setValue ("showTooltips", false));
        const auto note = ::testing::internal::GetCapturedStderr();
        EXPECT_NE (note.find ("could not be saved (another program holds its lock"), std::string::npos) << note;

        holder.runner.kill();
        holder.runner.waitForExit (5000);
    }

    // A write of another key is used on purpose: it must carry the refused showTooltips along with
    // it.
    ASSERT_TRUE (settings->setValue ("checkForUpdates", false));
    EXPECT_FALSE (SharedSettingsFile (settingsPath()).getBool ("showTooltips")) << "saved by the next write";

    // The first holder's marker has to go, or the wait below would return at once, before the
    // second holder has the lock.
    ASSERT_TRUE (held.deleteFile());
    {
        // Declared before the holder, so it is destroyed after it; its last save then runs when
        // the holder has been killed and waited for.
        SharedSettingsFile own (settingsPath());
        SettingsChildProcess holder ("hold", settingsPath());
        ASSERT_TRUE (holder.started);
        ASSERT_TRUE (waitForFile (held));

        // Two different kinds of refused write wait in the same object: an increment and a plain
        // value. Both must reach the file when it ends.
        EXPECT_FALSE (own.countTooltipsOffHint (3));
        EXPECT_FALSE (own.setValue ("showTooltips", true));

        holder.runner.kill();
        holder.runner.waitForExit (5000);
    }

    SharedSettingsFile fresh (settingsPath());
    EXPECT_TRUE (fresh.getBool ("showTooltips")) << "saved when the object ended";
    // The hint had not been counted before, so the one delayed increment gives 1. The earlier
    // checkForUpdates value must also come through the last save.
    EXPECT_EQ (fresh.getTooltipsOffHintShown(), 1);
    EXPECT_FALSE (fresh.getBool ("checkForUpdates"));
}
