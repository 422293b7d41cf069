#include "updates/UpdateActions.h"

#include "updates/UpdateEndpoint.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace ostrel::updates
{
namespace
{
constexpr const char* browserOpener = "xdg-open";
constexpr const char* safeScheme = "https://";

// How often a reaper looks whether its program ended: soon at first, since xdg-open
// usually hands over at once, then seldom for one that stays with its browser.
constexpr int firstReapCheckMs = 10;
constexpr int longestReapCheckMs = 1000;

bool isUrlSafeCharacter (juce::juce_wchar c) noexcept
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;

    // RFC 3986's unreserved and reserved characters and the percent sign, without the
    // single quote a shell or a desktop file would read as quoting.
    static constexpr const char* allowed = "-._~:/?#[]@!&()*+,;=%";

    for (const char* a = allowed; *a != 0; ++a)
        if (c == (juce::juce_wchar) *a)
            return true;

    return false;
}
} // namespace

bool isSafeBrowserUrl (const juce::String& url)
{
    if (! url.startsWith (safeScheme))
        return false;

    const auto rest = url.substring ((int) std::char_traits<char>::length (safeScheme));

    if (rest.isEmpty() || rest.startsWithChar ('/'))
        return false;

    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isUrlSafeCharacter (*p))
            return false;

    return true;
}

juce::String downloadTarget (const UpdateInfo& info)
{
    if (info.page.isNotEmpty() && isSafeBrowserUrl (info.page))
        return info.page;

    return makerDownloadPage();
}

bool launchWithoutShell (const juce::StringArray& arguments)
{
    auto process = std::make_unique<juce::ChildProcess>();

    // No stream flags: the program's output goes to /dev/null, not into a pipe nobody reads.
    if (arguments.isEmpty() || ! process->start (arguments, 0))
        return false;

    try
    {
        std::thread ([child = std::move (process)] {
            int waitMs = firstReapCheckMs;

            // isRunning collects the exit status, so the ended program leaves no zombie.
            while (child->isRunning())
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (waitMs));
                waitMs = std::min (waitMs * 2, longestReapCheckMs);
            }
        }).detach();
    }
    catch (...)
    {
        // Without a reaper the ended program stays a zombie until the application exits.
    }

    return true;
}

std::function<void()> makeDownloadAction (const UpdateInfo& info, Launcher launcher)
{
    return [target = downloadTarget (info), launch = std::move (launcher)] {
        // The maker's page is a setting of the build; it is checked like an offered one.
        if (launch == nullptr || ! isSafeBrowserUrl (target))
            return;

        launch (juce::StringArray { browserOpener, target });
    };
}
} // namespace ostrel::updates
