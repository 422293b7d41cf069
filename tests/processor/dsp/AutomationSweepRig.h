#pragma once

// Host-like random automation for the reliability sweeps: full-scale test signals,
// every parameter moved between blocks, and the checks every output block must pass.

#include "DspTestRig.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace corvane::test
{
inline constexpr double sweepRates[] { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

// A host block size and the length the processor was prepared with; the last entry
// sends blocks longer than the prepared length, as some hosts do after a device change.
struct BlockPlan
{
    int block;
    int prepared;
};

inline constexpr BlockPlan sweepBlocks[] { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 7, 7 }, { 16, 16 }, { 64, 64 }, { 100, 100 }, { 256, 256 }, { 480, 480 }, { 512, 512 }, { 1024, 1024 }, { 4096, 4096 }, { 1000, 256 } };

// The largest output each path can legitimately make from input within ±1, with room
// above what the sweep and the top-gain test measure; a runaway filter or a gain
// applied twice goes far beyond them.
// Channel: Output Trim +12 dB (x3.98) on the colour stage's output, whose saturation
// products add at most about 0.5 to the input (the compressor only takes gain away);
// measured at most 4.5.
inline constexpr float channelOutputBound = 8.0f;
// Bus: Bus Output +12 dB (x3.98) after Push's expansion and transient lift (+4.2 dB,
// x1.62), on the saturation, the four +6 dB bands that overlap and ring on square-wave
// edges, Width's side lift (x1.3, and up to 2 dB per band, on a high-passed side that
// overshoots at every edge) and Space's products; measured at most 47.5, on a
// full-scale square in opposite polarity (pure side) near 380 Hz.
inline constexpr float busOutputBound = 64.0f;

inline float outputBoundFor (int role) noexcept
{
    return role == CorvaneSummingAudioProcessor::busRole ? busOutputBound : channelOutputBound;
}

// The slowest decay in either path's audio: the 10 Hz DC one-poles of the colour and
// space stages (time constant 1 / (2 pi 10 Hz), about 16 ms). From the Bus bound to
// below the smallest normal float takes ln (64 / 1.2e-38), about 92 time constants.
inline constexpr double longestTailSeconds = 1.5;

// Each signal segment lasts this long, and at least a few host blocks.
inline constexpr double segmentSeconds = 0.03;
inline constexpr int minimumBlocksPerSegment = 4;

enum class SignalKind
{
    noise,
    sineSweep,
    dc,
    square,
    impulses,
    silence
};
inline constexpr SignalKind signalKinds[] { SignalKind::noise, SignalKind::sineSweep, SignalKind::dc,
                                            SignalKind::square, SignalKind::impulses, SignalKind::silence };
const char* signalName (SignalKind kind);

// The base seed of every sweep case; CORVANE_SWEEP_SEED replaces it to replay a
// reported failure or to explore other seeds.
uint64_t sweepBaseSeed();
// A case's own seed, mixed from the base seed and the case's coordinates.
uint64_t caseSeed (uint64_t base, uint64_t coordinates);

// One test signal within ±1, generated block by block.
class TestSignal
{
public:
    TestSignal (SignalKind kind, double sampleRate, int totalSamples, juce::Random& random);

    void fill (juce::AudioBuffer<float>& block, int numSamples);
    SignalKind getKind() const noexcept { return kind; }

private:
    float sampleAt (int channel);

    SignalKind kind;
    double rate;
    int total;
    int position = 0;
    juce::Random& random;
    double phase = 0.0;
    double startHz = 20.0, endHz = 20.0;
    float level = 1.0f;
    float rightSign = 1.0f;
    int nextImpulse = 0;
};

// Moves every parameter of a processor, the switches and the bypass included, once per
// host block: most blocks give each parameter a random value, a jump to its other end,
// one step or no move; some put every gain at its top; some hold everything still.
class RandomAutomation
{
public:
    RandomAutomation (juce::AudioProcessor& processor, juce::Random& random);

    void step();
    // Every float parameter at its top, every switch on but Mute and Bypass.
    void everyGainAtItsTop();

private:
    struct Target
    {
        juce::RangedAudioParameter* parameter;
        float step;   // one step of the parameter, normalised
        bool keepOff; // a switch that silences or bypasses: off when gains are at the top
    };

    std::vector<Target> targets;
    juce::Random& random;
};

// Checks every output sample: finite, within the bound and never subnormal. Keeps the
// first fault; false once there is one.
class OutputChecker
{
public:
    bool check (const juce::AudioBuffer<float>& block, int numSamples, float bound);
    bool failed() const noexcept { return ! fault.empty(); }
    const std::string& getFault() const noexcept { return fault; }
    float getPeak() const noexcept { return peak; }

private:
    std::string fault;
    float peak = 0.0f;
};
} // namespace corvane::test
