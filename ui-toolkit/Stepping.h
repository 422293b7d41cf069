#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace moskin7::ui
{
enum class StepKind : int32_t
{
    fraction = 0,   // fractions of the control's normalised travel
    linear = 1,     // absolute steps anchored at the origin
    logarithmic = 2 // origin × step^k
};

// How a control steps and snaps; copied whole into every control.
struct StepSpec
{
    StepKind kind = StepKind::fraction;
    double coarseStep = 0.05;
    double fineStep = 0.01;
    double origin = 0.0;
    double fineDragFactor = 0.1;
    double snapStep = 0.0;
    double snapTolerance = 0.15;
    double defaultValue = 0.0;
    double defaultRadius = 0.0;
    bool resetEnabled = true;
    double resetValue = 0.0;
};

// Flag sets in juce::ModifierKeys' encoding (Shift 1, Ctrl/Command 2, Alt 4).
struct HostModifiers
{
    int fine = juce::ModifierKeys::shiftModifier;
    int reset = juce::ModifierKeys::commandModifier;
};

// Pro Tools swaps the keys: Ctrl/Command for fine, Alt for reset.
HostModifiers hostModifiersFor (bool hostIsProTools) noexcept;
// The rule for the running host, found once per process.
HostModifiers hostModifierKeys();

// The keyboard modifiers of a mouse event without its button flags.
int keyboardModifierFlags (const juce::ModifierKeys& mods) noexcept;

double snapValue (double x, const StepSpec& spec) noexcept;
double nextGridIndex (double x, int direction) noexcept;
double stepValue (double x, int direction, const StepSpec& spec, bool fine, double rangeA, double rangeB) noexcept;

// Turns raw wheel deltas into whole steps; one per control.
struct WheelAccumulator
{
    float remainder = 0.0f;
    int64_t lastEventMs = 0;

    int takeSteps (const juce::MouseWheelDetails& details, int64_t nowMs) noexcept;
};
} // namespace moskin7::ui
