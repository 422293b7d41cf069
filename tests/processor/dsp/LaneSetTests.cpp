// The lane sets the Bus and Channel passes run on.
#include "processor/dsp/ColourStage.h"
#include "processor/dsp/LaneSets.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace
{
struct Result
{
    Samples left, right;
    LinearRamp ramp;
};

// A colour pass over a stereo chunk whose drive ramps from 0 toward 2, run by `runner`.
template <typename Runner>
Result colourPass (Runner&& runner)
{
    ColourStage stage;
    stage.prepare (48000.0, 2);
    stage.setVariation (channelVariations[5]);
    // The stage is prepared, given its variation and reset anew for each call, so both runners
    // start from the same state and can be compared sample by sample.
    stage.reset();

    const auto inL = noiseSamples (700, 0.8f, 1), inR = noiseSamples (700, 0.8f, 2);
    Result r { Samples (inL.size()), Samples (inR.size()), {} };
    r.ramp.setStepTime (0.01, 48000.0);
    r.ramp.value = 0.0f;
    // The 700 samples last about 14.6 ms at 48 kHz, too short for the drive to arrive at 2, so the
    // final ramp value still shows how far the ramp was stepped.
    r.ramp.target = 2.0f;

    const ChunkChannels chunk { inL.data(), inR.data(), r.left.data(), r.right.data() };
    // The drive moves one step per sample. A runner that takes the channels in turn has to give
    // the right channel the same drive values as the left, or the right output and the final ramp
    // value would differ.
    runner (
        chunk, [&] (auto lanes, LinearRamp& drive) {
            typename decltype (lanes)::template Pass<ColourStage> colour { stage, lanes };
            for (int i = 0; i < (int) inL.size(); ++i)
                lanes.put (i, colour (lanes.get (i), drive.next()));
        },
        r.ramp);
    return r;
}
} // namespace

TEST (LaneSets, ChannelByChannelGivesWhatBothChannelsAtOnceGive)
{
    const auto perChannel = colourPass ([] (auto&&... args) { forEachChannel (args...); });
    const auto laneSet = colourPass ([] (auto&&... args) { forEachLaneSet (args...); });

    EXPECT_EQ (firstDifference (perChannel.left, laneSet.left), -1);
    EXPECT_EQ (firstDifference (perChannel.right, laneSet.right), -1);
    EXPECT_EQ (perChannel.ramp.value, laneSet.ramp.value);
    EXPECT_GT (perChannel.ramp.value, 0.0f) << "the ramp moved";
    EXPECT_LT (perChannel.ramp.value, 2.0f) << "and is still moving";
}
