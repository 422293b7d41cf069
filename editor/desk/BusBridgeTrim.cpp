/*
 * Changes trims by dragging, by wheel or key steps, and handles the mouse and keyboard input that
 * leads there. A press settles the open boxes, ends the old gesture, selects the strip and then
 * begins a trim entry or a drag. Drag moves feed one running value into the gesture until the
 * button is released or focus is lost. Steps reuse a gesture already held for the same Channel and
 * otherwise release it and acquire the new one. Since ending a gesture can delete the bridge,
 * callers check endGesture's result or a SafeBridge before touching members again.
 */
#include "editor/desk/BusBridge.h"

#include "editor/desk/BusBridgeTuning.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace corvane::desk
{
using namespace busbridge;

bool BusBridge::endGesture()
{
    SafeBridge safe (this);
    // The targets are cleared before the gesture ends, because no member may be touched once end()
    // has deleted the bridge.
    dragTarget = {};
    trimWheel = {};
    wheelTarget = {};
    gesture.end();
    return safe != nullptr;
}

void BusBridge::endDragAndRepaint()
{
    if (endGesture())
        repaint();
}

void BusBridge::stepTrim (int row, int steps, bool fine)
{
    if (row < 0 || row >= static_cast<int> (rows.size()))
        return;

    const auto handle = rows[static_cast<size_t> (row)].handle;
    auto& state = *gesture.state;
    const bool continuing = state.isCurrentFor (handle);
    // A held gesture supplies its own value, because the row's trim may lag behind quick steps and
    // some would be lost.
    double v = continuing ? state.value : rows[static_cast<size_t> (row)].trimDb;
    const double step = fine ? fineStepDb : coarseStepDb;
    const int direction = steps < 0 ? -1 : 1;

    for (int i = 0; i < std::abs (steps); ++i)
        v = juce::jlimit (-12.0, 12.0, moskin7::ui::nextGridIndex (v / step, direction) * step);

    if (! continuing)
        state.release();

    if (! state.alive)
        return;

    state.drag = false;

    if (state.acquire (handle))
    {
        state.apply (static_cast<float> (v));
        state.touch();
    }
}

void BusBridge::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    SafeBridge safe (this);
    commitRename();

    // An entry that cannot be committed swallows the click. The second null check covers a bridge
    // deleted during the commit.
    if (safe == nullptr || (trimBox.isVisible() && ! commitTrimEntry()) || safe == nullptr)
        return;

    const auto d = designPoint (e);
    const int r = columnAt (d);

    if (r < 0)
        return;

    const float n = columnCentre (r - firstVisible);
    const bool valueHit = valueArea (n).contains (d);
    const bool faderHit = faderArea (n).contains (d);
    const auto handle = rows[static_cast<size_t> (r)].handle;

    grabKeyboardFocus();

    if (! endGesture())
        return;

    // The earlier calls may have changed the roster, so the strip must still be listed and its
    // handle current before it is selected.
    if (rowOfHandle (handle) < 0 || ! processor.getRegistry().isHandleCurrent (handle))
        return;

    selection = handle;

    if (valueHit)
    {
        beginTrimEntry (rowOfHandle (handle));
    }
    else if (faderHit && e.getNumberOfClicks() < 2)
    {
        if (! gesture.begin (handle))
            return;

        dragTarget = handle;
        // The drag starts from the gesture's value and moves relative to it, so pressing away from
        // the cap does not make the trim jump.
        dragValue = gesture.state->value;
        dragY = e.position.y;
    }

    if (safe != nullptr)
        repaint();
}

void BusBridge::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || dragTarget.isEmpty())
        return;

    // If the gesture no longer holds this Channel, the drag ends here instead of writing to it.
    if (! gesture.state->isCurrentFor (dragTarget))
    {
        endGesture();
        return;
    }

    const float dy = e.position.y - dragY;
    dragY = e.position.y;

    if (dy == 0.0f)
        return;

    const bool fine = isFine (e.mods);
    const float s = scale > 0.0f ? scale : 1.0f;
    // 90 design pixels span 24 dB, so a coarse drag moves the cap as far as the pointer. At scale
    // 2, 15 pixels upwards add 24 / 180 * 15 = 2 dB, or 0.2 dB when fine.
    dragValue = juce::jlimit (-trimLimitDb, trimLimitDb, dragValue - dragSpanDb / (dragSpanPixels * s) * dy * (fine ? 0.1f : 1.0f));
    // Only the sent value is snapped. dragValue stays unsnapped, so slow movements add up instead
    // of sticking at a snap point.
    const float sent = fine ? dragValue : static_cast<float> (moskin7::ui::snapValue (dragValue, trimStepSpec()));

    SafeBridge safe (this);
    gesture.set (sent);

    if (safe != nullptr)
        repaint();
}

void BusBridge::mouseUp (const juce::MouseEvent&) { endDragAndRepaint(); }

void BusBridge::focusLost (FocusChangeType) { endDragAndRepaint(); }

void BusBridge::mouseExit (const juce::MouseEvent&)
{
    // A drag goes on outside the bridge; only a wheel or key gesture ends when the pointer leaves.
    if (! dragTarget.isEmpty())
        return;

    trimWheel = {};
    gesture.end();
}

bool BusBridge::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (! isEnabled() || mods.isCtrlDown() || mods.isAltDown() || anyBoxShowing())
        return false;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::escapeKey)
    {
        endGesture();
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        if (rows.empty())
            return false;

        const int current = rowOfHandle (selection);

        if (! endGesture())
            return true;

        const int last = static_cast<int> (rows.size()) - 1;
        // Without a selection either arrow picks the first row; otherwise the selection stops at
        // both ends and does not wrap.
        const int next = current < 0 ? 0 : juce::jlimit (0, last, current + (code == juce::KeyPress::leftKey ? -1 : 1));
        selection = rows[static_cast<size_t> (next)].handle;
        SafeBridge safe (this);
        scrollIntoView (next);

        if (safe != nullptr)
            repaintAll();

        return true;
    }

    const int r = rowOfHandle (selection);

    // The keys below act on the selected strip; without one they are returned unhandled.
    if (r < 0)
        return false;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        SafeBridge safe (this);
        stepTrim (r, code == juce::KeyPress::upKey ? 1 : -1, mods.isShiftDown());

        if (safe != nullptr)
            repaint();

        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        beginTrimEntry (r);
        return true;
    }

    if (code == juce::KeyPress::spaceKey)
    {
        toggleSolo (r);
        return true;
    }

    if (code == juce::KeyPress::F2Key)
    {
        beginRename (r);
        return true;
    }

    return false;
}
} // namespace corvane::desk
