/*
 * Runs tables of literal UTF-8 bytes through the name validator, the name-to-file-stem mapping and
 * the extension test. Validation may refuse a name and hands back a code, a message and the
 * trimmed text, while the stem mapping refuses nothing and turns whatever bytes it gets into a
 * usable file name. The expected strings are spelled out as bytes, because both the character
 * limit and the byte limit depend on the encoding. No test here touches the disk.
 */
#include "presets/PresetNames.h"

#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace ostrel::presets;

// Counts pieces, not bytes: a two-byte character repeated 64 times gives 128 bytes. Zero or a
// negative count gives an empty string.
std::string repeat (const std::string& piece, int times)
{
    std::string out;

    for (int i = 0; i < times; ++i)
        out += piece;

    return out;
}

struct NameCase
{
    const char* label;
    std::string name;
    int code;
    // Holds the expected trimmed name when code is 0, otherwise the expected message.
    std::string messageOrTrimmed;
};

// The rows fix the order of the checks as well as their outcome. 70 letters plus a direction mark
// are over the length limit, yet the control message wins. Length counts characters after
// decoding, so 64 e-acutes pass with 128 bytes and 65 fail. Only spaces are trimmed; a leading TAB
// is still refused.
TEST (PresetNames, ValidationTable)
{
    const std::string control = "Preset names cannot contain control characters.";
    const NameCase cases[] = {
        { "trimmed", "  Warm Glue  ", 0, "Warm Glue" },
        { "inner spaces stay", "a  b", 0, "a  b" },
        { "64 e-acutes", repeat ("\xc3\xa9", 64), 0, repeat ("\xc3\xa9", 64) },
        { "dot space dot", ". .", 0, ". ." },
        { "emoji", "\xf0\x9f\x8e\x9b Desk", 0, "\xf0\x9f\x8e\x9b Desk" },
        { "empty", "", 1, "A preset needs a name." },
        { "spaces only", "    ", 1, "A preset needs a name." },
        { "TAB", "a\tb", 1, control },
        { "leading TAB is not trimmed", "\tab", 1, control },
        { "line feed", "a\nb", 1, control },
        { "DEL", "a\x7f", 1, control },
        { "C1 control", "a\xc2\x85", 1, control },
        { "Arabic letter mark", "a\xd8\x9c", 1, control },
        { "RLM", "a\xe2\x80\x8f", 1, control },
        { "LRO", "a\xe2\x80\xad", 1, control },
        { "isolate", "a\xe2\x81\xa6", 1, control },
        { "BOM", "\xef\xbb\xbf"
                 "a",
          1, control },
        { "control before length", repeat ("a", 70) + "\xe2\x80\x8f", 1, control },
        { "65 characters", repeat ("\xc3\xa9", 65), 1, "Preset names can be up to 64 characters." },
        { "three dots", "...", 1, "Please use letters or numbers in the name." },
        { "overlong NUL", "a\xc0\x80", 1, "That name is not valid text." },
        { "surrogate", "a\xed\xa0\x80", 1, "That name is not valid text." },
        { "lone e9", "caf\xe9", 1, "That name is not valid text." },
        { "above U+10FFFF", "\xf4\x90\x80\x80", 1, "That name is not valid text." },
        { "cut sequence", "a\xe2\x82", 1, "That name is not valid text." },
        { "invalid before spaces", "  \xff  ", 1, "That name is not valid text." },
    };

    for (const auto& c : cases)
    {
        // Starting from a stale value shows that the validator itself clears the output on
        // failure.
        std::string trimmed = "stale";
        const auto result = validatePresetName (c.name, trimmed);
        EXPECT_EQ (result.code, c.code) << c.label;

        if (c.code == 0)
        {
            EXPECT_EQ (trimmed, c.messageOrTrimmed) << c.label;
            EXPECT_TRUE (result.message.empty()) << c.label;
        }
        else
        {
            EXPECT_EQ (result.message, c.messageOrTrimmed) << c.label;
            EXPECT_TRUE (trimmed.empty()) << c.label;
        }
    }
}

struct StemCase
{
    const char* label;
    std::string name;
    std::string stem;
};

TEST (PresetNames, FileNameStems)
{
    // 40 signs of three bytes make 120 bytes. Of the 96 allowed, the suffix takes 9, leaving 87,
    // which is exactly 29 whole signs.
    const auto euroName = repeat ("\xe2\x82\xac", 40);
    const auto eName = repeat ("\xc3\xa9", 50);
    // Builds a dash plus eight hex digits from the checksum of the whole name, so the part that
    // was cut off still counts. The euro row spells its digits out, which pins the checksum
    // independently of this helper.
    const auto suffix = [] (const std::string& name) { return "-" + floatBitsToHex (checksum (name) & 0xffffffffu, 8); };

    // A valid control character becomes one underscore even when it takes two bytes, whereas
    // invalid text gives one underscore per byte. A cut never splits a character: 50 e-acutes keep
    // 43, or 86 bytes, because a 44th would pass 87. Spaces left at the cut are dropped before the
    // suffix is added.
    const StemCase cases[] = {
        { "plain", "Warm Glue", "Warm Glue" },
        { "question mark", "Bass?", "Bass_" },
        { "star", "Bass*", "Bass_" },
        { "slash and colon", "a/b:c", "a_b_c" },
        { "all nine", "\"*/:<>?\\|", "_________" },
        { "controls", "a\x01\x1f\x7f\xc2\x9f", "a____" },
        { "leading dot", ".hidden", "_hidden" },
        { "only the first dot", "..x", "_.x" },
        { "trailing dots", "Warm...", "Warm" },
        { "trailing spaces and dots", "Warm . .", "Warm" },
        { "dot space dot", ". .", "_" },
        { "nothing left", " ", "preset" },
        { "CON", "CON", "_CON" },
        { "con.mix", "con.mix", "_con.mix" },
        { "nul", "nul", "_nul" },
        { "COM1", "COM1", "_COM1" },
        { "lpt9", "lpt9", "_lpt9" },
        { "LPT superscript three", "LPT\xc2\xb3", "_LPT\xc2\xb3" },
        { "com10", "com10", "com10" },
        { "con2", "con2", "con2" },
        { "invalid bytes", "a\xff\xc0\x80", "a___" },
        { "surrogate", "\xed\xa0\x80x", "___x" },
        { "letters of every script", "\xd0\x96\xe6\xbc\xa2 \xce\xb1", "\xd0\x96\xe6\xbc\xa2 \xce\xb1" },
        { "96 bytes stay", repeat ("a", 96), repeat ("a", 96) },
        { "97 bytes are cut", repeat ("a", 97), repeat ("a", 87) + suffix (repeat ("a", 97)) },
        { "40 euro signs", euroName, repeat ("\xe2\x82\xac", 29) + "-17f1cb83" },
        { "50 e-acutes", eName, repeat ("\xc3\xa9", 43) + suffix (eName) },
        { "cut drops trailing spaces", repeat ("a", 80) + repeat (" ", 10) + repeat ("b", 10), repeat ("a", 80) + suffix (repeat ("a", 80) + repeat (" ", 10) + repeat ("b", 10)) },
    };

    for (const auto& c : cases)
    {
        const auto stem = presetFileName (c.name);
        EXPECT_EQ (stem, c.stem) << c.label;

        // One safe component on this platform.
        EXPECT_FALSE (stem.empty()) << c.label;
        EXPECT_LE (stem.size(), maxFileStemBytes) << c.label;
        EXPECT_NE (stem[0], '.') << c.label;
        EXPECT_EQ (stem.find ('/'), std::string::npos) << c.label;
        EXPECT_EQ (stem.find ('\0'), std::string::npos) << c.label;
        EXPECT_TRUE (isValidUtf8 (stem)) << c.label;
    }

    // 87 bytes of signs plus the 9-byte suffix fill the limit exactly.
    EXPECT_EQ (presetFileName (euroName).size(), 96u);
}

TEST (PresetNames, LongNamesDifferingLateGetDifferentStems)
{
    const auto a = std::string (90, 'x') + "one";
    const auto b = std::string (90, 'x') + "two";
    EXPECT_NE (presetFileName (a), presetFileName (b));
}

// Tries each byte alone, tripled, and between a letter and a trailing dot. Bytes from 0x80 up are
// invalid UTF-8 in all three shapes, and building with std::string keeps the zero byte inside the
// name.
TEST (PresetNames, EveryByteMakesOneSafeComponent)
{
    // Any bytes at all: still one component, never "." or "..", never over the limit.
    for (int b = 0; b < 256; ++b)
        for (const auto& name : { std::string (1, (char) b), std::string (3, (char) b), "x" + std::string (1, (char) b) + "." })
        {
            const auto stem = presetFileName (name);
            EXPECT_TRUE (! stem.empty() && stem != "." && stem != ".." && stem[0] != '.'
                         && stem.find ('/') == std::string::npos && stem.find ('\0') == std::string::npos
                         && isValidUtf8 (stem) && stem.size() <= maxFileStemBytes)
                << "byte " << b;
        }
}

// Case does not matter, but something must precede the dot and the extension must come last, which
// keeps temporary and backup names out.
TEST (PresetNames, Extension)
{
    for (const char* yes : { "x.ospreset", "A.OSPRESET", "Warm Glue.OsPreset" })
        EXPECT_TRUE (hasPresetExtension (yes)) << yes;

    for (const char* no : { ".ospreset", "ospreset", "x.ospreset.tmp-4242-0", "x.ospreset.bak-1-2", "x.preset", "" })
        EXPECT_FALSE (hasPresetExtension (no)) << no;
}
} // namespace
