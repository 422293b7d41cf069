#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace ostrel::family
{
// A key, cap or knob slider carrying this component property (any value) draws its focus ring.
inline constexpr const char* forceFocusProperty = "m7ForceFocus";

// The colours and tuning every family control and desk part carries by value.
struct Face
{
    static constexpr int tuningCount = 24;

    juce::Colour accent { 0xff7ed4e6 };
    juce::Colour red { 0xffe8323c };
    juce::Colour nearWhite { 0xffeef1f5 };
    juce::Colour lightGrey { 0xffb4bbc6 };
    juce::Colour grey { 0xff7a828e };
    juce::Colour whiteVeil { 0x14ffffff };
    juce::String artSet { "family" };
    std::array<float, tuningCount> tuning { { 0.25f, 0.7f, 0.91f, 1.54f, 0.92f, 0.6f, 2.2f, 0.12f,
                                              0.12f, 0.9f, 0.8f, 0.21f, 6.0f, 0.11f, 0.41f, 0.9f,
                                              0.2f, 0.74f, 1.85f, 0.35f, 1.7f, 0.6f, 2.0f, 0.055f } };

    // tuning[7] for warm saturated accents (reds, oranges, magentas), else 1.
    float warmHueFactor() const noexcept;

    // The accent as a light whose relative luminance reaches tuning[11].
    juce::Colour lightColour (bool strong, bool muted) const;

    // The warm light, from `red` shifted by tuning[12] degrees.
    juce::Colour warmLightColour (bool dim) const;

    // Legend tone for a control's state; tone indices run grey (0) to white (5).
    juce::Colour toneForState (int idle, int active, bool useActive, bool pressed) const;
};

// An opaque colour with the base's hue, its saturation reduced by `desaturation`, and `brightness`.
juce::Colour withBrightness (juce::Colour base, float brightness, float desaturation);

// Width of the text as one line, whitespace included.
float textWidth (const juce::Font& font, const juce::String& text);

// Relative luminance of a colour's sRGB channels.
float relativeLuminance (juce::Colour colour) noexcept;

// grey moved 20 % towards lightGrey, for desk value and caption texts.
extern const juce::Colour softLabel;
} // namespace ostrel::family
