/*
 * Checks the names given to presets and derives file names from them. Both paths walk the text one
 * code point at a time through decodeUtf8 but treat bad input differently: validatePresetName
 * refuses it with a reason, while presetFileName replaces, trims and shortens until a usable stem
 * results. That stem comes without the extension.
 */
#include "presets/PresetNames.h"

namespace ostrel::presets
{
namespace
{
// Where the stem is cut when it is too long, leaving room for "-" and 8 digits.
constexpr size_t stemCutBytes = 87;

// Besides control characters this refuses invisible marks that change text direction, the line and
// paragraph separators and U+FEFF, with which two different names could look alike.
bool isRefusedInName (uint32_t c) noexcept
{
    return c <= 0x1f || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f
           || (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

bool isReplacedInFileName (uint32_t c) noexcept
{
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
        return true;

    switch (c)
    {
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|':
            return true;
        default:
            return false;
    }
}

// Windows reserves these names whatever follows the first dot, so "con.old" counts too. After
// "com" or "lpt" one digit is needed, plain or a superscript 1 to 3 in UTF-8; "com10" is no match.
bool isDeviceName (std::string_view stem)
{
    const auto folded = foldAscii (stem.substr (0, stem.find ('.')));

    if (folded == "con" || folded == "prn" || folded == "aux" || folded == "nul")
        return true;

    if (folded.size() < 4 || (folded.compare (0, 3, "com") != 0 && folded.compare (0, 3, "lpt") != 0))
        return false;

    const auto rest = std::string_view (folded).substr (3);
    return (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') || rest == "\xc2\xb9" || rest == "\xc2\xb2"
           || rest == "\xc2\xb3";
}

void dropTrailingDotsAndSpaces (std::string& stem)
{
    while (! stem.empty() && (stem.back() == '.' || stem.back() == ' '))
        stem.pop_back();
}
} // namespace

int decodeUtf8 (std::string_view text, size_t position, uint32_t& codePoint) noexcept
{
    if (position >= text.size())
        return 0;

    const auto lead = (unsigned char) text[position];

    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }

    int length;
    uint32_t value, minimum;

    if (lead >= 0xc0 && lead <= 0xdf)
        length = 2, value = lead & 0x1fu, minimum = 0x80;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3, value = lead & 0x0fu, minimum = 0x800;
    else if (lead >= 0xf0 && lead <= 0xf7)
        length = 4, value = lead & 0x07u, minimum = 0x10000;
    else
        return 0;

    if (text.size() - position < (size_t) length)
        return 0;

    for (int i = 1; i < length; ++i)
    {
        const auto next = (unsigned char) text[position + (size_t) i];

        if (next < 0x80 || next > 0xbf)
            return 0;

        // Each following byte adds six bits: c3 a9 starts with 3, then gives 3 * 64 + 0x29 = 0xe9.
        value = (value << 6) | (next & 0x3fu);
    }

    // Refuses a value that a shorter form could hold, surrogates and anything past U+10FFFF: bytes
    // c0 af decode to 0x2f, below the minimum 0x80.
    if (value < minimum || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
        return 0;

    codePoint = value;
    return length;
}

bool isValidUtf8 (std::string_view text) noexcept
{
    uint32_t c;

    for (size_t i = 0; i < text.size();)
    {
        const int length = decodeUtf8 (text, i, c);

        if (length == 0)
            return false;

        i += (size_t) length;
    }

    return true;
}

std::string foldAscii (std::string_view text)
{
    std::string out (text);

    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');

    return out;
}

Result validatePresetName (std::string_view name, std::string& trimmed)
{
    trimmed.clear();

    if (! isValidUtf8 (name))
        return Result::failure (codeBadName, "That name is not valid text.");

    const auto first = name.find_first_not_of (' ');

    if (first == std::string_view::npos)
        return Result::failure (codeBadName, "A preset needs a name.");

    const auto inner = name.substr (first, name.find_last_not_of (' ') - first + 1);
    size_t characters = 0;
    bool onlyDots = true;
    uint32_t c = 0;

    for (size_t i = 0; i < inner.size(); ++characters)
    {
        // The text passed isValidUtf8 above, so the length is never 0 and the loop ends.
        // `characters` counts code points, not bytes.
        i += (size_t) decodeUtf8 (inner, i, c);

        if (isRefusedInName (c))
            return Result::failure (codeBadName, "Preset names cannot contain control characters.");

        onlyDots = onlyDots && c == '.';
    }

    if (characters > maxPresetNameCharacters)
        return Result::failure (codeBadName, "Preset names can be up to 64 characters.");

    if (onlyDots)
        return Result::failure (codeBadName, "Please use letters or numbers in the name.");

    trimmed.assign (inner);
    return Result::success();
}

std::string presetFileName (std::string_view name)
{
    std::string stem;
    stem.reserve (name.size());

    for (size_t i = 0; i < name.size();)
    {
        uint32_t c = 0;
        const int length = decodeUtf8 (name, i, c);

        if (length == 0)
        {
            // A byte that starts no valid character costs one "_" and one step, so decoding
            // resumes at the very next byte.
            stem += '_';
            ++i;
            continue;
        }

        if (isReplacedInFileName (c))
            stem += '_';
        else
            stem.append (name.substr (i, (size_t) length));

        i += (size_t) length;
    }

    if (! stem.empty() && stem[0] == '.')
        stem[0] = '_';

    dropTrailingDotsAndSpaces (stem);

    if (stem.empty())
        stem = "preset";

    // Comes after the trimming, which can uncover a device name ("con." becomes "con"), and before
    // the length check, which must count the added "_".
    if (isDeviceName (stem))
        stem.insert (0, "_");

    if (stem.size() > maxFileStemBytes)
    {
        size_t cut = stemCutBytes;

        // Steps back while the first byte to be dropped is a continuation byte, so no character is
        // split.
        while (cut > 0 && ((unsigned char) stem[cut] & 0xc0) == 0x80)
            --cut;

        stem.resize (cut);
        dropTrailingDotsAndSpaces (stem);
        // The digits come from the whole name, so long names with the same start get different
        // stems unless the low 32 bits of their checksums agree.
        stem += "-" + floatBitsToHex (checksum (name) & 0xffffffffu, 8);
    }

    return stem;
}

bool hasPresetExtension (std::string_view fileName) noexcept
{
    // The extension alone does not count; at least one byte must stand before it.
    if (fileName.size() <= presetExtension.size())
        return false;

    const auto tail = fileName.substr (fileName.size() - presetExtension.size());

    for (size_t i = 0; i < tail.size(); ++i)
    {
        char c = tail[i];

        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');

        if (c != presetExtension[i])
            return false;
    }

    return true;
}
} // namespace ostrel::presets
