#pragma once

#include "presets/PresetFormat.h"

#include <string>
#include <string_view>

// Preset names, the file names made from them and the preset file extension. Pure
// functions over UTF-8 byte strings; any thread.
namespace ostrel::presets
{
inline constexpr std::string_view presetExtension = ".ospreset";
inline constexpr size_t maxPresetNameCharacters = 64;
inline constexpr size_t maxFileStemBytes = 96;

// Code 0 with the name without its outer spaces in `trimmed`, or code 1 with the
// reason and `trimmed` empty.
Result validatePresetName (std::string_view name, std::string& trimmed);
// One safe file-name component (never empty, no "/", no leading dot); names that
// differ only in replaced characters share it.
std::string presetFileName (std::string_view name);
bool hasPresetExtension (std::string_view fileName) noexcept;

// Length of the valid UTF-8 character starting at `position` with its code point, or 0
// when the bytes there form none (overlong forms and surrogates included).
int decodeUtf8 (std::string_view text, size_t position, uint32_t& codePoint) noexcept;
bool isValidUtf8 (std::string_view text) noexcept;
// A-Z folded to a-z, every other byte unchanged.
std::string foldAscii (std::string_view text);
} // namespace ostrel::presets
