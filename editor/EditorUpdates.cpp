/*
 * Carries the update checker's result to the view's header and offers the download menu.
 * refreshUpdateState polls the checker and passes on only a state that differs from the one stored
 * in the view. showUpdateActions opens the menu without blocking, and a failed download launch
 * comes back as a message window.
 */
#include "editor/PluginEditor.h"

#include "ui-toolkit/MessageWindow.h"
#include "updates/UpdateActions.h"

namespace
{
constexpr int framesPerUpdateRefresh = 15;
}

// The dismissed flag and version text are filled only when a newer version exists, so leftover
// details cannot make two states with nothing new look different.
corvane::desk::UpdateState CorvaneSummingAudioProcessorEditor::readUpdateState() const
{
    corvane::desk::UpdateState s;
    s.newer = updateChecker->isNewerVersion();
    s.dismissed = s.newer && updateChecker->isDismissedVersion();
    s.latest = s.newer ? updateChecker->getInfo().latestVersion : juce::String();
    return s;
}

void CorvaneSummingAudioProcessorEditor::refreshUpdateState (bool fromFrame)
{
    if (view == nullptr)
        return;

    // Frame calls count up and the fifteenth gets through, about every quarter second at 60 frames
    // per second. Other calls skip the count and go through at once; both restart it.
    if (fromFrame && ++updateRefreshCount < framesPerUpdateRefresh)
        return;

    updateRefreshCount = 0;
    const auto s = readUpdateState();

    // A view with no stored state gets one even if the checker has nothing new.
    if (view->lastUpdateState().has_value() && *view->lastUpdateState() == s)
        return;

    view->setLastUpdateState (s);

    if (auto* header = view->getHeader())
        header->setUpdateState (s);

    view->refreshHeaderMode();
}

void CorvaneSummingAudioProcessorEditor::showUpdateActions()
{
    const auto info = updateChecker->getInfo();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    // The outcome comes from an opener's waiting thread, posted to the message thread; the
    // editor may be gone by then.
    auto tell = moskin7::ui::onMessageThread ([address = ostrel::updates::downloadTarget (info),
                                               safe = juce::Component::SafePointer<CorvaneSummingAudioProcessorEditor> (this)] (bool opened) {
        if (! opened && safe != nullptr)
            safe->showDownloadFailure (address);
    });
    menu.addItem ("Download " + info.latestVersion, ostrel::updates::makeDownloadAction (info, ostrel::updates::launchWithoutShell, std::move (tell)));
    menu.addItem ("Later", ostrel::updates::makeDismissAction (updateChecker));

    auto options = juce::PopupMenu::Options();

    // Without a chip to attach to, the default options open the menu at the mouse.
    if (view != nullptr && view->getHeader() != nullptr && view->getHeader()->chipCap() != nullptr)
        options = options.withTargetComponent (view->getHeader()->chipCap());

    menu.showMenuAsync (options);
}

void CorvaneSummingAudioProcessorEditor::showDownloadFailure (const juce::String& address)
{
    // Closes an earlier failure window that is still up, so repeated failures do not stack.
    if (auto* shown = downloadFailure.getComponent())
        shown->exitModalState (0);

    auto* window = moskin7::ui::makeMessageWindow ("Could not open the download page",
                                                   "No web browser could be opened. The download page is at\n" + address, this, lookAndFeel);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    downloadFailure = window;
    // The last argument makes the framework delete the window when it is dismissed, so
    // downloadFailure only watches it and must not delete it.
    window->enterModalState (true, nullptr, true);
}
