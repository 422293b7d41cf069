/*
 * Collects repaint requests and runs a benchmark program from start to exit code. The recorder
 * gathers areas or a whole-component flag until take hands them over and resets both.
 */
#include "BenchSupport.h"

#include "family/art/Store.h"

#include <benchmark/benchmark.h>

namespace corvane::bench
{
bool DirtyRecorder::invalidateAll()
{
    all = true;
    return false;
}

bool DirtyRecorder::invalidate (const juce::Rectangle<int>& area)
{
    dirty.add (area);
    return false;
}

juce::RectangleList<int> DirtyRecorder::take (juce::Rectangle<int> whole)
{
    juce::RectangleList<int> area;
    // A full repaint covers the single areas, so they are dropped.
    if (all)
        area.add (whole);
    else
        area = dirty;
    dirty.clear();
    all = false;
    return area;
}

int runBenchmarks (int argc, char** argv, const std::function<void()>& registerBenchmarks)
{
    juce::ScopedJuceInitialiser_GUI gui;

    if (registerBenchmarks)
        registerBenchmarks();

    // Strips the flags it recognises from argv; whatever remains is reported as unknown.
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ostrel::family::art::Store::TestAccess::destroy();
    return 0;
}
} // namespace corvane::bench
