/*
 * Checks a bay of keys on the bus desk: where its caps sit, how clicks, arrow keys and code change
 * the lit mask in each mode, and what is drawn. The tests act on the caps or the bay and then
 * compare three things: the bay's mask, the caps' toggle states and the calls recorded from
 * onSelect and onToggle. Bit i of the mask stands for key i. Calls made by code change the mask
 * silently, while user input is what reaches the callbacks. A second fixture registers a small
 * contract of its own to test the seam between touching keys.
 */
#include "DeckTestSupport.h"

#include "family/KeyBay.h"

using namespace ostrel::family;
using namespace deck_test;

namespace
{
using SeamBundle = ostrel::family::art::testbundles::TestBundle<11>;

// The bus desk's "push" bay: keys 572, 655, 46 x 26 and 624, 655, 58 x 26.
class KeyBayTest : public DeckFixture
{
protected:
    void SetUp() override
    {
        // The bundles have to be registered before the panel exists, because its constructor reads
        // the frame size from the store.
        DeckFixture::SetUp();
        panel = std::make_unique<DeckPanel> ("corvanebus");
        panel->setVisible (true);
    }

    void TearDown() override
    {
        // The bay goes before its panel, and both go before the store they draw from is destroyed.
        bay.reset();
        panel.reset();
        DeckFixture::TearDown();
    }

    KeyBay& makeBay (KeyBay::Mode mode, juce::StringArray names = { "In", "Flood" })
    {
        // A second call replaces the bay, but the recorded calls stay in the vectors. The
        // callbacks are set last, so nothing from construction or placement is recorded.
        bay = std::make_unique<KeyBay> (Face {}, "corvanebus", "push", names, mode);
        panel->addAndMakeVisible (*bay);
        bay->placeOnDeck (panel->getLocalBounds());
        bay->onSelect = [this] (int i) { selected.push_back (i); };
        bay->onToggle = [this] (int i, bool on) { toggled.emplace_back (i, on); };
        return *bay;
    }

    // The cap's own state, which can differ from the bay's mask while the bay is disabled.
    bool capOn (int i) const { return bay->cap (i)->getToggleState(); }

    std::unique_ptr<DeckPanel> panel;
    std::unique_ptr<KeyBay> bay;
    std::vector<int> selected;
    std::vector<std::pair<int, bool>> toggled;
};

TEST_F (KeyBayTest, CapsSitOverTheirKeysGrownByOneAndAHalfPixels)
{
    makeBay (KeyBay::independent);
    // Key 0 is 46 x 26 and grows to 49 x 29. Its grown corner, 570.5, 653.5, lies at 6.5, 9.5 in
    // the bay and lands on the even pixels 6, 10.
    EXPECT_EQ (bay->getBounds(), juce::Rectangle<int> (564, 644, 127, 47));
    EXPECT_EQ (bay->cap (0)->getBounds(), juce::Rectangle<int> (6, 10, 49, 29));
    EXPECT_EQ (bay->cap (1)->getBounds(), juce::Rectangle<int> (58, 10, 61, 29));
    EXPECT_EQ (bay->cap (2), nullptr);
    EXPECT_EQ (bay->cap (-1), nullptr);

    // The deck is now 1.5 times its frame and the margin grows with it, to 2.25 pixels: key 0 is
    // 69 wide, plus 4.5 makes 73.5, rounded to 74.
    bay->placeOnDeck ({ 10, 20, 1410, 1050 });
    EXPECT_EQ (bay->getBounds(), juce::Rectangle<int> (856, 986, 191, 71));
    EXPECT_EQ (bay->cap (0)->getBounds(), juce::Rectangle<int> (10, 14, 74, 44));
}

TEST_F (KeyBayTest, AlwaysOneKeepsExactlyOneKeyLit)
{
    makeBay (KeyBay::alwaysOne);
    EXPECT_EQ (bay->litMask(), 1);
    EXPECT_TRUE (capOn (0));

    // The lit key cannot be switched off in this mode, and a click that changes nothing is not
    // reported.
    userClick (*bay->cap (0));
    EXPECT_EQ (bay->litMask(), 1);
    EXPECT_TRUE (selected.empty());

    userClick (*bay->cap (1));
    EXPECT_EQ (bay->litMask(), 2);
    EXPECT_EQ (selected, std::vector<int> { 1 });
    EXPECT_FALSE (capOn (0));
    EXPECT_TRUE (capOn (1));
}

TEST_F (KeyBayTest, AtMostOneTurnsTheLitKeyOff)
{
    makeBay (KeyBay::atMostOne);
    EXPECT_EQ (bay->litMask(), 0);
    userClick (*bay->cap (0));
    userClick (*bay->cap (0));
    // The second click reports -1, which means that no key is lit.
    EXPECT_EQ (selected, (std::vector<int> { 0, -1 }));
    EXPECT_EQ (bay->litMask(), 0);
    EXPECT_FALSE (capOn (0));
}

TEST_F (KeyBayTest, CodeTogglesOfRadioCapsAreUndoneWithoutASelection)
{
    makeBay (KeyBay::alwaysOne);
    // This changes the cap without a click. The synchronous notification lets the bay put the caps
    // back before the next line looks at them.
    bay->cap (1)->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (bay->litMask(), 1);
    EXPECT_TRUE (capOn (0));
    EXPECT_FALSE (capOn (1));
    EXPECT_TRUE (selected.empty());
}

TEST_F (KeyBayTest, IndependentKeysSwitchTheirParametersAndTellOnlyUserClicks)
{
    makeBay (KeyBay::independent);
    SwitchProcessor processor;
    // The attachments are declared after the processor so that they are destroyed before the
    // parameters they refer to.
    juce::ButtonParameterAttachment in (*processor.eqOn, *bay->cap (0));
    juce::ButtonParameterAttachment flood (*processor.flood, *bay->cap (1));

    // A change from the host lights the key through its attachment, yet onToggle stays silent.
    processor.eqOn->setValueNotifyingHost (1.0f);
    EXPECT_EQ (bay->litMask(), 1);
    EXPECT_TRUE (toggled.empty());

    // One click makes one gesture and one onToggle call, and bit 1 joins bit 0: the mask goes from
    // 1 to 3.
    userClick (*bay->cap (1));
    EXPECT_EQ (toggled, (std::vector<std::pair<int, bool>> { { 1, true } }));
    EXPECT_TRUE (processor.flood->isOn());
    EXPECT_EQ (processor.gestures, 1);
    EXPECT_EQ (bay->litMask(), 3);

    userClick (*bay->cap (0));
    EXPECT_EQ (toggled.back(), std::make_pair (0, false));
    EXPECT_FALSE (processor.eqOn->isOn());
    EXPECT_EQ (bay->litMask(), 2);
}

TEST_F (KeyBayTest, RadioBayDrivesAChoiceParameterThroughItsOwner)
{
    makeBay (KeyBay::alwaysOne, { "A", "B", "C" });
    SwitchProcessor processor;
    // The parameter drives the bay through selectKey and the bay drives the parameter through
    // onSelect. There is no loop because selectKey does not call onSelect, which is why the
    // gesture count is still 1 after the host's change below.
    juce::ParameterAttachment attachment (*processor.section, [this] (float v) { bay->selectKey (juce::roundToInt (v)); });
    attachment.sendInitialUpdate();
    // Replaces the recorder that makeBay installed.
    bay->onSelect = [&] (int i) { attachment.setValueAsCompleteGesture (static_cast<float> (i)); };

    userClick (*bay->cap (1));
    EXPECT_EQ (processor.section->getIndex(), 1);
    EXPECT_EQ (processor.gestures, 1);

    processor.section->setValueNotifyingHost (processor.section->convertTo0to1 (0.0f));
    EXPECT_EQ (bay->litMask(), 1);
    EXPECT_EQ (processor.gestures, 1);
}

TEST_F (KeyBayTest, ArrowKeysMoveTheLitKey)
{
    makeBay (KeyBay::alwaysOne);
    bay->selectKey (1);
    // The last key is already lit. The press is still taken, but the light does not wrap round and
    // nothing is reported.
    EXPECT_TRUE (bay->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (bay->litMask(), 2);
    EXPECT_TRUE (selected.empty());

    EXPECT_TRUE (bay->keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (bay->litMask(), 1);
    EXPECT_EQ (selected, std::vector<int> { 0 });
    // Down moves forward like right.
    EXPECT_TRUE (bay->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (selected, (std::vector<int> { 0, 1 }));

    // An arrow with a modifier and a plain letter are both left for others to handle.
    EXPECT_FALSE (bay->keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (bay->keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (bay->litMask(), 2);
}

TEST_F (KeyBayTest, ArrowWithNothingLitLightsTheFirstKey)
{
    makeBay (KeyBay::atMostOne);
    // Even the left arrow starts at key 0 when there is no lit key to move from.
    EXPECT_TRUE (bay->keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (bay->litMask(), 1);
    EXPECT_EQ (selected, std::vector<int> { 0 });
}

TEST_F (KeyBayTest, IndependentBayLeavesArrowKeysAlone)
{
    makeBay (KeyBay::independent);
    // Returning false lets the key press travel on to the parent components.
    EXPECT_FALSE (bay->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (bay->litMask(), 0);
}

TEST_F (KeyBayTest, BayDeletedInsideOnSelectIsNotTouchedAgain)
{
    makeBay (KeyBay::alwaysOne);
    // The callback destroys the very bay that is calling it, so the bay may not use its members
    // once onSelect returns. The first half takes the path through keyPressed, the second the one
    // through a cap's click.
    bay->onSelect = [this] (int) { bay.reset(); };
    EXPECT_TRUE (bay->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (bay, nullptr);

    makeBay (KeyBay::alwaysOne);
    bay->onSelect = [this] (int) { bay.reset(); };
    userClick (*bay->cap (1));
    EXPECT_EQ (bay, nullptr);
}

TEST_F (KeyBayTest, MasksKeepOnlyTheBitsOfTheCaps)
{
    makeBay (KeyBay::independent);
    // All bits are set, but only bits 0 and 1 have caps, so 3 remains.
    bay->setLitMask (-1);
    EXPECT_EQ (bay->litMask(), 3);
    // An index without a cap clears the selection, whether it is too high or negative.
    bay->selectKey (5);
    EXPECT_EQ (bay->litMask(), 0);
    bay->selectKey (-3);
    EXPECT_EQ (bay->litMask(), 0);

    // A bay of 31 keys still has a mask of its own keys only.
    juce::StringArray many;
    // The number of caps follows the names up to a limit: 33 names give 31 keys, so the mask fills
    // bits 0 to 30 and never reaches the sign bit of the int.
    for (int i = 0; i < 33; ++i)
        many.add (juce::String (i));
    KeyBay wide (Face {}, "corvanebus", "push", many, KeyBay::independent);
    wide.setLitMask (-1);
    EXPECT_EQ (wide.litMask(), 0x7fffffff);
}

TEST_F (KeyBayTest, DisabledBayCatchesUpWhenEnabledAgain)
{
    makeBay (KeyBay::independent);
    bay->setEnabled (false);
    // The mask changes at once while the cap keeps its old state, and enabling the bay copies the
    // mask to the caps.
    bay->setLitMask (2);
    EXPECT_EQ (bay->litMask(), 2);
    EXPECT_FALSE (capOn (1));
    bay->setEnabled (true);
    EXPECT_TRUE (capOn (1));
}

TEST_F (KeyBayTest, KeyColourLightsItsOwnKeyAndBadIndicesAreIgnored)
{
    makeBay (KeyBay::independent);
    bay->setLitMask (3);
    // The light of key 1 in deck coordinates. The pixel 650, 674 lies in it, and 590, 674 lies in
    // the light of key 0.
    const juce::Rectangle<int> light1 (639, 669, 28, 11);
    const auto accent = snapshot (*panel);

    bay->setKeyColour (-1, juce::Colours::red);
    bay->setKeyColour (2, juce::Colours::red);
    EXPECT_EQ (snapshot (*panel).getPixelAt (650, 674), accent.getPixelAt (650, 674));

    bay->setKeyColour (1, juce::Colour (0xffff3020));
    const auto red = snapshot (*panel);
    auto redness = [&] (const juce::Image& im) {
        double r = 0, b = 0;
        for (int y = light1.getY(); y < light1.getBottom(); ++y)
            for (int x = light1.getX(); x < light1.getRight(); ++x)
            {
                r += im.getPixelAt (x, y).getRed();
                b += im.getPixelAt (x, y).getBlue();
            }
        // Red minus blue ignores a light that merely gets brighter in grey.
        return r - b;
    };
    // The sums cover 28 x 11 = 308 pixels, so 500 is less than two levels for each.
    EXPECT_GT (redness (red), redness (accent) + 500.0);
    // Key 0 keeps the accent.
    EXPECT_EQ (red.getPixelAt (590, 674), accent.getPixelAt (590, 674));

    KeyBay single (Face {}, "corvanebus", "push", { "In" }, KeyBay::independent);
    // Index 1 has no cap in this bay although the desk's region has a second key. The call only
    // has to return.
    single.setKeyColour (1, juce::Colours::red);
}

TEST_F (KeyBayTest, RepaintWithAnUnchangedLookRendersNothing)
{
    makeBay (KeyBay::independent);
    bay->setLitMask (1);
    snapshot (*panel);
    auto& store = art::Store::get();
    const int patches = art::Store::TestAccess (store).patchRenderCount();
    snapshot (*panel);
    EXPECT_EQ (art::Store::TestAccess (store).patchRenderCount(), patches);

    bay->cap (1)->setState (juce::Button::buttonOver);
    snapshot (*panel);
    // Only key 1 has a new look, so exactly one patch is rendered, and the next paint finds it
    // again.
    EXPECT_EQ (art::Store::TestAccess (store).patchRenderCount(), patches + 1);
    snapshot (*panel);
    EXPECT_EQ (art::Store::TestAccess (store).patchRenderCount(), patches + 1);
}

TEST_F (KeyBayTest, FocusRingIsDrawnByTheCapAroundItsKey)
{
    makeBay (KeyBay::independent);
    const auto plain = snapshot (*panel);
    // Shows the focus ring without real keyboard focus, which a panel outside any window cannot
    // have.
    bay->cap (1)->getProperties().set ("m7ForceFocus", 1);
    const auto ringed = snapshot (*panel);
    // The cap is larger than its key, so a ring drawn along the cap's edge would show up as a
    // difference outside.
    const auto d = differencesAround (plain, ringed, { 550, 600, 150, 100 }, { 624, 655, 58, 26 });
    EXPECT_GT (d.inside, 100);
    EXPECT_EQ (d.outside, 0);
    // 3 pixels inside key 1: 627, 658, 52 x 20.
    EXPECT_GT (differingPixels (plain, ringed, { 678, 662, 2, 12 }), 10);
    // The ring's bottom edge is at 658 + 20 = 678, so its last row is 677, the first of the two
    // rows searched.
    EXPECT_GT (differingPixels (plain, ringed, { 630, 677, 45, 2 }), 30);
}

// A vertical bay whose keys touch at 40.5 pixels.
class KeyBaySeams : public DeckFixture
{
protected:
    void SetUp() override
    {
        DeckFixture::SetUp();
        // The first key runs from 1 to 1 + 39.5 = 40.5, where the second begins, so pixel row 40
        // belongs half to each. The bundle is added after the base SetUp because that starts with
        // a fresh store.
        art::Store::get().registerBundle ("seams", SeamBundle::make ({ { "contract.json", R"({"frame":[100,100],
            "regions":{"v":{"type":"bay","rect":[0,1,20,81],"keys":[[0,1,20,39.5],[0,40.5,20,40]]}}})" } }));
    }
};

TEST_F (KeyBaySeams, SeamBetweenTwoPixelsGoesToTheActiveKey)
{
    KeyBay bay (Face {}, "seams", "v", { "Mute", "Solo" }, KeyBay::independent);
    bay.placeOnDeck ({ 0, 0, 100, 100 });
    // With the bay's top at 0, positions in the bay equal those on the deck.
    ASSERT_EQ (bay.getY(), 0);

    struct Case
    {
        int lit;
        int seam;
    };
    // A seam at 40 gives row 40 to the lower key, a seam at 41 gives it to the upper one. Only an
    // upper key that is active alone gets 41; with none or both lit the seam stays at 40.
    for (const auto& c : { Case { 2, 40 }, Case { 1, 41 }, Case { 0, 40 }, Case { 3, 40 } })
    {
        bay.setLitMask (c.lit);
        EXPECT_EQ (bay.seamPosition (0), c.seam) << "lit " << c.lit;
    }

    // A press makes a key active too.
    bay.setLitMask (0);
    bay.cap (0)->setState (juce::Button::buttonDown);
    EXPECT_EQ (bay.seamPosition (0), 41);
    // There is no seam after the last key, and the answer is then 0.
    EXPECT_EQ (bay.seamPosition (1), 0);
}
} // namespace
