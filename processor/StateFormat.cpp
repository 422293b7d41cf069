/*
 * Screens a saved state's bytes before the XML parser sees them, and converts property text to
 * numbers and booleans. readEnvelope() checks the header, copies the text with a terminating zero,
 * then runs the encoding, markup and character reference checks, which all rely on that zero. The
 * conversions keep no state and turn odd text into a defined value instead of failing.
 */
#include "processor/StateFormat.h"

#include "presets/PresetNames.h"
#include "ui-toolkit/services/LocaleText.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace corvane::state
{
namespace
{
constexpr uint32_t envelopeMagic = 0x21324356; // "VC2!"

// Returns the terminator's last character, not the one after it, because the caller's loop still
// does ++p. For "<?xml?>" that is index 6, the final '>'.
const char* skipPast (const char* from, const char* terminator) noexcept
{
    const auto* found = std::strstr (from, terminator);
    return found != nullptr ? found + std::strlen (terminator) - 1 : nullptr;
}

// The framework's parser follows entity declarations recursively and nests one call
// per element, so a state text is screened for both before it is parsed.
bool isPlainDocument (const char* text) noexcept
{
    int depth = 0;

    for (const char* p = text; *p != 0; ++p)
    {
        if (*p != '<')
            continue;

        // Comments and CDATA also begin with "<!", so they are matched before the branch that
        // refuses every other "<!" such as a DOCTYPE.
        if (p[1] == '?')
            p = skipPast (p, "?>");
        else if (std::strncmp (p, "<!--", 4) == 0)
            p = skipPast (p + 4, "-->");
        else if (std::strncmp (p, "<![CDATA[", 9) == 0)
            p = skipPast (p + 9, "]]>");
        else if (p[1] == '!')
            return false;
        else if (p[1] == '/')
        {
            --depth;
            p = std::strchr (p, '>');
        }
        else
        {
            // The 64th nested element still passes and the 65th is refused, even if it closes
            // itself.
            if (++depth > maxDepth)
                return false;

            for (++p; *p != 0 && *p != '>'; ++p)
            {
                // Jumps over quoted values so that a '>' inside one, as in a="x>y", does not end
                // the tag early.
                if (*p == '"' || *p == '\'')
                {
                    p = std::strchr (p + 1, *p);

                    if (p == nullptr)
                        return false;
                }
            }

            if (*p == 0)
                return false;

            // A self-closing tag has no end tag to lower the depth, so its own increment is undone
            // here.
            if (p[-1] == '/')
                --depth;
        }

        // An unterminated comment, instruction, CDATA section or end tag leaves p null, which must
        // be caught before the loop increments it.
        if (p == nullptr)
            return false;
    }

    return true;
}

// A character reference must name a character a string can hold and write back as
// valid UTF-8: never 0, a surrogate or anything above U+10FFFF.
bool hasValidCharacterReferences (const char* text) noexcept
{
    for (const char* p = std::strstr (text, "&#"); p != nullptr; p = std::strstr (p, "&#"))
    {
        p += 2;
        const bool hex = *p == 'x' || *p == 'X';
        p += hex ? 1 : 0;
        uint32_t value = 0;
        int digits = 0;

        for (;; ++p, ++digits)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p);

            // In a decimal reference a letter ends the number, so "&#1a;" stops at 'a' and fails
            // the ';' test below.
            if (digit < 0 || (! hex && digit > 9))
                break;

            value = value * (hex ? 16u : 10u) + (uint32_t) digit;

            // Testing after each digit also prevents wraparound: value is at most 0x10FFFF before
            // the next multiplication, so the result fits in 32 bits however long the digit run
            // is.
            if (value > 0x10FFFF)
                return false;
        }

        if (*p != ';' || digits == 0 || value == 0 || (value >= 0xD800 && value <= 0xDFFF))
            return false;
    }

    return true;
}
} // namespace

bool isValidUtf8 (const char* text) noexcept { return ostrel::presets::isValidUtf8 (std::string_view (text)); }

std::unique_ptr<juce::XmlElement> readEnvelope (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != envelopeMagic)
        return {};

    // Read as signed, so a length with the top bit set is negative and refused. With 108 bytes in
    // total and a stored length of 500, only the 100 bytes present are copied.
    const auto stored = (int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (stored <= 0)
        return {};

    // Decoding always runs on a zero-terminated copy, whatever the stored length says.
    const auto length = (size_t) std::min (stored, sizeInBytes - 8);
    juce::HeapBlock<char> text (length + 1);
    std::memcpy (text.get(), bytes + 8, length);
    text[length] = 0;

    // These checks and the parser's string all stop at the first zero byte, so the text that was
    // screened is the text that gets parsed.
    if (! isValidUtf8 (text.get()) || ! isPlainDocument (text.get()) || ! hasValidCharacterReferences (text.get()))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text.get()));
}

int64_t leadingInteger (const juce::var& value) noexcept
{
    const auto text = value.toString();

    // Stored states never wrote a "+": such a text holds no number here.
    if (*text.getCharPointer().findEndOfWhitespace() == '+')
        return 0;

    return moskin7::ui::leadingDecimalInteger (text, std::numeric_limits<int64_t>::min(),
                                               std::numeric_limits<int64_t>::max());
}

int leadingInt (const juce::var& value) noexcept
{
    const auto v = leadingInteger (value);
    // Saturates instead of wrapping: 3000000000 becomes 2147483647.
    return (int) juce::jlimit ((int64_t) std::numeric_limits<int>::min(), (int64_t) std::numeric_limits<int>::max(), v);
}

bool textToBool (const juce::var& value)
{
    const auto text = value.toString().trim();
    return leadingInteger (value) != 0 || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
}

uint64_t hexDigitsValue (const juce::String& text) noexcept
{
    uint64_t result = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

        // "1f" gives 1, then 1 * 16 + 15 = 31. Beyond 16 digits the earliest ones are shifted out.
        if (digit >= 0)
            result = (result << 4) | (uint64_t) digit;
    }

    return result;
}

juce::String toHexDigits (uint64_t value)
{
    return juce::String::toHexString ((juce::uint64) value);
}

void dropNonFiniteValues (juce::ValueTree& parameterTree)
{
    static const juce::Identifier param ("PARAM"), valueId ("value");

    // child is a handle to the shared node, so removing its property changes the caller's tree.
    for (auto child : parameterTree)
    {
        if (! child.hasType (param) || ! child.hasProperty (valueId))
            continue;

        // Read as the parameter tree reads it: double first, then float.
        const auto v = static_cast<double> (child.getProperty (valueId));

        // 1e39 is finite as a double but too large for a float, hence the second test.
        if (! std::isfinite (v) || std::abs (v) > (double) std::numeric_limits<float>::max())
            child.removeProperty (valueId, nullptr);
    }
}
} // namespace corvane::state
