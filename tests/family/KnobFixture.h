#pragma once

#include "family/Knob.h"
#include "family/art/Store.h"
#include "ui-toolkit/ParameterProbe.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace family_test
{
// A processor whose parameter tree holds what the desks' knobs bind to, with every
// gesture and value change recorded as a host would see it.
class TreeProcessor : public toolkit_test::GestureRecorder
{
public:
    TreeProcessor() : tree (*this, nullptr, "Params", layout()) { listenToParameters(); }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *tree.getParameter (id); }

    juce::AudioProcessorValueTreeState tree;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "trim", 1 }, "Output Trim",
                                                            juce::NormalisableRange<float> (-12.0f, 12.0f, 0.1f), 0.0f,
                                                            juce::AudioParameterFloatAttributes().withLabel ("dB")));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "allsat", 1 }, "All Saturation",
                                                            juce::NormalisableRange<float> (0.0f, 200.0f, 1.0f), 100.0f,
                                                            juce::AudioParameterFloatAttributes().withLabel ("%")));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 1 }, "Mix",
                                                            juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 100.0f,
                                                            juce::AudioParameterFloatAttributes().withLabel ("%")));
        l.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "freq", 1 }, "Air", juce::NormalisableRange<float> (1000.0f, 22000.0f, 1.0f), 12000.0f,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction ([] (float v, int) {
                return v >= 10000.0f ? juce::String (v / 1000.0f, 1) + " kHz" : juce::String (juce::roundToInt (v)) + " Hz";
            })));
        return l;
    }
};

using toolkit_test::leftButton;
using toolkit_test::mouseEvent;
using toolkit_test::notch;
using toolkit_test::rightButton;

// A knob that believes it is on screen, so its paints take the path that never waits.
class OnScreenKnob : public ostrel::family::Knob
{
public:
    using Knob::Knob;

protected:
    bool isOnScreen() const override { return true; }
};

inline corvane::desk::ControlSpec knobSpec (int px, const juce::String& title = {})
{
    corvane::desk::ControlSpec spec;
    spec.px = px;
    spec.title = title;
    return spec;
}

// Paints a component into an image at a device-pixel scale, as a screen of that scale would.
inline juce::Image paintAtScale (juce::Component& c, float scale, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, false);
    return image;
}

// Runs the message loop until the store has no bake in flight, no decode waiting and no
// repaint pending, or a generous bound passes.
inline bool settleStore()
{
    auto& store = ostrel::family::art::Store::get();
    for (int i = 0; i < 5000; ++i)
    {
        if (ostrel::family::art::Store::TestAccess (store).jobsInFlightCount() == 0 && ostrel::family::art::Store::TestAccess (store).queuedDecodeCount() == 0 && ostrel::family::art::Store::TestAccess (store).retryCount() == 0
            && ostrel::family::art::Store::TestAccess (store).pendingRepaintCount() == 0)
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return false;
}
} // namespace family_test
