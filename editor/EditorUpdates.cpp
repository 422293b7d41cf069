#include "editor/PluginEditor.h"

#include "updates/UpdateActions.h"

namespace
{
constexpr int framesPerUpdateRefresh = 15;
}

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

    if (fromFrame && ++updateRefreshCount < framesPerUpdateRefresh)
        return;

    updateRefreshCount = 0;
    const auto s = readUpdateState();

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
    menu.addItem ("Download " + info.latestVersion,
                  [download = ostrel::updates::makeDownloadAction (info), address = ostrel::updates::downloadTarget (info),
                   safe = juce::Component::SafePointer<CorvaneSummingAudioProcessorEditor> (this)] {
                      if (! download() && safe != nullptr)
                          safe->showDownloadFailure (address);
                  });
    menu.addItem ("Later", ostrel::updates::makeDismissAction (updateChecker));

    auto options = juce::PopupMenu::Options();

    if (view != nullptr && view->getHeader() != nullptr && view->getHeader()->chipCap() != nullptr)
        options = options.withTargetComponent (view->getHeader()->chipCap());

    menu.showMenuAsync (options);
}

void CorvaneSummingAudioProcessorEditor::showDownloadFailure (const juce::String& address)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::NoIcon)
                             .withTitle ("Could not open the download page")
                             .withMessage ("No web browser could be opened. The download page is at " + address)
                             .withButton ("OK")
                             .withAssociatedComponent (this);
    juce::AlertWindow::showAsync (options, nullptr);
}
