#pragma once

#include "family/art/Resampling.h"

#include <functional>
#include <vector>

namespace ostrel::family::art
{
class Store;

// A light added onto a patch: its image stem, which is also its name in the crops.
struct PatchLight
{
    juce::String file;
    LightStyle style;
};

// A rounded rectangle of a deck patch (design pixels) whose linear light is multiplied by
// `strength`; `feather` is the soft edge, at least one master pixel.
struct Lift
{
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    float radius = 0.0f;
    float strength = 1.0f;
    float feather = 0.0f;
};

// A rendered patch and where it lies on the deck, in the deck's device pixels.
struct Patch
{
    juce::Image image;
    int x = 0, y = 0, w = 0, h = 0;
};

// The arguments of one patch render, kept by value so that a bake job can run it later.
struct PatchRequest
{
    juce::String set;
    juce::String state;
    std::vector<PatchLight> lights;
    int deckWidth = 0, deckHeight = 0;
    std::vector<Lift> lifts;
};

// Cache keys of the deck, patch and lamp renders.
juce::String deckCacheKey (const juce::String& set, int width, int height);
juce::String patchCacheKey (const PatchRequest& request);
juce::String lampCacheKey (const juce::String& set, const LightStyle& style, int width);

// Bake jobs: each holds its arguments and drops the result, which lives in the caches.
std::function<void (Store&)> deckJob (const juce::String& set, int width, int height);
std::function<void (Store&)> cropsPrewarmJob (const juce::String& set, int deckPixelWidth);
std::function<void (Store&)> patchJob (const PatchRequest& request);
std::function<void (Store&)> lampJob (const juce::String& set, const LightStyle& style, int width);
} // namespace ostrel::family::art
