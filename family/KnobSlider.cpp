/*
 * Puts an input gate and a press record between the mouse, wheel and arrow keys and FeelSlider. A
 * left press runs from mouseDown through mouseDrag to mouseUp, and pendingEvent keeps its latest
 * event so that finishGesture can release it early. While swallowing is set, the rest of a refused
 * or finished press is dropped. The gate, the base calls and the look callback may end in owner
 * code that deletes the slider, so a SafePointer is tested before members are used again.
 */
#include "family/KnobSlider.h"

#include "ui-toolkit/FocusRing.h"

#include <cmath>

namespace ostrel::family
{
namespace
{
using SafeSlider = juce::Component::SafePointer<KnobSlider>;

bool isLeftPress (const juce::MouseEvent& e)
{
    return e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown();
}
} // namespace

KnobSlider::KnobSlider()
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    SafeSlider safe (this);
    allowAdjust = [safe] {
        if (safe == nullptr || ! safe->allowInput)
            return true;

        // A copy is run, so the function object outlives its own call even if the gate replaces
        // allowInput or deletes the slider.
        auto gate = safe->allowInput;

        if (gate())
            return true;

        // mouseDown clears this flag before FeelSlider::mouseDown and reads it afterwards, which
        // is how it learns of a refusal made during that call.
        if (safe != nullptr)
            safe->inputRefused = true;

        return false;
    };
}

KnobSlider::~KnobSlider() = default;

// Touches no member once the gate has run, so a caller must test its own SafePointer before going
// on.
bool KnobSlider::refuses()
{
    if (! allowInput)
        return false;

    auto gate = allowInput;
    return ! gate();
}

void KnobSlider::lookChanged()
{
    if (onLookChange)
    {
        auto callback = onLookChange;
        callback();
    }
}

KnobSlider::DisplayState KnobSlider::displayState() const
{
    const int forced = getProperties().getWithDefault (forceStateProperty, -1);

    if (forced >= 0)
        return forced == 0 ? DisplayState::rest : forced == 1 ? DisplayState::hovered
                                                              : DisplayState::pressed;

    const auto& desktop = juce::Desktop::getInstance();
    bool hovered = false;

    for (int i = 0; i < desktop.getNumMouseSources(); ++i)
    {
        const auto* source = desktop.getMouseSource (i);

        if (source == nullptr || source->getComponentUnderMouse() != this)
            continue;

        // A drag wins at once over hover from another source. A touch that is not dragging gives
        // no hover.
        if (source->isDragging())
            return DisplayState::pressed;

        hovered = hovered || ! source->isTouch();
    }

    return hovered ? DisplayState::hovered : DisplayState::rest;
}

void KnobSlider::finishGesture()
{
    SafeSlider safe (this);
    stopWheelGesture();

    if (safe == nullptr || ! pressPending)
        return;

    // The state changes before the release, so a finishGesture called again from a callback finds
    // no press, and the later real mouseUp only clears swallowing.
    pressPending = false;
    swallowing = true;
    const auto last = *pendingEvent;
    pendingEvent.reset();
    FeelSlider::mouseUp (last);

    if (safe != nullptr)
        lookChanged();
}

void KnobSlider::mouseEnter (const juce::MouseEvent& e)
{
    SafeSlider safe (this);
    juce::Slider::mouseEnter (e);

    if (safe != nullptr)
        lookChanged();
}

void KnobSlider::mouseExit (const juce::MouseEvent& e)
{
    SafeSlider safe (this);
    juce::Slider::mouseExit (e);

    if (safe != nullptr)
        lookChanged();
}

void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    SafeSlider safe (this);
    const bool left = isLeftPress (e);

    if (left && refuses())
    {
        // FeelSlider never saw this press, so its drags and release must not reach it either.
        if (safe != nullptr)
            swallowing = true;
        return;
    }

    if (safe == nullptr)
        return;

    swallowing = false;
    pressPending = left;

    // Only a left press is kept, so finishGesture has nothing to release for other buttons.
    if (left)
        pendingEvent.emplace (e);
    else
        pendingEvent.reset();

    inputRefused = false;
    lastPassedPosition = e.position;
    FeelSlider::mouseDown (e);

    if (safe == nullptr)
        return;

    if (inputRefused)
    {
        inputRefused = false;
        swallowing = true;
        pressPending = false;
        pendingEvent.reset();
    }

    lookChanged();
}

void KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (swallowing)
        return;

    if (pressPending)
        pendingEvent.emplace (e);

    // Velocity mode moves at least a minimum step for every event, however small its
    // movement: a fine drag passes its events on once they add up to a whole scaled pixel.
    const bool fine = (moskin7::ui::keyboardModifierFlags (e.mods) & moskin7::ui::hostModifierKeys().fine) != 0;

    if (fine && getVelocityBasedMode())
    {
        // The distance runs from the last event passed on, so small moves add up. With a factor of
        // 0.25, steps of one pixel to the right give 0.25, 0.5 and 0.75, which are held back, and
        // the fourth reaches 1.0 and passes.
        const auto moved = e.position - lastPassedPosition;

        if ((std::abs (moved.x) + std::abs (moved.y)) * static_cast<float> (stepSpec.fineDragFactor) < 1.0f)
            return;
    }

    lastPassedPosition = e.position;
    FeelSlider::mouseDrag (e);
}

void KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    SafeSlider safe (this);
    // Cleared before the base call, so a finishGesture from a callback cannot release the same
    // press twice.
    pressPending = false;
    pendingEvent.reset();

    if (swallowing)
        swallowing = false;
    else
        FeelSlider::mouseUp (e);

    if (safe != nullptr)
        lookChanged();
}

void KnobSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    SafeSlider safe (this);

    if (isLeftPress (e) && refuses())
        return;

    if (safe != nullptr)
        FeelSlider::mouseDoubleClick (e);
}

void KnobSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    SafeSlider safe (this);

    if (refuses() || safe == nullptr)
        return;

    FeelSlider::mouseWheelMove (e, wheel);
}

bool KnobSlider::hitTest (int x, int y)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // Measures from the pixel's middle. In a 40 by 40 slider, (0, 20) lies about 19.5 from the
    // centre and hits, while the corner (0, 0) lies about 27.6 away and misses the radius of 20.
    const float dx = static_cast<float> (x) + 0.5f - w / 2.0f, dy = static_cast<float> (y) + 0.5f - h / 2.0f;
    return std::sqrt (dx * dx + dy * dy) <= std::min (w, h) / 2.0f;
}

void KnobSlider::paint (juce::Graphics&) {}

bool KnobSlider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers().withoutMouseButtons();
    const int code = key.getKeyCode();
    const bool arrow = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey
                       || code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;

    if (arrow && (mods == juce::ModifierKeys() || mods == juce::ModifierKeys (juce::ModifierKeys::shiftModifier)))
    {
        SafeSlider safe (this);

        // A refused arrow key still counts as used, so it does not travel on to the parent.
        if (refuses() || safe == nullptr)
            return true;
    }

    return FeelSlider::keyPressed (key);
}

void KnobSlider::focusGained (FocusChangeType cause)
{
    moskin7::ui::noteFocusGained (*this, cause);
    lookChanged();
}

void KnobSlider::focusLost (FocusChangeType)
{
    moskin7::ui::noteFocusLost (*this);
    lookChanged();
}

juce::String KnobSlider::getTooltip()
{
    return juce::SettableTooltipClient::getTooltip();
}
} // namespace ostrel::family
