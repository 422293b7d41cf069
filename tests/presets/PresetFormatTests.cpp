/*
 * Pins down the preset text format from both sides: the exact bytes the writer produces, and which
 * texts the reader takes or refuses, with what code and message. Reader texts are put together
 * from a header, a params and an extras part, then given a matching end line, so a refusal comes
 * from the altered part and not from the checksum. The refusal tables start with a filled output
 * to show that a refusal clears it. The size tests work out their padding from the limits and the
 * length of the fixed lines.
 */
#include "presets/PresetFormat.h"

#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using namespace ostrel::presets;
using corvane::test::presetText;
using corvane::test::productCode;
using corvane::test::warmGlue;

// The reader's code 8 comes with two messages. The one below is for a first line that is not the
// magic word and a version above zero of one to six digits; this one is for the other damage.
const std::string damaged = "The preset file is damaged.";
const std::string notAPreset = "This is not a Ostrel preset.";

// Gives any body its correct end line, so a test reaches the check it aims at.
std::string sealed (const std::string& body)
{
    // The checksum covers the text up to and including the LF before the end line, which itself
    // adds 4 + 16 + 1 = 21 bytes.
    return body + "end " + floatBitsToHex (checksum (body), 16) + "\n";
}

// With its defaults this is the example preset without parameters, lacking its end line. A caller
// replaces one part and leaves the others valid; each part brings its own count line and its last
// LF.
std::string body (const std::string& params = "params 0\n", const std::string& extras = "extras 0\n",
                  const std::string& header = "OSTREL-PRESET 1\nproduct Qd4t\nname Warm Glue\n")
{
    return header + params + extras;
}

// Copies the bits unchanged, which is how the tests get a NaN or an infinity with a known pattern.
float fromBits (uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

// The text is spelled out and not built with the helpers, so a format change made in writer and
// reader alike still fails here. Values are the hex of the float's bits: 0.25 is 3e800000 and 1 is
// 3f800000.
TEST (PresetFormat, WritesTheExampleByteForByte)
{
    EXPECT_EQ (presetText (warmGlue()),
               "OSTREL-PRESET 1\n"
               "product Qd4t\n"
               "name Warm Glue\n"
               "params 2\n"
               "p allsat 3e800000\n"
               "p mix 3f800000\n"
               "extras 0\n"
               "end db0d50480580f859\n");
}

TEST (PresetFormat, ChecksumUsesItsOwnBasis)
{
    // No byte is mixed in for the empty text, so this pins the starting point, and the next line
    // the mixing. A change to either would make presets saved before it unreadable.
    EXPECT_EQ (checksum (""), 0x14650fb0739d0383ull);
    EXPECT_EQ (checksum ("abc"), 0xe16801510db89efdull);
}

TEST (PresetFormat, HexDigits)
{
    EXPECT_EQ (floatBitsToHex (0x3f000000u, 8), "3f000000");
    // Short values are padded with zeros to the width asked for.
    EXPECT_EQ (floatBitsToHex (0xau, 4), "000a");
    uint64_t v = 0;
    EXPECT_TRUE (parseHex ("ffffffffffffffff", v));
    EXPECT_EQ (v, ~0ull);
    EXPECT_TRUE (parseHex ("0", v));
    EXPECT_EQ (v, 0u);

    // One to 16 lower-case digits are accepted. The 17 zeros are refused for their length, though
    // their value would fit.
    for (const char* refused : { "", "A", "3F000000", "g", "00000000000000000", " 1", "-1" })
        EXPECT_FALSE (parseHex (refused, v)) << refused;
}

TEST (PresetFormat, RoundTripsEveryField)
{
    auto p = warmGlue();
    p.params.push_back ({ "neg", -0.5f });
    // The smallest denormal has the bits 00000001. Saving bits and not decimals brings it back
    // exactly.
    p.params.push_back ({ "tiny", std::numeric_limits<float>::denorm_min() });
    p.params.push_back ({ "big", 7.0f });
    std::string every;

    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop. The value then holds each byte once, NUL and LF included.
    for (int b = 0; b < 256; ++b)
        every += (char) b;

    p.extras = { { "all.bytes_-1", every }, { "empty", "" }, { "spaces", "  a b  " } };
    const auto text = presetText (p);
    EXPECT_NE (text.find ("p neg bf000000\n"), std::string::npos);
    // An empty value still leaves the space after its key, and the reader relies on that space to
    // end the key.
    EXPECT_NE (text.find ("x empty \n"), std::string::npos);

    Preset back;
    ASSERT_EQ (readPresetText (text, productCode, back).code, 0);
    EXPECT_EQ (back, p);
}

TEST (PresetFormat, EmptyPresetIsSixLines)
{
    auto p = warmGlue();
    p.params.clear();
    const auto text = presetText (p);
    // The six lines are magic, product, name, two zero counts and the end line. Comparing with
    // sealed also shows that the helpers build the same text as the writer, which the reader tests
    // depend on.
    EXPECT_EQ (text, sealed (body()));
    Preset back;
    EXPECT_EQ (readPresetText (text, productCode, back).code, 0);
    EXPECT_EQ (back, p);
}

TEST (PresetFormat, EscapesExtraValues)
{
    auto p = warmGlue();
    p.params.clear();
    p.extras = { { "k", std::string ("\\\n\r\t\x7f\x01 \xe9", 8) } };
    // A backslash is doubled, and LF and CR get their short forms. TAB, 0x7f and 0x01 become a
    // backslash, x and two lower-case digits; the space and the byte 0xe9 stay raw.
    EXPECT_NE (presetText (p).find ("x k \\\\\\n\\r\\x09\\x7f\\x01 \xe9\n"), std::string::npos);
}

struct WriterCase
{
    const char* label;
    // Applied to a fresh copy of the example preset, so a case states just what it breaks.
    std::function<void (Preset&)> change;
    int code;
    std::string message;
};

TEST (PresetFormat, WriterRefusesInStepOrder)
{
    // As long as one extra may be, 524288 bytes; one more byte is refused by key. Some cases
    // capture it by reference, so it must be declared before the table and outlive it.
    const std::string longValue (maxExtraValueBytes, 'v');
    // The case with both a bad product and an empty name shows that the product is judged first.
    // 4097 and 17 are one above the limits. In the last case each value is within its own limit,
    // but the two together leave no room for the other lines.
    const WriterCase cases[] = {
        { "empty product", [] (Preset& p) { p.product = ""; }, 8, "Bad product code." },
        { "17-byte product", [] (Preset& p) { p.product = std::string (17, 'a'); }, 8, "Bad product code." },
        { "product with a dot", [] (Preset& p) { p.product = "Qd.4"; }, 8, "Bad product code." },
        { "bad product before bad name", [] (Preset& p) { p.product = "x y"; p.name = ""; }, 8, "Bad product code." },
        { "empty name", [] (Preset& p) { p.name = ""; }, 1, "A preset needs a name." },
        { "untrimmed name", [] (Preset& p) { p.name = "  Warm Glue  "; }, 1, "The name must be trimmed before saving." },
        { "4097 parameters", [] (Preset& p) { p.params.assign (4097, { "a", 0.0f }); }, 7, "Too many settings to save." },
        { "17 extras", [] (Preset& p) { p.extras.assign (17, { "k", "" }); }, 7, "Too many settings to save." },
        { "NaN", [] (Preset& p) { p.params[1].value = fromBits (0x7fc00000u); }, 8, "A parameter could not be saved: mix" },
        { "infinity", [] (Preset& p) { p.params[0].value = fromBits (0xff800000u); }, 8, "A parameter could not be saved: allsat" },
        { "id with a space", [] (Preset& p) { p.params[0].id = "a b"; }, 8, "A parameter could not be saved: a b" },
        { "empty id", [] (Preset& p) { p.params[0].id = ""; }, 8, "A parameter could not be saved: " },
        { "129-byte id", [] (Preset& p) { p.params[0].id = std::string (129, 'i'); }, 8, "A parameter could not be saved: " + std::string (129, 'i') },
        { "bad extra key", [] (Preset& p) { p.extras = { { "a b", "" } }; }, 7, "An extra could not be saved: a b" },
        { "oversized extra", [&] (Preset& p) { p.extras = { { "big", longValue + "v" } }; }, 7, "An extra could not be saved: big" },
        { "too large in all", [&] (Preset& p) { p.extras = { { "a", longValue }, { "b", longValue } }; }, 7, "The preset is too large to save." },
    };

    for (const auto& c : cases)
    {
        auto p = warmGlue();
        c.change (p);
        // A refused write must empty the output and not leave the old text, which a caller could
        // otherwise save by mistake.
        std::string text = "left over";
        const auto result = writePresetText (p, text);
        EXPECT_EQ (result.code, c.code) << c.label;
        EXPECT_EQ (result.message, c.message) << c.label;
        EXPECT_TRUE (text.empty()) << c.label;
    }
}

TEST (PresetFormat, WriterSizeLimitKeepsRoomForTheEndLine)
{
    // Text before the end line of exactly 1048544 bytes passes; one byte more does not.
    auto p = warmGlue();
    p.params.clear();
    const auto base = body().size() + std::string ("x k \n").size() * 2;
    // What the two values may hold: the fixed lines take 62 bytes and the two extras 5 each
    // besides their values, so 1048576 - 32 - 72 = 1048472 is left. One value cannot hold that
    // much, hence the split.
    const auto room = maxPresetTextBytes - 32 - base;
    p.extras = { { "k", std::string (maxExtraValueBytes, 'v') }, { "k", std::string (room - maxExtraValueBytes, 'v') } };
    std::string text;
    EXPECT_EQ (writePresetText (p, text).code, 0);
    // The writer keeps 32 bytes free but the end line uses 21, so the longest text it writes is
    // 1048565 bytes.
    EXPECT_EQ (text.size(), maxPresetTextBytes - 32 + 21);
    p.extras[1].value += "v";
    EXPECT_EQ (writePresetText (p, text).message, "The preset is too large to save.");
}

struct ReaderCase
{
    const char* label;
    std::string text;
    int code;
    std::string message;
};

// Refusals in the reader's order: every text is damaged in one place only.
TEST (PresetFormat, ReaderRefusalOrder)
{
    const auto good = presetText (warmGlue());
    std::string crlf = good;

    // After the insert the LF sits at at + 1, so the search goes on from at + 2. Starting any
    // earlier would find the same LF again and never end.
    for (size_t at = crlf.find ('\n'); at != std::string::npos; at = crlf.find ('\n', at + 2))
        crlf.insert (at, "\r");

    // These three put one altered part between valid ones and seal the result, so the checksum
    // matches and cannot be the cause of the refusal.
    const auto withHeader = [] (const std::string& header) { return sealed (body ("params 0\n", "extras 0\n", header)); };
    const auto withParams = [] (const std::string& params) { return sealed (body (params)); };
    const auto withExtras = [] (const std::string& extras) { return sealed (body ("params 0\n", extras)); };
    const auto noEndLf = good.substr (0, good.size() - 1);
    auto badSum = good;
    // The last byte is the LF, so the one before it is the final checksum digit. It is swapped for
    // another valid digit, which leaves the line well formed but wrong.
    badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';

    // Several cases fix the order of the checks. Size comes before NUL, and a CR before the
    // version, so a newer version with CR LF counts as damaged. A newer version is reported from
    // its first line alone, since the rest may follow rules unknown here. A bad name is found
    // before a foreign product, so code 9 needs a sound header.
    const ReaderCase cases[] = {
        { "1 MiB + 1", std::string (maxPresetTextBytes + 1, 'x'), 7, "That file is too large to be a preset." },
        { "1 MiB + 1 before NUL", std::string (maxPresetTextBytes, '\0') + "x", 7, "That file is too large to be a preset." },
        { "NUL", good.substr (0, 20) + '\0' + good.substr (20), 8, damaged },
        { "CR LF", crlf, 8, damaged },
        { "CR before version", "OSTREL-PRESET 2\r\n", 8, damaged },
        { "empty", "", 8, notAPreset },
        { "no LF", "OSTREL-PRESET 1", 8, notAPreset },
        { "version 0", withHeader ("OSTREL-PRESET 0\nproduct Qd4t\nname A\n"), 8, notAPreset },
        { "version with a space", withHeader ("OSTREL-PRESET 1 \nproduct Qd4t\nname A\n"), 8, notAPreset },
        { "no digits", withHeader ("OSTREL-PRESET \nproduct Qd4t\nname A\n"), 8, notAPreset },
        { "seven digits", withHeader ("OSTREL-PRESET 0000001\nproduct Qd4t\nname A\n"), 8, notAPreset },
        { "lower-case magic", withHeader ("ostrel-preset 1\nproduct Qd4t\nname A\n"), 8, notAPreset },
        { "version 2 alone", "OSTREL-PRESET 2\n", 10, "This preset was saved by a newer version of the plugin." },
        { "version 999999, rest damaged", "OSTREL-PRESET 999999\ngarbage", 10, "This preset was saved by a newer version of the plugin." },
        { "no product line", "OSTREL-PRESET 1\n", 8, damaged },
        { "bad product", withHeader ("OSTREL-PRESET 1\nproduct Qd 4t\nname A\n"), 8, damaged },
        { "empty product", withHeader ("OSTREL-PRESET 1\nproduct \nname A\n"), 8, damaged },
        { "other product, bad name", withHeader ("OSTREL-PRESET 1\nproduct Zz9\nname  A\n"), 8, damaged },
        { "name with two spaces", withHeader ("OSTREL-PRESET 1\nproduct Qd4t\nname  A\n"), 8, damaged },
        { "name with trailing space", withHeader ("OSTREL-PRESET 1\nproduct Qd4t\nname A \n"), 8, damaged },
        { "name with a TAB", withHeader ("OSTREL-PRESET 1\nproduct Qd4t\nname A\tB\n"), 8, damaged },
        { "name of 65 characters", withHeader ("OSTREL-PRESET 1\nproduct Qd4t\nname " + std::string (65, 'n') + "\n"), 8, damaged },
        { "other product", withHeader ("OSTREL-PRESET 1\nproduct Zz9\nname A\n"), 9, "This preset belongs to a different plugin." },
        { "count with plus", withParams ("params +1\np a 00000000\n"), 8, damaged },
        { "count with trailing space", withParams ("params 0 \n"), 8, damaged },
        { "count of seven digits", withParams ("params 0000000\n"), 8, damaged },
        { "count 4097", withParams ("params 4097\n"), 8, damaged },
        { "fewer lines than counted", withParams ("params 2\np a 00000000\n"), 8, damaged },
        { "upper-case digits", withParams ("params 1\np a 3F000000\n"), 8, damaged },
        { "seven hex digits", withParams ("params 1\np a 3f00000\n"), 8, damaged },
        { "nine hex digits", withParams ("params 1\np a 3f0000000\n"), 8, damaged },
        { "NaN", withParams ("params 1\np a 7fc00000\n"), 8, damaged },
        { "infinity", withParams ("params 1\np a 7f800000\n"), 8, damaged },
        { "no space after id", withParams ("params 1\np a\n"), 8, damaged },
        { "repeated id", withParams ("params 2\np a 00000000\np a 3f800000\n"), 8, damaged },
        { "wrong tag", withParams ("params 1\nq a 00000000\n"), 8, damaged },
        { "extras count 17", withExtras ("extras 17\n"), 8, damaged },
        { "bad key", withExtras ("extras 1\nx a:b v\n"), 8, damaged },
        { "repeated key", withExtras ("extras 2\nx k a\nx k b\n"), 8, damaged },
        { "lone backslash", withExtras ("extras 1\nx k ab\\\n"), 8, damaged },
        { "bad escape", withExtras ("extras 1\nx k \\x4G\n"), 8, damaged },
        { "short escape", withExtras ("extras 1\nx k \\x4\n"), 8, damaged },
        { "unknown escape", withExtras ("extras 1\nx k \\t\n"), 8, damaged },
        { "no end line", body(), 8, damaged },
        { "end line without LF", noEndLf, 8, damaged },
        { "LF after the end line", good + "\n", 8, damaged },
        { "upper-case checksum", body() + "end " + juce::String (floatBitsToHex (checksum (body()), 16)).toUpperCase().toStdString() + "\n", 8, damaged },
        { "short end line", body() + "end 0\n", 8, damaged },
        { "checksum off by one digit", badSum, 8, damaged },
    };

    for (const auto& c : cases)
    {
        // The name set beforehand must be gone after the refusal, so a caller cannot end up with
        // half a preset.
        Preset out;
        out.name = "stale";
        const auto result = readPresetText (c.text, productCode, out);
        EXPECT_EQ (result.code, c.code) << c.label;
        EXPECT_EQ (result.message, c.message) << c.label;
        EXPECT_EQ (out, Preset()) << c.label;
    }
}

TEST (PresetFormat, ReaderAcceptsItsLatitude)
{
    // Forms the writer does not produce itself but the reader takes, together with values right at
    // the length limit.
    struct Accepted
    {
        const char* label;
        std::string text;
    };

    // Counts may have leading zeros, up to six digits in all; the refusal table has seven. A raw
    // TAB is taken although the writer escapes it.
    const Accepted cases[] = {
        { "version 001", sealed (body ("params 0\n", "extras 0\n", "OSTREL-PRESET 001\nproduct Qd4t\nname A\n")) },
        { "count 0002", sealed (body ("params 0002\np a 00000000\np b bf000000\n")) },
        { "raw TAB in a value", sealed (body ("params 0\n", "extras 1\nx k a\tb\n")) },
        { "value of exactly 512 KiB", sealed (body ("params 0\n", "extras 1\nx k " + std::string (maxExtraValueBytes, 'v') + "\n")) },
        { "escaped value of 512 KiB", sealed (body (
                                          "params 0\n", "extras 1\nx k " + std::string (maxExtraValueBytes / 2, 'v') + [] {
                                              // Builds 262144 escaped line feeds of two characters
                                              // each. With the 262144 plain bytes before them the
                                              // value takes 786432 bytes in the file but 524288
                                              // once decoded, so the limit applies to the decoded
                                              // length.
                                              std::string s;
                                              for (size_t i = 0; i < maxExtraValueBytes / 2; ++i)
                                                  s += "\\n";
                                              return s;
                                          }() + "\n")) },
    };

    for (const auto& c : cases)
    {
        Preset out;
        const auto result = readPresetText (c.text, productCode, out);
        EXPECT_EQ (result.code, 0) << c.label << ": " << result.message;
    }

    Preset out;
    // Index 2 is the raw TAB case, so a case added above it would shift this check to another
    // text.
    ASSERT_EQ (readPresetText (cases[2].text, productCode, out).code, 0);
    EXPECT_EQ (out.extras[0].value, "a\tb");

    // One escaped line feed after a full value makes 524289 decoded bytes, one too many.
    const auto tooLong = sealed (body ("params 0\n", "extras 1\nx k " + std::string (maxExtraValueBytes, 'v') + "\\n\n"));
    EXPECT_EQ (readPresetText (tooLong, productCode, out).code, 8);
}

TEST (PresetFormat, SizeLimitIsExactlyOneMebibyte)
{
    // Pad an extra so the sealed text is exactly 1048576 bytes.
    const auto shell = body ("params 0\n", "extras 2\nx a \nx b \n").size() + 21;
    // The fixed lines, the empty extras and the end line take 72 + 21 = 93 bytes, so the values
    // share 1048483: 524288 in the first and 524195 in the second.
    const auto fill = maxPresetTextBytes - shell;
    const auto text = sealed (body ("params 0\n", "extras 2\nx a " + std::string (maxExtraValueBytes, 'v') + "\nx b "
                                                      + std::string (fill - maxExtraValueBytes, 'w') + "\n"));
    ASSERT_EQ (text.size(), maxPresetTextBytes);
    Preset out;
    // The reader goes up to the full limit, 11 bytes beyond the longest text the writer makes.
    EXPECT_EQ (readPresetText (text, productCode, out).code, 0);
}

TEST (PresetFormat, HeaderReaderStopsAfterTheNameLine)
{
    const auto text = presetText (warmGlue());
    size_t position = 0;
    std::string product, name;
    ASSERT_EQ (readPresetHeader (text, position, product, name).code, 0);
    EXPECT_EQ (product, productCode);
    EXPECT_EQ (name, "Warm Glue");
    // The position is left at the start of the next line, so a caller can go on reading from
    // there.
    EXPECT_EQ (text.substr (position, 9), "params 2\n");

    // It judges only the header: a damaged body and a CR after it pass.
    position = 0;
    // A product other than the expected one passes as well. This function just reports the code,
    // while readPresetText compares it and answers 9.
    EXPECT_EQ (readPresetHeader ("OSTREL-PRESET 1\nproduct Zz\nname A\n\r\r", position, product, name).code, 0);
    EXPECT_EQ (product, "Zz");
}
} // namespace
