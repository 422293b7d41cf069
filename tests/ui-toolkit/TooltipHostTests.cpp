/*
 * Exercises the tooltip host of an editor together with the stored settings and menu items that
 * all hosts in the process share. Tests write settings before or between hosts, build a menu, run
 * its actions directly and read the result back from the store and from the card windows. Menus
 * and actions can outlive the editor that made them, and several hosts can listen to one switch,
 * so much of the checking concerns lifetime and the state captured when a menu was built.
 */
#include "ui-toolkit/TooltipHost.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace moskin7::ui;

struct MenuItemState
{
    // found tells an absent item from one that is present but neither ticked nor enabled.
    bool found = false, ticked = false, enabled = false;
};

MenuItemState findItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return { true, it.getItem().isTicked, it.getItem().isEnabled };

    return {};
}

// Runs the action synchronously, without showing the menu. An item that is absent or has no action
// is passed over without a failure.
void choose (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().action)
            it.getItem().action();
}

struct HostFixture : ::testing::Test
{
    // Google Test builds the fixture anew for each test, so each one gets its own home; the checks
    // for defaults and for "<missing>" rely on nothing being stored yet.
    corvane::test::TempHome home;

    juce::String stored (const juce::String& key)
    {
        auto settings = detail::getSharedSettingsFile();
        // Reloads first so that the answer reflects what was stored, and not values read earlier.
        settings->reload();
        return settings->getUserSettings()->getValue (key, "<missing>");
    }

    void store (const juce::String& key, const juce::var& value)
    {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE (detail::getSharedSettingsFile()->setValue (key, value));
    }
};

// Drives a host's card window to show one new card.
void showNewCard (TooltipCardWindow& window, juce::Component& control, juce::uint32& now)
{
    auto& world = TooltipCardWindow::TestAccess::world (window);
    // Refers to the caller's variable, so the time used up by one card carries over to the next
    // call.
    world.clock = [&now] { return now; };
    world.mousePosition = [] { return juce::Point<float> (10, 10); };
    world.anyButtonDown = [] { return false; };
    world.frameworkTip = [] (juce::Component& c) {
        auto* client = dynamic_cast<juce::TooltipClient*> (&c);
        return client != nullptr ? client->getTooltip() : juce::String();
    };

    window.getTipFor (control);
    // The query before the loop starts the rest; the loop then moves on in ticks of 123 ms, at
    // most 20, and stops once the card is up.
    for (int i = 0; i < 20 && window.getTipFor (control).isEmpty(); ++i)
        now += 123;

    juce::Component nothing;
    // A component without a tip closes the card, and the 2000 ms after it keep this card from
    // shortening the wait for the next one.
    window.getTipFor (nothing);
    now += 2000;
}

TEST_F (HostFixture, FreshUserGetsTooltipsAndThreeHintsInAll)
{
    juce::Component editor;
    editor.setSize (400, 300);
    juce::Slider knob;
    editor.addAndMakeVisible (knob);
    juce::uint32 now = 5000;

    {
        TooltipHost host (editor);
        EXPECT_TRUE (host.getWindow().areTooltipsEnabled());
        EXPECT_EQ (host.getWindow().hintCountdown, 3);

        for (int i = 0; i < 4; ++i)
        {
            // A new title each time makes each card a new one. Four are shown but only three may
            // carry the hint, so the stored count stops at 3.
            knob.setTooltip ("K" + juce::String (i) + " - tip");
            showNewCard (host.getWindow(), knob, now);
        }

        EXPECT_EQ (stored ("tooltipsOffHintShown"), "3");
    }

    TooltipHost later (editor);
    // 3 hints stored as shown leave 3 - 3 = 0 for any editor opened later.
    EXPECT_EQ (later.getWindow().hintCountdown, 0);
}

TEST_F (HostFixture, StoredCountsOutsideTheRangeAreClamped)
{
    juce::Component editor;

    store ("tooltipsOffHintShown", 5);
    // 5 is limited to 3, leaving no hints instead of a negative countdown.
    EXPECT_EQ (TooltipHost (editor).getWindow().hintCountdown, 0);

    store ("tooltipsOffHintShown", -4);
    TooltipHost host (editor);
    // -4 is limited to 0, giving a countdown of 3 and not 7. The next hint then stores 1, counted
    // from the limited value and not from -4.
    EXPECT_EQ (host.getWindow().hintCountdown, 3);

    juce::Slider knob;
    editor.addAndMakeVisible (knob);
    knob.setTooltip ("A - b");
    juce::uint32 now = 1000;
    showNewCard (host.getWindow(), knob, now);
    EXPECT_EQ (stored ("tooltipsOffHintShown"), "1");
}

TEST_F (HostFixture, OneSwitchTurnsEveryHostInTheProcessOff)
{
    juce::Component editorA, editorB;
    TooltipHost hostA (editorA), hostB (editorB);

    juce::PopupMenu menuA;
    hostA.addOptionsMenuItems (menuA);
    EXPECT_TRUE (findItem (menuA, "Show tooltips").ticked);
    EXPECT_TRUE (findItem (menuA, "Show tooltips").enabled);

    // Chosen through hostA's menu alone; hostB follows because both listen to the same switch.
    choose (menuA, "Show tooltips");
    EXPECT_FALSE (hostA.getWindow().areTooltipsEnabled());
    EXPECT_FALSE (hostB.getWindow().areTooltipsEnabled());
    EXPECT_EQ (stored ("showTooltips"), "0");

    juce::PopupMenu menuB;
    hostB.addOptionsMenuItems (menuB);
    EXPECT_FALSE (findItem (menuB, "Show tooltips").ticked);

    // A host that is gone no longer hears the switch.
    {
        juce::Component editorC;
        TooltipHost hostC (editorC);
    }
    // Notifies the listeners after hostC was destroyed, so hostC must have left the list by then.
    // This menu was built with tooltips off, so choosing the item turns them on.
    choose (menuB, "Show tooltips");
    EXPECT_TRUE (hostA.getWindow().areTooltipsEnabled());
    EXPECT_TRUE (hostB.getWindow().areTooltipsEnabled());
}

TEST_F (HostFixture, StoredSwitchOffOpensLaterEditorsWithTooltipsOff)
{
    store ("showTooltips", false);
    juce::Component editor;
    TooltipHost host (editor);
    EXPECT_FALSE (host.getWindow().areTooltipsEnabled());
}

TEST_F (HostFixture, UpdateChecksToggleFromTheStateTheMenuWasBuiltWith)
{
    juce::Component editor;
    TooltipHost host (editor);

    juce::PopupMenu ticked;
    host.addOptionsMenuItems (ticked);
    // Nothing is stored yet: a missing setting counts as on.
    EXPECT_TRUE (findItem (ticked, "Check for updates").ticked);
    choose (ticked, "Check for updates");
    EXPECT_EQ (stored ("checkForUpdates"), "0");

    juce::PopupMenu unticked;
    host.addOptionsMenuItems (unticked);
    EXPECT_FALSE (findItem (unticked, "Check for updates").ticked);
    store ("checkForUpdates", true); // another editor changed it meanwhile
    // The item was shown unticked, so choosing it means on. Flipping the stored value instead
    // would turn the checks off, against what the user saw.
    choose (unticked, "Check for updates");
    EXPECT_EQ (stored ("checkForUpdates"), "1");
}

TEST_F (HostFixture, MenuActionsOfAGoneEditorDoNothing)
{
    int opened = 0;
    // Declared outside the block so that the menu and its actions outlive the host.
    juce::PopupMenu menu;

    {
        juce::Component editor;
        TooltipHost host (editor);
        host.addOptionsMenuItems (menu);
        host.addKeyboardShortcutsItem (menu, [&opened] { ++opened; });

        const auto item = findItem (menu, juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"));
        EXPECT_TRUE (item.found);
        EXPECT_TRUE (item.enabled);
        EXPECT_FALSE (item.ticked);

        choose (menu, juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"));
        EXPECT_EQ (opened, 1);
    }

    choose (menu, juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"));
    choose (menu, "Show tooltips");
    choose (menu, "Check for updates");
    EXPECT_EQ (opened, 1);
    // Still unset, so the action returned before writing anything.
    EXPECT_EQ (stored ("showTooltips"), "<missing>");

    WeakAction empty;
    empty();
}

TEST (TooltipsListeners, ThreadsAskingAtOnceShareOneList)
{
    struct Listener : detail::TooltipsListener
    {
        void tooltipsChanged (bool) override {}
    } first;

    // The list is made from whichever thread comes first; listeners join on the message thread.
    std::shared_ptr<detail::TooltipsListenerList> a, b;
    // Passing nullptr asks for the list without joining it. Each thread writes its own variable,
    // and both are read only after the joins.
    std::thread ta ([&] { a = detail::getTooltipsListeners (nullptr); });
    std::thread tb ([&] { b = detail::getTooltipsListeners (nullptr); });
    ta.join();
    tb.join();

    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a, b);
    EXPECT_EQ (detail::findTooltipsListeners(), a);

    // Compared with the earlier size and not with 1, since the list is shared across the process.
    // Adding the same listener twice must count once.
    const int size = a->size();
    detail::getTooltipsListeners (&first);
    detail::getTooltipsListeners (&first);
    EXPECT_EQ (a->size(), size + 1);
    // The listener is a local object and has to leave the shared list before it is destroyed.
    a->remove (&first);
}
} // namespace
