/*
 * Checks what the dismiss and download actions do when they are called. The dismiss tests seed
 * stored values, build a checker on them, run the action and look at the stored result; the
 * checker's address is a closed port, as these tests need no answer from a server. The page tests
 * catch the launch in a lambda and compare the command, while the last group starts real processes
 * through PATH, with a script in the place of xdg-open.
 */
#include "updates/Checker.h"
#include "updates/UpdateActions.h"
#include "updates/UpdateEndpoint.h"

#include "CheckerFixture.h"
#include "support/ChildProcessRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <sys/stat.h>
#include <thread>

using namespace corvane::test;
using namespace ostrel::updates;

namespace
{
class UpdateActions : public CheckerFixture
{
};

TEST_F (UpdateActions, LaterStoresTheOfferedVersionAsDismissed)
{
    juce::StringPairArray values;
    values.set ("updates.Qd4t.latest", "1.4.0");
    seed (values);
    makeChecker (closedPortUrl ("/api/updates"));
    ASSERT_FALSE (checker->isDismissedVersion());

    makeDismissAction (checker)();

    EXPECT_EQ (storedValues()["updates.Qd4t.dismissed"], "1.4.0");
    EXPECT_TRUE (checker->isDismissedVersion());
}

// The trailing space alone makes "1.4.0 " differ from "1.4.0", so nothing is trimmed before
// comparing. Two empty values are equal byte for byte and still must not count as dismissed, and
// the dismiss action must then leave the file as it was.
TEST_F (UpdateActions, DismissedIsComparedByteForByteAndNeverForAnEmptyVersion)
{
    juce::StringPairArray values;
    values.set ("updates.Qd4t.latest", "1.4.0");
    values.set ("updates.Qd4t.dismissed", "1.4.0 ");
    seed (values);
    makeChecker (closedPortUrl ("/api/updates"));
    EXPECT_FALSE (checker->isDismissedVersion());

    values.set ("updates.Qd4t.latest", "");
    values.set ("updates.Qd4t.dismissed", "");
    seed (values);
    checker->configure (testProduct, testVersion, "https://ostrel.audio/api/updates");
    EXPECT_FALSE (checker->isDismissedVersion());

    const auto before = fileBytes();
    makeDismissAction (checker)();
    EXPECT_EQ (fileBytes(), before);
}

TEST_F (UpdateActions, LaterDoesNothingOnceTheCheckerIsGone)
{
    juce::StringPairArray values;
    values.set ("updates.Qd4t.latest", "1.4.0");
    seed (values);
    makeChecker (closedPortUrl ("/api/updates"));
    // Made while the checker still exists and called after the fixture has let go of it, as
    // happens when a button outlives its checker.
    auto later = makeDismissAction (checker);
    checker.reset();

    later();
    EXPECT_FALSE (storedValues().containsKey ("updates.Qd4t.dismissed"));
}

struct PageCase
{
    // Also becomes the suffix of the test's name, where GoogleTest accepts only letters, digits
    // and underscores and wants no duplicates.
    const char* name;
    const char* page;
    // True when the page itself is to be opened, false when makerDownloadPage has to take its
    // place.
    bool opensPage;
};

void PrintTo (const PageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DownloadAction : public ::testing::TestWithParam<PageCase>
{
};

const PageCase pageCases[] = {
    { "PlainHttpsPage", "https://ostrel.audio/corvane-summing", true },
    { "PageWithQueryAndFragment", "https://ostrel.audio/p?v=1.4&os=linux#notes", true },
    { "PercentEncodedPage", "https://ostrel.audio/caf%C3%A9", true },
    { "Empty", "", false },
    { "DoubleQuote", "https://ostrel.audio/\"; rm -rf ~; \"", false },
    { "SingleQuote", "https://ostrel.audio/'x'", false },
    { "CommandSubstitution", "https://ostrel.audio/$(touch /tmp/pwned)", false },
    { "Backquote", "https://ostrel.audio/`id`", false },
    { "Backslash", "https://ostrel.audio/a\\b", false },
    { "AngleBrackets", "https://ostrel.audio/<script>", false },
    { "Space", "https://ostrel.audio/a b", false },
    { "Newline", "https://ostrel.audio/a\nb", false },
    { "NonAscii", "https://ostrel.audio/caf\xc3\xa9", false },
    { "LocalPath", "/etc/passwd", false },
    { "FileScheme", "file:///etc/passwd", false },
    { "JavascriptScheme", "javascript:alert(1)", false },
    { "PlainHttp", "http://ostrel.audio/corvane-summing", false },
    { "UpperCaseScheme", "HTTPS://ostrel.audio/", false },
    { "NoHost", "https:///etc/passwd", false },
    { "OptionLike", "--help", false },
};

TEST_P (DownloadAction, OpensOnlyASafeHttpsPageAsOneArgumentElseTheMakersPage)
{
    const auto& c = GetParam();
    UpdateInfo info;
    info.latestVersion = "1.4.0";
    // Decoded as UTF-8 so that the two bytes in the NonAscii row become one character, as they
    // would in real text.
    info.page = juce::String::fromUTF8 (c.page);
    // Differs from both possible targets, so opening this address instead of a page would fail the
    // comparison.
    info.download = "https://ostrel.audio/corvane.deb";

    std::vector<juce::StringArray> launches;
    makeDownloadAction (info, [&] (const juce::StringArray& arguments, moskin7::ui::ProgramEnded ended) {
        launches.push_back (arguments);
        ended (true);
        return true;
    })();

    ASSERT_EQ (launches.size(), 1u);
    const auto expected = c.opensPage ? info.page : makerDownloadPage();
    EXPECT_EQ (launches[0], openerCommand (expected));
}

INSTANTIATE_TEST_SUITE_P (Cases, DownloadAction, ::testing::ValuesIn (pageCases),
                          [] (const auto& p) { return std::string (p.param.name); });

// The maker's page is what refused addresses fall back to, so it has to pass the same check
// itself.
TEST (DownloadTarget, MakersPageIsItselfASafeAddress)
{
    EXPECT_TRUE (isSafeBrowserUrl (makerDownloadPage()));
    EXPECT_EQ (downloadTarget ({}), makerDownloadPage());
}

// A stand-in for xdg-open, first on PATH: records its argument count, first argument and
// process id, then ends.
class FakeOpener
{
public:
    FakeOpener()
    {
        folder = juce::File::createTempFile ("corvane-opener");
        folder.createDirectory();
        const auto script = folder.getChildFile ("xdg-open");
        const auto record = folder.getChildFile ("launch");
        // The script writes three lines, the argument count, the first argument and its own
        // process id, to a .tmp file and then renames it, so a waiting test never reads a
        // half-written record. The file is saved without a byte order mark and with "\n" endings,
        // because "#!" must be its first two bytes.
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n%s\\n%s\\n' \"$#\" \"$1\" \"$$\" > '" + record.getFullPathName()
                                    + ".tmp'\nmv '" + record.getFullPathName() + ".tmp' '" + record.getFullPathName() + "'\n",
                                false, false, "\n");
        ::chmod (script.getFullPathName().toRawUTF8(), 0755);

        // Kept for the destructor, and also placed behind the new folder in PATH, since the script
        // still has to find mv.
        if (const char* path = std::getenv ("PATH"))
            oldPath = path;

        ::setenv ("PATH", (folder.getFullPathName() + ":" + juce::String (oldPath)).toRawUTF8(), 1);
    }

    ~FakeOpener()
    {
        ::setenv ("PATH", oldPath.c_str(), 1);
        folder.deleteRecursively();
    }

    // The recorded lines once the opener has run; empty after `timeoutMs`.
    juce::StringArray waitForLaunch (int timeoutMs) const
    {
        const auto record = folder.getChildFile ("launch");
        if (! corvane::test::waitForFile (record, timeoutMs))
            return {};

        return juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
    }

private:
    juce::File folder;
    std::string oldPath;
};

using corvane::test::waitUntilReaped;

TEST (BrowserLaunchThreads, RunsXdgOpenWithTheAddressAsItsOneArgumentAndReapsIt)
{
    struct Case
    {
        const char* page;
        juce::String opened;
    };

    // The first address is full of characters a shell would act on, yet must arrive unchanged as
    // one argument. The second holds "$(", so the maker's page is expected instead.
    const Case cases[] = {
        { "https://ostrel.audio/p?a=1&b=(2);c=*", "https://ostrel.audio/p?a=1&b=(2);c=*" },
        { "https://ostrel.audio/$(touch pwned)", makerDownloadPage() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.page);
        // Must exist before the action runs, because it changes PATH; each round gets a new folder
        // and so cannot read the record of the round before.
        FakeOpener opener;
        UpdateInfo info;
        info.page = c.page;

        makeDownloadAction (info)();

        const auto launch = opener.waitForLaunch (10000);
        // A launch that never came gives an empty list, and stopping here keeps the lines below
        // from reading entries that do not exist.
        ASSERT_EQ (launch.size(), 3);
        EXPECT_EQ (launch[0], "1");
        EXPECT_EQ (launch[1], c.opened);
        EXPECT_TRUE (waitUntilReaped (launch[2].getIntValue(), 10000));
    }
}

TEST (BrowserLaunchThreads, EmptyArgumentListStartsNothing)
{
    EXPECT_FALSE (launchWithoutShell ({}));
}
} // namespace
