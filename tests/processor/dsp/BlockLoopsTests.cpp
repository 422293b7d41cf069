// The block's cleaning, copy and peak loops, at every length around the lane width, and
// ramps that are held once they settle.
#include "processor/dsp/BlockLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace corvane;

namespace
{
// Ordinary samples of both signs with the values the loops must refuse at every
// position, so each lands once in the four-lane part and once in the tail.
std::vector<float> awkwardSamples (int n, int shift)
{
    // 2.0e6f is finite but outside the cleaning range, so the finite-only loop must keep it while
    // the cleaning loop zeroes it. -1.0e6f sits exactly on the bound, which the strict comparison
    // in the first test refuses.
    const float specials[] { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), 2.0e6f, -1.0e6f, -0.0f, -0.75f };
    std::vector<float> x ((size_t) n);
    // With shift 0 the infinities land at 0 and 3 and the NaN at 6; with shift 1 the NaN moves to
    // 5. Across the three shifts a given index holds a special value exactly once.
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (i + shift) % 3 == 0 ? specials[(size_t) ((i + shift) / 3) % std::size (specials)] : 0.01f * (float) (i % 7) - 0.03f;
    return x;
}

// Comparing bytes tells -0.0f from 0.0f, which == would call equal.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }
} // namespace

TEST (BlockLoops, EveryLengthGivesTheScalarResultsAndPeaks)
{
    // Length 0 must return the starting peak untouched, 1 to 3 are shorter than one group of four,
    // and 11 is two groups and a tail of three.
    for (int n = 0; n <= 11; ++n)
        for (int shift = 0; shift < 3; ++shift)
        {
            const auto input = awkwardSamples (n, shift);
            // These start at the 0.1 handed to the loops as the running peak. Ordinary samples
            // stay within 0.03, so a loop that dropped the starting value would return too little.
            float expectedFinitePeak = 0.1f, expectedCleanPeak = 0.1f, expectedCopyPeak = 0.1f;
            std::vector<float> finite = input, clean = input, cleanCopy ((size_t) n), copy ((size_t) n);

            const float finitePeak = blockloops::keepFiniteWithPeak (finite.data(), n, 0.1f);
            const float cleanPeak = blockloops::cleanCopyWithPeak (clean.data(), cleanCopy.data(), n, 0.1f);
            const auto cleaned = clean;
            const float copyPeak = blockloops::copyWithPeak (cleaned.data(), copy.data(), n, 0.1f);

            for (int i = 0; i < n; ++i)
            {
                const float x = input[(size_t) i];
                const float f = std::isfinite (x) ? x : 0.0f;
                // NaN fails both comparisons and so becomes zero without a test of its own.
                const float c = (x > -1.0e6f && x < 1.0e6f) ? x : 0.0f;
                EXPECT_TRUE (sameBits (finite[(size_t) i], f)) << n << " at " << i;
                EXPECT_TRUE (sameBits (clean[(size_t) i], c)) << n << " at " << i;
                EXPECT_TRUE (sameBits (cleanCopy[(size_t) i], c)) << n << " at " << i;
                EXPECT_TRUE (sameBits (copy[(size_t) i], c)) << n << " at " << i;
                expectedFinitePeak = std::max (expectedFinitePeak, std::abs (f));
                expectedCleanPeak = std::max (expectedCleanPeak, std::abs (c));
                expectedCopyPeak = std::max (expectedCopyPeak, std::abs (c));
            }

            EXPECT_EQ (finitePeak, expectedFinitePeak) << n;
            EXPECT_EQ (cleanPeak, expectedCleanPeak) << n;
            EXPECT_EQ (copyPeak, expectedCopyPeak) << n;
        }
}

TEST (BlockLoops, RampsHeldOnceSettledGiveWhatSteppingEverySampleGives)
{
    struct Case
    {
        float value, target;
    };
    // Settles mid-chunk, settles on the first sample, already settled, moves all chunk.
    const Case cases[] { { 0.0f, 0.3f }, { 0.995f, 1.0f }, { 0.5f, 0.5f }, { 1.0f, 0.0f } };

    for (const auto& c : cases)
        for (const auto& other : cases)
        {
            LinearRamp a, b;
            // The ramps move at different speeds, so one can settle while the other still moves: 0
            // to 0.3 takes about 29 samples in a and 58 in b.
            a.setStepTime (0.002, 48000.0); // 96 samples per unit
            b.setStepTime (0.004, 48000.0);
            a.value = c.value;
            a.target = c.target;
            b.value = other.value;
            b.target = other.target;
            // The copies must be taken before forEachSample advances a and b.
            LinearRamp steppedA = a, steppedB = b;

            constexpr int n = 100;
            std::vector<float> held, stepped;
            forEachSample (
                n, [&] (int, float x, float y) { held.push_back (x * 10.0f + y); }, a, b);
            for (int i = 0; i < n; ++i)
            {
                const float x = steppedA.next();
                stepped.push_back (x * 10.0f + steppedB.next());
            }

            EXPECT_EQ (held, stepped) << c.value << " to " << c.target << " with " << other.value << " to " << other.target;
            // The end values matter too, since a following chunk would start from them.
            EXPECT_EQ (a.value, steppedA.value);
            EXPECT_EQ (b.value, steppedB.value);
        }
}
