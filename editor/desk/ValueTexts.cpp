/*
 * Formats dB and percent values as text, and builds knob specs whose valueToText callback calls
 * those same formatters, with step sizes chosen by the same unit kind.
 */
#include "editor/desk/ValueTexts.h"

#include <cmath>

namespace corvane::desk
{
namespace
{
constexpr float zeroBelow = 0.05f;

juce::String oneDecimal (float x) { return juce::String (x, 1); }

juce::String dbText (float x, bool signedPlus)
{
    // Tested before the sign, so a tiny negative value does not print a minus in front of zero:
    // -0.04 gives "0.0".
    if (std::abs (x) < zeroBelow)
        return "0.0";

    if (x < 0.0f)
        return juce::String::charToString (minusSign) + oneDecimal (-x);

    return (signedPlus ? "+" : "") + oneDecimal (x);
}
} // namespace

juce::String formatSignedDb (float x) { return dbText (x, true); }
juce::String formatDb (float x) { return dbText (x, false); }

juce::String formatPercent (float x)
{
    // The integer cast also drops a negative zero, so -0.4 gives "0".
    return juce::String (static_cast<long long> (std::nearbyint (x)));
}

ControlSpec makeControlSpec (int px, const juce::String& title, const juce::String& tooltip, int unitKind, double defaultValue)
{
    ControlSpec spec;
    spec.px = px;
    spec.title = title;
    spec.tooltip = tooltip;
    spec.showLabel = false;
    spec.showValue = false;

    auto& step = spec.stepSpec;
    step.kind = moskin7::ui::StepKind::linear;
    step.origin = 0.0;
    step.fineDragFactor = 0.1;
    step.snapTolerance = 0.15;
    step.defaultValue = 0.0;
    step.resetEnabled = true;
    // Only resetValue takes the caller's default; step.defaultValue stays 0 for every unit kind.
    step.resetValue = defaultValue;

    if (unitKind == percentUnit)
    {
        spec.valueToText = [] (float v) { return ostrel::family::Shown { formatPercent (v), "%" }; };
        step.coarseStep = 5.0;
        step.fineStep = 1.0;
        step.snapStep = 0.0;
        step.defaultRadius = 0.0;
    }
    else
    {
        const bool plain = unitKind == plainDbUnit;
        // plain is captured by value because the callback outlives this call.
        spec.valueToText = [plain] (float v) { return ostrel::family::Shown { plain ? formatDb (v) : formatSignedDb (v), "dB" }; };
        step.coarseStep = 0.5;
        step.fineStep = 0.1;
        step.snapStep = 1.0;
        step.defaultRadius = 0.35;
    }

    spec.hasStepSpec = true;
    return spec;
}
} // namespace corvane::desk
