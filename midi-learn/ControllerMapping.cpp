/*
 * Converts controller mappings to and from a "Controller" value tree and decides which of them are
 * acceptable. Reading first checks the tree's type and version, then turns each child's properties
 * into numbers that are either in range or marked as unusable, and lets Mapping::isValid make the
 * final decision. A bad child is skipped without losing the others. Writing does no such checks,
 * so the rules are enforced when a tree is read.
 */
#include "midi-learn/ControllerMapping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace ostrel::midi
{
namespace
{
constexpr int64_t int32Low = std::numeric_limits<int32_t>::min();
constexpr int64_t int32High = std::numeric_limits<int32_t>::max();

// The framework's integer reading of a stored value, except that a number outside the
// 32-bit range gives nothing instead of a wrapped value that could pass as valid.
std::optional<int32_t> readInt32 (const juce::var& value, int32_t fallback)
{
    if (value.isVoid())
        return fallback;

    if (value.isString())
    {
        // Same grammar as the framework: leading blanks, an optional '-', then digits.
        const auto text = value.toString();
        auto p = text.getCharPointer().findEndOfWhitespace();
        const bool negative = *p == '-';

        if (negative)
            ++p;

        int64_t magnitude = 0;

        // Stops at the first character that is not a digit: "12x" gives 12, and text without
        // digits gives 0 rather than the fallback.
        for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        {
            magnitude = magnitude * 10 + (c - '0');

            // Checked after every digit so that long input cannot overflow the 64-bit sum.
            // 2147483648 still passes because it is the magnitude of the lowest 32-bit value;
            // without a minus sign it is refused by the range check below.
            if (magnitude > int32High + 1)
                return std::nullopt;
        }

        const auto result = negative ? -magnitude : magnitude;

        if (result < int32Low || result > int32High)
            return std::nullopt;

        return static_cast<int32_t> (result);
    }

    if (value.isInt64())
    {
        const auto wide = static_cast<int64_t> (static_cast<juce::int64> (value));

        if (wide < int32Low || wide > int32High)
            return std::nullopt;

        return static_cast<int32_t> (wide);
    }

    if (value.isDouble())
    {
        const auto d = static_cast<double> (value);

        // The upper bound is exclusive at 2147483648 because the cast truncates: 2147483647.5
        // still fits as 2147483647. NaN and infinity must be refused before the cast, which is
        // undefined for them.
        if (! std::isfinite (d) || d < static_cast<double> (int32Low) || d >= static_cast<double> (int32High) + 1.0)
            return std::nullopt;

        return static_cast<int32_t> (d);
    }

    return static_cast<int32_t> (static_cast<int> (value));
}

// Narrows a stored double to float; values far outside 0..1 become NaN rather than
// overflowing the conversion, so validity rejects them.
float readUnitFloat (const juce::var& value, double fallback)
{
    const auto d = value.isVoid() ? fallback : static_cast<double> (value);

    // The limits only guard the narrowing; 1.5 passes here and is refused later by inUnitRange.
    if (! std::isfinite (d) || d < -2.0 || d > 2.0)
        return std::numeric_limits<float>::quiet_NaN();

    return static_cast<float> (d);
}

bool inUnitRange (float v) { return std::isfinite (v) && v >= 0.0f && v <= 1.0f; }
} // namespace

bool isReservedController (int cc)
{
    return cc == 6 || cc == 38 || (cc >= 96 && cc <= 101) || cc >= 120;
}

bool Mapping::isValid() const
{
    if (parameter.isEmpty())
        return false;

    // The unsigned cast catches negatives too: the default cc of -1 becomes 4294967295 and fails.
    if (static_cast<uint32_t> (cc) > 119u || isReservedController (cc))
        return false;

    if (static_cast<uint32_t> (channel) > 16u)
        return false;

    if (! inUnitRange (min) || ! inUnitRange (max))
        return false;

    // A high-resolution pair needs cc + 32 for its LSB, so cc 31 pairs with 63 and cc 32 is
    // refused. A toggle cannot be high resolution.
    return ! highResolution || (cc < 32 && ! toggle);
}

bool Mapping::operator== (const Mapping& other) const
{
    return parameter == other.parameter && cc == other.cc && channel == other.channel && min == other.min
           && max == other.max && highResolution == other.highResolution && toggle == other.toggle;
}

bool isControllerTree (const juce::ValueTree& tree)
{
    if (! tree.hasType (ids::controller))
        return false;

    // A missing version reads as 0, so an unversioned tree is refused.
    const auto version = readInt32 (tree.getProperty (ids::version), 0);
    return version.has_value() && *version == 1;
}

// Leaves the device property out; a caller that wants to keep the selected device must set it on
// the returned tree.
juce::ValueTree writeControllerTree (const std::vector<Mapping>& mappings)
{
    juce::ValueTree tree (ids::controller);
    tree.setProperty (ids::version, 1, nullptr);

    for (const auto& m : mappings)
    {
        juce::ValueTree child (ids::mapping);
        child.setProperty (ids::parameter, m.parameter, nullptr);
        child.setProperty (ids::cc, m.cc, nullptr);
        child.setProperty (ids::channel, m.channel, nullptr);
        // Float to double and back is exact, so a mapping read again still compares equal to the
        // one written.
        child.setProperty (ids::min, static_cast<double> (m.min), nullptr);
        child.setProperty (ids::max, static_cast<double> (m.max), nullptr);
        child.setProperty (ids::highResolution, m.highResolution, nullptr);
        child.setProperty (ids::toggle, m.toggle, nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

std::vector<Mapping> readControllerTree (const juce::ValueTree& tree)
{
    std::vector<Mapping> taken;

    if (! isControllerTree (tree))
        return taken;

    for (const auto& child : tree)
    {
        // Counts accepted mappings, not children, so skipped entries do not use up the limit.
        if (taken.size() >= maxMappings)
            break;

        if (! child.hasType (ids::mapping))
            continue;

        // A missing cc becomes -1, which isValid refuses, while a missing channel becomes 0 and
        // matches any channel.
        const auto cc = readInt32 (child.getProperty (ids::cc), -1);
        const auto channel = readInt32 (child.getProperty (ids::channel), 0);

        if (! cc.has_value() || ! channel.has_value())
            continue;

        Mapping m;
        m.parameter = child.getProperty (ids::parameter, juce::String()).toString();
        m.cc = *cc;
        m.channel = *channel;
        m.min = readUnitFloat (child.getProperty (ids::min), 0.0);
        m.max = readUnitFloat (child.getProperty (ids::max), 1.0);
        m.highResolution = static_cast<bool> (child.getProperty (ids::highResolution, false));
        m.toggle = static_cast<bool> (child.getProperty (ids::toggle, false));

        if (! m.isValid())
            continue;

        // The first valid entry for a parameter wins: with cc 7 and then cc 10 for the same one,
        // cc 7 stays. An invalid entry was skipped above, so it cannot block a later valid one.
        const bool duplicate = std::any_of (taken.begin(), taken.end(),
                                            [&] (const Mapping& t) { return t.parameter == m.parameter; });

        if (! duplicate)
            taken.push_back (std::move (m));
    }

    return taken;
}

juce::String readDeviceProperty (const juce::ValueTree& tree)
{
    if (! isControllerTree (tree))
        return {};

    return tree.getProperty (ids::device, juce::String()).toString();
}
} // namespace ostrel::midi
