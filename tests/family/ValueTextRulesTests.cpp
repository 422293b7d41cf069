/*
 * Checks both directions between parameter values and text: shownFromParameter splits a
 * parameter's own text into number and unit, and parseParameterText turns typed text back into a
 * value. parseNumber and unitScale are also tested alone, for the leading number and for the
 * factor of its unit. The fixture's parameters come from one TreeProcessor.
 */
#include "KnobFixture.h"

#include "family/ValueTextRules.h"

#include <gtest/gtest.h>

using namespace ostrel::family;

namespace
{
const juce::String minus = juce::String::charToString (0x2212);

class ValueTextRules : public ::testing::Test
{
protected:
    family_test::TreeProcessor processor;
    // These references are taken from processor, which must stay declared before them.
    juce::RangedAudioParameter& trim = processor.parameter ("trim");
    juce::RangedAudioParameter& allsat = processor.parameter ("allsat");
    juce::RangedAudioParameter& freq = processor.parameter ("freq");
};
} // namespace

TEST_F (ValueTextRules, ShownFromParameterSplitsAtTheLastSpace)
{
    const auto air = shownFromParameter (freq, 12500.0f);
    EXPECT_EQ (air.text, "12.5");
    EXPECT_EQ (air.unit, "kHz");

    // No space in the parameter's text: the label is the unit.
    const auto dB = shownFromParameter (trim, -3.04f);
    EXPECT_EQ (dB.text, "-3.0");
    EXPECT_EQ (dB.unit, "dB");
}

TEST_F (ValueTextRules, ParseNumber)
{
    struct Case
    {
        juce::String text;
        bool parses;
        double value;
        const char* rest;
        int decimals;
    };
    // Zeros after the point count as decimals, so 12.500 has three, while a bare point adds none.
    // The number has to come first, and 1e999, too large for a double, is refused instead of
    // becoming infinity.
    const Case cases[] = {
        { "  " + minus + "6 dB ", true, -6.0, "dB", 0 },
        { "1.25kHz", true, 1.25, "kHz", 2 },
        { "+3.", true, 3.0, "", 0 },
        { "12.500 %", true, 12.5, "%", 3 },
        { "dB 6", false, 0, "", 0 },
        { "1e999", false, 0, "", 0 },
        { "", false, 0, "", 0 },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parseNumber (c.text);
        ASSERT_EQ (parsed.has_value(), c.parses) << c.text;
        if (! c.parses)
            continue;
        EXPECT_DOUBLE_EQ (parsed->value, c.value) << c.text;
        EXPECT_EQ (parsed->rest, c.rest) << c.text;
        EXPECT_EQ (parsed->decimals, c.decimals) << c.text;
    }
}

TEST_F (ValueTextRules, UnitScale)
{
    const juce::StringArray hz { "Hz" }, s { "s" }, db { "dB" };
    EXPECT_DOUBLE_EQ (unitScale ("kHz", hz), 1000.0);
    EXPECT_DOUBLE_EQ (unitScale ("KHZ", hz), 1000.0);
    EXPECT_DOUBLE_EQ (unitScale ("ms", s), 0.001);
    EXPECT_DOUBLE_EQ (unitScale ("MHz", hz), 1000000.0);
    EXPECT_DOUBLE_EQ (unitScale ("dB", db), 1.0);
    // A bare k or an unrelated kg also gives 1, so a factor of 1 does not prove that the unit was
    // recognised.
    EXPECT_DOUBLE_EQ (unitScale ("k", hz), 1.0);
    EXPECT_DOUBLE_EQ (unitScale ("kg", hz), 1.0);
}

TEST_F (ValueTextRules, TypedTextToParameterValues)
{
    struct Case
    {
        juce::RangedAudioParameter* parameter;
        juce::String typed;
        std::optional<float> expected;
    };
    // An unknown unit or a text with no number gives no value. 12 kHz becomes 12 * 1000, and 4.56
    // comes back from trim rounded to 4.6.
    const Case cases[] = {
        { &allsat, "50", 50.0f },
        { &allsat, "50%", 50.0f },
        { &allsat, " 50 % ", 50.0f },
        { &allsat, "50 apples", std::nullopt },
        { &allsat, "percent", std::nullopt },
        { &trim, minus + "3", -3.0f },
        { &trim, "-3", -3.0f },
        { &trim, "-3 dB", -3.0f },
        { &trim, "4.56", 4.6f },
        { &freq, "12 kHz", 12000.0f },
        { &freq, "12000 Hz", 12000.0f },
        { &freq, "2500 Hz", 2500.0f },
    };

    for (const auto& c : cases)
    {
        const auto v = parseParameterText (*c.parameter, c.typed);
        ASSERT_EQ (v.has_value(), c.expected.has_value()) << c.typed;
        if (v.has_value())
        {
            EXPECT_NEAR (*v, *c.expected, 1.0e-3f) << c.typed;
        }
    }

    // Beyond the ends comes back outside the range on the matching side, for the entry to reject.
    const auto above = parseParameterText (allsat, "250");
    ASSERT_TRUE (above.has_value());
    // No clamping here: pulled back to 200, the typed 250 would look like a valid entry.
    EXPECT_GT (*above, 200.0f);
    const auto below = parseParameterText (trim, "-40 dB");
    ASSERT_TRUE (below.has_value());
    EXPECT_LT (*below, -12.0f);
}
