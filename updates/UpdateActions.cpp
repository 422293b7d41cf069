#include "updates/UpdateActions.h"

#include "ui-toolkit/DesktopOpener.h"
#include "updates/UpdateEndpoint.h"

namespace ostrel::updates
{
namespace
{
constexpr const char* safeScheme = "https://";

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

bool launchWithoutShell (const juce::StringArray& arguments, moskin7::ui::ProgramEnded ended)
{
    moskin7::ui::ProgramArguments program;

    for (const auto& a : arguments)
        program.push_back (a.toStdString());

    return moskin7::ui::startProgram (program, std::move (ended));
}

std::function<void()> makeDownloadAction (const UpdateInfo& info, Launcher launcher, moskin7::ui::OpenOutcome outcome)
{
    return [target = downloadTarget (info), launch = std::move (launcher), tell = std::move (outcome)] {
        // The maker's page is a setting of the build; it is checked like an offered one.
        if (launch == nullptr || ! isSafeBrowserUrl (target))
        {
            if (tell)
                tell (false);

            return;
        }

        // The starter may run on the waiting thread of a failed opener, so it owns its launcher.
        moskin7::ui::openOnDesktop (target.toStdString(), tell, [launch] (const moskin7::ui::ProgramArguments& command, moskin7::ui::ProgramEnded ended) {
            juce::StringArray arguments;

            for (const auto& a : command)
                arguments.add (juce::String::fromUTF8 (a.c_str()));

            return launch (arguments, std::move (ended));
        });
    };
}
} // namespace ostrel::updates
