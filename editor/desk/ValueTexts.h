#pragma once

#include "family/ControlSpec.h"

namespace corvane::desk
{
// The typographic minus (U+2212) and infinity (U+221E) of the desks' value texts.
inline constexpr juce::juce_wchar minusSign = 0x2212;
inline constexpr juce::juce_wchar infinitySign = 0x221e;

// One decimal, "0.0" when |x| < 0.05, negative values with U+2212; formatSignedDb puts
// "+" before positive ones.
juce::String formatSignedDb (float x);
juce::String formatDb (float x);

// A whole percent, halves to even ("2" for 2.5).
juce::String formatPercent (float x);

// How a desk control shows and steps its value.
enum UnitKind
{
    percentUnit = 0,
    signedDbUnit = 1,
    plainDbUnit = 2
};

// A desk knob's description: its art size, title and tooltip, the value text and step feel
// of its unit kind (every kind but 0 is dB; only kind 2 drops the "+"), double-click
// resetting to defaultValue, and no label or value text of the knob's own.
ControlSpec makeControlSpec (int px, const juce::String& title, const juce::String& tooltip, int unitKind,
                             double defaultValue);
} // namespace corvane::desk
