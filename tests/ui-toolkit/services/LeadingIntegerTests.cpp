/*
 * Checks in one table how an integer is read from the start of a text: leading white space is
 * skipped, a sign may come directly before the digits, reading stops at the first other character,
 * and the result is clamped to the caller's range.
 */
#include "ui-toolkit/services/LocaleText.h"

#include <gtest/gtest.h>

#include <climits>

using moskin7::ui::leadingDecimalInteger;

TEST (LeadingDecimalInteger, ReadsSignAndDigitsAndClampsToTheCallersRange)
{
    struct Case
    {
        const char* text;
        std::int64_t lowest, highest, value;
    };

    // Without digits the value is 0, also for "- 7", where a space parts sign and digit. Clamping
    // works towards the nearer bound: in [-10, -2] both 5 and -1 give -2. The 64-bit rows go past
    // the type itself, so digits must not overflow before the clamp.
    const Case cases[] = {
        { "  42x", INT_MIN, INT_MAX, 42 },
        { "\t+7", INT_MIN, INT_MAX, 7 },
        { "-7", INT_MIN, INT_MAX, -7 },
        { "- 7", INT_MIN, INT_MAX, 0 },
        { "", INT_MIN, INT_MAX, 0 },
        { "soon", INT_MIN, INT_MAX, 0 },
        { "2147483647", INT_MIN, INT_MAX, INT_MAX },
        { "2147483648", INT_MIN, INT_MAX, INT_MAX },
        { "-2147483648", INT_MIN, INT_MAX, INT_MIN },
        { "-2147483649", INT_MIN, INT_MAX, INT_MIN },
        { "9223372036854775807", INT64_MIN, INT64_MAX, INT64_MAX },
        { "9223372036854775808", INT64_MIN, INT64_MAX, INT64_MAX },
        { "-9223372036854775808", INT64_MIN, INT64_MAX, INT64_MIN },
        { "-99999999999999999999999", INT64_MIN, INT64_MAX, INT64_MIN },
        { "-9223372036854775808", -INT64_MAX, INT64_MAX, -INT64_MAX },
        { "99999999999999999999999", -INT64_MAX, INT64_MAX, INT64_MAX },
        { "-3", 0, 10, 0 },
        { "30", 0, 10, 10 },
        { "5", -10, -2, -2 },
        { "-1", -10, -2, -2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (leadingDecimalInteger (c.text, c.lowest, c.highest), c.value)
            << "\"" << c.text << "\" in [" << c.lowest << ", " << c.highest << "]";
}
