/*
 * Runs the Channel desk view over a real processor and checks its layout, meters, keys, group
 * caption, group menu and renaming. The tests write into the processor's slot what audio
 * processing would publish, or change the processor itself, then call tick with a time in
 * milliseconds. The view takes such changes up in that call, so an expectation on meters, keys or
 * track counts has to follow a tick. The art store is one shared instance, so it is destroyed and
 * filled anew around each test.
 */
#include "EditorTestSupport.h"

#include "editor/PixelRounding.h"
#include "editor/PluginEditor.h"
#include "editor/desk/ChannelDeskView.h"
#include "family/art/ArtBundle.h"
#include "family/art/Store.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace corvane::desk;
using editor_test::minus;

namespace
{
class ChannelDesk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv ("OSTREL_NO_UPDATE_CHECK", "1", 1);
        namespace art = ostrel::family::art;
        // Any store left by an earlier test goes first, so that get() below hands out a fresh one
        // and the three bundles are registered once in it.
        art::Store::TestAccess::destroy();
        auto& store = art::Store::get();
        store.registerBundle ("corvanechannel", art::channelArtBundle::bundle());
        store.registerBundle ("corvanebus", art::busArtBundle::bundle());
        store.registerBundle ("corvaneknobs", art::knobArtBundle::bundle());
        // The view is built after the bundles are registered, and laid out at 540 x 430, the size
        // at which its scale is 1.
        view = std::make_unique<ChannelDeskView> (*fixture.processor);
        view->setBounds (0, 0, 540, 430);
    }

    void TearDown() override
    {
        // The view goes before the store whose art it paints, and before the processor it refers
        // to, which is destroyed with the fixture's members after TearDown.
        view.reset();
        ostrel::family::art::Store::TestAccess::destroy();
    }

    // Takes linear gains, not decibels: 1.0 is 0 dBFS and 0.001 is -60 dBFS. Nothing shows until
    // the next tick reads the slot.
    void setPeaks (float l, float r)
    {
        auto& slot = fixture.processor->ownSlot();
        slot.peakL.store (l);
        slot.peakR.store (r);
        slot.active.store (1);
    }

    // Declared before the processor fixture, so the temporary home is in place before the
    // processor is made and outlasts it.
    corvane::test::TempHome home;
    editor_test::ProcessorFixture fixture;
    // The returned access object refers to the current view, so it must not be used once a test
    // has reset the view.
    ChannelDeskView::TestAccess desk() const { return { *view }; }

    std::unique_ptr<ChannelDeskView> view;
};

TEST_F (ChannelDesk, PartsSitWhereTheDeskGeometryPutsThemAtDesignSize)
{
    EXPECT_EQ (DeskView::TestAccess { *view }.scale(), 1.0f);
    ASSERT_NE (view->getHeader(), nullptr);
    EXPECT_EQ (view->getHeader()->getBounds(), juce::Rectangle<int> (0, 0, 540, 48));
    EXPECT_EQ (DeskView::TestAccess { *view }.groupCaption().getBounds(), juce::Rectangle<int> (24, 67, 496, 20));
    EXPECT_EQ (desk().meters().getBounds(), juce::Rectangle<int> (14, 88, 512, 168));
    // JUCE paints later children over earlier ones, so being the last child puts the header in
    // front of the other parts.
    EXPECT_EQ (view->getChildComponent (view->getNumChildComponents() - 1), view->getHeader()) << "the header is built last";

    struct Case
    {
        const char* id;
        juce::Point<float> centre;
        float valueOffset, valueSize;
    };
    // For tone the box is 16 + 9 = 25 high, and its top is 352 + 58 - 12.5 = 397.5, which rounds
    // half to even to 398. For the other two it is 24 high with its top at 354 + 56 - 12 = 398, so
    // the three readouts share one top edge.
    for (const Case c : { Case { "tone", { 78, 352 }, 58, 16 }, Case { "comp", { 175, 354 }, 56, 15 }, Case { "trim", { 263, 354 }, 56, 15 } })
    {
        const auto& controls = DeskView::TestAccess { *view }.controls();
        const auto it = std::find_if (controls.begin(), controls.end(), [&] (auto& e) { return e.id == c.id; });
        ASSERT_NE (it, controls.end()) << c.id;
        EXPECT_EQ (it->centre, c.centre) << c.id;
        EXPECT_EQ (it->knob->centre, c.centre) << c.id;
        const float boxHeight = c.valueSize + 9.0f;
        EXPECT_EQ (it->value->getBounds(), juce::Rectangle<int> (corvane::roundHalfEven (c.centre.x - 52.0f),
                                                                 corvane::roundHalfEven (c.centre.y + c.valueOffset - boxHeight / 2.0f), 104,
                                                                 corvane::roundHalfEven (boxHeight)))
            << c.id;
    }

    // Both sides grow by 1.5, and so must the parts: the header's 48 becomes 72, and the meters'
    // 14, 88, 512, 168 become 21, 132, 768, 252.
    view->setBounds (0, 0, 810, 645);
    EXPECT_EQ (DeskView::TestAccess { *view }.scale(), 1.5f);
    EXPECT_EQ (view->getHeader()->getHeight(), 72);
    EXPECT_EQ (desk().meters().getBounds(), juce::Rectangle<int> (21, 132, 768, 252));
}

TEST_F (ChannelDesk, OwnMeterRisesFastFallsSlowlyAndItsHoldFallsTwelveDbASecond)
{
    EXPECT_EQ (desk().holdText(), minus + juce::String::charToString (0x221e)) << "minus infinity at start";

    setPeaks (juce::Decibels::decibelsToGain (-3.0f), 0.0f);
    // A tick of no elapsed time still lifts the hold to the new peak, so its rise does not depend
    // on time and the fall below starts from exactly -3 dB.
    view->tick (0.0f);
    EXPECT_EQ (desk().holdText(), minus + "3.0");
    setPeaks (0.0f, 0.0f);
    // Sixty frames of a sixtieth of a second make one second, so the hold goes from -3 to -3 - 12
    // = -15 dB.
    for (int i = 0; i < 60; ++i)
        view->tick (1000.0f / 60.0f);
    EXPECT_EQ (desk().holdText(), minus + "15.0") << "one second of silence";

    desk().levelL() = desk().levelR() = 0.0f;
    setPeaks (1.0f, 0.001f); // 0 dBFS and -60 dBFS
    view->tick (16.666666f);
    // From zero, one frame covers 0.55 of the way to the full-scale target of 1. On the right, -60
    // dBFS is the bottom of the scale, so the level stays at 0.
    EXPECT_FLOAT_EQ (desk().levelL(), 0.55f);
    EXPECT_FLOAT_EQ (desk().levelR(), 0.0f);

    setPeaks (0.0f, 0.0f);
    view->tick (16.666666f);
    // The fall is a tenth of that first rise: one silent frame takes 0.055 off and leaves 0.495.
    EXPECT_FLOAT_EQ (desk().levelL(), 0.55f - 0.055f);

    // The full-scale peak had lifted the hold to 0 dB. Ten seconds at 12 dB a second would bring
    // it to -120 dB, and the text has gone back to minus infinity by then.
    for (int i = 0; i < 600; ++i)
        view->tick (1000.0f / 60.0f);
    EXPECT_EQ (desk().holdText(), minus + juce::String::charToString (0x221e));
}

TEST_F (ChannelDesk, MutedOrUngroupedChannelReadsSilentAndSoloKeyFollowsTheSlot)
{
    setPeaks (1.0f, 1.0f);
    // The audio thread publishes the mute into the slot.
    fixture.set ("mute", 1.0f);
    // No audio callback runs here, so the parameter and the slot are set separately: the key's
    // light is checked against the one, the silent meter against the other.
    fixture.processor->ownSlot().mute.store (1);
    for (int i = 0; i < 3; ++i)
        view->tick (16.0f);
    EXPECT_EQ (desk().levelL(), 0.0f);
    EXPECT_EQ (desk().holdText(), minus + juce::String::charToString (0x221e));
    // Bit 0 of the mask is the Mute key and bit 1 the Solo key; the mask picks out Mute alone.
    EXPECT_EQ (desk().bay()->litMask() & 1, 1) << "the Mute key follows its parameter";

    fixture.set ("mute", 0.0f);
    fixture.processor->ownSlot().mute.store (0);
    view->tick (16.0f);
    EXPECT_GT (desk().levelL(), 0.5f);

    fixture.processor->setSoloed (true);
    view->tick (16.0f);
    EXPECT_EQ (desk().bay()->litMask(), 2) << "mute off, solo on";
    ASSERT_NE (desk().bay()->cap (1), nullptr);
    EXPECT_TRUE (desk().bay()->cap (1)->getToggleState());

    fixture.processor->setSoloed (false);
    view->tick (16.0f);
    EXPECT_EQ (desk().bay()->litMask(), 0);
}

TEST_F (ChannelDesk, CaptionCountsTheGroupsTracks)
{
    EXPECT_EQ (GroupCaption::TestAccess { DeskView::TestAccess { *view }.groupCaption() }.tracksText(), "1 TRACK");
    EXPECT_EQ (GroupCaption::TestAccess { DeskView::TestAccess { *view }.groupCaption() }.group(), 1);

    // This fixture's processor is not counted below. The second one is, because it is made on the
    // registry of the desk's own processor.
    editor_test::ProcessorFixture other;
    auto second = corvane::test::makeProcessor (*fixture.registry);
    view->tick (16.0f);
    EXPECT_EQ (GroupCaption::TestAccess { DeskView::TestAccess { *view }.groupCaption() }.tracksText(), "2 TRACKS");
    EXPECT_EQ (ChannelMeters::TestAccess { desk().meters() }.roster().size(), 2u);
}

TEST_F (ChannelDesk, GroupMenuPicksAGroupAndRefusesAPickMadeStale)
{
    auto pick = DeskView::TestAccess { *view }.groupCaption().makePickAction();
    pick (3);
    EXPECT_EQ (fixture.processor->getBusNumber(), 3);

    // The action is made while the processor is in group 3. Once the group has become 5, the pick
    // of 2 must be dropped, or an old menu would undo a newer change.
    auto stale = DeskView::TestAccess { *view }.groupCaption().makePickAction();
    fixture.processor->setBusIndex (5);
    stale (2);
    EXPECT_EQ (fixture.processor->getBusNumber(), 5) << "the slot changed group after the menu opened";

    auto late = DeskView::TestAccess { *view }.groupCaption().makePickAction();
    // The action outlives the view here, so it has to notice that the view is gone before it acts.
    view.reset();
    late (7);
    EXPECT_EQ (fixture.processor->getBusNumber(), 5) << "the view is gone";
}

TEST_F (ChannelDesk, DoubleClickOnANameRenamesThroughTheRegistryEscapeLeavesIt)
{
    view->tick (16.0f);
    auto& meters = desk().meters();
    const auto box = ChannelMeters::nameBox (0);
    // nameBox gives desk coordinates while the mouse event is local to the meters component, so
    // the component's position is taken off.
    const juce::Point<float> inside (box.getCentreX() - static_cast<float> (meters.getX()), box.getCentreY() - static_cast<float> (meters.getY()));

    auto doubleClick = [&] (juce::Point<float> at) {
        meters.mouseDoubleClick (editor_test::mouseEvent (meters, at, juce::ModifierKeys::leftButtonModifier));
    };

    doubleClick (inside);
    ASSERT_TRUE (ChannelMeters::TestAccess { meters }.nameEditor().isVisible());
    // The spaces around the name are trimmed when it is committed, while the one inside stays.
    ChannelMeters::TestAccess { meters }.nameEditor().setText ("  Kick In  ");
    meters.commitRename();
    EXPECT_FALSE (ChannelMeters::TestAccess { meters }.nameEditor().isVisible());
    EXPECT_EQ (fixture.processor->getLabel(), "Kick In");

    doubleClick (inside);
    ChannelMeters::TestAccess { meters }.nameEditor().setText ("Snare");
    meters.hideNameEditor();
    EXPECT_EQ (fixture.processor->getLabel(), "Kick In") << "Escape sends nothing";

    // Columns are 52 pixels apart, so three steps to the right land on the fourth, which has no
    // track behind it.
    doubleClick (inside + juce::Point<float> (52.0f * 3, 0.0f));
    EXPECT_FALSE (ChannelMeters::TestAccess { meters }.nameEditor().isVisible()) << "no fourth column in a group of one";

    doubleClick (inside);
    // In mode 1 the processor is no longer a Channel, so the next tick drops it from the roster
    // and must close the open name editor with it.
    fixture.processor->setMode (1);
    view->tick (16.0f);
    EXPECT_FALSE (ChannelMeters::TestAccess { meters }.nameEditor().isVisible()) << "the target left the roster";
}

TEST_F (ChannelDesk, SnapshotsAtScalesOneOneAndAHalfAndTwo)
{
    setPeaks (0.5f, 0.25f);
    for (int i = 0; i < 10; ++i)
        view->tick (16.0f);

    // The view keeps its size of 540 x 430; the scale applies to the painting alone, as on a
    // high-density display.
    for (float s : { 1.0f, 1.5f, 2.0f })
    {
        const auto image = editor_test::paintAtScale (*view, s);
        EXPECT_TRUE (editor_test::writeSnapshot (image, "channel-desk-x" + juce::String (s)));
        EXPECT_EQ (image.getPixelAt (2, image.getHeight() - 2).getAlpha(), 255) << "the deck is opaque";
    }
}
} // namespace
