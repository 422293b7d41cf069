// Cost of the audio block per role, channel count, block size and sample rate, plus a
// silent tail and a 16-track session. Counters: ns_per_frame (per stereo or mono frame)
// and rt_fraction (processing time / audio time, one core).
#include "BenchSupport.h"
#include "ProcessorCases.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
using namespace corvane::bench;

// Times only the processing, not the refill of the input between blocks.
struct ProcessingClock
{
    double seconds = 0.0;

    // Adds the wall time of fn to the running total. This total is separate from the benchmark
    // library's own timer and is what addCounters reports.
    template <typename Fn>
    void time (Fn&& fn)
    {
        const auto start = std::chrono::steady_clock::now();
        fn();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
};

// Call it after the measuring loop, when the iteration count is final. Example: 1000 iterations of
// 512 frames taking 0.0512 s are 512000 frames, so 100 ns per frame; at 48 kHz they last 10.67 s,
// which gives an rt_fraction of 0.0048.
void addCounters (benchmark::State& state, const ProcessingClock& clock, double framesPerIteration, double rate)
{
    const auto frames = (double) state.iterations() * framesPerIteration;
    // Without frames both counters would divide by zero, so they are left out.
    if (frames <= 0.0)
        return;
    state.counters["ns_per_frame"] = clock.seconds * 1e9 / frames;
    state.counters["rt_fraction"] = clock.seconds / (frames / rate);
}

// blockSize is what each call processes and preparedLength what the processor was told to expect;
// they differ in the case of the oversized host block.
void blockBench (benchmark::State& state, Role role, int channels, int blockSize, int preparedLength, double rate)
{
    // Declared before the processor, which is built on a reference to it, so that it is destroyed
    // after it.
    auto registry = std::make_unique<corvane::group::GroupRegistry>();
    auto p = std::make_unique<CorvaneSummingAudioProcessor> (*registry);
    configure (*p, role);
    prepare (*p, channels, rate, preparedLength);

    const Material material (channels, rate);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    // Settle ramps and envelopes first.
    for (int i = 0; i < (int) rate / blockSize; ++i)
    {
        // The cast applies to rate alone, so the loop count is an integer division: 48000 / 512
        // gives 93 blocks, a little under one second.
        material.next (block, blockSize, position);
        p->processBlock (block, midi);
    }

    ProcessingClock clock;
    for (auto _ : state)
    {
        state.PauseTiming();
        // processBlock works in place, so without a refill the next pass would process its own
        // output.
        material.next (block, blockSize, position);
        state.ResumeTiming();
        clock.time ([&] { p->processBlock (block, midi); });
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    addCounters (state, clock, blockSize, rate);
}

// Five seconds of Bus processing, of silence that follows signal or of signal.
void tailBench (benchmark::State& state, bool silence)
{
    const double rate = 48000.0;
    const int blockSize = 512;
    auto registry = std::make_unique<corvane::group::GroupRegistry>();
    auto p = std::make_unique<CorvaneSummingAudioProcessor> (*registry);
    configure (*p, Role::busAllOn);
    prepare (*p, 2, rate, blockSize);

    const Material material (2, rate);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    // 5 x 48000 / 512 is 468.75, cut to 468 blocks or 239616 frames. addCounters gets this exact
    // product, not a nominal five seconds.
    const int blocks = (int) (5 * rate / blockSize);
    ProcessingClock clock;

    for (auto _ : state)
    {
        state.PauseTiming();
        // Repeated before each pass: after a silent pass the processor has run dry, and the tail
        // must again follow about a second of signal.
        for (int i = 0; i < (int) rate / blockSize; ++i)
        {
            material.next (block, blockSize, position);
            p->processBlock (block, midi);
        }
        state.ResumeTiming();

        for (int i = 0; i < blocks; ++i)
        {
            // The buffer holds the previous output, so silence has to be written again for each
            // block. This clearing or refilling counts in the library's time but not in the
            // ProcessingClock.
            if (silence)
                block.clear();
            else
                material.next (block, blockSize, position);
            clock.time ([&] { p->processBlock (block, midi); });
        }
    }

    addCounters (state, clock, (double) blocks * blockSize, rate);
}

// One Bus and fifteen Channels of one group, one block each.
void sessionBench (benchmark::State& state)
{
    const double rate = 48000.0;
    const int blockSize = 512;
    // One registry for the 16 processors, which is what lets them meet as one group. It is
    // declared first and so outlives them.
    auto registry = std::make_unique<corvane::group::GroupRegistry>();
    std::vector<std::unique_ptr<CorvaneSummingAudioProcessor>> tracks;

    for (int i = 0; i < 16; ++i)
    {
        tracks.push_back (std::make_unique<CorvaneSummingAudioProcessor> (*registry));
        // Track 0 is the Bus; tracks 3, 6, 9, 12 and 15 run tone and comp, and the other ten keep
        // the Channel defaults.
        configure (*tracks.back(), i == 0 ? Role::busAllOn : (i % 3 == 0 ? Role::channelToneComp : Role::channelDefault));
        prepare (*tracks.back(), 2, rate, blockSize);
    }

    const Material material (2, rate);
    std::vector<juce::AudioBuffer<float>> blocks (16, juce::AudioBuffer<float> (2, blockSize));
    juce::MidiBuffer midi;
    int position = 0;
    ProcessingClock clock;

    for (auto _ : state)
    {
        state.PauseTiming();
        // Each call moves the shared position on, so the tracks get consecutive stretches of the
        // material, not the same block 16 times.
        for (auto& b : blocks)
            material.next (b, blockSize, position);
        state.ResumeTiming();

        clock.time ([&] {
            // Counts down so that the Bus at index 0 runs last, after the fifteen Channels have
            // processed their blocks of this round.
            for (int i = 15; i >= 0; --i)
                tracks[(size_t) i]->processBlock (blocks[(size_t) i], midi);
        });
    }

    // Frames are counted once, not per track, so ns_per_frame and rt_fraction are the cost of the
    // whole session.
    addCounters (state, clock, blockSize, rate);
}

void registerAll()
{
    const Role roles[] { Role::channelDefault, Role::channelToneComp, Role::busAllOn, Role::busAllOff, Role::busDefault, Role::bypassOn };
    const double rates[] { 44100.0, 48000.0, 96000.0 };

    for (auto role : roles)
        for (int channels : { 2, 1 })
            for (double rate : rates)
            {
                // Nine sizes, from 16 to 4096 by doubling. With the long block below, 6 roles, 2
                // layouts and 3 rates this makes 360 cases, hence the short minimum time for each.
                for (int blockSize = 16; blockSize <= 4096; blockSize *= 2)
                {
                    const auto name = juce::String (roleName (role)) + "/" + (channels == 2 ? "stereo" : "mono") + "/"
                                      + juce::String ((int) rate) + "/" + juce::String (blockSize);
                    benchmark::RegisterBenchmark (name.toRawUTF8(), blockBench, role, channels, blockSize, blockSize, rate)->MinTime (0.02);
                }

                // A host block longer than the prepared length.
                const auto name = juce::String (roleName (role)) + "/" + (channels == 2 ? "stereo" : "mono") + "/"
                                  + juce::String ((int) rate) + "/3000_prepared512";
                // 3000 frames against a prepared 512 is more than five prepared lengths in a
                // single call.
                benchmark::RegisterBenchmark (name.toRawUTF8(), blockBench, role, channels, 3000, 512, rate)->MinTime (0.02);
            }

    benchmark::RegisterBenchmark ("Tail/BusAllOn/5s_silence_after_signal", tailBench, true)->MinTime (0.1)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("Tail/BusAllOn/5s_signal", tailBench, false)->MinTime (0.1)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("Session/1Bus_15Channels/48000/512", sessionBench)->MinTime (0.05);
}
} // namespace

int main (int argc, char** argv) { return corvane::bench::runBenchmarks (argc, argv, registerAll); }
