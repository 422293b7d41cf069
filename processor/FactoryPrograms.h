#pragma once

namespace corvane
{
// The nine factory programs. They set the Bus controls only, in parameter units.
struct FactoryProgram
{
    const char* name;
    const char* description;
    float allsat, mix, eqLow, eqLowMid, eqHighMid, eqAir, push, width, space, busout;
};

inline constexpr int numFactoryPrograms = 9;

// Program 0..8; null for any other index.
const FactoryProgram* factoryProgram (int index) noexcept;
} // namespace corvane
