/*
 * Shows the group's Channels as a row of strips and lets the user select, trim, rename and solo
 * them. refreshRoster is the hub: it pulls the roster into rows, replaces each trim with the live
 * one, drops edits whose Channel has left, updates the solo keys and repaints no more than has
 * changed. Selection, drag, rename and trim entry remember a slot handle, not a row number,
 * because rows can shift between refreshes. Ending an edit or moving the focus can run outside
 * code, so a safe pointer or a returned flag is checked before members are used again.
 */
#include "editor/desk/BusBridge.h"

#include "editor/desk/BusBridgeTuning.h"
#include "editor/desk/DeskText.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace corvane::desk
{
using namespace busbridge;

// All five fields must agree, so a slot index used again under another generation or epoch counts
// as a different Channel.
bool sameChannel (const group::SlotHandle& a, const group::SlotHandle& b) noexcept
{
    return a.index == b.index && a.generation == b.generation && a.epoch == b.epoch && a.bus == b.bus && a.mode == b.mode;
}

// Asks for the opposite of the state the caller saw, not of the registry's present one: with seen
// true it requests solo off, even if the solo has changed meanwhile.
void setSoloFrom (group::GroupRegistry& registry, const group::SlotHandle& handle, bool seen)
{
    registry.setSoloForHandle (handle, ! seen);
}

const moskin7::ui::StepSpec& BusBridge::trimStepSpec()
{
    // Built on the first call and shared by every bridge, so callers may keep the reference.
    static const moskin7::ui::StepSpec spec = [] {
        moskin7::ui::StepSpec s;
        s.kind = moskin7::ui::StepKind::linear;
        s.coarseStep = coarseStepDb;
        s.fineStep = fineStepDb;
        s.origin = 0.0;
        s.fineDragFactor = 0.1;
        s.snapStep = 1.0;
        s.snapTolerance = 0.15;
        s.defaultValue = 0.0;
        s.defaultRadius = 0.35;
        s.resetEnabled = true;
        s.resetValue = 0.0;
        return s;
    }();
    return spec;
}

BusBridge::BusBridge (CorvaneSummingAudioProcessor& p, const ostrel::family::Face& faceToUse)
    : processor (p), face (faceToUse), gesture (p.getRegistry())
{
    setName ("Tracks: select a strip, ride its trim or solo it");
    setTitle (getName());
    // The dash is spelled as UTF-8 bytes, so the text must go through fromUTF8; juce::String's
    // plain constructor expects ASCII.
    setTooltip (juce::String::fromUTF8 ("TRACKS \xe2\x80\x94 drag a fader (Shift fine, Alt+wheel steps 0.5 dB); click its value "
                                        "for exact dB; Left/Right select, Up/Down trim, Enter edits, F2 renames, Space solos"));
    // A stop of the Tab key once the roster shows a strip (refreshRoster).
    setWantsKeyboardFocus (false);

    SafeBridge safe (this);

    for (int j = 0; j < visibleColumns; ++j)
    {
        const auto region = "s" + juce::String (j);
        auto key = std::make_unique<ostrel::family::Key> ("S", face, artSet, region, false);
        key->setTooltip (soloTooltip);
        key->setWantsKeyboardFocus (false);
        moveTextToTitle (*key);
        keyCaptions.push_back ({ key.get(), artSet, region, 0, "S", 10.5f, {} });
        key->onClick = [safe, j] {
            // The key knows its column only; the row is worked out at the click. With firstVisible
            // at 3, the key of column 2 solos row 5, so scrolling needs no new wiring.
            if (safe != nullptr)
                safe->toggleSolo (safe->firstVisible + j);
        };
        addAndMakeVisible (*key);
        soloKeys[static_cast<size_t> (j)] = std::move (key);
    }

    renameBox.setName ("Channel name");
    renameBox.onReturnKey = [safe] {
        if (safe != nullptr)
            safe->commitRename();
    };
    renameBox.onEscapeKey = [safe] {
        if (safe == nullptr)
            return;
        safe->cancelRename();
        // The pointer is asked again in case the bridge did not outlive the cancel; the focus then
        // returns to the bridge so that its keys work.
        if (safe != nullptr)
            safe->grabKeyboardFocus();
    };
    renameBox.onFocusLost = [safe] {
        if (safe != nullptr)
            safe->commitRename();
    };
    addChildComponent (renameBox);

    trimBox.setName ("Selected channel trim in dB");
    trimBox.setTitle (trimBox.getName());
    trimBox.setTooltip (normalTrimHint);
    trimBox.setHelpText (normalTrimHint);
    trimBox.onTextChange = [safe] {
        // A refused entry keeps its message while the box still holds the refused text; the first
        // different text clears it.
        if (safe != nullptr && safe->trimBox.getText() != safe->rejectedText)
            safe->setTrimEntryMessage (false);
    };
    trimBox.onReturnKey = [safe] {
        if (safe != nullptr)
            safe->commitTrimEntry();
    };
    trimBox.onEscapeKey = [safe] {
        if (safe == nullptr)
            return;
        safe->cancelTrimEntry();
        if (safe != nullptr)
            safe->grabKeyboardFocus();
    };
    trimBox.onFocusLost = [safe] {
        // Hiding a focused box also takes its focus away, and that must not commit the entry.
        if (safe != nullptr && safe->trimBox.isVisible())
            safe->commitTrimEntry();
    };
    addChildComponent (trimBox);

    refreshRoster();
}

BusBridge::~BusBridge()
{
    // The text boxes must not commit into a half-destroyed bridge.
    renameBox.onFocusLost = nullptr;
    trimBox.onFocusLost = nullptr;
}

void BusBridge::placeOnDesk (float s, juce::Rectangle<int> desk)
{
    cancelRename();
    cancelTrimEntry();
    scale = s;
    // Rounding outward keeps fractional edges inside the bridge. At scale 0.9 the left edge 14.4
    // becomes 14 and the right edge 644.4 becomes 645, so the width is 631, not 630.
    setBounds (juce::Rectangle<float> (16.0f * s, 62.0f * s, 700.0f * s, 414.0f * s).getSmallestIntegerContainer()
               + desk.getPosition());

    // The desk rectangle in the bridge's own coordinates, which the keys need as its children. It
    // uses getPosition, so it must follow setBounds.
    const auto deckHere = desk.withPosition (desk.getPosition() - getPosition());

    for (auto& key : soloKeys)
        key->setBounds (key->regionBounds (deckHere));

    styleValueEditor (renameBox, s, 10.0f, face.accent);
    styleValueEditor (trimBox, s, 11.0f, face.accent);
    setTrimEntryMessage (! rejectedText.isEmpty());
    placeBoxes();
    repaintAll();
}

void BusBridge::refreshRoster()
{
    SafeBridge safe (this);
    auto& registry = processor.getRegistry();
    auto& state = *gesture.state;

    // The roster compares trims with the readings it made itself; the rows show the
    // Channels' own trims, so its readings are handed back before it looks.
    for (size_t i = 0; i < rows.size() && i < rosterTrims.size(); ++i)
        rows[i].trimDb = rosterTrims[i];

    bool changed = processor.snapshotGroupRoster (rows);
    rosterTrims.resize (rows.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = rows[i];
        rosterTrims[i] = row.trimDb;
        float trim = row.trimDb;

        // While a gesture holds this Channel its own value is shown, so a reading from the
        // registry cannot pull the fader from under the hand.
        if (state.isCurrentFor (row.handle))
            trim = state.value;
        else
            registry.readTrimDb (row.handle, trim);

        // Written as a negated comparison so that a NaN trim also counts as a change.
        if (i < shownTrims.size() && ! (std::abs (trim - shownTrims[i]) <= trimTolerance))
            changed = true;

        row.trimDb = trim;
    }

    shownTrims.resize (rows.size());

    for (size_t i = 0; i < rows.size(); ++i)
        shownTrims[i] = rows[i].trimDb;

    // The gesture is ended only when its Channel has left the roster; if endGesture then returns
    // false, no member is touched again.
    if (! dragTarget.isEmpty() && rowOfHandle (dragTarget) < 0 && ! endGesture())
        return;

    if (! renameTarget.isEmpty() && rowOfHandle (renameTarget) < 0)
        cancelRename();

    if (! trimEntryTarget.isEmpty() && rowOfHandle (trimEntryTarget) < 0)
        cancelTrimEntry();

    if (safe == nullptr)
        return;

    // Without a strip the bridge has nothing to show the focus on, so it is no stop of
    // the Tab key; a focus it held goes to the editor, whose shortcuts keep working.
    if (const bool hasStrips = ! rows.empty(); hasStrips != getWantsKeyboardFocus())
    {
        setWantsKeyboardFocus (hasStrips);

        if (! hasStrips && hasKeyboardFocus (true))
            for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
                if (p->getWantsKeyboardFocus())
                {
                    p->grabKeyboardFocus();
                    // The walk stops at the nearest parent that takes the focus, and reads no
                    // further parent after the focus callbacks have run.
                    break;
                }

        if (safe == nullptr)
            return;
    }

    if (! selection.isEmpty() && rowOfHandle (selection) < 0)
    {
        selection = {};
        changed = true;
    }

    // The last start that still fills every column: three rows more than visibleColumns give 3,
    // and fewer rows than columns give 0. A shrunken roster pulls firstVisible back to it.
    const int lastFirst = std::max (static_cast<int> (rows.size()) - visibleColumns, 0);

    if (firstVisible > lastFirst)
    {
        firstVisible = lastFirst;
        changed = true;
    }

    for (int j = 0; j < visibleColumns; ++j)
    {
        auto& key = *soloKeys[static_cast<size_t> (j)];
        const int r = firstVisible + j;
        const bool exists = r < static_cast<int> (rows.size());
        key.setEnabled (exists);
        const bool on = exists && rows[static_cast<size_t> (r)].solo;

        if (key.getToggleState() != on)
            key.setToggleState (on, juce::dontSendNotification);
    }

    placeBoxes();

    float signature = 0.0f;

    for (int j = 0; j < visibleColumns && firstVisible + j < static_cast<int> (rows.size()); ++j)
        signature += static_cast<float> (j + 1) * rows[static_cast<size_t> (firstVisible + j)].level;

    if (changed)
    {
        // A full repaint draws the meters too, so the signature is taken over here and the next
        // pass does not repaint them for the same levels.
        levelSignature = signature;
        repaintAll();
    }
    else if (std::abs (signature - levelSignature) > signatureTolerance)
    {
        // Stored only when something is painted, so a slow drift adds up against the last drawn
        // levels until it passes the tolerance.
        levelSignature = signature;
        const auto area = juce::Rectangle<float> (meterArea.getX() * scale - static_cast<float> (getX()),
                                                  meterArea.getY() * scale - static_cast<float> (getY()),
                                                  meterArea.getWidth() * scale, meterArea.getHeight() * scale)
                              .getSmallestIntegerContainer()
                              .getIntersection (getLocalBounds());
        ++meterRepaints;
        repaint (area);
    }
}

void BusBridge::repaintAll()
{
    ++fullRepaints;
    repaint();
}

void BusBridge::focusGained (FocusChangeType)
{
    if (selection.isEmpty() && ! rows.empty())
    {
        // The keys need a strip to act on, so the first visible one is selected; an existing
        // selection is kept. Rows are not empty here, so the index cannot fall below 0.
        const int r = std::min (firstVisible, static_cast<int> (rows.size()) - 1);
        selection = rows[static_cast<size_t> (r)].handle;
    }

    repaint();
}

void BusBridge::visibilityChanged()
{
    if (isVisible())
        return;

    SafeBridge safe (this);

    if (! endGesture())
        return;

    // The target is emptied before the box is hidden, so a commit set off by the lost focus finds
    // no Channel to rename.
    renameTarget = {};
    renameBox.setVisible (false);

    if (safe != nullptr)
        cancelTrimEntry();
}
} // namespace corvane::desk
