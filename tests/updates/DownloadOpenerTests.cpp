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

// "Download" on a desktop whose openers start or not: what was tried and what the action says.
TEST (DownloadOpeners, FallsBackToGioAndReportsWhetherAnyStarted)
{
    struct Case
    {
        const char* name;
        bool xdgOpenStarts, gioStarts;
        int tries;
        bool reported;
    };

    const Case cases[] = {
        { "xdg-open starts", true, true, 1, true },
        { "only gio starts", false, true, 2, true },
        { "none starts", false, false, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<juce::StringArray> tried;
        const bool started = makeDownloadAction (offered(), [&] (const juce::StringArray& arguments) {
            tried.push_back (arguments);
            return arguments[0] == "xdg-open" ? c.xdgOpenStarts : c.gioStarts;
        })();

        EXPECT_EQ (started, c.reported);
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
    const std::string oldPath = saved != nullptr ? saved : "";
    const auto empty = juce::File::createTempFile ("corvane-no-openers");
    empty.createDirectory();
    ::setenv ("PATH", empty.getFullPathName().toRawUTF8(), 1);

    EXPECT_FALSE (launchWithoutShell ({ "xdg-open", offered().page }));
    EXPECT_FALSE (makeDownloadAction (offered())());

    ::setenv ("PATH", oldPath.c_str(), 1);
    empty.deleteRecursively();
}
} // namespace
