/*
 * Maps between mouse points, visible columns and roster rows, and moves the twelve-column window
 * over the rows. Mouse events are first turned into desk design points, then into a column, then
 * into a row by adding the first visible index. A change of window ends the running gesture and
 * closes both text boxes before the index moves. Wheel input goes to the trim under the pointer
 * when Alt is held there, and otherwise to scrolling.
 */
#include "editor/desk/BusBridge.h"

#include "editor/desk/BusBridgeTuning.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace corvane::desk
{
using namespace busbridge;

float BusBridge::columnCentre (int column) const noexcept
{
    return firstColumnCentre + columnPitch * static_cast<float> (column);
}

int BusBridge::columnOfRow (int row) const noexcept
{
    const int column = row - firstVisible;
    return row >= 0 && column >= 0 && column < visibleColumns ? column : -1;
}

juce::Point<float> BusBridge::designPoint (const juce::MouseEvent& e) const
{
    const float s = scale > 0.0f ? scale : 1.0f;
    // Events arrive relative to the bridge, so its position is added before dividing by the scale.
    return { (e.position.x + static_cast<float> (getX())) / s, (e.position.y + static_cast<float> (getY())) / s };
}

int BusBridge::columnAt (juce::Point<float> d) const
{
    // floor matters left of the band: x = 41 gives -1 and is rejected, where plain truncation
    // would give column 0.
    const int column = static_cast<int> (std::floor ((d.x - columnBandLeft) / columnPitch));

    if (column < 0 || column >= visibleColumns || d.y < columnTop || d.y > columnBottom)
        return -1;

    const int row = firstVisible + column;
    return row < static_cast<int> (rows.size()) ? row : -1;
}

int BusBridge::rowOfHandle (const group::SlotHandle& handle) const
{
    if (handle.index < 0)
        return -1;

    for (size_t i = 0; i < rows.size(); ++i)
        if (sameChannel (rows[i].handle, handle))
            return static_cast<int> (i);

    return -1;
}

bool BusBridge::isRowCurrent (int row)
{
    return row >= 0 && row < static_cast<int> (rows.size())
           && processor.getRegistry().isHandleCurrent (rows[static_cast<size_t> (row)].handle);
}

void BusBridge::scrollTo (int first)
{
    // With 15 rows the first index may run from 0 to 3; with 12 or fewer it stays 0.
    first = juce::jlimit (0, std::max (static_cast<int> (rows.size()) - visibleColumns, 0), first);

    // endGesture comes second, so a scroll that changes nothing leaves a running drag alone.
    if (first == firstVisible || ! endGesture())
        return;

    SafeBridge safe (this);
    cancelRename();
    cancelTrimEntry();

    if (safe == nullptr)
        return;

    firstVisible = first;
    refreshRoster();

    if (safe != nullptr)
        repaintAll();
}

void BusBridge::scrollIntoView (int row)
{
    // Scrolls by the least amount: a row to the left becomes the first column, one to the right
    // the last.
    if (row < firstVisible)
        scrollTo (row);
    else if (row - firstVisible >= visibleColumns)
        scrollTo (row - (visibleColumns - 1));
}

bool BusBridge::hitTest (int x, int y)
{
    juce::ignoreUnused (x);
    const float s = scale > 0.0f ? scale : 1.0f;
    return (static_cast<float> (y + getY())) / s >= hitTop;
}

void BusBridge::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled() || e.mods.isCtrlDown() || e.mods.isRightButtonDown() || anyBoxShowing())
        return;

    if (e.mods.isAltDown())
    {
        const auto d = designPoint (e);
        const int r = columnAt (d);

        if (r >= 0 && faderArea (columnCentre (r - firstVisible)).contains (d))
        {
            const auto handle = rows[static_cast<size_t> (r)].handle;

            // Part steps gathered over one Channel must not carry over to the next.
            if (! sameChannel (wheelTarget, handle))
            {
                trimWheel = {};
                wheelTarget = handle;
            }

            const int steps = trimWheel.takeSteps (wheel, nowMs());
            auto& state = *gesture.state;

            // Wheel movement too small for a whole step still touches a gesture already held for
            // this Channel, unless it is a drag.
            if (steps != 0)
                stepTrim (r, steps, e.mods.isShiftDown());
            else if (state.isCurrentFor (handle) && ! state.drag)
                state.touch();

            return;
        }
    }

    if (static_cast<int> (rows.size()) >= scrollRowsMinimum)
    {
        const int steps = scrollWheel.takeSteps (wheel, nowMs());

        if (steps != 0)
            scrollTo (firstVisible - steps);
    }
}
} // namespace corvane::desk
