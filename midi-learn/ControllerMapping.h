#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <vector>

namespace ostrel::midi
{
// One hardware controller (a Control Change number on one channel or on any) bound to
// one parameter.
struct Mapping
{
    juce::String parameter;
    int32_t cc = -1;
    int32_t channel = 0;         // 0 = any channel, else 1..16
    float min = 0.0f;            // normalised value at controller value 0
    float max = 1.0f;            // at full travel; below min reverses the travel
    bool highResolution = false; // cc carries the MSB, cc + 32 the LSB
    bool toggle = false;         // each press flips a boolean parameter

    bool isValid() const;
    bool operator== (const Mapping& other) const;
    bool operator!= (const Mapping& other) const { return ! operator== (other); }
};

// The most mappings a "Controller" tree yields or a set may hold.
constexpr size_t maxMappings = 512;

// Controllers that are RPN/NRPN data or channel-mode commands, never bindable.
bool isReservedController (int cc);

bool isControllerTree (const juce::ValueTree& tree);
juce::ValueTree writeControllerTree (const std::vector<Mapping>& mappings);
std::vector<Mapping> readControllerTree (const juce::ValueTree& tree);
juce::String readDeviceProperty (const juce::ValueTree& tree);

namespace ids
{
inline const juce::Identifier controller { "Controller" };
inline const juce::Identifier mapping { "Mapping" };
inline const juce::Identifier version { "version" };
inline const juce::Identifier device { "device" };
inline const juce::Identifier parameter { "parameter" };
inline const juce::Identifier cc { "cc" };
inline const juce::Identifier channel { "channel" };
inline const juce::Identifier min { "min" };
inline const juce::Identifier max { "max" };
inline const juce::Identifier highResolution { "highResolution" };
inline const juce::Identifier toggle { "toggle" };
} // namespace ids
} // namespace ostrel::midi
