/*
 * Checks what processors in one ProcessorGroup do to each other through the registry they share: a
 * solo silences the other Channels on the same bus index, and a Bus scales their tone. The Bus
 * stores its drive in the bus record when it renders, so it must render a block before a Channel
 * can pick up a new setting. Processors moved to another bus index serve as references that must
 * stay unaffected.
 */
#include "DspTestRig.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
juce::AudioBuffer<float> tone100Hz (int samples) { return makeSine (2, samples, 100.0, 48000.0, 0.8f); }

// Prepares after setting the tone, so the new value holds from the first sample and no earlier
// render leaves a trace. This lets one processor be reused for several exact comparisons.
void makeColourChannel (CorvaneSummingAudioProcessor& p, float tone)
{
    makeNeutralChannel (p);
    setParameter (p, "tone", tone);
    p.prepareToPlay (48000.0, 512);
}
} // namespace

TEST (GroupDsp, SoloElsewhereSilencesTheOtherChannelsOfTheGroup)
{
    ProcessorGroup group;
    auto& soloed = group.add();
    auto& other = group.add();
    auto& elsewhere = group.add();
    elsewhere.setBusIndex (2);

    for (auto* p : { &soloed, &other, &elsewhere })
    {
        makeNeutralChannel (*p);
        prepare (*p, 48000.0, 512);
    }

    const auto input = makeNoise (2, 4800, 0.5f);
    // Settles the gains at full level first; otherwise the solo would be taken over at once,
    // without a fade.
    for (auto* p : { &soloed, &other, &elsewhere })
        rendered (*p, input, 512);

    soloed.setSoloed (true);
    const auto soloOut = rendered (soloed, input, 512);
    const auto otherOut = rendered (other, input, 512);
    const auto elsewhereOut = rendered (elsewhere, input, 512);

    EXPECT_EQ (firstDifference (soloOut, input), -1);
    EXPECT_EQ (firstDifference (elsewhereOut, input), -1);

    // Fades within 10 ms, then silence; the meters still publish.
    for (int i = 480; i < 4800; ++i)
        ASSERT_EQ (otherOut.getSample (0, i), 0.0f) << i;
    // Sample 100 is still about 79 % up in the 480-sample fade, which tells a fade from a hard
    // cut.
    EXPECT_GT (std::abs (otherOut.getSample (0, 100)), 0.0f);
    // The last block starts at sample 4608, long after the fade, so its peak is exactly zero.
    EXPECT_EQ (other.ownSlot().peakL.load(), 0.0f);

    soloed.setSoloed (false);
    const auto back = rendered (other, input, 512);
    EXPECT_EQ (back.getSample (0, 4799), input.getSample (0, 4799));
}

TEST (GroupDsp, TheGroupBusAllSaturationScalesTheChannelsTone)
{
    ProcessorGroup group;
    auto& bus = group.add();
    auto& channel = group.add();
    auto& loneTone100 = group.add();
    auto& loneTone50 = group.add();
    loneTone100.setBusIndex (3);
    loneTone50.setBusIndex (3);
    // A shared lane gives all three the same colour variation, without which their outputs could
    // not match exactly.
    for (auto* p : { &channel, &loneTone100, &loneTone50 })
        group.registry->setSlotLane (p->getSlotIndex(), 5);

    makeNeutralBus (bus);
    setParameter (bus, "allsat", 200.0f);
    prepare (bus, 48000.0, 512);
    rendered (bus, tone100Hz (512), 512);
    EXPECT_FLOAT_EQ (bus.getRegistry().busRecord (0).busDrive.load(), 2.0f);

    // Tone 50 % driven twice as hard equals Tone 100 % in a group without a Bus.
    makeColourChannel (channel, 50.0f);
    // The drives multiply: 0.5 * 2.0 on the Bus's index equals 1.0 where no Bus is present.
    makeColourChannel (loneTone100, 100.0f);
    const auto driven = rendered (channel, tone100Hz (9600), 512);
    EXPECT_EQ (firstDifference (driven, rendered (loneTone100, tone100Hz (9600), 512)), -1);

    // All Saturation 0 % silences the Channels' colour.
    setParameter (bus, "allsat", 0.0f);
    rendered (bus, tone100Hz (512), 512);
    makeColourChannel (channel, 50.0f);
    EXPECT_EQ (firstDifference (rendered (channel, tone100Hz (9600), 512), tone100Hz (9600)), -1);

    // Without a Bus in the group a stale drive is not used.
    bus.setMode (CorvaneSummingAudioProcessor::channelRole);
    // Were this value used, the channel would run at 0.5 * 2.0 = 1.0 and differ from the lone one
    // at 0.5.
    group.registry->busRecord (0).busDrive.store (2.0f);
    makeColourChannel (channel, 50.0f);
    makeColourChannel (loneTone50, 50.0f);
    EXPECT_EQ (firstDifference (rendered (channel, tone100Hz (9600), 512), rendered (loneTone50, tone100Hz (9600), 512)), -1);
}
