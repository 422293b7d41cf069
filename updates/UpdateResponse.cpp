#include "updates/UpdateResponse.h"

#include "presets/PresetNames.h"
#include "updates/UpdateEndpoint.h"

#include <cstring>

namespace ostrel::updates
{
namespace
{
// Only strings and numbers are texts: an array, object, boolean or null member reads as
// empty (the framework would otherwise turn an array into "[Array]", which compares as a
// version).
juce::String memberText (const juce::var& object, const juce::Identifier& name)
{
    const auto& value = object[name];

    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble())
        return value.toString().trim();

    return {};
}

bool isAllDigits (const juce::String& part) noexcept
{
    if (part.isEmpty())
        return false;

    for (auto p = part.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < '0' || *p > '9')
            return false;

    return true;
}

// Compares two digit strings by value, whatever their length.
int compareDigits (const juce::String& a, const juce::String& b) noexcept
{
    const char* x = a.toRawUTF8();
    const char* y = b.toRawUTF8();

    while (*x == '0' && x[1] != 0)
        ++x;

    while (*y == '0' && y[1] != 0)
        ++y;

    const auto lengthX = std::strlen (x);
    const auto lengthY = std::strlen (y);

    if (lengthX != lengthY)
        return lengthX < lengthY ? -1 : 1;

    return std::strcmp (x, y);
}

// The length of `size` bytes without an incomplete UTF-8 sequence at their end.
size_t withoutCutCharacter (const unsigned char* bytes, size_t size) noexcept
{
    size_t start = size;
    int continuation = 0;

    while (start > 0 && continuation < 3 && (bytes[start - 1] & 0xc0) == 0x80)
    {
        --start;
        ++continuation;
    }

    if (start == 0)
        return size;

    const auto lead = bytes[start - 1];
    const int expected = (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2
                                                 : (lead & 0xf8) == 0xf0   ? 3
                                                                           : 0;

    if (expected > continuation)
        return start - 1;

    return size;
}
} // namespace

bool isValidUtf8 (const void* data, size_t size) noexcept
{
    return ostrel::presets::isValidUtf8 (std::string_view (static_cast<const char*> (data), size));
}

int jsonNestingDepth (const juce::String& text, int limit) noexcept
{
    int depth = 0;
    int deepest = 0;
    char quote = 0;

    for (const char* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const char c = *p;

        if (quote != 0)
        {
            // The framework's parser reads the character after a backslash as part of the
            // string whatever it is; a string ends only at its own quote character.
            if (c == '\\')
            {
                if (p[1] == 0)
                    break;

                ++p;
            }
            else if (c == quote)
            {
                quote = 0;
            }

            continue;
        }

        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '{' || c == '[')
        {
            deepest = juce::jmax (deepest, ++depth);

            if (deepest > limit)
                break;
        }
        else if (c == '}' || c == ']')
        {
            // The parser stops at the end of the first value and never reads what follows.
            if (--depth <= 0)
                break;
        }
    }

    return deepest;
}

bool decodeResponseBody (const juce::MemoryBlock& bytes, bool cutAtLimit, juce::String& text)
{
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    auto size = bytes.getSize();

    if (cutAtLimit)
        size = withoutCutCharacter (data, size);

    if (! isValidUtf8 (data, size))
        return false;

    text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    return true;
}

UpdateInfo parseUpdateResponse (const juce::String& body, const juce::String& product, const juce::String& currentVersion)
{
    UpdateInfo info;
    info.product = product;
    info.currentVersion = currentVersion;

    juce::var parsed;

    if (jsonNestingDepth (body, maxResponseNesting) > maxResponseNesting
        || juce::JSON::parse (body, parsed).failed() || ! parsed.isObject())
        return info;

    info.latestVersion = memberText (parsed, "latest");

    if (info.latestVersion.isEmpty())
        info.latestVersion = memberText (parsed, juce::String (platformToken) + "Version");

    if (info.latestVersion.isEmpty())
        info.latestVersion = memberText (parsed, "version");

    info.page = memberText (parsed, "page");

    // A plain-text "download" is ignored: only the platform's member of an object counts.
    if (const auto& download = parsed["download"]; download.isObject())
        info.download = memberText (download, platformToken);

    return info;
}

bool isNewerVersion (const juce::String& offered, const juce::String& running)
{
    if (offered.isEmpty() || running.isEmpty())
        return false;

    const auto offeredParts = juce::StringArray::fromTokens (offered.trim(), ".", "");
    const auto runningParts = juce::StringArray::fromTokens (running.trim(), ".", "");
    const int count = juce::jmax (offeredParts.size(), runningParts.size());

    for (int i = 0; i < count; ++i)
    {
        const auto a = i < offeredParts.size() ? offeredParts[i].trim() : juce::String ("0");
        const auto b = i < runningParts.size() ? runningParts[i].trim() : juce::String ("0");

        const int order = isAllDigits (a) && isAllDigits (b) ? compareDigits (a, b)
                                                             : std::strcmp (a.toRawUTF8(), b.toRawUTF8());

        if (order != 0)
            return order > 0;
    }

    return false;
}
} // namespace ostrel::updates
