/*
 * Turns mouse, wheel and arrow-key input on a slider into value changes wrapped in slider drags.
 * Left presses, double clicks, resets and the first step of a wheel or key run pass
 * beginUserGesture, which may refuse them. Steps go through nudge, which keeps one drag open in
 * wheelGesture until the timer finds it quiet. Callbacks and listeners may delete the slider
 * during a call, so the handlers hold a SafePointer and test it before touching members again.
 */
#include "ui-toolkit/FeelSlider.h"

#include "midi-learn/command/LearnControllerCommand.h"

namespace moskin7::ui
{
namespace
{
using SafeSlider = juce::Component::SafePointer<FeelSlider>;

// Restores a flag when the handler returns, unless the slider went away meanwhile.
class FlagScope
{
public:
    FlagScope (FeelSlider* owner, bool& flag) : safe (owner), target (flag), previous (flag) { flag = true; }
    ~FlagScope()
    {
        if (safe != nullptr)
            target = previous;
    }

private:
    SafeSlider safe;
    bool& target;
    bool previous;
};

juce::MouseEvent withPosition (const juce::MouseEvent& e, juce::Point<float> position)
{
    return e.withNewPosition (position);
}
} // namespace

void FeelSlider::DragDeleter::operator() (juce::Slider::ScopedDragNotification* drag) const
{
    drag->~ScopedDragNotification();
    ::operator delete (drag);
}

FeelSlider::DragHold FeelSlider::startDrag()
{
    SafeSlider safe (this);
    // Storage is allocated apart from construction because the constructor already calls the
    // drag-start listeners: if one of them deletes the slider, the bytes can be released without
    // running the destructor, which would use the dead slider.
    void* storage = ::operator new (sizeof (juce::Slider::ScopedDragNotification));
    auto* drag = new (storage) juce::Slider::ScopedDragNotification (*this);

    if (safe == nullptr)
    {
        // A drag-start listener deleted the slider; there is nobody left to end the drag.
        ::operator delete (storage);
        return {};
    }

    return DragHold (drag);
}

// One complete framework drag around a value set by this class, so the attachment
// reports one host gesture.
void FeelSlider::setValueInOwnDrag (double newValue)
{
    SafeSlider safe (this);
    auto drag = startDrag();

    if (drag == nullptr || safe == nullptr)
        return;

    // Parked in a member before the value goes out, so that if a listener deletes the slider the
    // drag is ended by the destructor, while the slider still exists, and not by a local
    // afterwards.
    resetGesture = std::move (drag);
    setValue (newValue, juce::sendNotificationSync);

    // When a listener deleted the slider, its destructor has already ended the drag.
    if (safe != nullptr)
        resetGesture.reset();
}

FeelSlider::FeelSlider() = default;

FeelSlider::~FeelSlider()
{
    stopTimer();
    wheelGesture.reset();
    resetGesture.reset();
}

bool FeelSlider::enabledWithAncestors() const
{
    // juce::Component::isEnabled already answers for the parents too.
    return isEnabled();
}

bool FeelSlider::beginUserGesture (bool stopWheel)
{
    if (busy)
        return false;

    SafeSlider safe (this);
    // While busy is set, a callback that feeds input back in is turned away by nudge, the press
    // and double-click handlers and this gate. If the slider dies meanwhile, the early return
    // leaves the flag alone.
    busy = true;

    if (stopWheel)
        stopWheelGesture();

    if (safe != nullptr && onAdjustStart)
    {
        // Called through a copy, since the callback may replace onAdjustStart or delete the slider
        // that holds it.
        auto callback = onAdjustStart;
        callback();
    }

    if (safe == nullptr)
        return false;

    busy = false;

    if (! enabledWithAncestors())
        return false;

    if (allowAdjust)
    {
        auto callback = allowAdjust;
        const bool allowed = callback();
        return allowed && safe != nullptr;
    }

    return true;
}

void FeelSlider::stopWheelGesture()
{
    stopTimer();
    // Moved out first so that a listener that asks during the drag end sees no gesture.
    auto ending = std::move (wheelGesture);
    ending.reset();
}

void FeelSlider::nudge (int steps, bool fine)
{
    if (busy || ! enabledWithAncestors())
        return;

    SafeSlider safe (this);

    // Only the first step of a run passes the gate; later ones join the open drag and do not ask
    // allowAdjust again.
    if (wheelGesture == nullptr && ! beginUserGesture (false))
        return;

    if (safe == nullptr)
        return;

    FlagScope own (this, inOwnHandling);
    lastNudgeMs = now();

    if (wheelGesture == nullptr)
    {
        creatingWheelGesture = true;
        auto gesture = startDrag();

        if (gesture == nullptr || safe == nullptr)
            return;

        wheelGesture = std::move (gesture);
        creatingWheelGesture = false;
    }

    if (! isTimerRunning())
        startTimer (60);

    double v = getValue();
    const int direction = steps > 0 ? 1 : -1;

    for (int i = 0; i < std::abs (steps); ++i)
    {
        if (stepSpec.kind != StepKind::fraction)
        {
            v = stepValue (v, direction, stepSpec, fine, getMinimum(), getMaximum());
            continue;
        }

        const double g = fine ? stepSpec.fineStep : stepSpec.coarseStep;

        if (g <= 0.0)
            continue;

        // Steps count along the slider's length, so a skewed range moves evenly on screen. With g
        // at 0.05, proportion 0.98 is grid position 19.6; an index of 20 gives 1.0, and one of 21
        // would give 1.05 and be held at 1.0.
        const double p = nextGridIndex (valueToProportionOfLength (v) / g, direction) * g;
        v = proportionOfLengthToValue (juce::jlimit (0.0, 1.0, p));
    }

    setValue (v, juce::sendNotificationSync);
}

void FeelSlider::timerCallback()
{
    // Unsigned subtraction survives the counter's wrap: a last step at 4294967200 and a current
    // time of 200 differ by 296, so the drag stays open.
    if ((uint32_t) (now() - lastNudgeMs) >= (uint32_t) quietMs)
        stopWheelGesture();
}

void FeelSlider::resetToDefault()
{
    SafeSlider safe (this);

    if (! beginUserGesture (true) || safe == nullptr)
        return;

    FlagScope own (this, inOwnHandling);
    setValueInOwnDrag (getDoubleClickReturnValue());
}

bool FeelSlider::buildControllerMenu (juce::PopupMenu& menu)
{
    if (! ostrel::midi::showLearnMenu (menu, *this))
        return false;

    const double resetValue = getDoubleClickReturnValue();

    if (stepSpec.resetEnabled && resetValue >= getMinimum() && resetValue <= getMaximum())
    {
        SafeSlider safe (this);
        menu.addItem ("Reset to default", [safe] {
            if (safe != nullptr)
                safe->resetToDefault();
        });
    }

    return true;
}

void FeelSlider::showMenu (juce::PopupMenu menu)
{
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
}

void FeelSlider::mouseDown (const juce::MouseEvent& e)
{
    if (busy)
        return;

    SafeSlider safe (this);
    // Cleared first, so that a press which is refused or spent on a reset leaves it false and the
    // drags and release that follow are ignored.
    pressHandedToSlider = false;

    if (e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown())
    {
        if (! beginUserGesture (true) || safe == nullptr)
            return;

        // The gate has already called onAdjustStart; this flag keeps startedDragging from calling
        // it a second time when the drag opens.
        FlagScope own (this, inOwnHandling);

        if (isDoubleClickReturnEnabled() && keyboardModifierFlags (e.mods) == hostModifierKeys().reset)
        {
            setValueInOwnDrag (getDoubleClickReturnValue());
            return;
        }

        dragPosition = lastMousePosition = e.position;
        fineActive = (keyboardModifierFlags (e.mods) & hostModifierKeys().fine) != 0;
        pressHandedToSlider = true;
        juce::Slider::mouseDown (e);
        return;
    }

    stopWheelGesture();

    if (safe == nullptr)
        return;

    if (e.mods.isRightButtonDown())
    {
        // The menu draws in the look the slider draws in (its own or its parents'), as
        // every other popup of the editor does.
        juce::PopupMenu menu;
        menu.setLookAndFeel (&getLookAndFeel());

        if (buildControllerMenu (menu))
        {
            showMenu (std::move (menu));
            return;
        }
    }

    if (safe != nullptr)
    {
        pressHandedToSlider = true;
        juce::Slider::mouseDown (e);
    }
}

void FeelSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressHandedToSlider)
        return;

    fineActive = (keyboardModifierFlags (e.mods) & hostModifierKeys().fine) != 0;
    const auto delta = e.position - lastMousePosition;
    lastMousePosition = e.position;
    // The framework slider is given a virtual pointer built from scaled movements, so switching
    // fine mode mid-drag causes no jump. With a factor of 0.1, 10 pixels of normal drag and then
    // 20 of fine drag add up to 12.
    dragPosition += delta * (fineActive ? (float) stepSpec.fineDragFactor : 1.0f);

    if (enabledWithAncestors())
        juce::Slider::mouseDrag (withPosition (e, dragPosition));
}

void FeelSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! pressHandedToSlider)
        return;

    pressHandedToSlider = false;
    SafeSlider safe (this);
    juce::Slider::mouseUp (withPosition (e, dragPosition));

    if (safe != nullptr)
        fineActive = false;
}

void FeelSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (busy)
        return;

    if (e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown())
    {
        SafeSlider safe (this);

        if (beginUserGesture (true) && safe != nullptr)
        {
            FlagScope own (this, inOwnHandling);
            juce::Slider::mouseDoubleClick (e);
        }

        return;
    }

    if (enabledWithAncestors())
        juce::Slider::mouseDoubleClick (e);
}

double FeelSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    // Fine drags skip snapping so that values next to a snap point stay reachable; changes made
    // outside a drag are not snapped either.
    if (dragMode == notDragging || fineActive)
        return attemptedValue;

    return moskin7::ui::snapValue (attemptedValue, stepSpec);
}

void FeelSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheelDetails)
{
    const auto style = getSliderStyle();
    const bool multiValue = style == TwoValueHorizontal || style == TwoValueVertical
                            || style == ThreeValueHorizontal || style == ThreeValueVertical;

    if (! enabledWithAncestors() || ! isScrollWheelEnabled() || multiValue)
    {
        juce::Slider::mouseWheelMove (e, wheelDetails);
        return;
    }

    const auto eventMs = e.eventTime.toMilliseconds();

    // The same wheel event can arrive more than once; one with an unchanged time is dropped so
    // that it does not step twice.
    if (eventMs == lastWheelEventTime)
        return;

    lastWheelEventTime = eventMs;

    if (e.mods.isAnyMouseButtonDown() || ! (getMinimum() < getMaximum()))
        return;

    const int n = wheel.takeSteps (wheelDetails, eventMs);

    if (n != 0)
    {
        SafeSlider safe (this);
        // Closes an open text editor and keeps what was typed; that can set a value and reach
        // listeners, hence the test before nudging.
        hideTextBox (false);

        if (safe != nullptr)
            nudge (n, e.mods.isShiftDown());
    }
    else if (wheelGesture != nullptr)
    {
        // Movement too small for a step still counts as activity, so slow scrolling stays in the
        // same drag.
        lastNudgeMs = now();
    }
}

bool FeelSlider::keyPressed (const juce::KeyPress& key)
{
    if (! enabledWithAncestors())
        return false;

    const auto mods = key.getModifiers().withoutMouseButtons();

    if (mods == juce::ModifierKeys() || mods == juce::ModifierKeys (juce::ModifierKeys::shiftModifier))
    {
        const bool fine = mods.isShiftDown();
        const int code = key.getKeyCode();

        if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey)
        {
            nudge (-1, fine);
            return true;
        }

        if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        {
            nudge (1, fine);
            return true;
        }
    }

    return juce::Slider::keyPressed (key);
}

void FeelSlider::startedDragging()
{
    // A drag opened under this flag was already announced by the gate. Others come from the
    // framework itself, so the wheel drag is ended first to keep the two from overlapping.
    if (inOwnHandling)
        return;

    SafeSlider safe (this);

    if (! creatingWheelGesture)
        stopWheelGesture();

    if (safe != nullptr && onAdjustStart)
    {
        auto callback = onAdjustStart;
        callback();
    }
}
} // namespace moskin7::ui
