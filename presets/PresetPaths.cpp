/*
 * Checks, joins, splits and normalises the paths of preset files purely as strings, without asking
 * the disk. The functions share no state. Those that fill an output argument test their input
 * first, so a refusal leaves the caller's old value in place. Splitting and normalising do no
 * UTF-8 check.
 */
#include "presets/PresetPaths.h"

#include "presets/PresetNames.h"

#include <vector>

namespace ostrel::presets
{
bool utf8ToPath (std::string_view utf8, std::string& path)
{
    if (! isValidUtf8 (utf8))
        return false;

    path.assign (utf8);
    return true;
}

std::string pathToUtf8 (std::string_view path)
{
    return isValidUtf8 (path) ? std::string (path) : std::string();
}

bool joinPath (std::string_view folder, std::string_view fileName, std::string& path)
{
    if (! isValidUtf8 (fileName) || ! isValidUtf8 (folder))
        return false;

    path.assign (folder);

    // An empty folder gives the bare file name, not a name below "/".
    if (! path.empty() && path.back() != '/')
        path += '/';

    path.append (fileName);
    return true;
}

std::string_view fileNameOf (std::string_view path) noexcept
{
    const auto slash = path.rfind ('/');
    return slash == std::string_view::npos ? path : path.substr (slash + 1);
}

std::string folderOf (std::string_view path)
{
    const auto slash = path.rfind ('/');

    if (slash == std::string_view::npos)
        return ".";

    // For "/x" the slash is at 0 and the cut would be empty, so the root is named outright.
    return slash == 0 ? std::string ("/") : std::string (path.substr (0, slash));
}

std::string normalisePath (std::string_view path)
{
    const bool absolute = ! path.empty() && path[0] == '/';
    std::vector<std::string_view> pieces;

    for (size_t start = 0; start <= path.size();)
    {
        auto end = path.find ('/', start);

        if (end == std::string_view::npos)
            end = path.size();

        const auto piece = path.substr (start, end - start);

        if (piece == "..")
        {
            // A ".." cancels the piece before it. With none left, a relative path keeps it and an
            // absolute one drops it: "a/../../c" becomes "../c", "/a/../../c" becomes "/c".
            if (! pieces.empty() && pieces.back() != "..")
                pieces.pop_back();
            else if (! absolute)
                pieces.push_back (piece);
        }
        else if (! piece.empty() && piece != ".")
        {
            pieces.push_back (piece);
        }

        start = end + 1;
    }

    std::string out = absolute ? "/" : "";

    for (size_t i = 0; i < pieces.size(); ++i)
    {
        if (i > 0)
            out += '/';

        out.append (pieces[i]);
    }

    return out.empty() ? std::string (".") : out;
}
} // namespace ostrel::presets
