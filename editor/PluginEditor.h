#pragma once

#include "editor/ConsoleLookAndFeel.h"
#include "editor/FocusKeeper.h"
#include "editor/FrameGate.h"
#include "editor/desk/DeskView.h"
#include "editor/desk/UpdateState.h"
#include "family/ShortcutSheetLook.h"
#include "family/art/StoreUsers.h"
#include "midi-learn/sheet/ControllerSheet.h"
#include "processor/PluginProcessor.h"
#include "ui-toolkit/ControllerContext.h"
#include "ui-toolkit/EditorSize.h"
#include "ui-toolkit/FrameWatchdog.h"
#include "ui-toolkit/RendererChoice.h"
#include "ui-toolkit/ShortcutSheet.h"
#include "ui-toolkit/ShowingTest.h"
#include "ui-toolkit/TooltipHost.h"
#include "updates/Checker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace corvane
{
// The editor window's default size and resize limits for a role, in design pixels.
struct SizeLimits
{
    int width = 0, height = 0;
    int minWidth = 0, minHeight = 0;
    int maxWidth = 0, maxHeight = 0;
};

// The id under which the editor size keeper remembers a role's window size.
juce::String editorSizeKey (bool isBus);

// The Bus desk view for a Bus instance; the one place that builds it.
std::unique_ptr<desk::DeskView> makeBusDeskView (CorvaneSummingAudioProcessor& processor, int headerMode);
} // namespace corvane

// The plug-in editor: shows the desk of the processor's role and rebuilds it when the role
// changes, runs the frame clock that drives every per-frame update (the vertical blank,
// with the frame watchdog as fallback), answers the shortcut keys, fills the Options menu,
// hosts the shortcut and controller sheets, and polls the update checker for the header's
// update chip. Everything runs on the message thread; the editor takes no lock.
class CorvaneSummingAudioProcessorEditor : public juce::AudioProcessorEditor, public moskin7::ui::ControllerContext
{
public:
    explicit CorvaneSummingAudioProcessorEditor (CorvaneSummingAudioProcessor& processor);
    ~CorvaneSummingAudioProcessorEditor() override;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void focusGained (FocusChangeType cause) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void beginControllerLearn (const juce::String& parameterId) override;

    static corvane::SizeLimits defaultEditorSize (bool isBus);

    // One frame of the editor: a role change rebuilds the desk, then the view ticks and
    // the update state is refreshed every 15th frame.
    void tickFrame (float ms);
    // The vertical blank at t seconds of the watchdog's clock.
    void onVBlank (double t);
    bool canTick() const;
    // Whether the editor is showing, as the frame clock and the update poll ask it: the
    // window's minimised state is cached briefly (see ShowingTest).
    bool isShowingNow() const;
    void watchdogTick (float ms);
    void onProcessorTrimChanged();

    // Role rebuild and its recolour.
    void rebuildViewForRole();
    void recolourForRole (juce::Colour accent);

    // Shortcuts, sheets and the Options menu.
    void buildShortcutLists();
    void showShortcutSheet();
    void buildOptionsMenu (juce::PopupMenu& menu);
    void openControllerSheet();
    void dismissControllerSheet();
    // The style handed to the controller sheet at every opening: the role's accent.
    ostrel::midi::ControllerSheetStyle controllerSheetStyle();
    void toggleParameter (const juce::String& id);
    void toggleBypass();
    void toggleMute();
    void toggleGroupSolo();
    void toggleAB();

    // Update chip.
    corvane::desk::UpdateState readUpdateState() const;
    // fromFrame: counts frames and reads the checker only every 15th; false right after a
    // rebuild.
    void refreshUpdateState (bool fromFrame = true);
    void showUpdateActions();
    // Tells the user that no browser could open the download page and where it is, in the
    // desk's dialog look; one such message at a time, dismissed with the editor.
    void showDownloadFailure (const juce::String& address);

    corvane::desk::DeskView* getView() const noexcept { return view.get(); }
    int getCachedRole() const noexcept { return cachedRole; }
    moskin7::ui::ShortcutSheet* getShortcutSheet() const noexcept { return shortcutSheet.get(); }
    moskin7::ui::EditorSize* getEditorSize() const noexcept { return editorSize.get(); }
    juce::Component* getControllerSheet() const noexcept;
    const moskin7::ui::ShortcutList& shortcutsFor (int role) const noexcept { return role == 1 ? busShortcuts : channelShortcuts; }
    corvane::CorvaneLookAndFeel& getConsoleLook() noexcept { return lookAndFeel; }
    moskin7::ui::FrameWatchdog& getFrameWatchdog() noexcept { return frameWatchdog; }
    moskin7::ui::ShowingTest& getShowingTest() const noexcept { return showing; }
    corvane::FrameGate& getFrameGate() noexcept { return frameGate; }
    const std::shared_ptr<ostrel::family::ShortcutSheetLook>& getShortcutLook() const noexcept { return shortcutLook; }
    int getUpdateRefreshCount() const noexcept { return updateRefreshCount; }

private:
    void takeFocusWhenFirstShown();

    struct UpdatePoll : juce::Timer
    {
        std::function<void()> onTick;
        void timerCallback() override
        {
            if (onTick)
                onTick();
        }
    };

    CorvaneSummingAudioProcessor& processor;
    ostrel::family::art::EditorHold artHold;
    corvane::CorvaneLookAndFeel lookAndFeel;
    moskin7::ui::RendererChoice rendererChoice;
    moskin7::ui::TooltipHost tooltipHost;
    std::unique_ptr<corvane::desk::DeskView> view;
    std::shared_ptr<ostrel::updates::Checker> updateChecker;
    juce::Component::SafePointer<juce::Component> downloadFailure;
    UpdatePoll updatePoll;
    std::shared_ptr<ostrel::family::ShortcutSheetLook> shortcutLook;
    int updateRefreshCount = 0;
    moskin7::ui::ShortcutList channelShortcuts;
    moskin7::ui::ShortcutList busShortcuts;
    std::unique_ptr<moskin7::ui::ShortcutSheet> shortcutSheet;
    std::unique_ptr<moskin7::ui::EditorSize> editorSize;
    std::unique_ptr<ostrel::midi::ControllerSheet> controllerSheet;
    int cachedRole = -1;
    // Set when the constructor has finished: from then on a rebuild makes the size keeper
    // again itself.
    bool constructed = false;
    bool focusTakenOnShow = false;
    corvane::FocusKeeper focusKeeper { *this };
    corvane::FrameGate frameGate;
    // A cache asked by const members (canTick).
    mutable moskin7::ui::ShowingTest showing { *this };
    moskin7::ui::FrameWatchdog frameWatchdog;
    std::unique_ptr<juce::VBlankAttachment> vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneSummingAudioProcessorEditor)
};
