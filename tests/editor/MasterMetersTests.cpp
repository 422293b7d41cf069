/*
 * Checks the master meter panel from its number formatting to its pixels. Readings go into
 * advance() frame by frame, which smooths them into bars, peak holds, gain change and phase,
 * rewrites the readouts and says whether a repaint is due. The model tests drive that path and
 * look at the resulting state, while most paint tests write the state directly and skip the
 * smoothing. Nothing runs on a clock: a test passes the length of each frame itself, so the
 * results do not depend on real time.
 */
#include "EditorTestSupport.h"

#include "editor/desk/MasterMeters.h"

#include <gtest/gtest.h>

#include <cmath>

using corvane::desk::MasterMeters;
using corvane::desk::MeterReadings;
using editor_test::minus;

namespace
{
// Readouts use the true minus sign, not a hyphen, so expected texts are built from the shared
// constant.
const juce::String infinity = minus + juce::String::charToString (static_cast<juce::juce_wchar> (0x221e));

MeterReadings silence() { return {}; }

// Both channels of a pair get the same level, and the correlation is 1, as it is for identical
// channels.
MeterReadings steady (float in, float out)
{
    MeterReadings r;
    r.inLeft = r.inRight = in;
    r.outLeft = r.outRight = out;
    r.correlation = 1.0f;
    return r;
}

// A panel built on two null pointers, so a test supplies the readings itself through run() or sets
// the state through state().
struct Meters
{
    MasterMeters meters { nullptr, nullptr };

    Meters() { place (1.0f); }

    void place (float s)
    {
        meters.setScale (s);
        // Rounds outward to whole pixels. At scale 2 the panel is 384 x 552 at (1464, 124).
        meters.setBounds (juce::Rectangle<float> (732.0f * s, 62.0f * s, 192.0f * s, 276.0f * s).getSmallestIntegerContainer());
    }

    // Returns how many of the frames asked for a repaint, which is what the repaint tests count.
    // The default frame is a sixtieth of a second.
    int run (const MeterReadings& r, int frames, float frameMs = 16.666666f)
    {
        int repaints = 0;
        for (int i = 0; i < frames; ++i)
            repaints += meters.advance (r, frameMs) ? 1 : 0;
        return repaints;
    }

    // A pixel of the painted panel at a design point of the desk, at scale 1.
    juce::Colour at (const juce::Image& image, float x, float y) const
    {
        // The image starts at the panel's corner, not the desk's: at scale 1, desk point (754,
        // 110) is image pixel (22, 48).
        return image.getPixelAt (juce::roundToInt (x) - meters.getX(), juce::roundToInt (y) - meters.getY());
    }

    juce::Image paint() { return editor_test::paintAtScale (meters, 1.0f, juce::Colours::black); }

    // The accessor refers to the panel, so assigning to what its methods return changes the panel
    // itself.
    MasterMeters::TestAccess state() { return { meters }; }
};

// The margin of 40 keeps greys and near-greys from counting as blue.
bool isBlueish (juce::Colour c) { return c.getBlue() > c.getRed() + 40; }
bool isOrangeish (juce::Colour c) { return c.getRed() > 200 && c.getBlue() < 120; }
} // namespace

TEST (MasterMeterTexts, BarFractionSpansMinusSixtyToZeroDbfs)
{
    // The fraction is (20 log10 (level) + 60) / 60, held within 0 to 1. Level 0.1 is -20 dB and
    // gives 40 / 60; level 2 is about +6 dB and stops at 1. Zero, negative and NaN levels have no
    // usable logarithm and give 0.
    const struct
    {
        float level, fraction;
    } cases[] = {
        { 1.0f, 1.0f },
        { 2.0f, 1.0f },
        { 0.1f, 40.0f / 60.0f },
        { 0.5f, (20.0f * std::log10 (0.5f) + 60.0f) / 60.0f },
        { 0.001f, 0.0f },
        { 0.0001f, 0.0f },
        { 0.0f, 0.0f },
        { -0.5f, 0.0f },
        { std::nanf (""), 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (corvane::desk::meterFraction (c.level), c.fraction, 1.0e-5f) << c.level;
}

TEST (MasterMeterTexts, HoldReadoutsWriteOneDecimalAndInfinityFromMinusHundred)
{
    // -99.94 is still above the limit and is written as a number. Values that round to zero lose
    // their sign, so -0.04 gives "0.0" without a minus.
    const struct
    {
        float dB;
        juce::String text;
    } cases[] = {
        { -120.0f, infinity },
        { -100.0f, infinity },
        { -99.94f, minus + "99.9" },
        { -15.0103f, minus + "15.0" },
        { -3.0103f, minus + "3.0" },
        { -0.04f, "0.0" },
        { 0.04f, "0.0" },
        { 0.0f, "0.0" },
        { 2.36f, "2.4" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (corvane::desk::holdReadoutText (c.dB), c.text) << c.dB;
}

TEST (MasterMeterTexts, GainChangeAndPhaseCarryTheirSigns)
{
    // Positive values are reduction and are written with a minus; negative ones are lift and get a
    // plus. The sign follows the rounded value: 0.04 becomes a bare "0.0", while 0.05 rounds up to
    // 0.1 and gets its minus.
    const struct
    {
        float dB;
        juce::String text;
    } gains[] = {
        { 0.04f, "0.0" },
        { -0.04f, "0.0" },
        { 2.36f, minus + "2.4" },
        { -1.2f, "+1.2" },
        { 0.05f, minus + "0.1" },
    };

    for (const auto& c : gains)
        EXPECT_EQ (corvane::desk::gainChangeText (c.dB), c.text) << c.dB;

    // Correlation is limited to the range -1 to 1 before it is written, and zero carries a plus.
    const struct
    {
        float x;
        juce::String text;
    } phases[] = {
        { 0.0f, "+0.00" },
        { -1.3f, minus + "1.00" },
        { 1.7f, "+1.00" },
        { 0.5f, "+0.50" },
        { -0.25f, minus + "0.25" },
    };

    for (const auto& c : phases)
        EXPECT_EQ (corvane::desk::phaseText (c.x), c.text) << c.x;
}

TEST (MasterMeterModel, BarsRiseFastAndFallSlowlyPerFrame)
{
    Meters m;
    // A rising bar covers 0.55 of the remaining distance per frame: the input goes 0, 0.55,
    // 0.7975. The output level 0.1 aims at 40 / 60, so its first step is 0.55 of that.
    m.run (steady (1.0f, 0.1f), 1);
    EXPECT_NEAR (m.state().inLeftBar(), 0.55f, 1.0e-6f);
    EXPECT_NEAR (m.state().inRightBar(), 0.55f, 1.0e-6f);
    EXPECT_NEAR (m.state().outLeftBar(), 0.55f * 40.0f / 60.0f, 1.0e-6f);
    m.run (steady (1.0f, 0.1f), 1);
    EXPECT_NEAR (m.state().inLeftBar(), 0.55f + 0.45f * 0.55f, 1.0e-6f);

    // The coefficients are per frame: a long frame falls no faster.
    const float before = m.state().inLeftBar();
    // Falling multiplies the bar by 0.9, here 0.7975 to about 0.718, although this frame is six
    // times the usual length.
    m.run (silence(), 1, 100.0f);
    EXPECT_NEAR (m.state().inLeftBar(), before * 0.9f, 1.0e-6f);

    m.run (silence(), 400);
    EXPECT_LT (m.state().inLeftBar(), 1.0e-6f);
    EXPECT_GE (m.state().inLeftBar(), 0.0f);
}

TEST (MasterMeterModel, HoldsFallTwelveDbPerSecondToTheFloor)
{
    Meters m;
    EXPECT_FLOAT_EQ (m.state().inHoldDb(), -120.0f);

    // Only one channel of each pair carries signal, a different side for input and output, so each
    // hold has to follow the louder channel.
    MeterReadings peak;
    peak.inLeft = std::pow (10.0f, -3.0f / 20.0f);
    peak.outRight = 0.5f;
    m.run (peak, 1);
    EXPECT_NEAR (m.state().inHoldDb(), -3.0f, 1.0e-4f);
    EXPECT_EQ (m.state().inText(), minus + "3.0");
    EXPECT_NEAR (m.state().outHoldDb(), 20.0f * std::log10 (0.5f), 1.0e-4f);

    // 60 frames of silence at the default frame time (a frame time of 0 counts as it).
    m.run (silence(), 60, 0.0f);
    // Sixty default frames make one second, so the hold falls 12 dB, from -3 to -15. Unlike the
    // bars, the holds go by elapsed time.
    EXPECT_NEAR (m.state().inHoldDb(), -15.0f, 1.0e-3f);
    EXPECT_EQ (m.state().inText(), minus + "15.0");

    // A frame of 100 ms falls 1.2 dB.
    m.run (silence(), 1, 100.0f);
    EXPECT_NEAR (m.state().inHoldDb(), -16.2f, 1.0e-3f);

    // About 16.7 seconds, enough for a fall of 200 dB, so the holds must stop at the floor of
    // -120. The readout has shown infinity since -100.
    m.run (silence(), 1000);
    EXPECT_FLOAT_EQ (m.state().inHoldDb(), -120.0f);
    EXPECT_FLOAT_EQ (m.state().outHoldDb(), -120.0f);
    EXPECT_EQ (m.state().inText(), infinity);
    EXPECT_EQ (m.state().outText(), infinity);
}

TEST (MasterMeterModel, GainChangeAndPhaseApproachTheirReadings)
{
    Meters m;
    MeterReadings r;
    r.gainChangeDb = 2.0f;
    r.correlation = -1.0f;
    // Each frame covers 0.35 of the distance for the gain change and 0.25 for the phase: 2.0 gives
    // 0.7, then 1.155; -1 gives -0.25, then -0.4375.
    m.run (r, 1);
    EXPECT_NEAR (m.state().gainChangeDb(), 0.7f, 1.0e-6f);
    EXPECT_NEAR (m.state().phase(), -0.25f, 1.0e-6f);
    EXPECT_EQ (m.state().gainText(), minus + "0.7");
    EXPECT_EQ (m.state().phaseReadout(), minus + "0.25");
    m.run (r, 1);
    EXPECT_NEAR (m.state().gainChangeDb(), 0.7f + 1.3f * 0.35f, 1.0e-6f);
    EXPECT_NEAR (m.state().phase(), -0.25f - 0.75f * 0.25f, 1.0e-6f);

    // A stray NaN from a torn read does not stick.
    r.gainChangeDb = std::nanf ("");
    r.correlation = std::nanf ("");
    // A NaN blended into a smoothed value would make every later frame NaN as well, so one bad
    // reading would blank the readout for good.
    m.run (r, 1);
    EXPECT_TRUE (std::isfinite (m.state().gainChangeDb()));
    EXPECT_TRUE (std::isfinite (m.state().phase()));
}

TEST (MasterMeterModel, RepaintsOnlyWhenSomethingVisibleMoved)
{
    Meters m;
    // The first frame writes the texts.
    EXPECT_EQ (m.run (silence(), 1), 1);
    EXPECT_EQ (m.state().inText(), infinity);
    EXPECT_EQ (m.state().phaseReadout(), "+0.00");
    EXPECT_EQ (m.run (silence(), 50), 0);

    // Moving meters repaint every frame while they move, then settle.
    EXPECT_EQ (m.run (steady (0.5f, 0.5f), 10), 10);
    // The holds need the longest to settle: from about -6 to -120 dB at 12 dB per second takes
    // some 570 frames.
    m.run (silence(), 2000);
    EXPECT_EQ (m.run (silence(), 100), 0);

    // The flood switch alone repaints, once.
    MeterReadings flood;
    flood.flood = true;
    EXPECT_EQ (m.run (flood, 5), 1);
    EXPECT_TRUE (m.state().flood());
    // Switching flood off is a change too and costs one more repaint.
    EXPECT_EQ (m.run (silence(), 5), 1);
}

TEST (MasterMeterModel, APhaseTextChangeAloneRepaints)
{
    // Settled just below +0.245, the readout shows "+0.24".
    Meters m;
    MeterReadings r = silence();
    r.correlation = 0.2449f;
    // After 200 frames the phase has in effect reached its target of 0.2449, which rounds to 0.24.
    m.run (r, 200);
    ASSERT_EQ (m.run (r, 5), 0);
    ASSERT_EQ (m.state().phaseReadout(), juce::String ("+0.24"));

    // One frame carries the phase over the rounding edge: the needle moves less than the
    // panel's repaint tolerance, but the text it shows changes.
    const float before = m.state().signature();
    // One frame covers a quarter of the distance, so raising the target by 4 x 0.0008 moves the
    // phase by 0.0008, to 0.2457, which rounds to 0.25.
    r.correlation = 0.2449f + 4.0f * 0.0008f;
    EXPECT_TRUE (m.meters.advance (r, 16.666666f));
    EXPECT_EQ (m.state().phaseReadout(), juce::String ("+0.25"));
    EXPECT_LT (std::abs (m.state().signature() - before), 1.0e-4f) << "the text alone moved";
}

TEST (MasterMeterModel, ASilentFrameFormatsNoReadout)
{
    Meters m;
    m.run (silence(), 1);
    // The four are the input hold, the output hold, the gain change and the phase.
    EXPECT_EQ (m.state().formatterCalls(), 4) << "the first frame writes each readout once";

    const int afterFirst = m.state().formatterCalls();
    EXPECT_EQ (m.run (silence(), 100), 0);
    EXPECT_EQ (m.state().formatterCalls(), afterFirst);

    // After signal, the holds fall to their floor and the phase settles; then silence
    // formats nothing again.
    m.run (steady (0.5f, 0.5f), 10);
    EXPECT_GT (m.state().formatterCalls(), afterFirst);
    m.run (silence(), 2000);
    const int settled = m.state().formatterCalls();
    m.run (silence(), 100);
    EXPECT_EQ (m.state().formatterCalls(), settled);
}

TEST (MasterMeterModel, ReadsTheBusMetersAndItsOwnSlot)
{
    editor_test::ProcessorFixture f;
    auto& p = *f.processor;
    // Each field gets a different value that a float holds exactly, so swapped channels or sources
    // show up and plain equality is enough.
    p.busInputPeakL.store (0.25f);
    p.busInputPeakR.store (0.5f);
    p.ownSlot().peakL.store (0.125f);
    p.ownSlot().peakR.store (0.0625f);
    p.ownSlot().gainReductionDb.store (-1.5f);
    p.busCorrelation.store (0.75f);
    auto* flood = p.parameters.getRawParameterValue ("flood");
    ASSERT_NE (flood, nullptr);

    auto r = MeterReadings::read (p, flood);
    EXPECT_EQ (r.inLeft, 0.25f);
    EXPECT_EQ (r.inRight, 0.5f);
    EXPECT_EQ (r.outLeft, 0.125f);
    EXPECT_EQ (r.outRight, 0.0625f);
    EXPECT_EQ (r.gainChangeDb, -1.5f);
    EXPECT_EQ (r.correlation, 0.75f);
    EXPECT_FALSE (r.flood);

    // The pointer leads to the parameter's live value, so a new read sees the switch without
    // looking it up again. A null pointer reads as flood off.
    f.set ("flood", 1.0f);
    EXPECT_TRUE (MeterReadings::read (p, flood).flood);
    EXPECT_FALSE (MeterReadings::read (p, nullptr).flood);
}

TEST (MasterMeterPaint, TakesNoClicksAndIsNotOpaque)
{
    Meters m;
    EXPECT_FALSE (m.meters.isOpaque());
    // Both start as true, so a false can only come from the call.
    bool self = true, children = true;
    m.meters.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST (MasterMeterPaint, BarsGainChangeAndPhaseSitWhereTheirValuesSay)
{
    Meters m;
    // Written directly, so the bars stand at full height at once, with no frames run. The right
    // channels stay at zero, which is why x = 828 below must not be orange.
    m.state().inLeftBar() = 1.0f;
    m.state().outLeftBar() = 1.0f;
    m.state().gainChangeDb() = 4.5f;
    m.state().phase() = 1.0f;
    auto image = m.paint();

    EXPECT_TRUE (isBlueish (m.at (image, 754, 110))) << m.at (image, 754, 110).toString();
    EXPECT_TRUE (isOrangeish (m.at (image, 812, 110))) << m.at (image, 812, 110).toString();
    EXPECT_FALSE (isOrangeish (m.at (image, 828, 110)));

    // +4.5 dB of reduction: 87 px down from the centre line, nothing above it.
    EXPECT_TRUE (isOrangeish (m.at (image, 878, 272)));
    // The four points bracket the bar: 189 and 272 lie inside it near its two ends, 180 is above
    // the centre line and 276 just past the lower end.
    EXPECT_TRUE (isOrangeish (m.at (image, 878, 189)));
    EXPECT_FALSE (isOrangeish (m.at (image, 878, 180)));
    EXPECT_FALSE (isOrangeish (m.at (image, 878, 276)));

    // Correlation +1: the green marker at 873..874.
    const auto marker = m.at (image, 873.5f, 306);
    EXPECT_GT (marker.getGreen(), 200) << marker.toString();
    EXPECT_LT (marker.getRed(), 80);

    // Lift of the expander: upward, toward the flood blue; correlation -1 in red at 789.
    m.state().gainChangeDb() = -9.0f;
    // Phase +1 and -1 put the marker 84 px apart, at 873.5 and 789.5.
    m.state().phase() = -1.0f;
    image = m.paint();
    EXPECT_TRUE (isBlueish (m.at (image, 878, 102))) << m.at (image, 878, 102).toString();
    EXPECT_FALSE (isBlueish (m.at (image, 878, 190)));
    const auto red = m.at (image, 789.5f, 306);
    EXPECT_GT (red.getRed(), 200) << red.toString();
    EXPECT_LT (red.getGreen(), 100);

    // 0.02 dB or less draws no bar.
    m.state().gainChangeDb() = 0.02f;
    image = m.paint();
    EXPECT_FALSE (isOrangeish (m.at (image, 878, 188)));
    EXPECT_FALSE (isBlueish (m.at (image, 878, 186)));
}

TEST (MasterMeterPaint, FloodRenamesTheGainChangeCaption)
{
    Meters m;
    // The two paintings differ only in the flood switch, so any differing pixel is due to it.
    const auto push = m.paint();
    m.state().flood() = true;
    const auto flood = m.paint();

    int differentInCaption = 0, differentElsewhere = 0;
    for (int y = 0; y < push.getHeight(); ++y)
        for (int x = 0; x < push.getWidth(); ++x)
        {
            if (push.getPixelAt (x, y) == flood.getPixelAt (x, y))
                continue;
            // The caption's desk position (853, 277) less the panel's corner (732, 62) gives (121,
            // 215) in the image.
            const bool inCaption = juce::Rectangle<int> (853 - 732, 277 - 62, 50, 20).contains (x, y);
            (inCaption ? differentInCaption : differentElsewhere)++;
        }

    EXPECT_GT (differentInCaption, 0);
    EXPECT_EQ (differentElsewhere, 0);
}

TEST (MasterMeterPaint, SnapshotsAtScalesOneAndTwo)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        Meters m;
        m.place (scale);
        // The input channels are then given different levels, 0.7 and 0.2, so the snapshot shows
        // bars of unequal height.
        MeterReadings r = steady (0.7f, 0.4f);
        r.inRight = 0.2f;
        r.gainChangeDb = 2.0f;
        r.correlation = 0.6f;
        // Twelve frames bring the bars within a ten-thousandth of their targets, while the phase
        // is still about 3 percent short.
        m.run (r, 12);
        // The panel was already enlarged by place(), so it is painted at 1; using the scale here
        // as well would enlarge it twice.
        const auto image = editor_test::paintAtScale (m.meters, 1.0f, juce::Colour (0xff15171b));
        EXPECT_TRUE (editor_test::writeSnapshot (image, "master-meters-x" + juce::String ((int) scale)));
    }
}
