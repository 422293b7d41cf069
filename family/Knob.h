#pragma once

#include "family/ControlSpec.h"
#include "family/Face.h"
#include "family/KnobSlider.h"
#include "family/ValueText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel::family
{
// The family's rotary control: one pre-rendered frame of knob art per value step, lit by
// rest, hover or press, over an invisible round slider bound to one parameter.
class Knob : public juce::Component, public juce::Slider::Listener
{
public:
    // The id must name a parameter of the tree.
    Knob (const Face& face, const corvane::desk::ControlSpec& spec, juce::AudioProcessorValueTreeState& tree,
          const juce::String& parameterId);
    ~Knob() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

    // The knob centre in the knob's own coordinates.
    juce::Point<float> knobCentre() const;

    // The frame index the slider's value selects.
    int frameIndex();

    std::function<void()> onInteract;
    Face face;
    corvane::desk::ControlSpec spec;
    juce::RangedAudioParameter* const parameter;
    KnobSlider slider;
    ValueText valueText;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    // Set by the owner, followed by a new layout.
    float uiScale = 1.0f;
    std::optional<juce::Point<float>> centre;

    juce::Rectangle<int> getArtRect() const noexcept { return artRect; }
    const juce::String& getLastKey() const noexcept { return lastKey; }
    const juce::Image& getLastImage() const noexcept { return lastImage; }
    // How many paints asked the store for a frame.
    int getRenderRequests() const noexcept { return renderRequests; }

protected:
    // On screen a paint never waits for masters: it queues a bake and shows what it has.
    virtual bool isOnScreen() const { return getPeer() != nullptr; }

private:
    float frameSide() const;

    juce::Rectangle<int> artRect;
    juce::Image lastImage;
    juce::String lastKey;
    int renderRequests = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace ostrel::family
