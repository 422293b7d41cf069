/*
 * Runs the download action first with a scripted launcher, then with launchWithoutShell on a PATH
 * that leads to no programs. A launcher reports in two steps: its return value says whether a
 * program started, and the ended callback says how it finished. Both tests collect what the action
 * tells in a vector, so a missing or repeated report fails just like a wrong one.
 */
#include "updates/UpdateActions.h"
#include "updates/UpdateEndpoint.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace ostrel::updates;

UpdateInfo offered()
{
    UpdateInfo info;
    info.latestVersion = "1.3.20";
    info.page = "https://ostrel.audio/corvane-summing";
    return info;
}

// "Download" on a desktop whose openers start or not, and end well or not: what was tried
// and what the action tells.
TEST (DownloadOpeners, FallsBackToGioAndTellsWhetherThePageOpened)
{
    // cannotStart makes the launcher return false without calling ended; the other two start, and
    // differ only in the value handed to ended.
    enum Kind
    {
        cannotStart,
        fails,
        opens
    };

    struct Case
    {
        const char* name;
        Kind xdgOpen, gio;
        int tries;
        bool opened;
    };

    // In the row with fails and opens, xdg-open starts but ends with false, so gio is expected as
    // the second try and its true as the one report.
    const Case cases[] = {
        { "xdg-open opens", opens, opens, 1, true },
        { "xdg-open cannot start, gio opens", cannotStart, opens, 2, true },
        { "xdg-open fails, gio opens", fails, opens, 2, true },
        { "xdg-open fails, gio cannot start", fails, cannotStart, 2, false },
        { "both fail", fails, fails, 2, false },
        { "none starts", cannotStart, cannotStart, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<juce::StringArray> tried;
        std::vector<bool> told;
        const auto launcher = [&] (const juce::StringArray& arguments, moskin7::ui::ProgramEnded ended) {
            tried.push_back (arguments);
            const auto kind = arguments[0] == "xdg-open" ? c.xdgOpen : c.gio;

            if (kind == cannotStart)
                return false;

            ended (kind == opens);
            return true;
        };

        makeDownloadAction (offered(), launcher, [&] (bool opened) { told.push_back (opened); })();

        EXPECT_EQ (told, std::vector<bool> { c.opened });
        // Ends the test on a wrong count, so the indexing below stays inside the vector.
        ASSERT_EQ ((int) tried.size(), c.tries);
        EXPECT_EQ (tried[0], (juce::StringArray { "xdg-open", offered().page }));

        if (c.tries > 1)
        {
            EXPECT_EQ (tried[1], (juce::StringArray { "gio", "open", offered().page }));
        }
    }
}

TEST (DownloadOpeners, AProgramThatCannotStartIsAFailureNotASuccess)
{
    const auto* saved = std::getenv ("PATH");
    // Copied because setenv may change the text that getenv points to.
    const std::string oldPath = saved != nullptr ? saved : "";
    const auto empty = juce::File::createTempFile ("corvane-no-openers");
    empty.createDirectory();
    ::setenv ("PATH", empty.getFullPathName().toRawUTF8(), 1);

    EXPECT_FALSE (launchWithoutShell ({ "xdg-open", offered().page }));
    std::vector<bool> told;
    makeDownloadAction (offered(), launchWithoutShell, [&] (bool opened) { told.push_back (opened); })();
    EXPECT_EQ (told, std::vector<bool> { false });

    ::setenv ("PATH", oldPath.c_str(), 1);
    empty.deleteRecursively();
}
} // namespace
