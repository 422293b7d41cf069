#pragma once

#include "support/ProcessorFactory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace corvane::test
{
// A plug-in editor with the console editor's size limits: 0.9 to 1.75 times its
// default size at a fixed aspect ratio.
class SizedEditor : public juce::AudioProcessorEditor
{
public:
    SizedEditor (juce::AudioProcessor& p, int width, int height) : juce::AudioProcessorEditor (p)
    {
        setResizeLimits (juce::roundToInt (width * 0.9), juce::roundToInt (height * 0.9),
                         juce::roundToInt (width * 1.75), juce::roundToInt (height * 1.75));
        getConstrainer()->setFixedAspectRatio ((double) width / (double) height);
        setSize (width, height);
    }

    void resized() override
    {
        if (onResized)
            onResized();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }

    std::function<void()> onResized;
};

// A processor of its own registry, and an editor for it.
struct EditorRig
{
    EditorRig (int width, int height) : editor (*processor, width, height) {}

    std::unique_ptr<corvane::group::GroupRegistry> registry = makeRegistry();
    std::unique_ptr<CorvaneSummingAudioProcessor> processor = makeProcessor (*registry);
    SizedEditor editor;
};
} // namespace corvane::test
