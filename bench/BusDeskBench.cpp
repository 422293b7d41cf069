// The Bus desk's cost on the message thread per display frame: the frame's tick and the
// repaint it causes, painted with the software renderer. Goals on this machine: with
// moving meters and 12 visible strips at most 2.5 ms at scale 1 (a 60 Hz frame is
// 16.7 ms); with silent input no repaint at all ("repainted px" 0).
#include "BenchSupport.h"
#include "editor/desk/BusDeskView.h"
#include "family/art/Store.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
namespace art = ostrel::family::art;

struct BusDeskRig
{
    BusDeskRig (int channels, float scale)
    {
        auto& store = art::Store::get();
        store.registerBundle ("family", art::familyArtBundle::bundle());
        store.registerBundle ("corvanebus", art::busArtBundle::bundle());
        store.registerBundle ("corvanechannel", art::channelArtBundle::bundle());
        store.registerBundle ("corvaneknobs", art::knobArtBundle::bundle());

        bus->setMode (CorvaneSummingAudioProcessor::busRole);

        for (int i = 0; i < channels; ++i)
        {
            members.push_back (std::make_unique<CorvaneSummingAudioProcessor> (registry));
            members.back()->ownSlot().active.store (1);
        }

        view = std::make_unique<corvane::desk::BusDeskView> (*bus);
        view->setBounds (0, 0, juce::roundToInt (940.0f * scale), juce::roundToInt (700.0f * scale));
        view->setVisible (true);
        canvas = juce::Image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true, juce::SoftwareImageType());

        // The first complete paint bakes the deck and knob art.
        juce::Graphics g (canvas);
        view->paintEntireComponent (g, false);
    }

    ~BusDeskRig()
    {
        view.reset();
        members.clear();
        bus.reset();
    }

    // Writes one frame of meter readings: moving or silent.
    void feed (int frame, bool moving)
    {
        const auto level = [moving, frame] (int i) { return moving ? 0.5f + 0.45f * std::sin (0.37f * static_cast<float> (frame) + static_cast<float> (i)) : 0.0f; };

        for (size_t i = 0; i < members.size(); ++i)
        {
            members[i]->ownSlot().peakL.store (level (static_cast<int> (i)));
            members[i]->ownSlot().peakR.store (level (static_cast<int> (i) + 3));
        }

        bus->busInputPeakL.store (level (20));
        bus->busInputPeakR.store (level (21));
        bus->ownSlot().peakL.store (level (22));
        bus->ownSlot().peakR.store (level (23));
        bus->ownSlot().gainReductionDb.store (moving ? 2.0f * level (24) : 0.0f);
        bus->busCorrelation.store (moving ? level (25) : 1.0f);
    }

    // One frame: the tick, then a software paint of exactly what it asked to repaint;
    // returns the repainted pixel count.
    int64_t frame (int index, bool moving)
    {
        auto* recorder = new corvane::bench::DirtyRecorder();
        view->setCachedComponentImage (recorder);
        recorder->dirty.clear();
        recorder->all = false;

        feed (index, moving);
        view->tick (16.666666f);

        auto areas = recorder->take (view->getLocalBounds());
        view->setCachedComponentImage (nullptr);
        areas.clipTo (view->getLocalBounds());

        if (areas.isEmpty())
            return 0;

        juce::Graphics g (canvas);
        g.reduceClipRegion (areas);
        view->paintEntireComponent (g, false);

        int64_t pixels = 0;
        for (const auto& r : areas)
            pixels += static_cast<int64_t> (r.getWidth()) * r.getHeight();
        return pixels;
    }

    corvane::group::GroupRegistry registry;
    std::unique_ptr<CorvaneSummingAudioProcessor> bus = std::make_unique<CorvaneSummingAudioProcessor> (registry);
    std::vector<std::unique_ptr<CorvaneSummingAudioProcessor>> members;
    std::unique_ptr<corvane::desk::BusDeskView> view;
    juce::Image canvas;
};

void busDeskFrame (benchmark::State& state)
{
    const bool moving = state.range (0) != 0;
    const float scale = static_cast<float> (state.range (1));
    BusDeskRig rig (12, scale);

    // Silent frames are measured once the meters have settled.
    int index = 0;
    for (; index < 200; ++index)
        rig.frame (index, moving);

    int64_t pixels = 0;
    for (auto _ : state)
        pixels += rig.frame (index++, moving);

    state.counters["repainted px"] = benchmark::Counter (static_cast<double> (pixels), benchmark::Counter::kAvgIterations);
}
} // namespace

int main (int argc, char** argv)
{
    return corvane::bench::runBenchmarks (argc, argv, [] {
        benchmark::RegisterBenchmark ("BusDesk/Frame", busDeskFrame)
            ->ArgNames ({ "moving", "scale" })
            ->Args ({ 1, 1 })
            ->Args ({ 0, 1 })
            ->Args ({ 1, 2 })
            ->Args ({ 0, 2 })
            ->Unit (benchmark::kMillisecond);
    });
}
