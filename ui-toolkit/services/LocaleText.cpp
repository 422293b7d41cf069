/*
 * Reads numbers and converts or tests characters with locale objects handed to the C library's _l
 * functions, so those calls ignore the process locale. Two locale objects, each made on first use
 * and kept for good, serve them: the classic one for floating-point text, the UTF-8 one for case
 * and character classes. The whole-text parser adds a length check to the prefix parser, and the
 * text case functions run the single-character ones over a string.
 */
#include "ui-toolkit/services/LocaleText.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <limits>
#include <locale.h>
#include <wctype.h>

namespace moskin7::ui
{
namespace
{
locale_t classicLocale()
{
    static const locale_t loc = newlocale (LC_ALL_MASK, "C", (locale_t) 0);
    return loc;
}

locale_t utf8Locale()
{
    static const locale_t loc = [] {
        auto l = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) 0);
        // Where the system has no C.UTF-8, the classic locale stands in and letters beyond ASCII
        // keep their case.
        return l != (locale_t) 0 ? l : classicLocale();
    }();
    return loc;
}
} // namespace

std::optional<LeadingNumber> parseClassicNumberStart (const std::string& utf8)
{
    if (utf8.empty() || classicLocale() == (locale_t) 0)
        return std::nullopt;

    const char* start = utf8.c_str();
    char* end = nullptr;
    // strtod_l leaves errno alone on success, so an old ERANGE would turn down a good number.
    errno = 0;
    const double v = strtod_l (start, &end, classicLocale());

    if (end == start || errno == ERANGE || ! std::isfinite (v))
        return std::nullopt;

    return LeadingNumber { v, static_cast<size_t> (end - start) };
}

std::optional<double> parseClassicNumber (const juce::String& text)
{
    const std::string utf8 = text.toStdString();
    const auto number = parseClassicNumberStart (utf8);

    // Leading white space counts in the length, so " 12" passes, while "12 " reads 2 of 3 bytes
    // and gives none.
    if (! number.has_value() || number->length != utf8.size())
        return std::nullopt;

    return number->value;
}

juce::juce_wchar toUpperChar (juce::juce_wchar c) noexcept
{
    return (juce::juce_wchar) towupper_l ((wint_t) c, utf8Locale());
}

juce::juce_wchar toLowerChar (juce::juce_wchar c) noexcept
{
    return (juce::juce_wchar) towlower_l ((wint_t) c, utf8Locale());
}

namespace
{
template <typename Convert>
juce::String convertEachChar (const juce::String& text, Convert convert)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result += juce::String::charToString (convert (p.getAndAdvance()));

    return result;
}

// Characters outside the basic multilingual plane are neither letters nor digits.
bool inBasicPlane (juce::juce_wchar c) noexcept { return c >= 0 && c <= 0xffff; }
} // namespace

std::int64_t leadingDecimalInteger (const juce::String& text, std::int64_t lowest, std::int64_t highest) noexcept
{
    auto p = text.getCharPointer();

    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    // Saturates at 2^63, beyond every bound of either sign, so the clamp below still sees
    // which side the value fell out on.
    constexpr auto beyond = (std::uint64_t) std::numeric_limits<std::int64_t>::max() + 1;
    std::uint64_t magnitude = 0;

    while (*p >= '0' && *p <= '9')
    {
        const auto digit = (std::uint64_t) (p.getAndAdvance() - '0');
        // The division tests the step before it can overflow: at 922337203685477580 a digit 8
        // still gives 2^63 exactly, a 9 goes to beyond, and a saturated value stays there.
        magnitude = magnitude > (beyond - digit) / 10 ? beyond : magnitude * 10 + digit;
    }

    if (negative)
    {
        // Adding 1 before the negation keeps the lowest int64 from overflowing; -5 becomes 4 + 1 =
        // 5. A magnitude that gets past this test fits an int64, so it can be negated below.
        if (lowest >= 0 || magnitude >= (std::uint64_t) (-(lowest + 1)) + 1)
            return lowest;

        // highest matters here for ranges below zero: "-2" in [-10, -5] gives -5.
        return std::min (-(std::int64_t) magnitude, highest);
    }

    if (highest < 0 || magnitude > (std::uint64_t) highest)
        return highest;

    return std::max ((std::int64_t) magnitude, lowest);
}

juce::String toUpperText (const juce::String& text) { return convertEachChar (text, toUpperChar); }
juce::String toLowerText (const juce::String& text) { return convertEachChar (text, toLowerChar); }

bool isLetter (juce::juce_wchar c) noexcept
{
    return inBasicPlane (c) && iswalpha_l ((wint_t) c, utf8Locale()) != 0;
}

bool isDigit (juce::juce_wchar c) noexcept
{
    return inBasicPlane (c) && iswdigit_l ((wint_t) c, utf8Locale()) != 0;
}

bool isLowerCaseLetter (juce::juce_wchar c) noexcept
{
    return inBasicPlane (c) && iswlower_l ((wint_t) c, utf8Locale()) != 0;
}
} // namespace moskin7::ui
