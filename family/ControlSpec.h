#pragma once

#include "family/ValueTextRules.h"
#include "ui-toolkit/Stepping.h"

#include <functional>
#include <optional>

namespace corvane::desk
{
// One knob control's description; the knob keeps a copy of it.
struct ControlSpec
{
    int px = 0;
    juce::String title;
    juce::String tooltip;
    // Empty means ostrel::family::shownFromParameter.
    std::function<ostrel::family::Shown (float)> valueToText;
    // Empty means ostrel::family::parseParameterText.
    std::function<std::optional<float> (const juce::String&)> textToValue;
    moskin7::ui::StepSpec stepSpec;
    bool hasStepSpec = false;
    // Design pixels from the knob centre; 0 means -62 / 62 for knobs of 56 px or more, else -50 / 50.
    float labelOffset = 0.0f;
    float valueOffset = 0.0f;
    float labelSize = 13.0f;
    float valueSize = 15.0f;
    bool showLabel = true;
    bool showValue = true;
    float standbyLight[3] = { 0.26f, 0.56f, 0.43f };
    float captionSize = 12.0f;
    float captionKerning = 0.08f;
    float captionMinSize = 11.0f;

    float labelOffsetOrDefault() const noexcept { return labelOffset != 0.0f ? labelOffset : (px >= 56 ? -62.0f : -50.0f); }
    float valueOffsetOrDefault() const noexcept { return valueOffset != 0.0f ? valueOffset : (px >= 56 ? 62.0f : 50.0f); }
};
} // namespace corvane::desk
