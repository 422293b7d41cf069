/*
 * Classifies characters through one process-wide locale object passed to each call, so the results
 * do not follow the process's current locale. toLowerText converts code point by code point
 * through toLowerChar.
 */
#include "ui-toolkit/TextCase.h"

#include "ui-toolkit/LocaleText.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace moskin7::ui::detail
{
namespace
{
locale_t utf8Locale() noexcept
{
    // Made once and kept for the process; never installed with setlocale.
    static const locale_t locale = []
    {
        locale_t l = newlocale (LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t> (nullptr));
        // Where C.UTF-8 cannot be made, the plain C locale takes its place.
        return l != static_cast<locale_t> (nullptr) ? l : newlocale (LC_CTYPE_MASK, "C", static_cast<locale_t> (nullptr));
    }();
    return locale;
}

bool inBasicPlane (juce::juce_wchar c) noexcept { return c >= 0 && c <= 0xffff; }
} // namespace

bool isLetter (juce::juce_wchar c) noexcept
{
    return inBasicPlane (c) && iswalpha_l (static_cast<wint_t> (c), utf8Locale()) != 0;
}

bool isDigit (juce::juce_wchar c) noexcept
{
    return inBasicPlane (c) && iswdigit_l (static_cast<wint_t> (c), utf8Locale()) != 0;
}

bool isLowerCaseLetter (juce::juce_wchar c) noexcept
{
    return inBasicPlane (c) && iswlower_l (static_cast<wint_t> (c), utf8Locale()) != 0;
}

juce::String toLowerText (const juce::String& text)
{
    juce::String result;
    // This is just a size hint: a lower-case letter can take a different number of UTF-8 bytes,
    // and the string still grows as needed.
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result += juce::String::charToString (toLowerChar (p.getAndAdvance()));

    return result;
}
} // namespace moskin7::ui::detail
