#pragma once

#include "ui-toolkit/services/SharedSettingsFile.h"
#include "ui-toolkit/TooltipCardWindow.h"
#include "ui-toolkit/TooltipsListeners.h"
#include "ui-toolkit/WeakAction.h"

#include <memory>

namespace moskin7::ui
{
// An editor's tooltips: its card window, the per-user "showTooltips" switch shared by
// every host of the process, the tooltips-off hint counter and the common menu items.
class TooltipHost : public detail::TooltipsListener
{
public:
    explicit TooltipHost (juce::Component& owner);
    ~TooltipHost() override;

    void tooltipsChanged (bool on) override;

    void addOptionsMenuItems (juce::PopupMenu& menu);
    void addKeyboardShortcutsItem (juce::PopupMenu& menu, std::function<void()> action);

    TooltipCardWindow& getWindow() noexcept { return *window; }

    static constexpr int maxHints = 3;

private:
    void toggleTooltips();
    void toggleUpdateChecks (bool wasTicked);
    void countHintShown();

    juce::Component* owner;
    std::shared_ptr<detail::SharedSettingsFile> settings;
    std::unique_ptr<TooltipCardWindow> window;
    std::shared_ptr<detail::TooltipsListenerList> listeners;

    JUCE_DECLARE_NON_COPYABLE (TooltipHost)
};
} // namespace moskin7::ui
