/*
 * Places, opens and closes the rename and trim boxes, and checks typed trims before they are sent.
 * Both boxes open through the same preparation, which ends the gesture, closes any open box and
 * scrolls the row into view. A typed trim is compared with the text first shown, parsed,
 * range-checked and then sent as one short gesture. Targets are kept as handles, so a box follows
 * its Channel when rows move.
 */
#include "editor/desk/BusBridge.h"

#include "editor/desk/BusBridgeTuning.h"
#include "editor/PixelRounding.h"
#include "editor/desk/DeskColours.h"
#include "editor/desk/ValueTexts.h"
#include "processor/PluginProcessor.h"
#include "ui-toolkit/ParameterValueEntry.h"

#include <cmath>

namespace corvane::desk
{
using namespace busbridge;

void BusBridge::placeBoxes()
{
    auto place = [this] (juce::TextEditor& box, const group::SlotHandle& target, juce::Rectangle<float> (*area) (float)) {
        const int column = columnOfRow (rowOfHandle (target));

        // A target that is scrolled out or gone leaves the box at its old bounds.
        if (target.isEmpty() || column < 0)
            return;

        const auto r = area (columnCentre (column));
        const auto bounds = juce::Rectangle<int> (roundHalfEven (r.getX() * scale - static_cast<float> (getX())),
                                                  roundHalfEven (r.getY() * scale - static_cast<float> (getY())),
                                                  roundHalfEven (r.getWidth() * scale), roundHalfEven (r.getHeight() * scale));

        if (box.getBounds() != bounds)
            box.setBounds (bounds);
    };

    place (renameBox, renameTarget, nameArea);
    place (trimBox, trimEntryTarget, valueArea);
}

int BusBridge::prepareTextBox (int row)
{
    if (row < 0 || row >= static_cast<int> (rows.size()))
        return -1;

    // The row index may go stale in the calls below, so the row is looked up again by handle after
    // each stage.
    const auto handle = rows[static_cast<size_t> (row)].handle;
    SafeBridge safe (this);

    if (! endGesture())
        return -1;

    cancelTrimEntry();
    cancelRename();

    if (safe == nullptr || rowOfHandle (handle) < 0)
        return -1;

    scrollIntoView (rowOfHandle (handle));
    return safe != nullptr ? rowOfHandle (handle) : -1;
}

void BusBridge::beginTrimEntry (int row)
{
    const int r = prepareTextBox (row);

    if (r < 0)
        return;

    const auto handle = rows[static_cast<size_t> (r)].handle;
    float trim = 0.0f;

    if (! processor.getRegistry().readTrimDb (handle, trim))
        return;

    trimEntryTarget = handle;
    // Tiny values are shown as zero, so that -0.004 does not appear as -0.00.
    trimTextShown = juce::String (std::abs (trim) < 0.005f ? 0.0f : trim, 2);
    placeBoxes();
    trimBox.setText (trimTextShown, false);
    trimBox.setVisible (true);
    trimBox.grabKeyboardFocus();
    trimBox.selectAll();
    repaintAll();
}

bool BusBridge::commitTrimEntry()
{
    if (! trimBox.isVisible())
        return true;

    const auto target = trimEntryTarget;

    // If the Channel is gone, the box closes but the result is false, so mouseDown drops that
    // click.
    if (! processor.getRegistry().isHandleCurrent (target))
    {
        cancelTrimEntry();
        return false;
    }

    const auto text = trimBox.getText();

    // Unchanged text sends nothing. A trim of 1.234 shown as 1.23 therefore keeps its third
    // decimal when the user only presses Enter.
    if (text == trimTextShown)
    {
        cancelTrimEntry();
        return true;
    }

    // The typographic minus is turned into a plain hyphen for the parser.
    const auto typed = text.trim().replace (juce::String::charToString (minusSign), "-");
    const auto value = moskin7::ui::parseValueText (typed, "dB");

    // Values out of range are refused, not limited: 12.5 keeps the box open with the error outline
    // and hint.
    if (! value.has_value() || *value < -trimLimitDb || *value > trimLimitDb)
    {
        rejectedText = text;
        setTrimEntryMessage (true);
        return false;
    }

    // The box closes only once the gesture could begin: a busy Channel keeps the user's
    // number in the open box.
    SafeBridge safe (this);

    if (! gesture.begin (target))
        return false;

    cancelTrimEntry();
    gesture.set (*value);
    gesture.end();

    if (safe != nullptr)
        repaintAll();

    return true;
}

void BusBridge::cancelTrimEntry()
{
    trimEntryTarget = {};

    if (trimBox.isVisible())
    {
        trimBox.setVisible (false);
        repaintAll();
    }

    setTrimEntryMessage (false);
}

// Switches outline, tooltip and help text together; going back to normal also forgets the rejected
// text.
void BusBridge::setTrimEntryMessage (bool invalid)
{
    const auto outline = invalid ? colours::error : normalOutline;
    trimBox.setColour (juce::TextEditor::outlineColourId, outline);
    trimBox.setColour (juce::TextEditor::focusedOutlineColourId, invalid ? colours::error : face.accent);
    const auto& hint = invalid ? invalidTrimHint : normalTrimHint;
    trimBox.setTooltip (hint);
    trimBox.setHelpText (hint);

    if (! invalid)
        rejectedText.clear();

    trimBox.repaint();
}
} // namespace corvane::desk
