#pragma once

#include <string>
#include <string_view>

// Paths of preset files. On this platform a path is the UTF-8 byte string itself; the
// conversions only refuse bytes that are not valid UTF-8, so that a name the user never
// typed cannot reach the file system.
namespace ostrel::presets
{
bool utf8ToPath (std::string_view utf8, std::string& path);
// The UTF-8 form of a path, or "" when it is not valid UTF-8.
std::string pathToUtf8 (std::string_view path);
// `folder` joined with one file name; false when the name is not valid UTF-8.
bool joinPath (std::string_view folder, std::string_view fileName, std::string& path);
// The part after the last "/", and the part up to it ("" and "." have none).
std::string_view fileNameOf (std::string_view path) noexcept;
std::string folderOf (std::string_view path);
// Lexically normal: repeated "/" and "." pieces dropped, a piece followed by ".."
// removed, no trailing "/" (except for "/" itself). Never touches the disk.
std::string normalisePath (std::string_view path);
} // namespace ostrel::presets
