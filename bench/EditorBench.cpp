// The message thread's cost of the console editor: construction to the first complete
// paint (deck and knob art decoded and baked, the artwork store cold), and one frame
// (tickFrame plus painting what it invalidated, software renderer) with silent input and
// with moving meters, at device scales 1 and 2. Counter repainted_px: pixels painted per
// frame. Runs headless: no display, no update check, settings in a temporary folder.
#include "BenchSupport.h"
#include "editor/PluginEditor.h"
#include "family/art/Store.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
struct Screen
{
    Screen()
    {
        processor = std::make_unique<CorvaneSummingAudioProcessor> (registry);
        editor = std::make_unique<CorvaneSummingAudioProcessorEditor> (*processor);
        holder.setBounds (editor->getLocalBounds());
        holder.addAndMakeVisible (*editor);
        holder.setVisible (true);
        recorder = new corvane::bench::DirtyRecorder();
        recorder->all = true; // the first paint is a complete one
        holder.setCachedComponentImage (recorder);
    }

    ~Screen()
    {
        holder.setCachedComponentImage (nullptr);
        editor.reset();
        processor.reset();
    }

    // Paints what was invalidated since the last call; returns the pixels painted.
    juce::int64 paintDirty (juce::Image& target, float scale)
    {
        const auto area = recorder->take (editor->getLocalBounds());

        if (area.isEmpty())
            return 0;

        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (area);
        editor->paintEntireComponent (g, false);

        juce::int64 pixels = 0;
        for (auto r : area)
            pixels += (juce::int64) (r.getWidth() * scale) * (juce::int64) (r.getHeight() * scale);
        return pixels;
    }

    corvane::group::GroupRegistry registry;
    std::unique_ptr<CorvaneSummingAudioProcessor> processor;
    juce::Component holder;
    std::unique_ptr<CorvaneSummingAudioProcessorEditor> editor;
    corvane::bench::DirtyRecorder* recorder = nullptr;
};

juce::Image canvas (const juce::Component& c, float scale)
{
    return juce::Image (juce::Image::ARGB, (int) std::lround (c.getWidth() * scale), (int) std::lround (c.getHeight() * scale), true,
                        juce::SoftwareImageType());
}

void BM_EditorConstructionToFirstCompletePaint (benchmark::State& state)
{
    const float scale = (float) state.range (0);

    std::unique_ptr<Screen> screen;

    for (auto _ : state)
    {
        // The previous editor's destruction and a cold store are not part of the figure.
        state.PauseTiming();
        screen.reset();
        ostrel::family::art::Store::TestAccess::destroy();
        state.ResumeTiming();

        screen = std::make_unique<Screen>();
        auto image = canvas (*screen->editor, scale);
        screen->paintDirty (image, scale);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }

    screen.reset();
}

void BM_EditorFrame (benchmark::State& state)
{
    const float scale = (float) state.range (0);
    const bool moving = state.range (1) != 0;
    Screen screen;
    auto image = canvas (*screen.editor, scale);
    screen.paintDirty (image, scale);
    auto& slot = screen.processor->ownSlot();
    slot.active.store (1);
    // The roster sees the instance become active once; that repaint is not a frame's.
    screen.editor->tickFrame (16.666666f);
    screen.paintDirty (image, scale);
    juce::int64 painted = 0, frames = 0;
    float phase = 0.0f;

    for (auto _ : state)
    {
        if (moving)
        {
            phase += 0.37f;
            const float level = 0.5f + 0.45f * std::sin (phase);
            slot.peakL.store (level);
            slot.peakR.store (level * 0.8f);
            slot.levelDb.store (20.0f * std::log10 (level));
        }

        screen.editor->tickFrame (16.666666f);
        painted += screen.paintDirty (image, scale);
        ++frames;
    }

    state.counters["repainted_px"] = benchmark::Counter ((double) painted / (double) std::max<juce::int64> (1, frames));
}
} // namespace

BENCHMARK (BM_EditorConstructionToFirstCompletePaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_EditorFrame)
    ->ArgNames ({ "scale", "moving" })
    ->Args ({ 1, 0 })
    ->Args ({ 1, 1 })
    ->Args ({ 2, 0 })
    ->Args ({ 2, 1 })
    ->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // Headless and private: no display, no network, a settings folder of our own.
    ::setenv ("DISPLAY", ":1999", 1);
    ::setenv ("OSTREL_NO_UPDATE_CHECK", "1", 1);
    const auto folder = juce::File::createTempFile ("corvane-editor-bench");
    folder.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);

    const int result = corvane::bench::runBenchmarks (argc, argv);
    folder.deleteRecursively();
    return result;
}
