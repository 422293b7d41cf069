#pragma once

#include "family/art/Resampling.h"

#include <functional>

namespace ostrel::family::art
{
class Store;

// One knob frame as a paint asks for it: the art set, the knob's design size, the frame
// index, its light and its side in device pixels.
struct KnobFrame
{
    juce::String set;
    int px = 0;
    int frame = 0;
    LightStyle style;
    int pixelSize = 0;
};

// What a knob's request gives: the frame, or nothing yet with a bake queued for it.
struct KnobFrameResult
{
    juce::Image image;
    bool queued = false;
};

// Bake jobs that hold their arguments by value; the results live in the render cache.
std::function<void (Store&)> makeKnobBakeJob (const juce::String& setName, int px, int frame, const LightStyle& style,
                                              int pixelSize, bool dim);
std::function<void (Store&)> makeKnobPrewarmJob (const juce::String& setName, int px, int pixelSize, bool dim);

// Cache keys of a knob's resampled body and of one of its frames.
juce::String knobBodyKey (const juce::String& setName, int px, int pixelSize, bool dim);
juce::String knobFrameKey (const juce::String& setName, int px, int pixelSize, int frame, const LightStyle& style, bool dim);
// The key of a knob's request for a frame: it names the frame's bake, and the knob
// remembers the frame it shows by it. It keeps the set the knob asked for, where the
// cache key holds the set whose art was found.
juce::String knobRequestKey (const KnobFrame& frame);
} // namespace ostrel::family::art
