// User presets: listing a full preset folder, building the preset popup with the most
// user presets it shows (it should open within 20 ms), and reading texts of growing size
// (reading must stay linear in the text).
#include "BenchSupport.h"
#include "presets/manager/PresetComboBox.h"
#include "presets/PresetFormat.h"
#include "presets/PresetStore.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <fstream>

namespace
{
using namespace ostrel::presets;

// The same string is stored in the presets written and passed to the store and the reader, so the
// three must stay equal.
const std::string product = "Qd4t";

// A folder of `count` presets of the Bus desk's size, removed afterwards.
struct PresetFolder
{
    // The folder member is created before this body runs, so path() is already usable here.
    explicit PresetFolder (int count)
    {
        folder.createDirectory();
        Preset p;
        p.product = product;

        for (const char* id : { "allsat", "mix", "eq_low", "eq_lowmid", "eq_highmid", "eq_air", "push", "flood", "space",
                                "width", "busout", "eq_on", "push_on", "space_on", "width_on" })
            p.params.push_back ({ id, 0.5f });

        // The number in the name gives each preset its own file; a repeated name would overwrite
        // an earlier file and leave fewer than `count`.
        for (int i = 0; i < count; ++i)
        {
            p.name = "Preset " + std::to_string (i);
            std::string text;
            writePresetText (p, text);
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before anything lists the folder.
            std::ofstream (path() + "/" + p.name + ".ospreset", std::ios::binary) << text;
        }
    }

    ~PresetFolder() { folder.deleteRecursively(); }

    std::string path() const { return folder.getFullPathName().toStdString(); }

    juce::File folder = juce::File::createTempFile ("preset-bench");
};

void listThousand (benchmark::State& state)
{
    const PresetFolder presets (1000);
    // Declared after the folder, so the store is destroyed before the files are deleted.
    const PresetStore store (product, { presets.path() });

    for (auto _ : state)
    {
        auto listed = store.list();
        benchmark::DoNotOptimize (listed.data());
    }
}

void buildPopup (benchmark::State& state)
{
    const PresetFolder presets ((int) state.range (0));
    corvane::group::GroupRegistry registry;
    CorvaneSummingAudioProcessor processor (registry);
    auto config = processor.makePresetManager();
    config.overrideRoots = { juce::String (presets.path()) };
    PresetManager manager (std::move (config));
    PresetComboBox box;

    // Item ids start at 1 because a JUCE combo box reserves 0 for "nothing selected".
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        box.addItem (processor.getProgramName (i), i + 1);

    box.manager = &manager;

    for (auto _ : state)
    {
        auto menu = box.buildPopupMenu();
        benchmark::DoNotOptimize (menu.getNumItems());
    }

    // Shows beside the time how many user presets the manager held, so a run that found too few
    // stands out.
    state.counters["listed"] = (double) manager.userPresets.size();
}

void readText (benchmark::State& state)
{
    Preset p;
    p.product = product;
    p.name = "Big";

    for (int i = 0; i < state.range (0); ++i)
        p.params.push_back ({ "param_" + std::to_string (i), 0.25f });

    std::string text;
    writePresetText (p, text);

    for (auto _ : state)
    {
        // A new Preset for each pass, so no pass starts with parameters left by the one before;
        // its construction is part of the time.
        Preset out;
        benchmark::DoNotOptimize (readPresetText (text, product, out).code);
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
    // The fit runs against the number of parameters, not bytes. The sizes registered below are 16,
    // 64, 256, 1024 and 4096.
    state.SetComplexityN (state.range (0));
}
} // namespace

int main (int argc, char** argv)
{
    return corvane::bench::runBenchmarks (argc, argv, [] {
        benchmark::RegisterBenchmark ("Presets/List/1000", listThousand)->Unit (benchmark::kMillisecond);
        // Two neighbouring counts, 400 and 401, so a change of cost or of the listed counter
        // between them is visible.
        benchmark::RegisterBenchmark ("Presets/BuildPopup", buildPopup)->Arg (400)->Arg (401)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ("Presets/ReadText", readText)->RangeMultiplier (4)->Range (16, 4096)->Complexity (benchmark::oN);
    });
}
