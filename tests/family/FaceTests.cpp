/*
 * Checks the colours and the text width that the family's widgets are drawn with. Most tests start
 * from a default Face, change its accent, red or one tuning value, and compare the derived colour
 * in hue, saturation and brightness. Those comparisons carry small tolerances because a
 * juce::Colour holds eight bits per channel. The expected numbers rest on the default tuning
 * values, so a change to those defaults has to be carried over here.
 */
#include "family/Face.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using ostrel::family::Face;

// Replaces only the accent, so the tuning keeps its defaults.
Face faceWithAccent (juce::uint32 argb)
{
    Face face;
    face.accent = juce::Colour (argb);
    return face;
}

// Hue distance on the circle, in degrees.
float hueDistance (juce::Colour a, juce::Colour b)
{
    // Hues of 350 and 10 degrees give 340 here, and the shorter way round then gives 20.
    const float d = std::abs (a.getHue() - b.getHue()) * 360.0f;
    return std::min (d, 360.0f - d);
}

TEST (Face, DefaultsAndPaletteConstant)
{
    const Face face;
    EXPECT_EQ (face.accent.getARGB(), 0xff7ed4e6u);
    EXPECT_EQ (face.whiteVeil.getARGB(), 0x14ffffffu);
    EXPECT_EQ (face.artSet, "family");
    EXPECT_FLOAT_EQ (face.tuning[0], 0.25f);
    EXPECT_FLOAT_EQ (face.tuning[11], 0.21f);
    EXPECT_FLOAT_EQ (face.tuning[23], 0.055f);
    EXPECT_EQ (ostrel::family::softLabel.getARGB(), 0xff858d99u);

    // The move is made from a copy so that the original stays intact for the comparison of the
    // tuning.
    Face copy = face;
    Face moved (std::move (copy));
    EXPECT_EQ (moved.artSet, "family");
    EXPECT_EQ (moved.tuning, face.tuning);
}

TEST (Face, LightColoursKeepTheAccentHue)
{
    // Saturated enough accents across the wheel, including ones that never reach the target.
    const juce::uint32 accents[] = { 0xff7ed4e6, 0xffe8323c, 0xff3a4fd8, 0xff2bd14a, 0xffe0a030, 0xffb040d0, 0xff1020a0 };

    for (auto argb : accents)
    {
        const auto face = faceWithAccent (argb);

        // In all four variants the hue stays, the colour is opaque and the saturation may fall but
        // not rise.
        for (bool strong : { false, true })
            for (bool muted : { false, true })
            {
                const auto light = face.lightColour (strong, muted);
                EXPECT_LT (hueDistance (light, face.accent), 2.0f) << std::hex << argb << " strong " << strong << " muted " << muted;
                EXPECT_TRUE (light.isOpaque());
                EXPECT_LE (light.getSaturation(), face.accent.getSaturation() + 0.01f);
            }

        // The search may end in two ways: the luminance reaches tuning[11], or the brightness
        // arrives at 1 first. Either one passes.
        const auto normal = face.lightColour (false, false);
        EXPECT_TRUE (ostrel::family::relativeLuminance (normal) >= face.tuning[11] - 1.0e-4f
                     || std::abs (normal.getBrightness() - 1.0f) < 0.005f)
            << std::hex << argb;
        EXPECT_NEAR (face.lightColour (true, false).getBrightness(), 1.0f, 0.005f);
        EXPECT_NEAR (face.lightColour (false, true).getBrightness(), face.tuning[10], 0.005f);
    }
}

TEST (Face, LuminanceSearch)
{
    // The default accent is bright: the search stops at its first step.
    const Face face;
    EXPECT_NEAR (face.lightColour (false, false).getBrightness(), 0.9f, 0.005f);
    // The search succeeded, so strong takes off the single 12 percent: this accent's saturation is
    // 104 / 230, about 0.452, and becomes about 0.398.
    EXPECT_NEAR (face.lightColour (true, false).getSaturation(), face.accent.getSaturation() * (1.0f - 0.12f), 0.01f);

    // A deep blue never reaches the target: brightness 1, and strong doubles the desaturation.
    const auto blue = faceWithAccent (0xff1020a0);
    // Saturation here is 144 / 160 = 0.9. The normal light keeps 0.9 * 0.88 = 0.792, the strong
    // one 0.9 * 0.76 = 0.684.
    EXPECT_NEAR (blue.lightColour (false, false).getBrightness(), 1.0f, 0.005f);
    EXPECT_NEAR (blue.lightColour (false, false).getSaturation(), blue.accent.getSaturation() * (1.0f - 0.12f), 0.01f);
    EXPECT_NEAR (blue.lightColour (true, false).getSaturation(), blue.accent.getSaturation() * (1.0f - 0.24f), 0.01f);

    // A start at or above 1 skips the search.
    auto skip = faceWithAccent (0xff7ed4e6);
    // tuning[9] is where the search starts. The brightness is held to 1, and the skipped search
    // counts as a miss: strong now loses 24 percent, although the same accent lost 12 above.
    skip.tuning[9] = 1.3f;
    EXPECT_NEAR (skip.lightColour (false, false).getBrightness(), 1.0f, 0.005f);
    EXPECT_NEAR (skip.lightColour (true, false).getSaturation(), skip.accent.getSaturation() * (1.0f - 0.24f), 0.01f);
    EXPECT_NEAR (skip.lightColour (false, false).getSaturation(), skip.accent.getSaturation() * (1.0f - 0.12f), 0.01f);
}

TEST (Face, WarmLightColour)
{
    const Face face;
    for (bool dim : { false, true })
    {
        const auto warm = face.warmLightColour (dim);
        float expectedHue = face.red.getHue() * 360.0f + 6.0f;
        // Brings the hue back into 0 to 360, as 364 becomes 4.
        expectedHue -= 360.0f * std::floor (expectedHue / 360.0f);
        EXPECT_NEAR (warm.getHue() * 360.0f, expectedHue, 1.5f);
        EXPECT_NEAR (warm.getBrightness(), dim ? 0.9f : 1.0f, 0.005f);
        EXPECT_NEAR (warm.getSaturation(), face.red.getSaturation() * (1.0f - 0.11f), 0.01f);
    }

    // The shift wraps past 360 degrees.
    auto wrap = face;
    wrap.red = juce::Colour::fromHSV (358.0f / 360.0f, 0.8f, 0.9f, 1.0f);
    EXPECT_NEAR (wrap.warmLightColour (false).getHue() * 360.0f, 4.0f, 1.5f);
}

// The factor drops to 0.12 for saturated accents on the warm side of the wheel and is 1 elsewhere.
// One edge lies between 69 and 71.5 degrees, the other between 288.5 and 291. The last two cases
// keep a warm hue and vary only the saturation.
TEST (Face, WarmHueFactor)
{
    struct Case
    {
        float hueDegrees, saturation, expected;
    };

    const Case cases[] = {
        { 0.0f, 0.8f, 0.12f },
        { 69.0f, 0.8f, 0.12f },
        { 71.5f, 0.8f, 1.0f },
        { 180.0f, 0.8f, 1.0f },
        { 288.5f, 0.8f, 1.0f },
        { 291.0f, 0.8f, 0.12f },
        { 20.0f, 0.32f, 0.12f },
        { 20.0f, 0.2f, 1.0f },
    };

    for (const auto& c : cases)
    {
        Face face;
        face.accent = juce::Colour::fromHSV (c.hueDegrees / 360.0f, c.saturation, 0.9f, 1.0f);
        EXPECT_FLOAT_EQ (face.warmHueFactor(), c.expected) << c.hueDegrees << " " << c.saturation;
    }

    // Saturation exactly 0.3 (60 / 200) is not above the threshold.
    Face edge;
    // Green and blue are equal and below red, so the hue is 0, well inside the warm range, and the
    // saturation alone decides.
    edge.accent = juce::Colour (0xffc88c8c);
    EXPECT_FLOAT_EQ (edge.accent.getSaturation(), 0.3f);
    EXPECT_FLOAT_EQ (edge.warmHueFactor(), 1.0f);
}

TEST (Face, ToneForState)
{
    const Face face;
    // The results are compared bit for bit, so the mix has to round just as interpolatedWith does.
    const auto half = [] (juce::Colour a, juce::Colour b) { return a.interpolatedWith (b, 0.5f); };

    struct Case
    {
        int idle, active;
        bool useActive, pressed;
        juce::Colour expected;
    };

    // Levels 0, 2 and 4 are grey, lightGrey and nearWhite, level 1 is a half mix, and from 5 on it
    // is white. Levels below 0 count as 0. A press on an active tone of 4 or 5 gives the mix of
    // lightGrey and nearWhite.
    const Case cases[] = {
        { 2, 4, false, false, face.lightGrey },
        { 2, 4, true, false, face.nearWhite },
        { 2, 4, true, true, half (face.lightGrey, face.nearWhite) },
        { 4, 5, false, false, face.nearWhite },
        { 4, 5, true, false, juce::Colour (0xffffffff) },
        { 4, 5, true, true, half (face.lightGrey, face.nearWhite) },
        { 0, 0, false, true, face.grey },
        { 1, 1, false, false, half (face.grey, face.lightGrey) },
        { 6, 6, false, false, juce::Colour (0xffffffff) },
        { -3, 0, false, false, face.grey },
    };

    for (const auto& c : cases)
        EXPECT_EQ (face.toneForState (c.idle, c.active, c.useActive, c.pressed).getARGB(), c.expected.getARGB())
            << c.idle << " " << c.active << " " << c.useActive << " " << c.pressed;
}

TEST (Face, TextWidth)
{
    const juce::Font font (14.0f);
    EXPECT_EQ (ostrel::family::textWidth (font, {}), 0.0f);
    const float word = ostrel::family::textWidth (font, "GAIN");
    EXPECT_GT (word, 0.0f);
    // Trailing spaces count towards the width.
    EXPECT_GT (ostrel::family::textWidth (font, "GAIN  "), word);
    EXPECT_NEAR (word, font.getStringWidthFloat ("GAIN"), 1.0f);
}
} // namespace
