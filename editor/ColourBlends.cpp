/*
 * Blends two colours by interpolating hue, saturation, brightness and alpha separately; the dipped
 * form lowers the saturation of that result.
 */
#include "editor/ColourBlends.h"

#include <cmath>

namespace corvane
{
namespace
{
constexpr float saturationDip = 0.85f;
constexpr float pi = 3.1415927f;
} // namespace

juce::Colour mixColourHsb (juce::Colour a, juce::Colour b, float t)
{
    t = juce::jlimit (0.0f, 1.0f, t);

    float ha = 0.0f, sa = 0.0f, va = 0.0f, hb = 0.0f, sb = 0.0f, vb = 0.0f;
    a.getHSB (ha, sa, va);
    b.getHSB (hb, sb, vb);
    const float aa = static_cast<float> (a.getAlpha()) / 255.0f;
    const float ab = static_cast<float> (b.getAlpha()) / 255.0f;

    // Takes the shorter way round. From hue 0.9 to 0.1 the difference of -0.8 becomes 0.2; at t =
    // 0.75 the hue is 1.05, which wraps to 0.05 below.
    float d = hb - ha;

    if (d > 0.5f)
        d -= 1.0f;
    if (d < -0.5f)
        d += 1.0f;

    float hue = ha + t * d;

    if (hue < 0.0f)
        hue += 1.0f;
    else if (hue >= 1.0f)
        hue -= 1.0f;

    return juce::Colour (hue, sa + t * (sb - sa), va + t * (vb - va), aa + t * (ab - aa));
}

juce::Colour mixColourHsbDipped (juce::Colour a, juce::Colour b, float t)
{
    // Clamped here too, as the sine below would turn negative outside 0..1 and raise the
    // saturation.
    t = juce::jlimit (0.0f, 1.0f, t);
    const auto m = mixColourHsb (a, b, t);
    return m.withSaturation (m.getSaturation() * (1.0f - saturationDip * std::sin (t * pi)));
}
} // namespace corvane
