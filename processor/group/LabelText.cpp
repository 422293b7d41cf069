/*
 * Cuts UTF-8 text to a byte budget without splitting a character: one function measures how much
 * fits, the other copies that much and adds the zero.
 */
#include "processor/group/LabelText.h"

#include <cstring>

namespace corvane::group
{
int wholeUtf8Length (const char* text, int maxBytes) noexcept
{
    if (text == nullptr || maxBytes <= 0)
        return 0;

    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    int length = 0;

    while (bytes[length] != 0)
    {
        const auto lead = bytes[length];
        const int charBytes = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2
                                            : (lead >> 4) == 0xE   ? 3
                                            : (lead >> 3) == 0x1E  ? 4
                                                                   : 1;

        // With maxBytes 2, "aé" gives 1, because the two-byte é would end at 3.
        if (length + charBytes > maxBytes)
            break;

        int i = 1;
        while (i < charBytes && bytes[length + i] != 0)
            ++i;

        // The text ended inside a character, whose leading bytes are left out.
        if (i < charBytes)
            break;

        length += charBytes;
    }

    return length;
}

int copyUtf8Whole (const juce::String& text, char* out, int capacity) noexcept
{
    if (out == nullptr || capacity <= 0)
        return 0;

    const auto* bytes = text.toRawUTF8();
    // One byte is kept for the zero, so capacity 1 yields an empty string.
    const int length = wholeUtf8Length (bytes, capacity - 1);
    std::memcpy (out, bytes, (size_t) length);
    out[length] = 0;
    return length;
}
} // namespace corvane::group
