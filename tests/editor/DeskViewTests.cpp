/*
 * Exercises the desk view without a window: its baked background, its header and the group
 * caption's click area. A view is built on a private processor, painted into an image, and then
 * judged by pixels or by the state its TestAccess exposes. The art store is one shared instance,
 * so the fixture destroys it around every test, and art must be registered again by each test that
 * needs it. The caption test needs neither view nor store and runs outside the fixture.
 */
#include "EditorTestSupport.h"

#include "editor/desk/ChannelDeskView.h"
#include "editor/desk/DeskText.h"
#include "editor/desk/GroupCaption.h"
#include "family/art/ArtBundle.h"
#include "family/art/Store.h"

#include <gtest/gtest.h>

using namespace corvane::desk;
namespace art = ostrel::family::art;

namespace
{
class DeskViewBase : public ::testing::Test
{
protected:
    void SetUp() override { art::Store::TestAccess::destroy(); }
    void TearDown() override
    {
        // The view goes before the store, so no view is alive when the art it may have drawn from
        // is destroyed.
        view.reset();
        art::Store::TestAccess::destroy();
    }

    // Must run before paint(), which dereferences the view. The art is registered before the view
    // is built, so the first paint can already find it.
    void makeView (bool withArt)
    {
        if (withArt)
            art::Store::get().registerBundle ("corvanechannel", art::channelArtBundle::bundle());
        view = std::make_unique<editor_test::PlainDeskView> (*fixture.processor, false);
        view->setBounds (0, 0, 540, 430);
    }

    juce::Image paint() { return editor_test::paintAtScale (*view, 1.0f); }

    editor_test::ProcessorFixture fixture;
    std::unique_ptr<editor_test::PlainDeskView> view;
};

TEST_F (DeskViewBase, WithoutDeckArtTheOpaqueViewFillsWithTheStandInColour)
{
    // At 540 x 430 the two pixels checked are the centre and a corner, so a fill that misses the
    // edge shows too.
    makeView (false);
    const auto image = paint();
    EXPECT_EQ (image.getPixelAt (270, 215), juce::Colour (0xff15171b));
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff15171b));
    EXPECT_TRUE (view->isOpaque());
    EXPECT_FALSE (view->getWantsKeyboardFocus());
}

TEST_F (DeskViewBase, ResizingStretchesTheLastBakeAndBakesAgainOnceTheSizeSettles)
{
    makeView (true);
    paint();
    // A reference to the live state: every later check sees what the latest paint or timer call
    // did.
    auto& rebake = DeskView::TestAccess { *view }.rebake();
    EXPECT_EQ (rebake.shownSize[0], 540);
    ASSERT_TRUE (rebake.lastImage.isValid());

    // Moving the recorded time back makes the view believe in a quiet period without the test
    // having to sleep.
    rebake.lastChange -= 1000; // a quiet second later
    view->setSize (560, 446);
    paint();
    EXPECT_EQ (rebake.shownSize[0], 560) << "the first change after a quiet period bakes at once";

    // This change follows the last one directly, so 600 is only noted as requested while the bake
    // of 560 stays on show.
    view->setSize (600, 478);
    paint();
    EXPECT_EQ (rebake.shownSize[0], 560) << "within 200 ms the last bake is stretched";
    EXPECT_EQ (rebake.requestedSize[0], 600);
    EXPECT_TRUE (rebake.isTimerRunning());
    EXPECT_EQ (rebake.getTimerInterval(), 200);

    // Called by hand in place of waiting 200 ms. It ends the timer, and the paint after it bakes
    // at 600 x 478.
    rebake.timerCallback();
    EXPECT_FALSE (rebake.isTimerRunning());
    paint();
    EXPECT_EQ (rebake.shownSize[0], 600);
    EXPECT_EQ (rebake.shownSize[1], 478);
}

TEST_F (DeskViewBase, RebuiltHeaderKeepsItsPlaceAndTheLastUpdateState)
{
    makeView (false);
    // Siblings on both sides of the header: one merely appended on rebuilding would land at index
    // 2, and one put in front at 0, so index 1 proves the place was kept.
    juce::Component before, after;
    view->addAndMakeVisible (before);
    view->rebuildHeader (0);
    view->addAndMakeVisible (after);
    const int index = view->getIndexOfChildComponent (view->getHeader());
    ASSERT_EQ (index, 1);

    // Set on the view, not on the header, so the chip and "1.3.20" can reach the new header only
    // if the rebuild hands the state on.
    DeskView::TestAccess { *view }.updateState() = UpdateState { true, false, "1.3.20" };
    view->rebuildHeader (2);
    EXPECT_EQ (view->getIndexOfChildComponent (view->getHeader()), index);
    EXPECT_EQ (DeskView::TestAccess { *view }.headerMode(), 2);
    EXPECT_TRUE (DeskHeader::TestAccess { *view->getHeader() }.chipShown());
    EXPECT_EQ (DeskHeader::TestAccess { *view->getHeader() }.appliedState().latest, "1.3.20");
    EXPECT_EQ (view->getNumChildComponents(), 3) << "the old header is gone";
}

TEST_F (DeskViewBase, ChannelHeaderLeavesThePresetCallbacksUnconnected)
{
    // This test builds its own ChannelDeskView and does not go through makeView(), so it registers
    // the art itself.
    art::Store::get().registerBundle ("corvanechannel", art::channelArtBundle::bundle());
    ChannelDeskView channel (*fixture.processor);
    EXPECT_FALSE (static_cast<bool> (channel.getHeader()->onPresetStep));
    EXPECT_FALSE (static_cast<bool> (channel.getHeader()->onPresetMenu));
    EXPECT_TRUE (static_cast<bool> (channel.getHeader()->onButton));
    EXPECT_TRUE (static_cast<bool> (channel.getHeader()->onOptions));
    EXPECT_TRUE (DeskHeader::TestAccess { *channel.getHeader() }.litButtons()[0]) << "CHANNEL lit";

    channel.getHeader()->onButton (1);
    EXPECT_EQ (fixture.processor->getMode(), 1) << "BUS makes the instance the Bus";
    EXPECT_TRUE (DeskHeader::TestAccess { *channel.getHeader() }.litButtons()[0]) << "the Channel desk keeps CHANNEL lit until it is rebuilt";
}

TEST (GroupCaption, HitWidthFollowsTheTextAndTheSameTextsIgnoreAColourChange)
{
    GroupCaption caption;
    // The bounds begin 6 left of and 3 above the given point and reach to x = 520, hence 30 - 6 =
    // 24, 70 - 3 = 67 and 520 - 24 = 496.
    caption.layout (30.0f, 70.0f, 1.0f, 520.0f);
    EXPECT_EQ (caption.getBounds(), juce::Rectangle<int> (24, 67, 496, 20));
    EXPECT_TRUE (caption.hitTest (82, 5));
    EXPECT_FALSE (caption.hitTest (83, 5)) << "80 design pixels before the first paint";

    caption.setCaption (3, "2 TRACKS", "2 BUSES", juce::Colour (0xffff6a3a));
    EXPECT_EQ (caption.getDescription(), "Group 3, 2 TRACKS");
    // Only the colour differs here, so the call is ignored and the first colour stays.
    caption.setCaption (3, "2 TRACKS", "2 BUSES", juce::Colour (0xff00ff00));
    EXPECT_EQ (GroupCaption::TestAccess { caption }.warningColour(), juce::Colour (0xffff6a3a));

    // Painting is what measures the text; until then the provisional width of 80 applies. The
    // expected width is that of "GROUP 3" plus 19.
    editor_test::paintAtScale (caption, 1.0f);
    const float a = ostrel::family::textWidth (deskFont (10.0f, false, 0.12f), "GROUP 3");
    EXPECT_FLOAT_EQ (GroupCaption::TestAccess { caption }.hitWidth(), a + 19.0f);
    EXPECT_FALSE (caption.hitTest ((int) (a + 19.0f + 2.0f + 30.0f), 5)) << "a click right of the chevron reaches the desk";
    EXPECT_FALSE (caption.keyPressed (juce::KeyPress ('x')));
}
} // namespace
