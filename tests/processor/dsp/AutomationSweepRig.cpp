/*
 * Generates seeded test signals, moves a processor's parameters between blocks and checks the
 * samples that come out. A caller derives a case seed, seeds a juce::Random with it, then for each
 * block steps the automation, fills the buffer, processes it and checks it. The signals and the
 * automation hold references to the generator, so it must outlive them. The order in which they
 * are built and called decides which numbers each one gets, so adding or reordering a draw changes
 * what a known seed replays.
 */
#include "AutomationSweepRig.h"

#include <cinttypes>
#include <cstdio>

namespace corvane::test
{
namespace
{
constexpr uint64_t defaultBaseSeed = 0x5eed0c0a'50de7a11ull;

// Lowest and highest square-wave and sweep frequencies, in Hz.
constexpr double lowestHz = 20.0;
constexpr double highestSquareHz = 2000.0;
// Stays below half the rate, the highest frequency it can carry: 8000 Hz gives a top of 3600 Hz.
constexpr double sweepTopShareOfRate = 0.45;
// Impulses come a few milliseconds apart, at random.
constexpr double impulseGapSeconds = 0.004;

// The arithmetic wraps modulo 2^64 and each step can be undone (the multipliers are odd), so two
// different inputs never give the same output.
uint64_t splitMix (uint64_t x) noexcept
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

bool isSilencingSwitch (const juce::String& id) { return id == "mute" || id == "bypass"; }
} // namespace

const char* signalName (SignalKind kind)
{
    switch (kind)
    {
        case SignalKind::noise: return "noise";
        case SignalKind::sineSweep: return "sine sweep";
        case SignalKind::dc: return "DC";
        case SignalKind::square: return "full-scale square";
        case SignalKind::impulses: return "single-sample impulses";
        case SignalKind::silence: return "silence after signal";
    }

    return "?";
}

uint64_t sweepBaseSeed()
{
    // An empty variable counts as unset. Base 0 accepts decimal, 0x hexadecimal and leading-zero
    // octal, so 010 means 8, and text that is no number gives seed 0 without an error.
    if (const char* text = std::getenv ("CORVANE_SWEEP_SEED"); text != nullptr && *text != 0)
        return std::strtoull (text, nullptr, 0);

    return defaultBaseSeed;
}

uint64_t caseSeed (uint64_t base, uint64_t coordinates) { return splitMix (base ^ splitMix (coordinates)); }

//==============================================================================
TestSignal::TestSignal (SignalKind k, double sampleRate, int totalSamples, juce::Random& r)
    : kind (k), rate (sampleRate), total (juce::jmax (1, totalSamples)), random (r)
{
    const double top = sampleRate * sweepTopShareOfRate;
    startHz = lowestHz;
    endHz = top;

    // Evenly spread over octaves rather than Hz: a draw of 0.5 below the 2000 Hz cap gives 20 *
    // 100^0.5 = 200 Hz. Equal start and end make the sweep formula in fill() constant.
    if (kind == SignalKind::square)
        startHz = endHz = lowestHz * std::pow (juce::jmin (highestSquareHz, top) / lowestHz, random.nextDouble());

    level = random.nextBool() ? 1.0f : -1.0f;
    // Left and right alike, or in opposite polarity (pure side for the Bus's Width).
    rightSign = random.nextBool() ? 1.0f : -1.0f;
    nextImpulse = random.nextInt (juce::jmax (1, (int) (impulseGapSeconds * rate)));
}

// Reads the state for the current position without moving it, except that noise draws a fresh
// number per call, which makes its channels independent.
float TestSignal::sampleAt (int channel)
{
    switch (kind)
    {
        case SignalKind::noise:
            return random.nextFloat() * 2.0f - 1.0f;

        case SignalKind::sineSweep:
        {
            const auto s = (float) std::sin (phase + (channel == 1 ? 0.5 * juce::MathConstants<double>::pi : 0.0));
            return channel == 1 ? rightSign * s : s;
        }

        case SignalKind::dc:
            return channel == 1 ? rightSign * level : level;

        case SignalKind::square:
        {
            const float s = std::fmod (phase, juce::MathConstants<double>::twoPi) < juce::MathConstants<double>::pi ? level : -level;
            return channel == 1 ? rightSign * s : s;
        }

        case SignalKind::impulses:
            return position == nextImpulse ? (channel == 1 ? rightSign * level : level) : 0.0f;

        case SignalKind::silence:
            return 0.0f;
    }

    return 0.0f;
}

void TestSignal::fill (juce::AudioBuffer<float>& block, int numSamples)
{
    for (int i = 0; i < numSamples; ++i, ++position)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            block.setSample (c, i, sampleAt (c));

        // An exponential sweep over the segment; the square keeps its frequency.
        const double hz = startHz * std::pow (endHz / startHz, juce::jmin (1.0, position / (double) total));
        // Wrapping at whole turns keeps the phase small and precise without changing sine or
        // square. Halfway through a sweep at 48 kHz, hz is about 657, the geometric mean of 20 and
        // 21600.
        phase = std::fmod (phase + juce::MathConstants<double>::twoPi * hz / rate, 64.0 * juce::MathConstants<double>::twoPi);

        // Runs after the channels are written, so they share the impulse. The 1 + keeps the next
        // position ahead of this one; a gap of 0 would leave it behind and no further impulse
        // would match.
        if (kind == SignalKind::impulses && position == nextImpulse)
        {
            nextImpulse += 1 + random.nextInt (juce::jmax (1, (int) (impulseGapSeconds * rate)));
            level = random.nextBool() ? 1.0f : -1.0f;
        }
    }
}

//==============================================================================
RandomAutomation::RandomAutomation (juce::AudioProcessor& processor, juce::Random& r)
    : random (r)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (ranged == nullptr)
            continue;

        const auto& range = ranged->getNormalisableRange();
        // In normalised units: an interval of 0.1 over a range of 24 gives about 0.0042. A range
        // without an interval moves by 0.001.
        const float step = range.interval > 0.0f ? range.interval / (range.end - range.start) : 0.001f;
        targets.push_back ({ ranged, step, ranged->isBoolean() && isSilencingSwitch (ranged->getParameterID()) });
    }
}

void RandomAutomation::step()
{
    const int blockMove = random.nextInt (100);

    if (blockMove < 10)
    {
        everyGainAtItsTop();
        return;
    }

    if (blockMove < 30)
        return; // everything holds still, so the ramps and smoothers can settle

    for (auto& t : targets)
    {
        float v = t.parameter->getValue();
        // Half the draws pick a random value, 15% jump to the far end (0.3 goes to 1), 20% take
        // one step, and 15% leave the parameter without notifying the host.
        const int move = random.nextInt (100);

        if (move < 50)
            v = random.nextFloat();
        else if (move < 65)
            v = v < 0.5f ? 1.0f : 0.0f;
        else if (move < 85)
            v += random.nextBool() ? t.step : -t.step;
        else
            continue;

        t.parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, v));
    }
}

void RandomAutomation::everyGainAtItsTop()
{
    for (auto& t : targets)
        t.parameter->setValueNotifyingHost (t.keepOff ? 0.0f : 1.0f);
}

//==============================================================================
bool OutputChecker::check (const juce::AudioBuffer<float>& block, int numSamples, float bound)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        const float* x = block.getReadPointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const float v = x[i];
            const bool finite = std::isfinite (v);

            if (finite)
                peak = juce::jmax (peak, std::abs (v));

            if (! fault.empty())
                continue;

            // Finiteness comes first because NaN compares false with the bound and would pass as
            // good. A value exactly at the bound is accepted.
            const char* what = ! finite                              ? "not finite"
                               : std::abs (v) > bound                ? "outside the bound"
                               : std::fpclassify (v) == FP_SUBNORMAL ? "subnormal"
                                                                     : nullptr;
            if (what != nullptr)
            {
                char text[96];
                std::snprintf (text, sizeof (text), "sample %d of channel %d is %s (%.9g)", i, c, what, (double) v);
                fault = text;
            }
        }
    }

    return fault.empty();
}
} // namespace corvane::test
