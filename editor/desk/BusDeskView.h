#pragma once

#include "editor/desk/BusBridge.h"
#include "editor/desk/DeskView.h"
#include "editor/desk/MasterMeters.h"
#include "family/Key.h"
#include "family/KeyBay.h"
#include "presets/manager/PresetComboBox.h"
#include "presets/manager/PresetManager.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace corvane::desk
{
// The desk of the instance in the Bus role, 940 x 700 design pixels scaled to the view's
// width: header with presets, A / B / COPY and the role switch; the group caption; the
// bridge with one strip per Channel of the group; the master meters; ten knobs; the EQ,
// WIDTH and SPACE in switches and the push bay with In and Flood. It owns the desk's
// preset manager and a hidden preset box whose popup is the header's preset menu.
//
// Message thread only; the view takes no lock of its own. Every frame it refreshes the
// bridge, reads the meters without a lock (each reading is a relaxed atomic the audio
// threads rewrite once per block), and keeps the caption, lamps, header and preset box in
// step with the processor. COPY takes the processor's state lock through snapshotState.
class BusDeskView : public DeskView
{
public:
    static constexpr float designWidth = 940.0f, designHeight = 700.0f;

    // headerMode 0 lets the header fit its title automatically.
    explicit BusDeskView (CorvaneSummingAudioProcessor& processor, int headerMode = 0);
    ~BusDeskView() override;

    void tick (float ms) override;
    bool finishGestures() override;
    juce::Slider* primarySlider() override;
    juce::Colour switchLabelColour (const DeskControl& control) override;
    void stepPreset (int direction) override;
    void showPresetMenu() override;
    void headerButtonClicked (int index) override;
    void refreshHeaderButtons() override;

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

    // Refills the preset box with the factory programs (ids from 1) and caches the
    // processor's current program.
    void fillProgramItems();
    // Shows the preset the processor's record names: a user preset's name, else the
    // factory program.
    void showCurrentPreset();
    // showCurrentPreset, and the header's Presets text with it.
    void showShownPreset();

    // Reaches the desk's parts for tests; the program never uses it.
    struct TestAccess
    {
        BusDeskView& view;

        BusBridge& bridge() const noexcept { return view.bridge; }
        MasterMeters& meters() const noexcept { return view.meters; }
        const std::array<std::unique_ptr<ostrel::family::Key>, 3>& moduleSwitches() const noexcept { return view.moduleSwitches; }
        const std::unique_ptr<ostrel::family::KeyBay>& pushBay() const noexcept { return view.pushBay; }
        ostrel::presets::PresetManager& presetManager() const noexcept { return view.presetManager; }
        ostrel::presets::PresetComboBox& presetBox() const noexcept { return view.presetBox; }
        // Whole-view repaints asked for by a lamp change, for the frame-cost checks.
        int lampRepaints() const noexcept { return view.lampRepaints; }
    };

private:
    BusBridge bridge;
    MasterMeters meters;
    std::array<std::unique_ptr<ostrel::family::Key>, 3> moduleSwitches;
    std::unique_ptr<ostrel::family::KeyBay> pushBay;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> attachments;
    // "eq_on", "push_on", "width_on", "space_on", "flood"; null for a missing parameter.
    std::array<const std::atomic<float>*, 5> lampValues {};
    int lampBits = -1;
    ostrel::presets::PresetManager presetManager;
    ostrel::presets::PresetComboBox presetBox;
    int cachedProgram = -1;
    uint32_t cachedStateRevision = 0;
    uint32_t cachedProgramRevision = 0;
    // Whole-view repaints asked for by a lamp change, for the frame-cost checks.
    int lampRepaints = 0;

    void addModuleSwitch (size_t index, const juce::String& region, const juce::String& parameterId,
                          const juce::String& tooltip, const juce::String& caption);
    void buildPushBay();
    void configurePresetBox();
    void refreshCaption();
    void refreshLamps();
    void refreshPresets();
    void refreshHeaderPresetText();
    int findControl (const juce::String& id) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusDeskView)
};
} // namespace corvane::desk
