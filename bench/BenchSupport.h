#pragma once

// What every benchmark program shares: the stand-in for a window that records repaints,
// and the main that runs the benchmarks with the framework initialised.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvane::bench
{
// Stands in for the window: collects what a component asks to repaint instead of drawing
// it, and stops the request there, as a peer would. Remove it from the component before
// painting: a component with a cached image paints the image, not itself.
class DirtyRecorder : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

    // What was asked for since the last call (all of `whole` after an invalidateAll), and
    // starts afresh.
    juce::RectangleList<int> take (juce::Rectangle<int> whole);

    juce::RectangleList<int> dirty;
    bool all = false;
};

// The main of a benchmark program: initialises the framework (parameter trees and the art
// store need it), registers what `registerBenchmarks` adds to the statically registered
// ones, runs those the command line selects, and drops the art store before the framework
// shuts down. Returns the exit code: 1 on an argument the library does not know.
int runBenchmarks (int argc, char** argv, const std::function<void()>& registerBenchmarks = {});
} // namespace corvane::bench
