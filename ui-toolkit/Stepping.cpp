/*
 * Turns wheel deltas into whole signed steps, and moves or snaps values along the grid a StepSpec
 * describes. stepValue converts a value to a grid index, lets nextGridIndex pick the next line and
 * converts back, clamped to the range.
 */
#include "ui-toolkit/Stepping.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace moskin7::ui
{
HostModifiers hostModifiersFor (bool hostIsProTools) noexcept
{
    if (hostIsProTools)
        return { juce::ModifierKeys::commandModifier, juce::ModifierKeys::altModifier };

    return { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::commandModifier };
}

HostModifiers hostModifierKeys()
{
    static const HostModifiers keys = hostModifiersFor (juce::PluginHostType().isProTools());
    return keys;
}

int keyboardModifierFlags (const juce::ModifierKeys& mods) noexcept
{
    return mods.withoutMouseButtons().getRawFlags()
           & (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier
              | juce::ModifierKeys::altModifier | juce::ModifierKeys::commandModifier);
}

double snapValue (double x, const StepSpec& spec) noexcept
{
    if (spec.snapStep <= 0.0)
        return x;

    // The default is tested before the grid and so wins over it; a snapStep of 0 or less has
    // already switched off both.
    if (spec.defaultRadius > 0.0 && std::abs (x - spec.defaultValue) <= spec.defaultRadius)
        return spec.defaultValue;

    const double g = std::round (x / spec.snapStep) * spec.snapStep;
    return std::abs (x - g) <= spec.snapTolerance ? g : x;
}

double nextGridIndex (double x, int direction) noexcept
{
    const double b = std::round (x);

    // An index within 0.001 of a line counts as on it, so rounding noise cannot use up a step.
    // Otherwise the move ends at the next line: 10.4 goes up to 11 or down to 10.
    if (std::abs (x - b) < 0.001)
        return b + direction;

    return direction > 0 ? std::ceil (x) : std::floor (x);
}

double stepValue (double x, int direction, const StepSpec& spec, bool fine, double rangeA, double rangeB) noexcept
{
    const double e = fine ? spec.fineStep : spec.coarseStep;
    const double lo = juce::jmin (rangeA, rangeB);
    const double hi = juce::jmax (rangeA, rangeB);

    switch (spec.kind)
    {
        case StepKind::fraction:
            if (e > 0.0 && lo < hi)
            {
                // With a range of 0 to 1 and a step of 0.05, 0.52 is index 10.4, so one step up
                // gives 11 and 0.55.
                const double f = nextGridIndex (((x - lo) / (hi - lo)) / e, direction) * e;
                x = lo + (hi - lo) * juce::jlimit (0.0, 1.0, f);
            }
            break;

        case StepKind::linear:
            if (e > 0.0)
                x = nextGridIndex ((x - spec.origin) / e, direction) * e + spec.origin;
            break;

        case StepKind::logarithmic:
            if (e > 1.0)
            {
                const double o = spec.origin > 0.0 ? spec.origin : 1.0;
                // The index is an exponent of e; the floor of 1e-6 keeps the logarithm defined for
                // zero or negative values.
                const double k = nextGridIndex (std::log (juce::jmax (x, 1e-6) / o) / std::log (e), direction);
                x = std::pow (e, k) * o;
            }
            break;

        default:
            break;
    }

    return juce::jlimit (lo, hi, x);
}

int WheelAccumulator::takeSteps (const juce::MouseWheelDetails& details, int64_t nowMs) noexcept
{
    float d = std::abs (details.deltaX) > std::abs (details.deltaY) ? -details.deltaX : details.deltaY;

    if (details.isReversed)
        d = -d;

    if (d == 0.0f)
        return 0;

    // After a pause of more than 500 ms, the leftover belongs to an earlier gesture.
    if (nowMs - lastEventMs > 500)
        remainder = 0.0f;

    lastEventMs = nowMs;

    if (details.isSmooth)
    {
        float carried = remainder;

        if (carried != 0.0f && (carried < 0.0f) != (d < 0.0f))
            carried = 0.0f;

        const float s = d + carried;
        // The cast truncates towards zero, so both directions behave alike: 0.1 gives one step and
        // carries 0.04.
        const int n = (int) (s / 0.06f);
        remainder = s - (float) n * 0.06f;
        return n;
    }

    remainder = 0.0f;
    // A notched event gives at least one step; a delta of 0.9 gives 2.
    const int n = juce::jmax (1, (int) std::roundf (std::abs (d) / 0.42f));
    return d > 0.0f ? n : -n;
}
} // namespace moskin7::ui
