#pragma once

#include "processor/dsp/DspPrimitives.h"

#include <tuple>

// The lane sets a per-sample stage runs on. A stereo chunk runs both channels at once in
// the lanes of one register where the machine has them; otherwise each channel runs as
// float on its own filter states. The stages give bit for bit the same either way, so a
// pass is written once, over the lane set's type:
//
//     forEachLaneSet (chunk, [&] (auto lanes, LinearRamp& ramp)
//     {
//         typename decltype (lanes)::template Pass<ColourStage> colour { colourStage, lanes };
//         for (int i = 0; i < n; ++i)
//             lanes.put (i, colour (lanes.get (i), ramp.next()));
//     }, driveRamp);
namespace corvane
{
// One chunk: reads from the inputs, writes to the outputs (which may be the same
// buffers); the right side is null for mono.
struct ChunkChannels
{
    const float* inLeft;
    const float* inRight;
    float* left;
    float* right;

    static ChunkChannels inPlace (float* left, float* right) noexcept { return { left, right, left, right }; }
};

#if defined(__SSE2__)
struct BothChannels
{
    const float* inLeft;
    const float* inRight;
    float* left;
    float* right;

    StereoLanes get (int i) const noexcept { return StereoLanes::of (inLeft[i], inRight[i]); }
    void put (int i, StereoLanes y) const noexcept
    {
        left[i] = y.left();
        right[i] = y.right();
    }

    // A stage's filter states, gathered for one pass and scattered back after it.
    template <typename Stage>
    struct Pass
    {
        Stage& stage;
        typename Stage::PairState state;

        Pass (Stage& s, const BothChannels&) noexcept : stage (s), state (s.pairState()) {}
        ~Pass() { stage.storePairState (state); }
        Pass (const Pass&) = delete;
        Pass& operator= (const Pass&) = delete;

        template <typename... Args>
        StereoLanes operator() (StereoLanes x, Args... args) noexcept
        {
            return stage.processPair (state, x, args...);
        }
    };
};
#endif

struct OneChannel
{
    const float* in;
    float* out;
    int channel;

    float get (int i) const noexcept { return in[i]; }
    void put (int i, float y) const noexcept { out[i] = y; }

    // A stage's own filter states of this channel.
    template <typename Stage>
    struct Pass
    {
        Stage& stage;
        int channel;

        Pass (Stage& s, const OneChannel& lanes) noexcept : stage (s), channel (lanes.channel) {}

        template <typename... Args>
        float operator() (float x, Args... args) noexcept
        {
            return stage.processSample (channel, x, args...);
        }
    };
};

// Runs stage (lanes, ramps...) over every channel of a chunk, one channel at a time: the
// second channel steps copies of the ramps from where the first started, so both see the
// same ramp values and the ramps end where one pass over both would leave them.
template <typename Stage, typename... Ramps>
void forEachChannel (const ChunkChannels& c, Stage&& stage, Ramps&... ramps) noexcept
{
    const std::tuple<Ramps...> start { ramps... };
    stage (OneChannel { c.inLeft, c.left, 0 }, ramps...);

    if (c.right != nullptr)
        std::apply ([&] (auto... copies) { stage (OneChannel { c.inRight, c.right, 1 }, copies...); }, start);
}

// Runs stage (lanes, ramps...) over a chunk: both channels at once where the machine has
// the lanes, else channel by channel.
template <typename Stage, typename... Ramps>
void forEachLaneSet (const ChunkChannels& c, Stage&& stage, Ramps&... ramps) noexcept
{
#if defined(__SSE2__)
    if (c.right != nullptr)
    {
        stage (BothChannels { c.inLeft, c.inRight, c.left, c.right }, ramps...);
        return;
    }
#endif
    forEachChannel (c, stage, ramps...);
}
} // namespace corvane
