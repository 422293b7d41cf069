#pragma once

#include "ui-toolkit/Stepping.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace moskin7::ui
{
// Wraps a run of wheel or arrow steps on one parameter into one host gesture, closed
// quietMs after the last step. The state is shared so that it outlives an owner that a
// parameter listener destroys in the middle of a step.
class GestureCoalescer
{
public:
    class State : public juce::Timer, public std::enable_shared_from_this<State>
    {
    public:
        juce::RangedAudioParameter* parameter = nullptr;
        juce::RangedAudioParameter* gestureParameter = nullptr;
        int quietMs = 400;
        int callDepth = 0;
        bool enabled = true;
        bool gestureOpen = false;
        bool endPending = false;
        uint32_t lastStepMs = 0;

        // The framework's wrapping millisecond counter unless a test sets its own.
        std::function<uint32_t()> clock;

        void endGesture();
        void finishDeferredEnd();
        void timerCallback() override;

        uint32_t now() const { return clock ? clock() : juce::Time::getMillisecondCounter(); }

    private:
        void closeGesture();
        friend class GestureCoalescer;
    };

    GestureCoalescer();
    ~GestureCoalescer();

    void setParameter (juce::RangedAudioParameter* newParameter);
    void nudge (int steps, const StepSpec& spec, bool fine);
    void keepAlive();
    void endGesture();

    bool isGestureOpen() const noexcept { return state->gestureOpen; }
    std::shared_ptr<State> getState() const noexcept { return state; }

private:
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (GestureCoalescer)
};
} // namespace moskin7::ui
