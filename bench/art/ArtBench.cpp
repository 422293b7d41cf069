/*
 * Measures two costs of the artwork: resampling a master to its size on the desk, by scale and
 * number of bands, and decoding the queued masters on the message thread. Both go through the one
 * shared Store, with the bundles registered before a contract is looked up. The resampling cases
 * load their master outside the timed loop; the drain case destroys the store before each pass so
 * that it starts cold.
 */
#include "BenchSupport.h"
#include "family/art/Store.h"

#include <benchmark/benchmark.h>

#include <thread>

using namespace ostrel::family::art;

namespace
{
// resampleArguments passes indices into this table and into masters, so its loop bounds of 6 and 3
// must follow any change in their length.
const double deskScales[] = { 0.9, 1.0, 1.25, 1.5, 1.75, 2.0 };

struct Master
{
    const char* set;
    const char* stem;
    int designSize; // design pixels across the master's width
};

const Master masters[] = { { "corvanebus", "deck", 940 }, { "corvaneknobs", "knob92_body", 138 }, { "family", "knob48_body", 72 } };

// Called on the main thread for each case. The registrations come first because findContract needs
// the sets to be known.
juce::Image loadMaster (const Master& m)
{
    auto& store = Store::get();
    store.registerBundle ("corvanebus", busArtBundle::bundle());
    store.registerBundle ("corvaneknobs", knobArtBundle::bundle());
    return store.loadImage (store.findContract (m.set), m.stem, 0);
}

// Args: master index, desk scale index, bands.
void resampleMaster (benchmark::State& state)
{
    const auto& m = masters[state.range (0)];
    const double deskScale = deskScales[state.range (1)];
    const int bands = static_cast<int> (state.range (2));
    const auto source = loadMaster (m);
    // The master's own width cancels out: the destination is deskScale x designSize wide. The deck
    // at 1.25 becomes 1175 pixels, and the 138 pixel knob at 0.9 becomes 124.2, rounded to 124.
    // The height follows by the same factor.
    const double scale = deskScale * m.designSize / source.getWidth();
    const int w = static_cast<int> (std::lround (source.getWidth() * scale));
    const int h = static_cast<int> (std::lround (source.getHeight() * scale));
    auto destination = makeImage (source.getFormat(), w, h);

    for (auto _ : state)
    {
        // The whole destination is redrawn on each pass.
        juce::Rectangle<int> area (0, 0, w, h);
        resampleImage (source, {}, destination, {}, area, scale, scale, bands);
        benchmark::DoNotOptimize (destination.getPixelData());
    }

    state.SetLabel (juce::String (m.stem).toStdString() + " x" + juce::String (deskScale, 2).toStdString() + " " + std::to_string (bands) + " bands");
    // The value is the megapixels of one pass; the flag makes the library multiply it by the
    // iterations and divide by the time.
    state.counters["MP/s"] = benchmark::Counter (static_cast<double> (w) * h * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// 3 masters x 6 scales x 8 band counts: 144 cases.
void resampleArguments (benchmark::internal::Benchmark* b)
{
    for (int master = 0; master < 3; ++master)
        for (int scale = 0; scale < 6; ++scale)
            for (int bands = 1; bands <= 8; ++bands)
                b->Args ({ master, scale, bands });
}

// The masters a first paint of the Bus desk asks for, queued from a bake thread as
// urgent requests, then drained on this (the message) thread; reports the longest pass.
void drainAtFirstPaint (benchmark::State& state)
{
    // Both run on across the iterations: longest is the worst single pass of the run, while passes
    // is averaged per iteration at the end.
    double longest = 0.0, passes = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Destroying the store drops what the previous iteration decoded. The reference and the
        // registrations must therefore be renewed after it.
        Store::TestAccess::destroy();
        auto& store = Store::get();
        store.registerBundle ("corvanebus", busArtBundle::bundle());
        store.registerBundle ("corvaneknobs", knobArtBundle::bundle());
        std::thread requester ([&store] {
            const auto* bus = store.findContract ("corvanebus");
            store.loadImage (bus, "deck", 0);
            // The crops have their own names in the contract, and each is requested as an image
            // like the deck itself.
            for (const auto& [name, rects] : bus->contract.crops)
                store.loadImage (bus, name, 0);
            // Three knob sizes with a body, a cap and a light each add nine requests.
            for (int px : { 58, 76, 92 })
            {
                const auto* spec = store.knobSpec ("corvaneknobs", px);
                const auto* set = store.findKnobContract ("corvaneknobs", px);
                for (const auto& stem : { spec->body, spec->cap, spec->light })
                    store.loadImage (set, stem, 0);
            }
        });
        // Joined while timing is paused, so the queue is complete before the first drain and the
        // thread's cost stays out of the figure.
        requester.join();
        state.ResumeTiming();

        // One drain need not empty the queue, so it is repeated, and each call is timed as one
        // stretch during which the message thread is held.
        while (Store::TestAccess (store).queuedDecodeCount() > 0)
        {
            const double start = juce::Time::getMillisecondCounterHiRes();
            store.drain();
            longest = std::max (longest, juce::Time::getMillisecondCounterHiRes() - start);
            passes += 1.0;
        }
    }
    state.counters["longest pass ms"] = longest;
    state.counters["passes"] = benchmark::Counter (passes, benchmark::Counter::kAvgIterations);
}
} // namespace

// Uses wall time, since the main thread's CPU time would leave out work done on other threads.
BENCHMARK (resampleMaster)->Apply (resampleArguments)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (drainAtFirstPaint)->Unit (benchmark::kMillisecond)->Iterations (5);

int main (int argc, char** argv) { return corvane::bench::runBenchmarks (argc, argv); }
