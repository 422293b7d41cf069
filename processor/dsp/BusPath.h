#pragma once

#include "processor/dsp/ParameterTable.h"
#include "processor/dsp/BusEq.h"
#include "processor/dsp/ColourStage.h"
#include "processor/dsp/PushStage.h"
#include "processor/dsp/SpaceStage.h"
#include "processor/dsp/WidthStage.h"

#include <vector>

namespace corvane
{
// What the Bus reads from its controls, once per block; the defaults are the controls' own.
struct BusSettings
{
    float allsat = params::fromPercent (params::allsat.defaultValue); // 0..2
    float eqDb[BusEq::numBands] { params::eqLow.defaultValue, params::eqLowMid.defaultValue,
                                  params::eqHighMid.defaultValue, params::eqAir.defaultValue };
    float push = params::fromPercent (params::push.defaultValue); // 0..1
    bool flood = params::flood.defaultOn();
    float width = params::fromPercent (params::width.defaultValue); // 0..1
    float space = params::fromPercent (params::space.defaultValue); // 0..1
    float mix = params::fromPercent (params::mix.defaultValue);     // 0..1
    float busOutDb = params::busout.defaultValue;
    bool eqOn = params::eqOn.defaultOn(), pushOn = params::pushOn.defaultOn();
    bool spaceOn = params::spaceOn.defaultOn(), widthOn = params::widthOn.defaultOn();
};

// The group's summing bus: saturation, EQ, push/flood, width, space, mix against the
// cleaned input, output gain and the meters behind them.
class BusPath
{
public:
    // Allocates the dry history; everything else is fixed-size.
    void prepare (double sampleRate, int numChannels, int historyLength);

    // Processes numChannels (1 or 2) channels of len samples in place; unprepared, it
    // leaves them as they are.
    void process (float* const* channels, int numChannels, int len, const BusSettings& settings) noexcept;

    void setSpaceFactors (const SpaceFactors& f) noexcept { space.setFactors (f); }
    const SpaceFactors& getSpaceFactors() const noexcept { return space.getFactors(); }

    float getGainChangeReading() const noexcept { return push.getGainChangeReading(); }
    float getCorrelation() const noexcept { return correlation; }
    // Of the last call, before any processing.
    float getInputPeak (int channel) const noexcept { return inputPeak[channel]; }
    int getChannelCount() const noexcept { return channelCount; }

private:
    // One chunk of at most the history length; right is null for a mono Bus.
    void processChunk (float* left, float* right, int count, const BusSettings& s) noexcept;

    // The chunk's steps, in signal order.
    void followTargets (const BusSettings& s, int count) noexcept;
    void cleanInput (float* left, float* right, int count) noexcept;
    template <typename Lanes>
    void saturateAndEqualise (Lanes lanes, int count, LinearRamp& drive) noexcept;
    void widen (float* left, float* right, int count) noexcept;
    template <typename Lanes>
    void addSpace (Lanes lanes, int count, LinearRamp& amount) noexcept;
    void mixAndMeasure (float* left, float* right, int count) noexcept;

    double sampleRate = 48000.0;
    int channelCount = 2;

    ColourStage colour;
    BusEq eq;
    PushStage push;
    WidthStage width;
    SpaceStage space;
    std::vector<float> dryLeft, dryRight;

    LinearRamp driveRamp, widthRamp, spaceRamp, mixRamp, gainRamp;
    float correlation = 1.0f, correlationCoefficient = 0.0f;
    float inputPeak[2] {};
};
} // namespace corvane
