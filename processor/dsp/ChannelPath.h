#pragma once

#include "processor/dsp/ParameterTable.h"
#include "processor/dsp/ColourStage.h"

namespace corvane
{
// What the Channel strip reads from its controls and its group, once per block; the
// defaults are the controls' own.
struct ChannelSettings
{
    float tone = params::fromPercent (params::tone.defaultValue); // 0..1
    float busDrive = 1.0f;                                        // the group Bus's All Saturation factor, 1 without a Bus
    bool muted = params::mute.defaultOn();
    bool soloSilenced = false;
    float trimDb = params::trim.defaultValue;
    float comp = params::fromPercent (params::comp.defaultValue); // 0..1
};

// A track's strip: gentle compressor, colour stage, mute/solo gate and output trim.
class ChannelPath
{
public:
    void prepare (double sampleRate, int numChannels) noexcept;

    // Processes numChannels (1 or 2) channels of len samples in place.
    void process (float* const* channels, int numChannels, int len, const ChannelSettings& settings) noexcept;

    void setVariation (const ChannelVariation& v) noexcept { colour.setVariation (v); }
    const ChannelVariation& getVariation() const noexcept { return colour.getVariation(); }

    // Applied gain change of the last sub-block in dB, 0 when the compressor was off.
    float getPublishedGainChange() const noexcept { return publishedGainChange; }
    int getChannelCount() const noexcept { return channelCount; }

    int lastLane = -1;

private:
    // In pieces of at most 256 samples: clean, compress (when Comp is up), then colour,
    // gate and trim into the output.
    template <bool stereo, bool compressing>
    void run (float* left, float* right, int len) noexcept;
    // In place on a cleaned piece: detector, gain curve and gain (r is l's copy for mono).
    void compressPiece (float* l, float* r, int n) noexcept;
    // r and outR are null for mono.
    void colourPiece (const float* l, const float* r, float* outL, float* outR, int n) noexcept;

    ColourStage colour;
    double sampleRate = 48000.0;
    int channelCount = 2;

    float compAmount = -1.0f;
    float compTarget = 0.0f;
    float threshold = -8.0f;
    float detectorPower = 1e-12f;
    float envelope = 0.0f;
    float gainChange = 0.0f;
    float powerCoefficient = 0.0f, attackCoefficient = 0.0f, releaseCoefficient = 0.0f;

    LinearRamp drive, gate, trim;
    float publishedGainChange = 0.0f;
};
} // namespace corvane
