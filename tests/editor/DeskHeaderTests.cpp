/*
 * These tests drive the desk header, first on its own and then inside a Channel view and a whole
 * editor. Standalone headers come from makeHeader, and TestAccess exposes their current layout,
 * lit buttons and chip state. Setting the design width override only changes an input, so a
 * layout, a relayout or a new update state has to follow before the results are read. The later
 * tests follow the update state from the settings and the checker into the view, and from the view
 * into whichever header it currently holds.
 */
#include "EditorTestSupport.h"

#include "editor/PluginEditor.h"
#include "editor/desk/ChannelDeskView.h"
#include "editor/desk/DeskHeader.h"
#include "family/art/ArtBundle.h"
#include "family/art/Store.h"
#include "support/TempHome.h"
#include "ui-toolkit/services/SharedSettingsFile.h"
#include "updates/UpdateActions.h"
#include "editor/PixelRounding.h"

#include <gtest/gtest.h>

using namespace corvane::desk;

namespace
{
// Both the face and the button specs are built from the same flag, so a header can't mix the two
// roles. The caller owns the result, and it has no parent view.
std::unique_ptr<DeskHeader> makeHeader (bool bus, int mode = 0)
{
    return std::make_unique<DeskHeader> (makeDeskFace (bus), DeskHeader::Config { bus, mode, headerButtonSpecs (bus) });
}

// Walks the children in their order and marks the invisible ones, so one string comparison checks
// presence, order and visibility together.
juce::StringArray capNames (const DeskHeader& h)
{
    juce::StringArray names;
    for (auto* c : h.getChildren())
        names.add (c->getName() + (c->isVisible() ? "" : "(hidden)"));
    return names;
}

// The first flag says a newer version exists and the second that the user dismissed it, so this is
// the one combination that shows the chip.
UpdateState offered (const juce::String& version) { return { true, false, version }; }

TEST (DeskHeader, CapsOfEachRoleInOrder)
{
    EXPECT_EQ (capNames (*makeHeader (true)).joinIntoString ("|"),
               "Previous preset|Next preset|Presets|A|B|COPY|CHANNEL|BUS|Update(hidden)|Options");
    EXPECT_EQ (capNames (*makeHeader (false)).joinIntoString ("|"), "CHANNEL|BUS|Update(hidden)|Options");
    auto bus = makeHeader (true);
    EXPECT_EQ (bus->getTitle(), "Corvane Summing header");
    EXPECT_TRUE (bus->buttonCap (0)->isToggleable());
    EXPECT_EQ (bus->buttonCap (4)->getTooltip(), "Bus\nMake this instance the group's Bus, the role for your master.");
}

TEST (DeskHeader, LitButtonsAreExclusiveWithinTheirGroupAndClicksDoNotToggle)
{
    // Indices count the buttons only: A 0, B 1, COPY 2, CHANNEL 3, BUS 4. Lighting 0, then 3, then
    // 1 moves the light from A to B, while 3 stays lit because it belongs to another group.
    auto h = makeHeader (true);
    const DeskHeader::TestAccess header { *h };
    h->setLitButton (0);
    h->setLitButton (3);
    h->setLitButton (1);
    EXPECT_EQ (header.litButtons(), std::vector<bool> ({ false, true, false, true, false })) << "B lit; CHANNEL untouched";
    EXPECT_TRUE (h->buttonCap (1)->getToggleState());

    int clicked = -1;
    h->onButton = [&] (int i) { clicked = i; };
    h->buttonCap (2)->triggerClick();
    // triggerClick posts a message instead of clicking at once, so onButton runs only while the
    // message loop does.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (clicked, 2);
    EXPECT_FALSE (h->buttonCap (2)->getToggleState());
}

TEST (DeskHeader, LayoutScaleIsAtLeastATenthAndUnchangedBoundsStillRelayout)
{
    auto h = makeHeader (false);
    const DeskHeader::TestAccess header { *h };
    // The requested 0.05 is raised to 0.1, and the 48 unit height then becomes 4.8, which rounds
    // to 5 pixels.
    h->layout (0, 0, 540, 0.05f);
    EXPECT_EQ (header.scale(), 0.1f);
    EXPECT_EQ (h->getHeight(), 5);

    h->layout (0, 0, 540, 1.0f);
    EXPECT_EQ (h->getBounds(), juce::Rectangle<int> (0, 0, 540, 48));
    EXPECT_EQ (h->optionsCap()->getBounds(), juce::Rectangle<int> (496, 8, 40, 32));

    // Options sits 44 units in from the design width: 540 gives 496 and 300 gives 256. JUCE does
    // not call resized when bounds stay the same, so layout has to recompute by itself for the
    // second value to appear.
    header.designWidthOverride() = 300.0f;
    h->layout (0, 0, 540, 1.0f);
    EXPECT_EQ (h->optionsCap()->getX(), 256) << "the same bounds computed the layout again";
}

TEST (DeskHeader, ChannelClusterWalksFromTheChipAndFitsAgainstTheTitle)
{
    auto h = makeHeader (false);
    const DeskHeader::TestAccess header { *h };
    const auto& l = header.currentLayout();
    // Positions run from right to left. The limit is 506.3, so the chip position is 488.3, the
    // first separator 474.3 and the right edge of BUS 460.3. CHANNEL ends 18 units before BUS
    // starts, whose left edge depends on the measured text.
    const float rightLimit = 540.0f - 32.0f - 1.7f;
    EXPECT_FLOAT_EQ (l.chipLeft, rightLimit - 18.0f);
    ASSERT_EQ (l.separators.size(), 2u);
    EXPECT_FLOAT_EQ (l.separators[0], l.chipLeft - 14.0f);
    const float busWidth = ostrel::family::textWidth (headerFont(), "BUS");
    EXPECT_FLOAT_EQ (l.buttonRanges[1].second, l.chipLeft - 28.0f);
    EXPECT_FLOAT_EQ (l.buttonRanges[1].first, l.chipLeft - 28.0f - busWidth);
    EXPECT_FLOAT_EQ (l.buttonRanges[0].second, l.buttonRanges[1].first - 18.0f);
    EXPECT_FLOAT_EQ (l.slack, l.rightClusterLeft - 20.0f - l.titleRight);
    EXPECT_TRUE (l.fits);
    EXPECT_TRUE (h->presetsCap() == nullptr);
}

TEST (DeskHeader, BusPresetsBoxGivesUpExactlyTheOverflowButNotBelowSixtyFour)
{
    auto h = makeHeader (true);
    const DeskHeader::TestAccess header { *h };
    header.designWidthOverride() = 700.0f;
    h->setUpdateState (offered ("1.3.20"));
    // Computes the layout for the full 150 unit box with the chip text already chosen, without
    // applying it. Slack is negative when things don't fit, so adding it shrinks the box: -30
    // would give 120, and -100 would stop at 64.
    const auto full = h->computeLayout (header.currentLayout().chipTextForm, 150.0f);
    ASSERT_FALSE (full.fits);
    EXPECT_EQ (header.currentLayout().chipTextForm, 1) << "the short chip text is tried first";
    EXPECT_FLOAT_EQ (header.currentLayout().presetsWidth, std::max (64.0f, 150.0f + full.slack));

    // At this width the box is already at its floor, so the layout reports that it still does not
    // fit instead of shrinking the box further.
    header.designWidthOverride() = 400.0f;
    h->relayout();
    EXPECT_FLOAT_EQ (header.currentLayout().presetsWidth, 64.0f);
    EXPECT_FALSE (header.currentLayout().fits);
}

TEST (UpdateChip, ShownOnlyForANewerVersionNotDismissedWithItsTexts)
{
    auto h = makeHeader (false);
    const DeskHeader::TestAccess header { *h };
    h->setUpdateState ({ false, false, {} });
    EXPECT_FALSE (header.chipShown());
    h->setUpdateState ({ true, true, "1.3.20" });
    EXPECT_FALSE (header.chipShown()) << "dismissed";

    header.designWidthOverride() = 800.0f; // room for the long text in either typeface
    h->setUpdateState (offered ("1.3.20"));
    EXPECT_TRUE (header.chipShown());
    EXPECT_TRUE (h->chipCap()->isVisible());
    EXPECT_EQ (h->chipCap()->getDescription(), "Update 1.3.20");
    EXPECT_TRUE (h->chipCap()->getTooltip().startsWith ("Update\nVersion 1.3.20 is out."));
    EXPECT_EQ (header.chipLabel(), "Update 1.3.20");
    EXPECT_EQ (h->chipText (1), "Update");

    const auto& l = header.currentLayout();
    const auto font = headerFont();
    // The width is measured on the capitals that are drawn, although the chip's label keeps its
    // mixed case.
    EXPECT_FLOAT_EQ (l.chipRight - l.chipLeft,
                     ostrel::family::textWidth (font, "UPDATE 1.3.20") + 10.0f + capHeight (font) * 0.4f + 6.6f);
    EXPECT_EQ (h->chipCap()->getBounds().getX(), corvane::roundHalfEven (l.chipLeft - 4.0f));
}

TEST (UpdateChip, ChannelTooNarrowTakesTheShortTextThenTheShortTitle)
{
    ::setenv ("OSTREL_NO_UPDATE_CHECK", "1", 1);
    // Declared before the fixture and the view, so it is destroyed after both.
    corvane::test::TempHome home;
    editor_test::ProcessorFixture fixture;
    ChannelDeskView view (*fixture.processor);
    view.setBounds (0, 0, 540, 430);
    EXPECT_EQ (DeskView::TestAccess { view }.headerMode(), 0);

    auto& fitCache = ChannelDeskView::TestAccess { view }.fitCache();
    // The view caches its fit result, so the narrower width counts only once the cache is marked
    // invalid.
    fitCache.designWidthOverride = 360.0f;
    fitCache.valid = false;
    // The state goes into the view as well as the current header, because the mode change builds
    // another header, which takes its state from the view.
    DeskView::TestAccess { view }.updateState() = offered ("1.3.20-beta.12345");
    view.getHeader()->setUpdateState (*DeskView::TestAccess { view }.updateState());
    view.refreshHeaderMode();
    EXPECT_EQ (DeskView::TestAccess { view }.headerMode(), 2);
    // Taken only after refreshHeaderMode, since a reference to the earlier header would dangle
    // once it was replaced.
    const DeskHeader::TestAccess header { *view.getHeader() };
    EXPECT_EQ (header.config().mode, 2);
    EXPECT_EQ (header.stateApplied() ? header.appliedState().latest : juce::String(), "1.3.20-beta.12345")
        << "the new header receives the state";
}

// Seeds the shared settings with a newer version before any editor exists, so a test can build its
// editor and find the update already known.
class EditorUpdateChip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv ("OSTREL_NO_UPDATE_CHECK", "1", 1);
        ostrel::family::art::Store::TestAccess::destroy();
        settings = moskin7::ui::sharedSettingsFile();
        juce::NamedValueSet values;
        values.set ("updates.Qd4t.latest", "1.3.20");
        values.set ("updates.Qd4t.page", "https://ostrel.audio/corvane");
        // Stamped with the current time in milliseconds, stored as text, so the seeded result
        // counts as just checked.
        values.set ("updates.Qd4t.checkedAt", juce::String (juce::Time::currentTimeMillis()));
        ASSERT_TRUE (settings->setValues (values));
    }

    void TearDown() override
    {
        // The editor goes first, while the processor it was built on and the art store still
        // exist.
        editor.reset();
        ostrel::family::art::Store::TestAccess::destroy();
    }

    // Members are destroyed in reverse order, so the temporary home outlasts the settings, the
    // processor and the editor.
    corvane::test::TempHome home;
    std::shared_ptr<moskin7::ui::SharedSettingsFile> settings;
    editor_test::ProcessorFixture fixture;
    std::unique_ptr<CorvaneSummingAudioProcessorEditor> editor;
};

TEST_F (EditorUpdateChip, SeededNewerVersionShowsAtOnceLaterHidesItWithinFifteenFrames)
{
    editor = std::make_unique<CorvaneSummingAudioProcessorEditor> (*fixture.processor);
    auto* view = editor->getView();
    ASSERT_TRUE (DeskView::TestAccess { *view }.updateState().has_value());
    EXPECT_EQ (DeskView::TestAccess { *view }.updateState()->latest, "1.3.20");
    EXPECT_TRUE (DeskHeader::TestAccess { *view->getHeader() }.chipShown()) << "the rebuild refreshes at once";

    // The trailing parentheses run the returned action. It dismisses through the shared checker
    // and not through the editor, so the view learns of it only when a later frame reads the
    // checker.
    ostrel::updates::makeDismissAction (ostrel::updates::sharedChecker())();

    // Frames 1 to 14 must still show the chip. A view that read the checker on every frame would
    // fail here at frame 1.
    for (int frame = 1; frame < 15; ++frame)
    {
        editor->tickFrame (16.0f);
        ASSERT_TRUE (DeskHeader::TestAccess { *view->getHeader() }.chipShown()) << "frame " << frame;
    }

    editor->tickFrame (16.0f);
    EXPECT_FALSE (DeskHeader::TestAccess { *view->getHeader() }.chipShown()) << "the 15th frame read the checker";
    EXPECT_TRUE (DeskView::TestAccess { *view }.updateState()->dismissed);
    EXPECT_EQ (editor->getUpdateRefreshCount(), 0);
}
} // namespace
