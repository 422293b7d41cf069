/*
 * Checks a single key on the bus desk: where it takes the mouse, how it follows and switches a
 * parameter, and how its looks are drawn. The fixture places the key on a panel, and the drawing
 * tests compare snapshots of the whole panel, so they see the key together with the deck behind
 * it. The areas they measure are in the desk's pixels at scale 1.
 */
#include "DeckTestSupport.h"

#include "family/Key.h"

using namespace ostrel::family;
using namespace deck_test;

namespace
{
// The bus desk's "eqin" key: region 325, 645, 70 x 45, key rectangle 333, 655, 54 x 26.
class KeyTest : public DeckFixture
{
protected:
    void SetUp() override
    {
        // The art comes first because the panel reads its size from it, and the key needs that
        // size for its bounds.
        DeckFixture::SetUp();
        panel = std::make_unique<DeckPanel> ("corvanebus");
        panel->setVisible (true);
        key = std::make_unique<Key> ("In", Face {}, "corvanebus", "eqin", true);
        panel->addAndMakeVisible (*key);
        key->setBounds (key->regionBounds (panel->getLocalBounds()));
    }

    void TearDown() override
    {
        // The components are destroyed before the store that supplies their art.
        key.reset();
        panel.reset();
        DeckFixture::TearDown();
    }

    // Paints the panel afresh on each call, so the result shows the key's state at that moment.
    double brightnessAt (juce::Rectangle<int> area) { return meanBrightness (snapshot (*panel), area); }

    std::unique_ptr<DeckPanel> panel;
    std::unique_ptr<Key> key;
};

TEST_F (KeyTest, HitsOnlyNearItsKeyRectangleAndLeavesTheRestToTheDesk)
{
    // The region 325, 645, 70 x 45 with one more pixel on each side.
    ASSERT_EQ (key->getBounds(), juce::Rectangle<int> (324, 644, 72, 47));
    // The key rectangle starts at 9, 11 in the key and is 54 x 26; hits reach two pixels beyond it.
    EXPECT_TRUE (key->hitTest (7, 20));
    EXPECT_FALSE (key->hitTest (6, 20));
    // The right limit is 9 + 54 + 2 = 65, which is itself outside.
    EXPECT_TRUE (key->hitTest (64, 20));
    EXPECT_FALSE (key->hitTest (65, 20));
    EXPECT_TRUE (key->hitTest (30, 9));
    EXPECT_FALSE (key->hitTest (30, 8));
    EXPECT_EQ (panel->getComponentAt (324 + 7, 664), key.get());
    // Where the key refuses the hit, the panel behind it is found instead.
    EXPECT_EQ (panel->getComponentAt (324 + 6, 664), panel.get());

    // A key whose region is not in the contract has no rectangle to hit, even at its centre.
    Key orphan ("X", Face {}, "corvanebus", "nosuchregion", true);
    orphan.setSize (50, 50);
    EXPECT_FALSE (orphan.hitTest (25, 25));
}

TEST_F (KeyTest, RightPressGoesToThePopupOnly)
{
    int popups = 0;
    // With no popup callback set, a right press does nothing and does not toggle the key.
    key->mouseDown (rightPress (*key));
    key->mouseUp (rightPress (*key));
    EXPECT_FALSE (key->getToggleState());

    key->onPopupClick = [&] (juce::Component& c, const juce::MouseEvent& e) {
        ++popups;
        EXPECT_EQ (&c, key.get());
        EXPECT_TRUE (e.mods.isPopupMenu());
    };
    key->mouseDown (rightPress (*key));
    key->mouseUp (rightPress (*key));
    // The press and its release together make one call, and the button never stays down.
    EXPECT_EQ (popups, 1);
    EXPECT_FALSE (key->getToggleState());
    EXPECT_EQ (key->getState(), juce::Button::buttonNormal);
}

TEST_F (KeyTest, SwitchesItsParameterAndFollowsIt)
{
    SwitchProcessor processor;
    // Declared after the processor, so it lets go of the parameter before that is destroyed.
    juce::ButtonParameterAttachment attachment (*processor.eqOn, *key);

    userClick (*key);
    EXPECT_TRUE (processor.eqOn->isOn());
    EXPECT_EQ (processor.gestures, 1);
    EXPECT_TRUE (key->getToggleState());

    processor.eqOn->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (key->getToggleState());
    processor.eqOn->setValueNotifyingHost (0.5f); // on at 0.5 and above
    EXPECT_TRUE (key->getToggleState());
    // The changes from the host moved the key without starting a gesture of their own.
    EXPECT_EQ (processor.gestures, 1);
}

TEST_F (KeyTest, LightHoverAndPressChangeWhatIsDrawn)
{
    const juce::Rectangle<int> light (346, 669, 28, 11);
    const juce::Rectangle<int> face (339, 660, 8, 6); // inside the hover lift, clear of the legend and light

    const double offLight = brightnessAt (light), restFace = brightnessAt (face);
    key->setToggleState (true, juce::dontSendNotification);
    EXPECT_GT (brightnessAt (light), offLight + 20.0);
    // Back to unlit, so that the hover is compared with the same look as restFace.
    key->setToggleState (false, juce::dontSendNotification);

    key->setState (juce::Button::buttonOver);
    const double hovered = brightnessAt (face);
    EXPECT_GT (hovered, restFace + 5.0);
    key->setState (juce::Button::buttonDown);
    // A press is only required to be darker than the hover, not darker than the key at rest.
    EXPECT_LT (brightnessAt (face), hovered);

    // A disabled key has no lifts.
    key->setEnabled (false);
    // Set after disabling, because a button works out its state again when its enablement changes.
    key->setState (juce::Button::buttonOver);
    EXPECT_NEAR (brightnessAt (face), restFace, 0.5);
}

TEST_F (KeyTest, FocusRingOnlyWhenFocusedOrForced)
{
    const auto plain = snapshot (*panel);
    key->getProperties().set ("m7ForceFocus", true);
    const auto ringed = snapshot (*panel);

    // The whole panel is searched, so a change anywhere outside the key rectangle fails the test.
    const auto d = differencesAround (plain, ringed, plain.getBounds(), { 333, 655, 54, 26 });
    EXPECT_GT (d.inside, 100);
    EXPECT_EQ (d.outside, 0);
    // The ring runs 3 pixels inside the key rectangle: 336, 658, 48 x 20.
    EXPECT_GT (differingPixels (plain, ringed, { 383, 662, 2, 12 }), 10);
    EXPECT_GT (differingPixels (plain, ringed, { 340, 677, 40, 2 }), 30);
    // The middle is untouched: the ring is an outline and does not tint the legend or the light.
    EXPECT_EQ (differingPixels (plain, ringed, { 340, 662, 40, 12 }), 0);
}

TEST_F (KeyTest, RepaintWithAnUnchangedLookRendersNothing)
{
    key->setToggleState (true, juce::dontSendNotification);
    snapshot (*panel);
    auto& store = art::Store::get();
    // The first snapshot has already rendered the deck and the lit look, so two more paints must
    // leave both counts as they are.
    const int patches = art::Store::TestAccess (store).patchRenderCount(), decks = art::Store::TestAccess (store).deckRenderCount();
    snapshot (*panel);
    snapshot (*panel);
    EXPECT_EQ (art::Store::TestAccess (store).patchRenderCount(), patches);
    EXPECT_EQ (art::Store::TestAccess (store).deckRenderCount(), decks);

    key->setState (juce::Button::buttonOver);
    snapshot (*panel);
    // Hover is a look not painted before, so it costs exactly one new patch.
    EXPECT_EQ (art::Store::TestAccess (store).patchRenderCount(), patches + 1);
}
} // namespace
