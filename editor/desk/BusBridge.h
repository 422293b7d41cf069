#pragma once

#include "editor/desk/KeyCaption.h"
#include "editor/desk/TrimGesture.h"
#include "family/Face.h"
#include "family/Key.h"
#include "processor/group/GroupRoster.h"
#include "ui-toolkit/Stepping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class CorvaneSummingAudioProcessor;

namespace corvane::desk
{
// Two handles name the same Channel when index, generation, epoch, group and role agree
// (the lease is not part of it).
bool sameChannel (const group::SlotHandle& a, const group::SlotHandle& b) noexcept;

// Solo from a desk that saw the Channel's solo byte as `seen`: the registry sets it to the
// opposite, so two desks that saw the same byte at once flip it only once.
void setSoloFrom (group::GroupRegistry& registry, const group::SlotHandle& handle, bool seen);

// The Bus desk's strip area: one column per Channel of the Bus's group with its meter,
// name, colour, solo key, trim fader and value; twelve columns show at a time, more
// scroll. From here the user selects a strip, rides, types or resets its trim, solos it
// and renames it. Other instances are touched only through the group registry: names and
// solo through its rename and solo calls, trims through a TrimGesture lease.
//
// Message thread only (component callbacks, the desk's frame tick, the gesture timer). The
// bridge takes no lock; the registry's calls take its mutex and run the Channel's hooks.
class BusBridge : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int visibleColumns = 12;

    BusBridge (CorvaneSummingAudioProcessor& processor, const ostrel::family::Face& face);
    ~BusBridge() override;

    // The trim faders' step record: 0.5 dB coarse, 0.1 fine, whole-dB snap within 0.15,
    // 0 dB within 0.35.
    static const moskin7::ui::StepSpec& trimStepSpec();

    // Places the bridge on a desk of `deskSize` pixels at `scale`: its bounds, its solo
    // keys from the deck regions and its text boxes' style. The caller ends the gesture
    // first.
    void placeOnDesk (float scale, juce::Rectangle<int> deskBounds);

    // Every frame, before anything else reads the rows.
    void refreshRoster();

    // Ends a drag or step run; false when the bridge was deleted meanwhile.
    bool endGesture();
    void commitRename();
    void cancelRename();
    // True when the box may close: hidden, unchanged, or a value that could be sent.
    bool commitTrimEntry();
    void cancelTrimEntry();
    void setTrimEntryMessage (bool invalid);

    // Row operations. Rows index `rows`; a column is a visible position 0..11.
    int columnAt (juce::Point<float> designPoint) const;
    int rowOfHandle (const group::SlotHandle& handle) const;
    void scrollTo (int first);
    void stepTrim (int row, int steps, bool fine);
    void toggleSolo (int row);
    void beginRename (int row);
    void beginTrimEntry (int row);
    juce::Image faderCapImage (bool lit, float pixelScale);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void visibilityChanged() override;

    // How many strips the roster lists.
    int rowCount() const noexcept { return static_cast<int> (rows.size()); }

    // Reaches the bridge's state for tests; the program never uses it.
    struct TestAccess
    {
        BusBridge& bridge;

        float scale() const noexcept { return bridge.scale; }
        const std::vector<group::RosterEntry>& rows() const noexcept { return bridge.rows; }
        int firstVisible() const noexcept { return bridge.firstVisible; }
        ostrel::family::Key& soloKey (int column) const { return *bridge.soloKeys[static_cast<size_t> (column)]; }
        const group::SlotHandle& dragTarget() const noexcept { return bridge.dragTarget; }
        const group::SlotHandle& trimEntryTarget() const noexcept { return bridge.trimEntryTarget; }
        group::SlotHandle& selection() const noexcept { return bridge.selection; }
        juce::TextEditor& renameBox() const noexcept { return bridge.renameBox; }
        juce::TextEditor& trimBox() const noexcept { return bridge.trimBox; }
        TrimGesture& gesture() const noexcept { return bridge.gesture; }
        // Repaints of the whole bridge and of the meter area alone, for the frame-cost checks.
        int fullRepaints() const noexcept { return bridge.fullRepaints; }
        int meterRepaints() const noexcept { return bridge.meterRepaints; }
    };

private:
    CorvaneSummingAudioProcessor& processor;
    const ostrel::family::Face face;
    float scale = 1.0f;
    std::vector<group::RosterEntry> rows;
    int firstVisible = 0;
    float levelSignature = -1.0f;
    std::array<std::unique_ptr<ostrel::family::Key>, visibleColumns> soloKeys;
    std::vector<KeyCaption> keyCaptions;
    group::SlotHandle dragTarget, renameTarget, trimEntryTarget, selection, wheelTarget;
    float dragValue = 0.0f;
    float dragY = 0.0f;
    juce::TextEditor renameBox;
    juce::TextEditor trimBox;
    juce::String trimTextShown;
    juce::String rejectedText;
    TrimGesture gesture;
    moskin7::ui::WheelAccumulator trimWheel, scrollWheel;
    // Repaints of the whole bridge and of the meter area alone, for the frame-cost checks.
    int fullRepaints = 0, meterRepaints = 0;

    struct FaderCap
    {
        juce::Image masters[2];
        juce::Image sized;
        int width = 0, height = 0;
    };

    // Design point of a mouse event.
    juce::Point<float> designPoint (const juce::MouseEvent& e) const;
    float columnCentre (int column) const noexcept;
    // Row r's visible column, -1 when scrolled out.
    int columnOfRow (int row) const noexcept;
    bool isRowCurrent (int row);
    // Ends the gesture, closes both text boxes and scrolls the row into view; the row's
    // index afterwards, -1 when it or the bridge is gone.
    int prepareTextBox (int row);
    void scrollIntoView (int row);
    void placeBoxes();
    void endDragAndRepaint();
    void repaintAll();
    bool anyBoxShowing() const { return renameBox.isVisible() || trimBox.isVisible(); }

    FaderCap faderCaps[2];
    // Per row: the trim the roster read from the slot, and the trim shown.
    std::vector<float> rosterTrims, shownTrims;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusBridge)
};
} // namespace corvane::desk
