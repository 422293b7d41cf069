/*
 * Holds the sizes that measuring and painting must agree on, in design pixels before scaling. Some
 * painting code repeats them as plain numbers, so a change here has to be followed there.
 */
#pragma once

// The desk header's tuning numbers, design geometry and small drawing helpers, shared by its
// source files (not by its users).

#include "editor/desk/DeskHeader.h"

namespace corvane::desk::deskheader
{
inline constexpr float busDesignWidth = 940.0f;
inline constexpr float channelDesignWidth = 540.0f;
inline constexpr float logoHeight = 16.0f;
inline constexpr float missingLogoAspect = 4.0f;
inline constexpr float titleGap = 12.0f;
inline constexpr float optionsReserve = 32.0f + 1.7f;
inline constexpr float chipGapRight = 18.0f;
inline constexpr float chipMarkWidth = 10.0f;
// Equals the chevron's offset of 6 after the text plus half of its 1.2 stroke, as paintUpdateChip
// draws it.
inline constexpr float chipChevronGap = 6.6f;
inline constexpr float groupGap = 14.0f;
inline constexpr float buttonGap = 18.0f;
inline constexpr float presetsGap = 30.0f;
// Covers both arrows, drawn 16 apart; the preset name starts right after it.
inline constexpr float presetArrows = 32.0f;
inline constexpr float defaultPresetsWidth = 150.0f;
inline constexpr float smallestPresetsWidth = 64.0f;
inline constexpr float busTail = 14.0f + 24.0f;
inline constexpr float channelTail = 20.0f;
inline constexpr float optionsLightRadius = 1.95f;
inline constexpr juce::uint8 focusRingAlpha = 0xd9;
// Counts the full-size logo as the first level.
inline constexpr int maxLogoLevels = 8;
inline constexpr int tuningLightHovered = 20, tuningLightPressed = 21, tuningPit = 22;

using Cap = ostrel::family::detail::Cap;

// A held cap counts as hovered too, so code that wants hover alone must also test capPressed. A
// null cap gives false in both.
inline bool capHovered (const Cap* cap) { return cap != nullptr && (cap->isOver() || cap->isDown()); }
inline bool capPressed (const Cap* cap) { return cap != nullptr && cap->isDown(); }

inline juce::Path chevron (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    p.lineTo (c);
    return p;
}
} // namespace corvane::desk::deskheader
