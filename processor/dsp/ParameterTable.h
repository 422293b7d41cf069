#pragma once

#include <cstddef>

// Every parameter's facts, declared once. Plain data without the framework, so that the
// signal paths and the group registry clamp to the same ranges the host sees. The
// parameter tree, the processor's handles, the programs and the tests are all built
// from these rows.
//
// A new parameter is a row below, its place in hostOrder (hosts identify parameters by
// id, but the order is what they show) and a handle in ProcessorParameters.
namespace corvane::params
{
enum class Kind
{
    level,  // a float control
    toggle, // an on/off switch (0 or 1)
};

// The role whose signal path reads the parameter.
enum class Reader
{
    channel,
    bus,
    both,
};

struct Facts
{
    const char* id;
    const char* name;
    const char* unit;
    float low, high, step, defaultValue;
    Kind kind;
    Reader reader;

    constexpr float clamp (float x) const noexcept { return x < low ? low : (x > high ? high : x); }
    constexpr bool defaultOn() const noexcept { return defaultValue >= 0.5f; }
};

// A percent control as the signal paths take it, 0..1 (0..2 for All Saturation).
constexpr float fromPercent (float percent) noexcept { return percent * 0.01f; }

constexpr Facts level (const char* id, const char* name, const char* unit, float low, float high, float step,
                       float defaultValue, Reader reader) noexcept
{
    return { id, name, unit, low, high, step, defaultValue, Kind::level, reader };
}

constexpr Facts toggle (const char* id, const char* name, bool defaultOn, Reader reader) noexcept
{
    return { id, name, "", 0.0f, 1.0f, 1.0f, defaultOn ? 1.0f : 0.0f, Kind::toggle, reader };
}

inline constexpr Facts tone = level ("tone", "Tone", "%", 0.0f, 100.0f, 0.1f, 25.0f, Reader::channel);
inline constexpr Facts mute = toggle ("mute", "Mute", false, Reader::channel);
inline constexpr Facts trim = level ("trim", "Output Trim", "dB", -12.0f, 12.0f, 0.1f, 0.0f, Reader::channel);
inline constexpr Facts comp = level ("comp", "Comp", "%", 0.0f, 100.0f, 0.1f, 0.0f, Reader::channel);
inline constexpr Facts allsat = level ("allsat", "All Saturation", "%", 0.0f, 200.0f, 1.0f, 100.0f, Reader::bus);
inline constexpr Facts mix = level ("mix", "Mix", "%", 0.0f, 100.0f, 0.1f, 100.0f, Reader::bus);
inline constexpr Facts eqLow = level ("eq_low", "EQ Low 45 Hz", "dB", -6.0f, 6.0f, 0.05f, 0.0f, Reader::bus);
inline constexpr Facts eqLowMid = level ("eq_lowmid", "EQ Low Mids 550 Hz", "dB", -6.0f, 6.0f, 0.05f, 0.0f, Reader::bus);
inline constexpr Facts eqHighMid = level ("eq_highmid", "EQ High Mids 3 kHz", "dB", -6.0f, 6.0f, 0.05f, 0.0f, Reader::bus);
inline constexpr Facts eqAir = level ("eq_air", "EQ Air 22 kHz", "dB", -6.0f, 6.0f, 0.05f, 0.0f, Reader::bus);
inline constexpr Facts push = level ("push", "Push", "%", 0.0f, 100.0f, 0.1f, 0.0f, Reader::bus);
inline constexpr Facts flood = toggle ("flood", "Flood", false, Reader::bus);
inline constexpr Facts space = level ("space", "Space", "%", 0.0f, 100.0f, 0.1f, 0.0f, Reader::bus);
inline constexpr Facts width = level ("width", "Width", "%", 0.0f, 100.0f, 0.1f, 0.0f, Reader::bus);
inline constexpr Facts busout = level ("busout", "Bus Output", "dB", -12.0f, 12.0f, 0.1f, 0.0f, Reader::bus);
inline constexpr Facts eqOn = toggle ("eq_on", "EQ On", true, Reader::bus);
inline constexpr Facts pushOn = toggle ("push_on", "Push On", true, Reader::bus);
inline constexpr Facts spaceOn = toggle ("space_on", "Space On", true, Reader::bus);
inline constexpr Facts widthOn = toggle ("width_on", "Width On", true, Reader::bus);
inline constexpr Facts bypass = toggle ("bypass", "Bypass", false, Reader::both);

// The order the host sees.
inline constexpr const Facts* hostOrder[] = {
    &tone,
    &mute,
    &trim,
    &comp,
    &allsat,
    &mix,
    &eqLow,
    &eqLowMid,
    &eqHighMid,
    &eqAir,
    &push,
    &flood,
    &space,
    &width,
    &busout,
    &eqOn,
    &pushOn,
    &spaceOn,
    &widthOn,
    &bypass,
};

inline constexpr std::size_t count = sizeof (hostOrder) / sizeof (hostOrder[0]);

// The Bus's EQ bands (low to air) and section switches (EQ, Push, Space, Width), indexed 0..3.
inline constexpr int numEqBands = 4;
inline constexpr const Facts* eqBands[numEqBands] = { &eqLow, &eqLowMid, &eqHighMid, &eqAir };
inline constexpr int numSections = 4;
inline constexpr const Facts* sections[numSections] = { &eqOn, &pushOn, &spaceOn, &widthOn };
} // namespace corvane::params
