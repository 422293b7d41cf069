/*
 * Exercises keys and key bays where a real peer matters: repaints after art has been baked,
 * keyboard focus, and clicks that arrive through the message loop. The fixture puts a panel on the
 * desktop with a fake peer, and each test adds one key or one bay to it. Selections reported by a
 * bay are collected in a shared list. Baking and key clicks finish later, so those tests pump
 * messages before they check the result.
 */
#include "DeckTestSupport.h"
#include "art/MessagePump.h"

#include "family/Key.h"
#include "family/KeyBay.h"

using namespace ostrel::family;
using namespace deck_test;

namespace
{
// Keys and bays on a panel that is on screen (through a window that shows nothing).
class DeckOnScreen : public DeckFixture
{
protected:
    void SetUp() override
    {
        DeckFixture::SetUp();
        panel = std::make_unique<OnScreenDeckPanel> ("corvanebus");
        panel->setVisible (true);
        panel->addToDesktop (0);
        // A fatal failure in SetUp keeps the test body from running, so the body can use the cast
        // peer without checking it again.
        ASSERT_NE (dynamic_cast<FakePeer*> (panel->getPeer()), nullptr);
    }

    // The children go before the panel that shows them, and all of them before the base fixture is
    // taken down.
    void TearDown() override
    {
        bay.reset();
        key.reset();
        panel.reset();
        DeckFixture::TearDown();
    }

    // Builds a bay with cap 0 "In" and cap 1 "Flood". The callback is attached last, so selected
    // holds only what happens after the set-up.
    KeyBay& makeBay (KeyBay::Mode mode)
    {
        bay = std::make_unique<KeyBay> (Face {}, "corvanebus", "push", juce::StringArray { "In", "Flood" }, mode);
        panel->addAndMakeVisible (*bay);
        bay->placeOnDeck (panel->getLocalBounds());
        bay->onSelect = [this] (int i) { selected.push_back (i); };
        return *bay;
    }

    std::unique_ptr<OnScreenDeckPanel> panel;
    std::unique_ptr<Key> key;
    std::unique_ptr<KeyBay> bay;
    std::vector<int> selected;
};

TEST_F (DeckOnScreen, PatchWhoseArtIsNotReadyIsBakedAndTheKeyRepainted)
{
    key = std::make_unique<Key> ("In", Face {}, "corvanebus", "eqin", true);
    panel->addAndMakeVisible (*key);
    key->setBounds (key->regionBounds (panel->getLocalBounds()));
    // Lights the key without a click, which is why the "down" art is the one queued below.
    key->setToggleState (true, juce::dontSendNotification);

    auto& store = art::Store::get();
    const juce::Rectangle<int> light (346, 669, 28, 11);
    // This first snapshot is what asks for the art, so it must come before the checks on the
    // store.
    const double beforeBake = meanBrightness (snapshot (*panel), light);
    // The paint only asked for the art: nothing drawn, the key waits for its bake.
    EXPECT_EQ (art::Store::TestAccess (store).patchRenderCount(), 0);
    EXPECT_EQ (art::Store::TestAccess (store).pendingRepaintCount(), 1u);
    EXPECT_TRUE (art::Store::TestAccess (store).isBakeQueued ("corvanebus|eqin_down_x2"));

    auto* peer = dynamic_cast<FakePeer*> (panel->getPeer());
    const int repaints = peer->repaints;
    // Waits for both counts: a finished job alone does not show that the waiting key has been told
    // to repaint.
    ASSERT_TRUE (art_test::pumpUntil ([&] { return art::Store::TestAccess (store).jobsInFlightCount() == 0 && art::Store::TestAccess (store).pendingRepaintCount() == 0; }));
    EXPECT_GT (peer->repaints, repaints);

    EXPECT_GT (meanBrightness (snapshot (*panel), light), beforeBake + 20.0);
    // Still one render after the second snapshot, so that paint used the baked patch again.
    EXPECT_EQ (art::Store::TestAccess (store).patchRenderCount(), 1);
}

TEST_F (DeckOnScreen, FocusedCapShowsItsRingOnlyForTheTabKeyAndArrowsStartFromIt)
{
    makeBay (KeyBay::atMostOne);

    // A focus that a click or the program gave draws no ring.
    bay->cap (1)->grabKeyboardFocus();
    ASSERT_TRUE (bay->cap (1)->hasKeyboardFocus (false));
    EXPECT_FALSE (detail::showsFocus (*bay->cap (1)));

    // One that came from the Tab key does.
    bay->cap (0)->grabKeyboardFocus();
    // Moves on from cap 0 as the Tab key would, which gives cap 1 a focus of a different cause
    // than grabKeyboardFocus does.
    bay->cap (0)->moveKeyboardFocusToSibling (true);
    ASSERT_TRUE (bay->cap (1)->hasKeyboardFocus (false));
    EXPECT_TRUE (detail::showsFocus (*bay));
    EXPECT_TRUE (detail::showsFocus (*bay->cap (1)));
    EXPECT_FALSE (detail::showsFocus (*bay->cap (0)));

    // Nothing lit: the move lands on the focused key.
    EXPECT_TRUE (bay->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    // Bit i stands for cap i, so 2 means that only cap 1 is lit. A step counted from cap 0 would
    // also end here, but the left arrow below then has to return to cap 0.
    EXPECT_EQ (bay->litMask(), 2);
    EXPECT_EQ (selected, std::vector<int> { 1 });

    EXPECT_TRUE (bay->keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (bay->litMask(), 1);
    EXPECT_TRUE (bay->cap (0)->hasKeyboardFocus (false));
}

TEST_F (DeckOnScreen, BayDeletedBySelectionIsNotFocusedAfterwards)
{
    makeBay (KeyBay::alwaysOne);
    bay->cap (0)->grabKeyboardFocus();
    // The callback destroys the bay while its keyPressed is still running, so after the selection
    // the bay may not touch its caps or move the focus.
    bay->onSelect = [this] (int) { bay.reset(); };
    EXPECT_TRUE (bay->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (bay, nullptr);
}

TEST_F (DeckOnScreen, ReturnOnAFocusedCapIsAUserClick)
{
    makeBay (KeyBay::alwaysOne);
    bay->cap (1)->grabKeyboardFocus();
    // Called through juce::Component, where keyPressed is public. The click itself comes later as
    // a message, hence the pumping below.
    EXPECT_TRUE (static_cast<juce::Component*> (bay->cap (1))->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (art_test::pumpUntil ([&] { return ! selected.empty(); }, 2000));
    EXPECT_EQ (selected, std::vector<int> { 1 });
    EXPECT_EQ (bay->litMask(), 2);
}
} // namespace
