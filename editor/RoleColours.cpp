/*
 * Picks a role's accent and derives its lighter companion by shrinking each channel's distance to
 * 255, leaving alpha alone.
 */
#include "editor/RoleColours.h"

namespace corvane
{
namespace
{
constexpr float secondColourShare = 0.7407407f;

juce::uint8 lifted (juce::uint8 c) noexcept
{
    // For 160 the distance 95 shrinks to 70.37, giving 184.63, cut to 184; 255 stays 255.
    return static_cast<juce::uint8> (255.0f - (255.0f - static_cast<float> (c)) * secondColourShare);
}
} // namespace

juce::Colour roleAccent (int role) noexcept
{
    return juce::Colour (role == 1 ? busAccentArgb : channelAccentArgb);
}

juce::Colour secondColourFor (juce::Colour accent) noexcept
{
    return juce::Colour (lifted (accent.getRed()), lifted (accent.getGreen()), lifted (accent.getBlue()), accent.getAlpha());
}
} // namespace corvane
