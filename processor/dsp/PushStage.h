#pragma once

#include "processor/dsp/DspPrimitives.h"

namespace corvane
{
// The Bus's glue: a stereo-linked RMS compressor at 2:1 with a soft knee, program-
// dependent attack and release, a gain change saturating at 3 dB and a small transient
// lift. Flood turns the same gain change into upward expansion, gliding over 120 ms.
class PushStage
{
public:
    void prepare (double sampleRate) noexcept;

    // Once per chunk: follows the Push target and sets the Flood direction.
    void beginChunk (float target, bool flood, int count) noexcept;
    void jumpTo (float target) noexcept { smoothedPush = target; }
    bool isUnset() const noexcept { return smoothedPush < 0.0f; }

    // right is null for a mono Bus.
    void process (float* left, float* right, int count) noexcept;

    // dB, positive while compressing, negative while expanding.
    float getGainChangeReading() const noexcept { return reading; }

private:
    template <bool stereo>
    void run (float* left, float* right, int count) noexcept;

    float smoothedPush = -1.0f;
    float amount = 0.0f, offset = -18.0f;
    float power = 1e-12f, envelope = 0.0f, memory = 0.0f;
    float fastLevel = -80.0f, slowLevel = -80.0f, transient = 0.0f;
    float floodPosition = -1.0f, floodTarget = -1.0f, floodStep = 0.0f;
    bool first = true;
    float reading = 0.0f;

    float powerC = 0.0f, slowAttackC = 0.0f, fastAttackC = 0.0f, shortReleaseC = 0.0f, longReleaseC = 0.0f;
    float memoryC = 0.0f, fastLevelC = 0.0f, slowLevelC = 0.0f, transientAttackC = 0.0f, transientReleaseC = 0.0f;
};
} // namespace corvane
