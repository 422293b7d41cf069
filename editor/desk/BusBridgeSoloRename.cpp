/*
 * Handles solo, renaming and the double click that resets a trim or opens the rename box. Each
 * action copies the row's handle first and works with that, because closing boxes or ending
 * gestures can change the rows or delete the bridge. Names and solo go straight to the registry,
 * while the trim reset runs as a short gesture of its own.
 */
#include "editor/desk/BusBridge.h"

#include "editor/desk/BusBridgeTuning.h"
#include "processor/PluginProcessor.h"

namespace corvane::desk
{
using namespace busbridge;

void BusBridge::toggleSolo (int row)
{
    if (! isRowCurrent (row))
        return;

    const auto handle = rows[static_cast<size_t> (row)].handle;
    auto& registry = processor.getRegistry();
    // The byte is read now instead of being taken from the roster row, which may be a frame old.
    setSoloFrom (registry, handle, registry.slotAt (handle.index).solo.load (std::memory_order_relaxed) != 0);
    repaintAll();
}

void BusBridge::beginRename (int row)
{
    const int r = prepareTextBox (row);

    if (r < 0)
        return;

    renameTarget = rows[static_cast<size_t> (r)].handle;
    // placeBoxes ignores an empty target, so the target has to be set first.
    placeBoxes();
    renameBox.setText (rows[static_cast<size_t> (r)].name, false);
    renameBox.setVisible (true);
    renameBox.grabKeyboardFocus();
    renameBox.selectAll();
    repaintAll();
}

void BusBridge::commitRename()
{
    if (! renameBox.isVisible())
        return;

    // The target is taken before the box closes, which clears it.
    const auto target = renameTarget;
    const auto text = renameBox.getText().trim();
    cancelRename();
    processor.getRegistry().renameInstance (target, text.toRawUTF8());
}

void BusBridge::cancelRename()
{
    renameTarget = {};

    if (renameBox.isVisible())
    {
        renameBox.setVisible (false);
        repaintAll();
    }
}

void BusBridge::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    const auto d = designPoint (e);
    const int r = columnAt (d);

    if (r < 0)
        return;

    const auto handle = rows[static_cast<size_t> (r)].handle;
    const float n = columnCentre (r - firstVisible);
    selection = handle;

    if (faderArea (n).contains (d))
    {
        SafeBridge safe (this);

        if (! endGesture())
            return;

        cancelTrimEntry();

        // The reset is a complete gesture: begin, one value of 0 dB, end. If begin fails, the trim
        // stays as it was.
        if (safe != nullptr && gesture.begin (handle))
        {
            gesture.set (0.0f);
            gesture.end();
        }

        if (safe != nullptr)
            repaint();
    }
    else if (nameArea (n).contains (d))
    {
        beginRename (r);
    }
}
} // namespace corvane::desk
