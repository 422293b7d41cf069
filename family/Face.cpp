/*
 * Derives legend and light colours from a Face's base colours and tuning numbers, and measures
 * text. Both light methods finish in withBrightness, which makes the result opaque; lightColour
 * first uses relativeLuminance to search for a brightness. Nothing is cached, so a changed Face
 * shows on the next call.
 */
#include "family/Face.h"

#include <cmath>

namespace ostrel::family
{
// Fixed literals equal to Face's default grey and lightGrey, so changing a Face leaves this colour
// alone.
const juce::Colour softLabel = juce::Colour (0xff7a828e).interpolatedWith (juce::Colour (0xffb4bbc6), 0.2f);

namespace
{
float linearised (juce::uint8 channel) noexcept
{
    const float c = static_cast<float> (channel) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f);
}
} // namespace

float relativeLuminance (juce::Colour colour) noexcept
{
    return 0.2126f * linearised (colour.getRed()) + 0.7152f * linearised (colour.getGreen())
           + 0.0722f * linearised (colour.getBlue());
}

juce::Colour withBrightness (juce::Colour base, float brightness, float desaturation)
{
    return juce::Colour::fromHSV (base.getHue(), base.getSaturation() * (1.0f - desaturation),
                                  juce::jlimit (0.0f, 1.0f, brightness), 1.0f);
}

float Face::warmHueFactor() const noexcept
{
    const float degrees = accent.getHue() * 360.0f;
    return accent.getSaturation() > 0.3f && (degrees <= 70.0f || degrees >= 290.0f) ? tuning[7] : 1.0f;
}

juce::Colour Face::lightColour (bool strong, bool muted) const
{
    const float desaturation = tuning[8];

    if (muted)
        return withBrightness (accent, tuning[10], desaturation);

    const float hue = accent.getHue();
    const float saturation = accent.getSaturation() * (1.0f - desaturation);
    float b = tuning[9];

    // Ends at 1 even when the target is out of reach: a pure blue accent with the default tuning
    // only gets to about 0.08, against 0.21.
    while (b < 1.0f)
    {
        if (relativeLuminance (juce::Colour::fromHSV (hue, saturation, b, static_cast<juce::uint8> (255))) >= tuning[11])
            break;

        b = std::min (b + 0.01f, 1.0f);
    }

    if (! strong)
        return withBrightness (accent, b, desaturation);

    // At b = 1 the normal light already has full brightness, so doubling the desaturation is what
    // tells the strong one apart.
    return withBrightness (accent, 1.0f, b >= 1.0f ? 2.0f * desaturation : desaturation);
}

juce::Colour Face::warmLightColour (bool dim) const
{
    float hue = red.getHue() + tuning[12] / 360.0f;
    // Wraps into 0..1: the default red, at about 356.7 degrees, plus 6 becomes about 2.7.
    hue -= std::floor (hue);
    const auto shifted = juce::Colour::fromHSV (hue, red.getSaturation(), red.getBrightness(), red.getFloatAlpha());
    return withBrightness (shifted, dim ? tuning[15] : 1.0f, tuning[13]);
}

juce::Colour Face::toneForState (int idle, int active, bool useActive, bool pressed) const
{
    // Pressed is one step below active, or below idle when the two are neighbours: (2, 4) and (4,
    // 5) both give 3, and (0, 1) gives -1, drawn as grey.
    const int t = pressed ? ((active == idle + 1 ? idle : active) - 1) : (useActive ? active : idle);

    switch (t)
    {
        case 1: return grey.interpolatedWith (lightGrey, 0.5f);
        case 2: return lightGrey;
        case 3: return lightGrey.interpolatedWith (nearWhite, 0.5f);
        case 4: return nearWhite;
        default: return t <= 0 ? grey : juce::Colour (0xffffffff);
    }
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;

    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e10f, false);
    // The last argument counts whitespace, so readoutTextWidth can add up runs that end in a
    // space.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
} // namespace ostrel::family
