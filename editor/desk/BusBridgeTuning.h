/*
 * Holds the numbers, hit areas and texts that painting, scrolling and trimming share, so that what
 * is drawn and what reacts to the mouse use the same geometry. Lengths are design pixels of the
 * desk, before scaling. Several values depend on each other and must be changed together.
 */
#pragma once

// The bus bridge's tuning numbers, design geometry and texts, shared by its source files
// (not by its users).

#include "editor/desk/BusBridge.h"
#include "ui-toolkit/Stepping.h"

namespace corvane::desk::busbridge
{
using SafeBridge = juce::Component::SafePointer<BusBridge>;

inline const juce::String artSet = "corvanebus";
inline const juce::String soloTooltip = juce::String::fromUTF8 (
    "SOLO \xe2\x80\x94 solo this track within its group; every other Corvane Channel ducks. Session state, never automated");
inline const juce::String normalTrimHint = "Channel trim: -12 to +12 dB. Enter commits; Escape cancels.";
inline const juce::String invalidTrimHint = "Invalid trim. Enter a number from -12 to +12 dB; Escape cancels.";
inline const juce::Colour focusOutline { 0xcc7a828e };
inline const juce::Colour normalOutline { 0x4cffffff };

inline constexpr float trimLimitDb = 12.0f;
inline constexpr float trimTolerance = 0.004f;
inline constexpr float signatureTolerance = 1.0e-4f;
inline constexpr float dragSpanDb = 24.0f;
// Must match faderTravelPerDb: 24 dB * 3.75 = 90, or the cap drifts away from the pointer in a
// drag.
inline constexpr float dragSpanPixels = 90.0f;
inline constexpr float coarseStepDb = 0.5f;
inline constexpr float fineStepDb = 0.1f;
// One more than visibleColumns, the first count at which there is anything to scroll.
inline constexpr int scrollRowsMinimum = 13;

// Column geometry in design pixels of the desk.
inline constexpr float firstColumnCentre = 70.0f;
inline constexpr float columnPitch = 56.0f;
// Half a pitch left of the first centre (70 - 28), so each column's band is centred on its strip;
// twelve columns end at 714.
inline constexpr float columnBandLeft = 42.0f;
inline constexpr float columnTop = 92.0f;
inline constexpr float columnBottom = 476.0f;
inline constexpr float hitTop = 66.0f;
inline constexpr float faderZeroY = 386.0f;
inline constexpr float faderTravelPerDb = 45.0f / 12.0f;
// Distance from the cap image's top to the line that marks the value; it is not half of the 64
// height.
inline constexpr float capLift = 33.3f;
// The same height as a cap at -12 dB: 386 + 45.
inline constexpr float emptyCapCentre = 431.0f;
inline constexpr float capWidth = 48.0f, capHeight = 64.0f;
inline const juce::Rectangle<float> meterArea { 58.0f, 95.0f, 640.0f, 153.0f };

// Begins at 452, where the fader area ends, so the two do not overlap.
inline juce::Rectangle<float> valueArea (float n) { return { n - 25.0f, 452.0f, 50.0f, 20.0f }; }
inline juce::Rectangle<float> faderArea (float n) { return { n - 24.0f, 324.0f, 48.0f, 128.0f }; }
inline juce::Rectangle<float> nameArea (float n) { return { n - 27.0f, 256.0f, 54.0f, 26.0f }; }

inline bool isFine (const juce::ModifierKeys& mods)
{
    return (moskin7::ui::keyboardModifierFlags (mods) & moskin7::ui::hostModifierKeys().fine) != 0;
}

inline juce::int64 nowMs() { return static_cast<juce::int64> (juce::Time::getMillisecondCounter()); }
} // namespace corvane::desk::busbridge
