#pragma once

#include "processor/PluginProcessor.h"
#include "processor/group/GroupRoster.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace corvane::desk
{
// The Channel desk's group strip: one meter column, colour tab and name per Channel of the
// group (nine columns at most), drawn in the desk's design coordinates; a double-click on
// a name opens its rename box. The desk refills `roster` every frame. Message thread only.
class ChannelMeters : public juce::Component
{
public:
    static constexpr int columns = 9;

    explicit ChannelMeters (CorvaneSummingAudioProcessor& processor);
    ~ChannelMeters() override;

    void paint (juce::Graphics& g) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void visibilityChanged() override;

    // Clears the target and hides an open rename box; nothing is sent.
    void hideNameEditor();
    // Sends the typed name (trimmed) for the target through the registry; the registry
    // ignores a target that is no longer current.
    void commitRename();
    bool isRenaming() const noexcept { return editTarget.index >= 0; }

    // The design rectangle of column i's name box.
    static juce::Rectangle<float> nameBox (int column);
    static float columnCentre (int column) noexcept { return static_cast<float> (column) * 52.0f + 74.0f; }

    // The desk's scale; the desk places the strip and repaints.
    void setScale (float s) noexcept { scale = s; }
    float getScale() const noexcept { return scale; }
    // The weighted sum of the shown levels at the last repaint; the desk compares each
    // frame's sum with it to skip repaints that would change nothing.
    float getLevelSignature() const noexcept { return levelSignature; }
    void setLevelSignature (float signature) noexcept { levelSignature = signature; }
    // The roster the strip draws; the desk refills it every frame.
    const std::vector<group::RosterEntry>& getRoster() const noexcept { return roster; }
    std::vector<group::RosterEntry>& rosterToRefill() noexcept { return roster; }
    // The rename box, for the desk to style at its scale.
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    const group::SlotHandle& getRenameTarget() const noexcept { return editTarget; }

    // Reaches the strip's state for tests; the program never uses it.
    struct TestAccess
    {
        ChannelMeters& meters;

        float scale() const noexcept { return meters.scale; }
        float levelSignature() const noexcept { return meters.levelSignature; }
        std::vector<group::RosterEntry>& roster() const noexcept { return meters.roster; }
        juce::TextEditor& nameEditor() const noexcept { return meters.nameEditor; }
        const group::SlotHandle& editTarget() const noexcept { return meters.editTarget; }
    };

private:
    CorvaneSummingAudioProcessor& processor;
    float scale = 1.0f;
    float levelSignature = -1.0f;
    std::vector<group::RosterEntry> roster;
    juce::TextEditor nameEditor;
    group::SlotHandle editTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelMeters)
};

// Exactly the same slot, role and group: the roster still holds the rename target.
bool sameHandle (const group::SlotHandle& a, const group::SlotHandle& b) noexcept;
} // namespace corvane::desk
