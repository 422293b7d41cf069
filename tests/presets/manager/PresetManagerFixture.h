/*
 * Gives tests a processor, a preset manager working on a temporary folder, and a listener that
 * records what the host would be told. A test puts files in place or sets parameters, calls the
 * manager, and compares files, values and the recorded sends. The listener is attached before the
 * manager is made and removed after it is gone, so it covers the manager's whole life.
 */
#pragma once

#include "presets/manager/PresetManager.h"
#include "presets/PresetTestSupport.h"
#include "processor/PluginProcessor.h"
#include "support/ProcessorFactory.h"

#include <gtest/gtest.h>

#include <map>

namespace corvane::test
{
// Every value and gesture the processor reports to its host.
struct HostRecorder : juce::AudioProcessorListener
{
    std::vector<std::pair<int, float>> sent;
    // Begin and end both add one, so a complete gesture counts as 2.
    int gestures = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { sent.emplace_back (index, value); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
};

// A processor and its Bus desk's manager over a temporary preset folder.
struct ManagerFixture : ::testing::Test
{
    ManagerFixture()
    {
        processor->addListener (&host);
        manager = makeManager();
    }

    ~ManagerFixture() override
    {
        // The manager goes while the processor it serves still exists. The listener is then
        // removed because host is declared after processor and so is destroyed before it.
        manager.reset();
        processor->removeListener (&host);
    }

    std::unique_ptr<ostrel::presets::PresetManager> makeManager()
    {
        auto config = processor->makePresetManager();
        config.overrideRoots = { juce::String (root.path()) };
        auto made = std::make_unique<ostrel::presets::PresetManager> (std::move (config));
        // Stands in for the system's file browser: it notes the folder and reports success at
        // once. It captures this fixture, so the manager must not outlive it.
        made->openFolder = [this] (const std::string& folder, moskin7::ui::OpenOutcome outcome) {
            opened.push_back (folder);
            outcome (true);
        };
        return made;
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor->parameters.getParameter (id); }
    float value (const char* id) { return parameter (id).getValue(); }
    // This notifies listeners as well, so tests that count sends clear host.sent after setting
    // values.
    void set (const char* id, float normalised) { parameter (id).setValueNotifyingHost (normalised); }

    std::string presetPath (const std::string& fileStem) const { return root.file (fileStem + ".ospreset"); }

    ostrel::presets::PresetEntry entry (const std::string& name, const std::string& fileStem)
    {
        return { name, presetPath (fileStem) };
    }

    // A preset file of this product with the given parameter values.
    std::string writePreset (const std::string& name, const std::string& fileStem,
                             std::vector<ostrel::presets::ParamValue> params)
    {
        ostrel::presets::Preset p;
        p.product = productCode;
        p.name = name;
        p.params = std::move (params);
        const auto path = presetPath (fileStem);
        // Written straight to disk, past the manager, so no list callback runs and the shown name
        // stays as it is.
        writeBytes (path, presetText (p));
        return path;
    }

    // Declaration order matters: the processor is built from the registry and must be destroyed
    // before it.
    TempFolder root;
    std::unique_ptr<corvane::group::GroupRegistry> registry = makeRegistry();
    std::unique_ptr<CorvaneSummingAudioProcessor> processor = makeProcessor (*registry);
    HostRecorder host;
    std::vector<std::string> opened;
    std::unique_ptr<ostrel::presets::PresetManager> manager;
};
} // namespace corvane::test
