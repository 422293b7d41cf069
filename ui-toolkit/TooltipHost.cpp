/*
 * Ties one editor's tooltip window to the shared settings and to the process's listener list. The
 * constructor loads the switch and the remaining hints into the window, then joins the list. After
 * that, a toggle in one host is saved and reaches the others through tooltipsChanged.
 */
#include "ui-toolkit/TooltipHost.h"

namespace moskin7::ui
{
namespace
{
const juce::String showTooltipsKey ("showTooltips");
const juce::String checkForUpdatesKey ("checkForUpdates");
} // namespace

TooltipHost::TooltipHost (juce::Component& ownerComponent)
    : owner (&ownerComponent),
      settings (detail::getSharedSettingsFile()),
      window (std::make_unique<TooltipCardWindow> (owner, 850))
{
    settings->reload();
    window->setTooltipsEnabled (settings->getBool (showTooltipsKey));
    // Clamping keeps the countdown within 0 to maxHints: with 1 hint already shown 2 remain, and a
    // stored 7 gives 0.
    window->hintCountdown = maxHints - juce::jlimit (0, maxHints, settings->getTooltipsOffHintShown());
    window->onHintShown = [this] { countHintShown(); };
    listeners = detail::getTooltipsListeners (this);
}

TooltipHost::~TooltipHost()
{
    if (listeners != nullptr)
        listeners->remove (this);

    // The window's onHintShown callback captures this and uses settings, so the window goes first.
    window.reset();
    settings.reset();
}

void TooltipHost::tooltipsChanged (bool on)
{
    window->setTooltipsEnabled (on);
}

void TooltipHost::countHintShown()
{
    settings->countTooltipsOffHint (maxHints);
}

void TooltipHost::toggleTooltips()
{
    const bool on = ! window->areTooltipsEnabled();
    window->setTooltipsEnabled (on);
    settings->setValue (showTooltipsKey, on);

    // This host is listed too, so its window is set twice to the same value.
    if (auto list = detail::findTooltipsListeners())
        list->call ([on] (detail::TooltipsListener& l) { l.tooltipsChanged (on); });
}

void TooltipHost::toggleUpdateChecks (bool wasTicked)
{
    settings->setValue (checkForUpdatesKey, ! wasTicked);
}

void TooltipHost::addOptionsMenuItems (juce::PopupMenu& menu)
{
    menu.addSectionHeader ("OPTIONS");

    menu.addItem ("Show tooltips", true, window->areTooltipsEnabled(),
                  WeakAction (*owner, [this] { toggleTooltips(); }));

    const bool updatesTicked = settings->getBool (checkForUpdatesKey);
    // The captured tick makes a click invert what the menu showed, even if the setting changed
    // meanwhile.
    menu.addItem ("Check for updates", true, updatesTicked,
                  WeakAction (*owner, [this, updatesTicked] { toggleUpdateChecks (updatesTicked); }));
}

void TooltipHost::addKeyboardShortcutsItem (juce::PopupMenu& menu, std::function<void()> action)
{
    menu.addItem (juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"), true, false, WeakAction (*owner, std::move (action)));
}
} // namespace moskin7::ui
