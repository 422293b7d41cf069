#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>
#include <vector>

namespace ostrel::family::art
{
// One master scale of a knob: the body's side and the layout of the cap and light sheets.
struct KnobMaster
{
    int size = 0;
    int cellWidth = 0, cellHeight = 0;
    int columns = 1;
    std::vector<juce::Point<int>> positions; // per frame: the cap cell's top-left on the body
};

struct KnobSpec
{
    int px = 0;
    int frames = 0;
    float frame = 0.0f;
    juce::String body, cap, light;
    KnobMaster masters[2]; // 0: "x2", 1: "x36"
    juce::Point<float> centre { 0.5f, 0.5f };
    float radius = 1.0f / 3.0f;
    juce::Colour mean { 0xff181a1e };
    juce::String dimBody, dimCap;
};

struct RegionLight
{
    juce::String file;
    juce::Rectangle<int> rect;
};

struct Region
{
    juce::String type;
    juce::Rectangle<int> rect;
    juce::StringArray states;
    std::vector<RegionLight> lights;
    std::vector<juce::Rectangle<float>> keys;
    std::vector<float> seats;
    float seatY = 0.0f;
    juce::Point<float> cap;
    juce::Point<float> centre;
    float radius = 0.0f;
};

struct Contract
{
    bool read = false;
    bool hasLamp = false;
    bool hasHeader = false;
    bool hasHeaderKey = false;
    float headerHeight = 48.0f;
    std::vector<juce::Point<float>> headerPits;
    int headerKeySize[2] = { 0, 0 };
    juce::Rectangle<float> headerKeyCell;
    float headerKeyEdge = 1.1f;
    int headerKeyEnds[2] = { 16, 16 };
    juce::String headerKeyBody, headerKeyHover;
    std::map<int, KnobSpec> knobs;
    std::map<std::string, Region> regions;
    std::map<std::string, std::pair<juce::Rectangle<int>, juce::Rectangle<int>>> crops;
    int lampSize[2] = { 0, 0 };
    juce::Point<float> lampCentre;
    float lampRadius = 3.6f;
    juce::String lampBody, lampLight;
    int frame[2] = { 0, 0 };
    juce::String deck;
    juce::Colour mean { 0x00000000 };

    // The crop's rectangle at scale index 0 ("x2") or 1 ("x36"); empty when not listed.
    juce::Rectangle<int> crop (const juce::String& name, int scaleIndex) const;
};

// Fills the contract from "contract.json" text; a text that does not parse leaves the
// defaults. Does not touch `read`.
void parseContract (const juce::String& text, Contract& contract);
} // namespace ostrel::family::art
