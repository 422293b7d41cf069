/*
 * Provides the processor and input helpers that the parameter tests run against. Parameters call
 * back into the recorder, which turns value and gesture notifications into one time-ordered list
 * shared by all of them, then forwards each entry to an optional callback. A test drives a control
 * bound to one of the parameters and afterwards inspects the list. Registration covers the
 * parameters that exist at that moment, so a derived constructor must add its parameters first.
 * The free functions build mouse and wheel events by hand, so handlers can be called directly
 * without a window.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace toolkit_test
{
// A processor that does nothing but own parameters.
class ParameterOnlyProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "probe"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Records every gesture and value change of its parameters as a host would see them.
// Derived processors add their parameters, then call listenToParameters.
class GestureRecorder : public ParameterOnlyProcessor, private juce::AudioProcessorParameter::Listener
{
public:
    ~GestureRecorder() override
    {
        // The AudioProcessor base owns the parameters and destroys them after this part of the
        // object is gone, so they must not keep a pointer to a dead listener until then.
        for (auto* p : getParameters())
            p->removeListener (this);
    }

    struct Event
    {
        enum Kind
        {
            begin,
            value,
            end
        } kind;
        // Position in the order of the addParameter calls: in ProbeProcessor 0 is gain, 1 is mix
        // and 2 is freq.
        int index;
        // Position within the range from 0 to 1, not the value in units. Begin and end entries
        // carry 0.0, which says nothing about the parameter.
        float normalised;
    };

    int count (Event::Kind kind) const
    {
        int n = 0;
        for (auto& e : events)
            n += e.kind == kind ? 1 : 0;
        return n;
    }

    // Begins and ends alternate, and every value change lies inside a gesture.
    bool gesturesWellFormed() const
    {
        // One flag serves all parameters and the index is ignored, so overlapping gestures on two
        // parameters count as malformed. An empty list passes, while a begin without its end fails
        // at the final return.
        bool open = false;
        for (const auto& e : events)
        {
            if (e.kind == Event::begin && open)
                return false;
            if (e.kind == Event::end && ! open)
                return false;
            if (e.kind == Event::value && ! open)
                return false;
            if (e.kind != Event::value)
                open = e.kind == Event::begin;
        }
        return ! open;
    }

    std::vector<Event> events;
    std::function<void (const Event&)> onEvent;

protected:
    void listenToParameters()
    {
        for (auto* p : getParameters())
            p->addListener (this);
    }

private:
    void record (Event e)
    {
        // The entry is stored before the callback runs, so a callback that looks at events already
        // finds it there. The callback runs inside the parameter's own notification, in the middle
        // of whatever the control is doing.
        events.push_back (e);
        if (onEvent)
            onEvent (e);
    }

    void parameterValueChanged (int index, float v) override { record ({ Event::value, index, v }); }
    void parameterGestureChanged (int index, bool starting) override
    {
        record ({ starting ? Event::begin : Event::end, index, 0.0f });
    }
};

// A processor that only owns parameters, so their gestures reach a listener as a host
// would see them.
class ProbeProcessor : public GestureRecorder
{
public:
    ProbeProcessor()
    {
        // The processor takes ownership, and the raw pointers stay valid as long as it lives. An
        // interval of 0 means no snapping. The range is linear and 48 dB wide, so 0 dB sits at 0.5
        // and a normalised step of 0.05 is 2.4 dB.
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain",
                                                            juce::NormalisableRange<float> (-24.0f, 24.0f, 0.0f), 0.0f));
        addParameter (mix = new juce::AudioParameterFloat (juce::ParameterID { "mix", 1 }, "Mix",
                                                           juce::NormalisableRange<float> (0.0f, 100.0f, 0.0f), 50.0f));
        // The skew of 0.3 gives the low frequencies a larger share of the normalised range.
        addParameter (freq = new juce::AudioParameterFloat (juce::ParameterID { "freq", 1 }, "Freq",
                                                            juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.3f), 1000.0f));
        listenToParameters();
    }

    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterFloat* mix = nullptr;
    juce::AudioParameterFloat* freq = nullptr;
};

// Mouse events for components that are not on screen.
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                                    juce::Time time = juce::Time::getCurrentTime(), int clicks = 1)
{
    // The component is both target and originator, and the press position and time equal the
    // current ones, so the event reads as a press without a drag.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, time,
                             position, time, clicks, false);
}

inline juce::MouseWheelDetails notch (float deltaY, float deltaX = 0.0f, bool smooth = false)
{
    juce::MouseWheelDetails d {};
    d.deltaX = deltaX;
    d.deltaY = deltaY;
    d.isReversed = false;
    d.isSmooth = smooth;
    d.isInertial = false;
    return d;
}

const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
} // namespace toolkit_test
