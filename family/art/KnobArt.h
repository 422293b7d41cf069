#pragma once

#include "family/art/Store.h"

namespace ostrel::family::art
{
// Bake jobs that hold their arguments by value; the results live in the render cache.
Store::Job makeKnobBakeJob (const juce::String& setName, int px, int frame, const LightStyle& style, int pixelSize, bool dim);
Store::Job makeKnobPrewarmJob (const juce::String& setName, int px, int pixelSize, bool dim);

// Cache keys of a knob's resampled body and of one of its frames.
juce::String knobBodyKey (const juce::String& setName, int px, int pixelSize, bool dim);
juce::String knobFrameKey (const juce::String& setName, int px, int pixelSize, int frame, const LightStyle& style, bool dim);
} // namespace ostrel::family::art
