#pragma once

#include "editor/desk/DeskValue.h"
#include "family/Knob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace corvane::desk
{
// Where a desk shows one control's caption and value box, in design pixels from the knob
// centre (negative is above).
struct ControlCaption
{
    juce::String text;
    float captionOffset = 0.0f;
    float valueOffset = 0.0f;
    float valueSize = 15.0f;
    float captionSize = 12.0f;
};

// One knob of a desk with its value box. The entry owns both; the view holds them as
// children. Members are released in reverse order: the callback, the knob, the box, the
// caption, the id.
struct DeskControl
{
    juce::String id;
    juce::String caption;
    float captionOffset = 0.0f;
    float valueOffset = 0.0f;
    float valueSize = 15.0f;
    float captionSize = 12.0f;
    // Design-pixel centre of the knob; (0, 0) until placed.
    juce::Point<float> centre;
    std::unique_ptr<DeskValue> value;
    std::unique_ptr<ostrel::family::Knob> knob;
    // Runs when the user starts adjusting this knob, after every other control was finished.
    std::function<void()> onAdjustStart;
};

// Binds a desk key or switch to a parameter of the tree (nothing for an id it lacks).
std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>
makeButtonAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Button& button);
} // namespace corvane::desk
