#pragma once

#include "editor/desk/ChannelMeters.h"
#include "editor/desk/DeskView.h"
#include "family/KeyBay.h"

#include <memory>

namespace corvane::desk
{
// The desk of an instance in the Channel role, 540 x 430 design pixels scaled to the
// view's width: header, group caption, the group's meters and names, the TONE, COMP and
// OUTPUT knobs, the Mute / Solo keys and this Channel's OUT meter with its peak hold.
// Every frame it copies the group roster, smooths its own meters and keeps the solo key,
// the caption and the header in step with the processor. Message thread only.
class ChannelDeskView : public DeskView
{
public:
    static constexpr float designWidth = 540.0f, designHeight = 430.0f;

    // headerMode 0 lets the header fit its title automatically.
    explicit ChannelDeskView (CorvaneSummingAudioProcessor& processor, int headerMode = 0);
    ~ChannelDeskView() override;

    void tick (float ms) override;
    void remoteTrimChanged() override;
    bool finishGestures() override;
    juce::Slider* primarySlider() override;
    void setHeaderMode (int mode) override;
    void refreshHeaderMode() override;
    void headerButtonClicked (int index) override;
    void refreshHeaderButtons() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The automatic header mode: 0 when the full title fits beside the buttons and the
    // update chip, else 2; a forced mode wins.
    int fitHeaderMode();

    struct FitCache
    {
        float slack = 0.0f;
        bool fits = true;
        UpdateState state;
        float scale = 0.0f;
        bool valid = false;
        float designWidthOverride = 0.0f;
    };

    // Reaches the desk's parts and readings for tests; the program never uses it.
    struct TestAccess
    {
        ChannelDeskView& view;

        ChannelMeters& meters() const noexcept { return view.meters; }
        const std::unique_ptr<ostrel::family::KeyBay>& bay() const noexcept { return view.bay; }
        float& levelL() const noexcept { return view.levelL; }
        float& levelR() const noexcept { return view.levelR; }
        const juce::String& holdText() const noexcept { return view.holdText; }
        FitCache& fitCache() const noexcept { return view.fitCache; }
    };

private:
    ChannelMeters meters;
    std::unique_ptr<ostrel::family::KeyBay> bay;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> muteAttachment;
    juce::String meterKey;
    float levelL = 0.0f, levelR = 0.0f;
    float holdDb = -120.0f;
    juce::String holdText;
    FitCache fitCache;

    DeskControl* findControl (const juce::String& id);
    void bindTrimToRegistry();
    bool trimMayChange();
    void cancelBusLease();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelDeskView)
};
} // namespace corvane::desk
