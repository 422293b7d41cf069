/*
 * Wraps a run of steps on a host parameter in one begin and end of a change gesture, closed by a
 * timer once the steps go quiet. Parameter calls can re-enter this code, so callDepth marks that
 * one is running, and an end asked for meanwhile waits in endPending. The public methods work
 * through a local shared_ptr to the state, which keeps it alive if a listener destroys the
 * coalescer.
 */
#include "ui-toolkit/GestureCoalescer.h"

#include <cmath>

namespace moskin7::ui
{
void GestureCoalescer::State::closeGesture()
{
    endPending = false;

    if (! gestureOpen)
        return;

    // The gesture is marked closed before the call, so an end requested from a listener cannot end
    // it twice; it only sets endPending, which is cleared afterwards.
    auto* taken = gestureParameter;
    gestureParameter = nullptr;
    gestureOpen = false;
    callDepth = 1;
    taken->endChangeGesture();
    --callDepth;
    endPending = false;
}

void GestureCoalescer::State::endGesture()
{
    stopTimer();
    endPending = true;

    if (callDepth != 0)
        return;

    closeGesture();
}

void GestureCoalescer::State::finishDeferredEnd()
{
    if (endPending && callDepth == 0)
        closeGesture();
}

void GestureCoalescer::State::timerCallback()
{
    const auto keep = shared_from_this();

    if ((uint32_t) (now() - lastStepMs) >= (uint32_t) quietMs)
        endGesture();
}

GestureCoalescer::GestureCoalescer() : state (std::make_shared<State>()) {}

GestureCoalescer::~GestureCoalescer()
{
    const auto s = state;
    s->enabled = false;
    s->endGesture();
}

void GestureCoalescer::setParameter (juce::RangedAudioParameter* newParameter)
{
    const auto s = state;

    if (newParameter == s->parameter)
        return;

    // The open gesture ends on gestureParameter, which still points at the old parameter after
    // this assignment.
    s->parameter = newParameter;
    s->endGesture();
}

void GestureCoalescer::endGesture()
{
    const auto s = state;
    s->endGesture();
}

void GestureCoalescer::keepAlive()
{
    const auto s = state;

    if (s->gestureOpen && s->enabled && ! s->endPending)
    {
        s->lastStepMs = s->now();

        if (! s->isTimerRunning())
            s->startTimer (60);
    }
}

void GestureCoalescer::nudge (int steps, const StepSpec& spec, bool fine)
{
    const auto s = state;
    auto* param = s->parameter;

    if (param == nullptr || steps == 0 || ! s->enabled || s->callDepth != 0)
        return;

    const auto& r = param->getNormalisableRange();
    double v = r.snapToLegalValue (r.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, param->getValue())));
    const int direction = steps > 0 ? 1 : -1;

    for (int i = 0; i < std::abs (steps); ++i)
    {
        if (spec.kind != StepKind::fraction)
        {
            v = stepValue (v, direction, spec, fine, r.start, r.end);
            continue;
        }

        const double g = fine ? spec.fineStep : spec.coarseStep;

        if (g <= 0.0)
            break;

        // Over a linear range of 0 to 200 with g at 0.05, a value of 100 is 0.5 and grid position
        // 10; an index of 11 gives 0.55, which is 110.
        const double m = r.convertTo0to1 (r.snapToLegalValue ((float) v));
        const double o = nextGridIndex (m / g, direction) * g;
        v = r.snapToLegalValue (r.convertFrom0to1 ((float) juce::jlimit (0.0, 1.0, o)));
    }

    if (! std::isfinite (v))
        return;

    const float n = r.convertTo0to1 (r.snapToLegalValue ((float) v));

    if (! s->enabled || s->parameter != param || s->callDepth != 0 || s->endPending)
        return;

    if (! s->gestureOpen)
    {
        s->gestureParameter = param;
        s->gestureOpen = true;
        ++s->callDepth;
        param->beginChangeGesture();
        --s->callDepth;
        s->finishDeferredEnd();

        // Listeners of beginChangeGesture may have ended the gesture, changed the parameter or
        // destroyed the coalescer, and then no value is sent.
        if (! s->enabled || ! s->gestureOpen || s->parameter != param)
            return;
    }

    if (s->enabled && s->gestureOpen && ! s->endPending)
    {
        s->lastStepMs = s->now();

        if (! s->isTimerRunning())
            s->startTimer (60);
    }

    if (s->gestureParameter == param)
    {
        ++s->callDepth;
        param->setValueNotifyingHost (n);
        --s->callDepth;

        // An end asked for during the value call is carried out here, so the host sees begin,
        // value and end in that order.
        if (s->callDepth == 0 && s->endPending)
        {
            s->endPending = false;

            if (s->gestureOpen)
                s->closeGesture();
        }
    }
}
} // namespace moskin7::ui
