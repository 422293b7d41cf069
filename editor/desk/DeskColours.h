#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane::desk::colours
{
// The console's colours across both desks.
const juce::Colour captionGrey { 0xffb4bbc6 };
const juce::Colour grey { 0xff7a828e };
// The grey blended 20 % toward the caption grey.
const juce::Colour unitGrey { 0xff858d99 };
const juce::Colour nearWhite { 0xffeef1f5 };
const juce::Colour deepBackground { 0xff0b0d11 };
const juce::Colour mutedMeterGrey { 0xff6e747d };
const juce::Colour translucentWhite { 0x14ffffff };
const juce::Colour error { 0xffff8677 };
} // namespace corvane::desk::colours
