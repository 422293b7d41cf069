/*
 * Supplies the glass look's fonts from one shared pair of typefaces, which registerGlassTypefaces
 * fills and glassFont reads at each request. A font handed out before registration keeps the
 * system fallback it was built with.
 */
#include "ui-toolkit/GlassFonts.h"

namespace moskin7::glass
{
namespace
{
struct Typefaces
{
    juce::Typeface::Ptr regular, bold;
};

Typefaces& registered()
{
    static Typefaces faces;
    return faces;
}

// The default family names its upright style "Book" or "Regular" depending on the
// installed fonts, so the style is chosen from what the family offers.
juce::String fallbackStyle (bool bold)
{
    // Looked up once, so that the font scan isn't repeated on each paint; fonts installed later
    // are not seen.
    static const juce::StringArray styles = juce::Font::findAllTypefaceStyles (juce::Font::getDefaultSansSerifFontName());

    static const juce::StringArray boldNames { "Bold" };
    static const juce::StringArray uprightNames { "Regular", "Book", "Normal", "Roman" };

    for (auto& wanted : bold ? boldNames : uprightNames)
        if (styles.contains (wanted))
            return wanted;

    return bold ? "Bold" : (styles.isEmpty() ? juce::String ("Regular") : styles[0]);
}
} // namespace

void registerGlassTypefaces (juce::Typeface::Ptr regular, juce::Typeface::Ptr bold)
{
    registered() = { std::move (regular), std::move (bold) };
}

juce::Font glassFont (float height, bool bold)
{
    const auto& faces = registered();

    // Each weight is checked by itself: with just a regular face registered, bold text takes the
    // fallback family.
    if (auto face = bold ? faces.bold : faces.regular)
        return juce::Font (face).withHeight (height);

    return juce::Font (juce::Font::getDefaultSansSerifFontName(), fallbackStyle (bold), height);
}

juce::Font glassFontWithKerning (float height, float extraKerning, bool bold)
{
    return glassFont (height, bold).withExtraKerningFactor (extraKerning);
}

float tightValueFontHeight (const juce::Component& component)
{
    return (bool) component.getProperties().getWithDefault ("m7TightValue", false) ? 10.5f : 13.5f;
}
} // namespace moskin7::glass
