/*
 * Checks the parts that keys and bays are built from: the geometry and legend colours of a
 * DeckPart, the pressed legend's drop, the focus property, and the Cap button. The DeckPart tests
 * use the deck fixture, while the others need only plain components. The Cap tests follow one idea
 * through mouse, command and accessibility: userClickDepth, read inside onClick, tells a click by
 * the user from a change made by code. Commands and accessibility presses arrive as messages, so a
 * short run of the dispatch loop comes before their checks.
 */
#include "DeckTestSupport.h"

#include "family/DeckPart.h"
#include "family/KeyCap.h"

using namespace ostrel::family;
using namespace deck_test;

namespace
{
using DeckPartTest = DeckFixture;

TEST_F (DeckPartTest, RegionBoundsFollowTheDeckAndItsScale)
{
    detail::DeckPart push (Face {}, "corvanebus", "push");
    EXPECT_EQ (push.regionBounds ({ 0, 0, 940, 700 }), juce::Rectangle<int> (564, 644, 127, 47));
    EXPECT_FLOAT_EQ (push.scale, 1.0f);
    // The scale is 1410 / 940 = 1.5. The region's x is 10 + 564 * 1.5 = 856 and its y 20 + 644 *
    // 1.5 = 986; the size 190.5 x 70.5 comes out as 191 x 71.
    EXPECT_EQ (push.regionBounds ({ 10, 20, 1410, 1050 }), juce::Rectangle<int> (856, 986, 191, 71));
    EXPECT_FLOAT_EQ (push.scale, 1.5f);

    // An unknown region still stores the deck and its scale.
    detail::DeckPart missing (Face {}, "corvanebus", "nosuchregion");
    EXPECT_TRUE (missing.regionBounds ({ 5, 6, 470, 350 }).isEmpty());
    EXPECT_EQ (missing.deckBounds, juce::Rectangle<int> (5, 6, 470, 350));
    EXPECT_FLOAT_EQ (missing.scale, 0.5f);

    detail::DeckPart noSet (Face {}, "nosuchset", "push");
    EXPECT_TRUE (noSet.regionBounds ({ 0, 0, 1880, 1400 }).isEmpty());
    // Without a known set there is no design size to divide by, so the scale stays 1 and not the 2
    // that 1880 / 940 would give.
    EXPECT_FLOAT_EQ (noSet.scale, 1.0f);
}

TEST_F (DeckPartTest, LegendColoursFollowLitHighlightAndPress)
{
    const Face face;
    const detail::DeckPart part (face, "corvanebus", "eqin");
    const auto blend = face.lightGrey.interpolatedWith (face.nearWhite, 0.5f);
    struct Case
    {
        bool lit, highlighted, pressed;
        juce::Colour expected;
    };
    // Pressing overrides the lit state: both pressed rows give the blend halfway between the two
    // greys. Otherwise highlighting moves the legend one step brighter, from light grey to near
    // white or from near white to white.
    const Case cases[] = {
        { false, false, false, face.lightGrey },
        { false, true, false, face.nearWhite },
        { false, true, true, blend },
        { true, false, false, face.nearWhite },
        { true, true, false, juce::Colours::white },
        { true, true, true, blend },
    };
    for (const auto& c : cases)
        EXPECT_EQ (part.legendColour (c.lit, c.highlighted, c.pressed), c.expected)
            << c.lit << c.highlighted << c.pressed;
}

// The using declaration makes keyLegendColour public here, so the test can call it directly.
struct LegendProbe : detail::DeckPart
{
    LegendProbe() : detail::DeckPart (Face {}, "corvanebus", "eqin") {}
    using detail::DeckPart::keyLegendColour;
};

TEST_F (DeckPartTest, DisabledKeyLegendIsDimmedGreyWhateverItsState)
{
    const LegendProbe part;
    juce::Component parent, key;
    parent.addChildComponent (key);
    EXPECT_EQ (part.keyLegendColour (key, true, true, false), juce::Colours::white);

    // Only the parent is disabled; the key counts as disabled through it, as
    // juce::Component::isEnabled also asks the parents.
    parent.setEnabled (false);
    for (const bool lit : { false, true })
        for (const bool pressed : { false, true })
            EXPECT_EQ (part.keyLegendColour (key, lit, pressed, pressed).getARGB(), 0xbd7a828eu);
}

TEST (PressedLegend, DropsByAtLeastOneDevicePixel)
{
    // The drop fits whole pixels: 0.8 * 1.25 = 1 and 1.5 * 2 = 3. With the small arguments of the
    // last line it stays at 1 instead of shrinking with them.
    EXPECT_FLOAT_EQ (detail::pressedLegendDrop (1.25f, 1.0f), 0.8f);
    EXPECT_FLOAT_EQ (detail::pressedLegendDrop (1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (detail::pressedLegendDrop (2.0f, 1.5f), 1.5f);
    EXPECT_FLOAT_EQ (detail::pressedLegendDrop (0.5f, 0.25f), 1.0f);
}

TEST (ShowsFocus, ForcedByThePropertyWhateverItsValue)
{
    juce::Component c;
    EXPECT_FALSE (detail::showsFocus (c));
    // Set to false on purpose of the check: the property's presence counts, not its value.
    c.getProperties().set ("m7ForceFocus", false);
    EXPECT_TRUE (detail::showsFocus (c));
}

TEST (KeyCap, RightPressCallsThePopupAndNeverPressesOrToggles)
{
    detail::Cap cap ("Solo");
    cap.setSize (40, 20);
    cap.setClickingTogglesState (true);
    int clicks = 0;
    cap.onClick = [&] { ++clicks; };

    // No popup callback is set yet, so this pair also shows that a right press copes without one.
    cap.mouseDown (rightPress (cap));
    cap.mouseUp (rightPress (cap));
    EXPECT_EQ (cap.getState(), juce::Button::buttonNormal);
    EXPECT_FALSE (cap.getToggleState());

    int popups = 0;
    cap.onPopupClick = [&] (const juce::MouseEvent& e) { ++popups; EXPECT_TRUE (e.mods.isPopupMenu()); };
    cap.mouseDown (rightPress (cap));
    cap.mouseUp (rightPress (cap));
    EXPECT_EQ (popups, 1);
    // Counted over both right presses, with and without the callback.
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (cap.getToggleState());
}

TEST (KeyCap, ClicksByMouseAndCommandCountAsTheUsersCodeTogglesDoNot)
{
    detail::Cap cap ("Mute");
    cap.setSize (40, 20);
    cap.setClickingTogglesState (true);
    std::vector<int> depths;
    cap.onClick = [&] { depths.push_back (cap.userClickDepth); };

    userClick (cap);
    // The click before left the cap on, so this is a real change and calls onClick, but with a
    // depth of 0.
    cap.setToggleState (false, juce::sendNotificationSync);
    cap.triggerClick();
    // triggerClick only posts a message; the loop has to run before the third depth is recorded.
    // Its 20 ms are shorter than the flash, so the cap still looks pressed below.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (depths, (std::vector<int> { 1, 0, 1 }));
    EXPECT_EQ (cap.userClickDepth, 0);
    EXPECT_TRUE (cap.getToggleState());
    EXPECT_EQ (cap.getState(), juce::Button::buttonDown); // the 100 ms flash of a command click

    cap.setEnabled (false);
    cap.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The count is still 3: a disabled cap drops the command even when its message is delivered.
    EXPECT_EQ (depths.size(), 3u);
}

TEST (KeyCap, DeletedByItsOwnClickDoesNotTouchItself)
{
    auto cap = std::make_unique<detail::Cap> ("In");
    cap->setSize (40, 20);
    // The cap dies inside its own callback, so the depth that normally returns to 0 after a click
    // must not be written to the deleted object.
    cap->onClick = [&] { cap.reset(); };
    userClick (*cap);
    EXPECT_EQ (cap, nullptr);
}

TEST (KeyCap, AccessibilityNamesItsRoleAndFallsBackToTheText)
{
    detail::Cap plain ("Solo");
    EXPECT_EQ (plain.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::button);

    detail::Cap toggle ("Mute");
    toggle.setToggleable (true);
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto handler = toggle.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_TRUE (handler->getCurrentState().isChecked());
    EXPECT_EQ (handler->getTitle(), "Mute");
    // The handler made earlier is asked again, so the title must be worked out at each call and
    // fall back to the button's text when empty.
    toggle.setTitle ({});
    EXPECT_EQ (handler->getTitle(), "Mute");

    detail::Cap radio ("A");
    // The radio group alone decides this role; the cap was never made toggleable by the test.
    radio.setRadioGroupId (1);
    EXPECT_EQ (radio.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::radioButton);

    // The press action is a click by the user.
    detail::Cap pressed ("Flood");
    std::vector<int> depths;
    pressed.onClick = [&] { depths.push_back (pressed.userClickDepth); };
    const auto pressHandler = pressed.createAccessibilityHandler();
    // invoke returns true only if the action exists. The click follows as a message, so depths is
    // checked after the loop has run.
    EXPECT_TRUE (pressHandler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_FALSE (pressHandler->getActions().contains (juce::AccessibilityActionType::toggle));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (depths, std::vector<int> { 1 });
}
} // namespace
