/*
 * Turns a Preset into line-based text and back. The writer lays down a version line, the product,
 * the name, a counted list of parameters, a counted list of extras, and an end line holding a
 * checksum of the bytes before it. The reader takes the lines in that order through one shared
 * `position`, which moves past each line consumed, and stops at the first that breaks a rule.
 * writePresetText and readPresetText build their result in a local and hand it over at the end, so
 * a failure leaves the output empty. A change to the layout has to be made on both sides.
 */
#include "presets/PresetFormat.h"

#include "presets/PresetNames.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace ostrel::presets
{
namespace
{
constexpr std::string_view magic = "OSTREL-PRESET ";
// Both constants shape the stored checksum: with either changed, files already written would fail
// the end-line check.
constexpr uint64_t checksumBasis = 0x14650fb0739d0383ull;
constexpr uint64_t fnvPrime = 0x100000001b3ull;
constexpr int formatVersion = 1;
constexpr int maxCountDigits = 6;
// Room the writer keeps free below the size limit for the end line.
constexpr size_t endLineReserve = 32;

const char* const damaged = "The preset file is damaged.";

uint32_t floatBits (float f) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}

float bitsToFloat (uint32_t bits) noexcept
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

// A float whose exponent bits are all set is an infinity or a NaN: 0x7f800000 is refused,
// 0x3f800000 (1.0f) passes.
bool isFiniteBits (uint32_t bits) noexcept { return (bits & 0x7f800000u) != 0x7f800000u; }

bool isHexDigit (char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// 1 to 6 decimal digits, leading zeros allowed, nothing else.
bool parseCount (std::string_view digits, uint32_t& value) noexcept
{
    // Six digits reach at most 999999, so the sum below cannot overflow. A bad character later on
    // leaves a partial number in `value` (12 for "12a"), which is meaningful only on true.
    if (digits.empty() || digits.size() > (size_t) maxCountDigits)
        return false;

    value = 0;

    for (char c : digits)
    {
        if (c < '0' || c > '9')
            return false;

        value = value * 10 + (uint32_t) (c - '0');
    }

    return true;
}

// The line from `position` to the next LF (excluded); false when no LF follows.
bool nextLine (std::string_view text, size_t& position, std::string_view& line) noexcept
{
    if (position >= text.size())
        return false;

    const auto end = text.find ('\n', position);

    // A last line without its LF is refused, so text cut off inside a line is noticed; `position`
    // stays where it was.
    if (end == std::string_view::npos)
        return false;

    line = text.substr (position, end - position);
    position = end + 1;
    return true;
}

bool startsWith (std::string_view text, std::string_view prefix) noexcept
{
    return text.size() >= prefix.size() && text.compare (0, prefix.size(), prefix) == 0;
}

// A line "<word> <count>" with the count at most `limit`.
bool readCountLine (std::string_view text, size_t& position, std::string_view word, uint32_t limit, uint32_t& count)
{
    std::string_view line;

    if (! nextLine (text, position, line) || ! startsWith (line, word))
        return false;

    return parseCount (line.substr (word.size()), count) && count <= limit;
}

// "<tag><field> <rest>": the field runs to the first space after the tag.
bool splitTaggedLine (std::string_view line, std::string_view tag, std::string_view& field, std::string_view& rest)
{
    if (! startsWith (line, tag))
        return false;

    const auto body = line.substr (tag.size());
    // The first space ends the field, and later spaces stay in `rest`: "x note a b" gives "note"
    // and "a b". An empty field gets through here and is refused by the id and key checks.
    const auto space = body.find (' ');

    if (space == std::string_view::npos)
        return false;

    field = body.substr (0, space);
    rest = body.substr (space + 1);
    return true;
}

// Keeps a value on one line and free of the raw CR and NUL bytes that readPresetText refuses. The
// backslash is doubled so that unescapeExtraValue can tell it from an escape; byte 0x1b becomes
// "\x1b", while bytes from 0x80 up pass unchanged.
void escapeExtraValue (std::string_view value, std::string& out)
{
    for (unsigned char c : value)
    {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7f)
            out += "\\x" + floatBitsToHex (c, 2);
        else
            out += (char) c;
    }
}

struct StringViewHash
{
    size_t operator() (std::string_view s) const noexcept { return std::hash<std::string_view>() (s); }
};
} // namespace

bool ParamValue::operator== (const ParamValue& other) const
{
    // Comparing bits makes 0.0f and -0.0f differ and a NaN equal to itself, so equality means the
    // same saved digits.
    return id == other.id && floatBits (value) == floatBits (other.value);
}

uint64_t checksum (std::string_view bytes) noexcept
{
    uint64_t state = checksumBasis;

    for (unsigned char c : bytes)
    {
        state ^= c;
        state *= fnvPrime;
    }

    return state;
}

// Fills from the right, four bits a digit, so the result is padded with zeros and drops high bits
// that do not fit: 0x1b with 8 digits is "0000001b". A count of zero or less gives an empty
// string.
std::string floatBitsToHex (uint64_t bits, int digits)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out ((size_t) std::max (digits, 0), '0');

    for (int i = digits - 1; i >= 0; --i)
    {
        out[(size_t) i] = hex[bits & 0xf];
        bits >>= 4;
    }

    return out;
}

// Sixteen digits fill 64 bits exactly, hence the limit. Upper-case digits are refused, as the
// writer makes none, and `value` is left alone on failure.
bool parseHex (std::string_view digits, uint64_t& value) noexcept
{
    if (digits.empty() || digits.size() > 16)
        return false;

    uint64_t v = 0;

    for (char c : digits)
    {
        if (! isHexDigit (c))
            return false;

        v = (v << 4) | (uint64_t) (c <= '9' ? c - '0' : c - 'a' + 10);
    }

    value = v;
    return true;
}

static bool isCodeCharacter (char c, bool allowDot) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
           || (allowDot && c == '.');
}

bool isValidExtraKey (std::string_view key) noexcept
{
    if (key.empty() || key.size() > maxExtraKeyBytes)
        return false;

    for (char c : key)
        if (! isCodeCharacter (c, true))
            return false;

    return true;
}

bool isValidProductCode (std::string_view product) noexcept
{
    if (product.empty() || product.size() > maxProductBytes)
        return false;

    for (char c : product)
        if (! isCodeCharacter (c, false))
            return false;

    return true;
}

bool isValidParamId (std::string_view id) noexcept
{
    if (id.empty() || id.size() > maxParamIdBytes)
        return false;

    for (unsigned char c : id)
        if (c < 0x21 || c > 0x7e)
            return false;

    return true;
}

bool unescapeExtraValue (std::string_view escaped, std::string& value)
{
    value.clear();

    for (size_t i = 0; i < escaped.size(); ++i)
    {
        const char c = escaped[i];

        if (c != '\\')
        {
            value += c;
        }
        else
        {
            if (i + 1 >= escaped.size())
                return false;

            const char kind = escaped[++i];

            if (kind == '\\')
                value += '\\';
            else if (kind == 'n')
                value += '\n';
            else if (kind == 'r')
                value += '\r';
            else if (kind == 'x')
            {
                uint64_t byte = 0;

                // `i` stands on the "x" here, so three bytes must remain, itself and two digits:
                // in "\x1b" `i` is 1 and 4 - 1 is 3.
                if (escaped.size() - i < 3 || ! parseHex (escaped.substr (i + 1, 2), byte))
                    return false;

                value += (char) byte;
                i += 2;
            }
            else
                return false;
        }

        if (value.size() > maxExtraValueBytes)
            return false;
    }

    return true;
}

Result writePresetText (const Preset& preset, std::string& text)
{
    text.clear();

    if (! isValidProductCode (preset.product))
        return Result::failure (codeDamaged, "Bad product code.");

    std::string trimmed;

    if (auto named = validatePresetName (preset.name, trimmed); ! named.ok())
        return named;

    // readPresetHeader refuses a stored name with outer spaces, so one is not written.
    if (trimmed != preset.name)
        return Result::failure (codeBadName, "The name must be trimmed before saving.");

    if (preset.params.size() > maxPresetParams || preset.extras.size() > maxPresetExtras)
        return Result::failure (codeTooLarge, "Too many settings to save.");

    std::string out;
    out.reserve (64 + preset.name.size() + preset.params.size() * 24);
    out += magic;
    out += std::to_string (formatVersion) + "\n";
    out += "product " + preset.product + "\n";
    out += "name " + preset.name + "\n";
    out += "params " + std::to_string (preset.params.size()) + "\n";

    for (const auto& p : preset.params)
    {
        if (! isValidParamId (p.id) || ! isFiniteBits (floatBits (p.value)))
            return Result::failure (codeDamaged, "A parameter could not be saved: " + p.id);

        out += "p " + p.id + " " + floatBitsToHex (floatBits (p.value), 8) + "\n";
    }

    out += "extras " + std::to_string (preset.extras.size()) + "\n";

    for (const auto& x : preset.extras)
    {
        if (! isValidExtraKey (x.key) || x.value.size() > maxExtraValueBytes)
            return Result::failure (codeTooLarge, "An extra could not be saved: " + x.key);

        out += "x " + x.key + " ";
        escapeExtraValue (x.value, out);
        out += "\n";
    }

    // The end line takes 21 bytes ("end ", 16 digits, LF), which fits the reserve, so the finished
    // text stays within the limit that readPresetText checks.
    if (out.size() + endLineReserve > maxPresetTextBytes)
        return Result::failure (codeTooLarge, "The preset is too large to save.");

    out += "end " + floatBitsToHex (checksum (out), 16) + "\n";
    text = std::move (out);
    return Result::success();
}

Result readPresetHeader (std::string_view text, size_t& position, std::string& product, std::string& name)
{
    std::string_view line;
    uint32_t version = 0;

    if (! nextLine (text, position, line) || line.size() < magic.size() || ! startsWith (line, magic)
        || ! parseCount (line.substr (magic.size()), version) || version < 1)
        return Result::failure (codeDamaged, "This is not a Ostrel preset.");

    // Tested before anything after the version line, so a newer layout is reported as newer and
    // not as damaged.
    if (version > (uint32_t) formatVersion)
        return Result::failure (codeNewerVersion, "This preset was saved by a newer version of the plugin.");

    if (! nextLine (text, position, line) || ! startsWith (line, "product ")
        || ! isValidProductCode (line.substr (8)))
        return Result::failure (codeDamaged, damaged);

    product.assign (line.substr (8));

    if (! nextLine (text, position, line) || ! startsWith (line, "name "))
        return Result::failure (codeDamaged, damaged);

    const auto stored = line.substr (5);
    std::string trimmed;

    if (! validatePresetName (stored, trimmed).ok() || trimmed != stored)
        return Result::failure (codeDamaged, damaged);

    name = std::move (trimmed);
    return Result::success();
}

Result readPresetText (std::string_view text, std::string_view expectedProduct, Preset& preset)
{
    preset = {};

    if (text.size() > maxPresetTextBytes)
        return Result::failure (codeTooLarge, "That file is too large to be a preset.");

    // The writer puts neither byte into a file, so a raw one means the text was altered, for
    // example by line-ending conversion.
    if (text.find ('\0') != std::string_view::npos || text.find ('\r') != std::string_view::npos)
        return Result::failure (codeDamaged, damaged);

    Preset parsed;
    size_t position = 0;

    if (auto header = readPresetHeader (text, position, parsed.product, parsed.name); ! header.ok())
        return header;

    // Decided before the body is read: a file for another product gets this code even when its
    // later lines are damaged.
    if (parsed.product != expectedProduct)
        return Result::failure (codeOtherProduct, "This preset belongs to a different plugin.");

    uint32_t count = 0;

    if (! readCountLine (text, position, "params ", (uint32_t) maxPresetParams, count))
        return Result::failure (codeDamaged, damaged);

    // Repeats are found through a hash set so reading stays linear in the text.
    std::unordered_set<std::string_view, StringViewHash> seen;
    // The count is already held to maxPresetParams, so a damaged number cannot reserve much
    // memory. `seen` holds views into `text`, not into the strings stored here.
    parsed.params.reserve (count);
    std::string_view line, field, rest;

    for (uint32_t i = 0; i < count; ++i)
    {
        uint64_t bits = 0;

        // Exactly 8 digits are required, so the casts to 32 bits lose nothing.
        if (! nextLine (text, position, line) || ! splitTaggedLine (line, "p ", field, rest) || ! isValidParamId (field)
            || rest.size() != 8 || ! parseHex (rest, bits) || ! isFiniteBits ((uint32_t) bits)
            || ! seen.insert (field).second)
            return Result::failure (codeDamaged, damaged);

        parsed.params.push_back ({ std::string (field), bitsToFloat ((uint32_t) bits) });
    }

    if (! readCountLine (text, position, "extras ", (uint32_t) maxPresetExtras, count))
        return Result::failure (codeDamaged, damaged);

    // Ids and extra keys are separate sets; a key may equal an id.
    seen.clear();

    for (uint32_t i = 0; i < count; ++i)
    {
        std::string value;

        if (! nextLine (text, position, line) || ! splitTaggedLine (line, "x ", field, rest) || ! isValidExtraKey (field)
            || ! unescapeExtraValue (rest, value) || ! seen.insert (field).second)
            return Result::failure (codeDamaged, damaged);

        parsed.extras.push_back ({ std::string (field), std::move (value) });
    }

    const auto endStart = position;
    uint64_t stored = 0;

    // 20 is "end " plus 16 digits. `position` must have reached the end of the text, so bytes
    // after the end line are refused, and the checksum runs up to `endStart`, just as it did when
    // written.
    if (! nextLine (text, position, line) || ! startsWith (line, "end ") || line.size() != 20
        || ! parseHex (line.substr (4), stored) || position != text.size()
        || checksum (text.substr (0, endStart)) != stored)
        return Result::failure (codeDamaged, damaged);

    preset = std::move (parsed);
    return Result::success();
}
} // namespace ostrel::presets
