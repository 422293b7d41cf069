/*
 * Checks which window sizes the sheet offers, what choosing one does to the editor, and how the
 * size buttons share out their rows. The editor is not on a desktop here, so no display area
 * shortens the list and the editor's own limits decide it. The tests press a button or resize the
 * editor directly, then compare the percentages on offer or lit, and the size reached, with what
 * the keeper's constrain gives.
 */
#include "ControllerSheetFixture.h"

namespace
{
using namespace corvane::test;
using Size = moskin7::ui::EditorSize::Size;

std::vector<int> offered (const ostrel::midi::ControllerSheet& s)
{
    std::vector<int> percentages;

    for (const auto& [p, word] : s.windowSizeButtons)
        percentages.push_back (p);

    return percentages;
}

// Returns a list so that no lit button, or two at once, shows up as a failure.
std::vector<int> lit (const ostrel::midi::ControllerSheet& s)
{
    std::vector<int> percentages;

    for (const auto& [p, word] : s.windowSizeButtons)
        if (word->getToggleState())
            percentages.push_back (p);

    return percentages;
}

TEST_F (ControllerSheetTest, BothDesksOfferEveryStepInsideTheirLimitsWhileOffScreen)
{
    // The limits leave out 75, which the host without limits at the end of this test does offer.
    const std::vector<int> insideLimits { 100, 125, 135, 150, 160 };

    for (const auto& [w, h] : { std::pair { busWidth, busHeight }, std::pair { channelWidth, channelHeight } })
    {
        auto& s = openOnEditor (w, h);
        EXPECT_FALSE (keeper->getDisplayArea().has_value());
        EXPECT_EQ (offered (s), insideLimits) << w;
        EXPECT_EQ (lit (s), std::vector<int> { 100 }) << w;
        EXPECT_EQ (s.windowHeading.getHeight(), 36);
    }

    // The fixed aspect's half-pixel rounding moves the Channel's 125 % by one pixel.
    EXPECT_EQ (keeper->constrain ({ 675, 538 }), (Size { 676, 538 }));

    // A host without limits takes every candidate.
    auto& plain = openOnPlainHost (busWidth, busHeight);
    EXPECT_EQ (offered (plain), (std::vector<int> { 75, 100, 125, 135, 150, 160 }));
}

TEST_F (ControllerSheetTest, ChoosingASizeAppliesTheConstrainedSizeAndLightsItsButton)
{
    auto& s = openOnEditor (channelWidth, channelHeight);

    // Index 1 is 125 because 75 is not on offer. 540 x 430 times 1.25 is 675 x 537.5, asked for as
    // 675 x 538; at the fixed aspect a height of 538 needs 538 * 540 / 430 = 675.6, so the width
    // becomes 676.
    s.windowSizeButtons[1].second->onClick(); // 125 %
    EXPECT_EQ ((Size { pluginEditor->getWidth(), pluginEditor->getHeight() }), keeper->constrain ({ 675, 538 }));
    EXPECT_EQ (lit (s), std::vector<int> { 125 });
    EXPECT_TRUE (s.windowSizeStatus.isEmpty());
    // The scale matches the height reached, 538 / 430 = 1.2512, and not the chosen 1.25.
    EXPECT_FLOAT_EQ (s.look.scale, 538.0f / 430.0f);

    // The size is remembered on this machine.
    auto settings = moskin7::ui::sharedSettingsFile();
    // Reads the file from disk again, so the check sees what was really saved.
    settings->reload();
    EXPECT_EQ (settings->getUserSettings()->getValue ("editor.CorvaneSumming.channel.width"), "676");

    // The lit button again: nothing changes.
    s.chooseWindowSize (125);
    EXPECT_EQ (pluginEditor->getWidth(), 676);
    EXPECT_TRUE (s.windowSizeStatus.isEmpty());

    // A drag to a size between two steps lights nothing.
    pluginEditor->setSize (700, 557);
    s.timerCallback();
    EXPECT_TRUE (lit (s).empty());
    EXPECT_EQ (s.getWidth(), 700) << "the sheet follows its host";

    s.chooseWindowSize (160);
    EXPECT_EQ ((Size { pluginEditor->getWidth(), pluginEditor->getHeight() }), keeper->constrain ({ 864, 688 }));
    EXPECT_EQ (lit (s), std::vector<int> { 160 });
}

TEST_F (ControllerSheetTest, WindowSizeRowsSplitWhenTheColumnIsNarrow)
{
    auto& s = openOnPlainHost (busWidth, busHeight);
    ASSERT_EQ (s.windowSizeButtons.size(), 6u);

    // The smallest width that still holds one row: the six preferred widths plus 5 * 8 + 18 = 58
    // pixels. One pixel less gives two rows.
    int need = 5 * 8 + 18;

    for (auto& [p, word] : s.windowSizeButtons)
        need += word->preferredWidth();

    EXPECT_EQ (s.windowSizeRows (need), 1);
    EXPECT_EQ (s.windowSizeRows (need - 1), 2);

    // Two rows of 28 under a heading of 36 end at 92; the second row starts at 64 with the fourth
    // button.
    const int bottom = s.layoutWindowSize (0, 0, need - 1);
    EXPECT_EQ (bottom, 36 + 2 * 28);
    EXPECT_EQ (s.windowSizeButtons[3].second->getY(), 36 + 28) << "three and three";
    EXPECT_EQ (s.windowSizeButtons[2].second->getY(), 36);
    EXPECT_EQ (s.percentArea.getX(), s.windowSizeButtons[2].second->getRight() + 6);
}
} // namespace
