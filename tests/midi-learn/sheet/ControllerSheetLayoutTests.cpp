/*
 * Pins down the sheet's layout in pixels: the panel and its one or two columns at several host
 * sizes, the columns inside the list, the commands at the foot, text measuring and the section
 * that edits a mapping. The tests open a sheet on a host of known size and compare its areas with
 * worked numbers or with each other. Where a test changes a field or a style by hand, it then
 * calls the sheet's own layout, style or refresh function, because the areas are stored results
 * and do not follow by themselves.
 */
#include "ControllerSheetFixture.h"

namespace
{
using namespace corvane::test;
using R = juce::Rectangle<int>;

struct GeometryCase
{
    int width, height, baseWidth, baseHeight;
    // The smaller of the two host-to-base ratios, held between 0.75 and 2 in these cases. A
    // 705x525 host over the 940x700 base gives 0.75, a 300x200 one would give about 0.29 but stays
    // at 0.75, and 2000x1500 would give about 2.13 but stops at 2.
    float scale;
    R panel;
    int titleHeight;
    // Starts directly below the title: at 940x700 the panel's top of 70 plus the title's 52 gives
    // 122, and a margin of 24 on both sides leaves 828 of the panel's 876 pixels.
    R viewport;
    bool wide;
    // Measured from the left of the body, or -1 with one column. At scale 1 the divider at 571,
    // its own pixel, a gap of 24 and the right column of 232 add up to the body's 828.
    int dividerX;
};

// Worked through from the layout rules, independent of any font.
const GeometryCase geometryCases[] = {
    { 540, 430, channelWidth, channelHeight, 1.0f, { 32, 26, 476, 378 }, 47, { 55, 73, 430, 323 }, false, -1 },
    { 940, 700, busWidth, busHeight, 1.0f, { 32, 70, 876, 560 }, 52, { 56, 122, 828, 500 }, true, 571 },
    { 705, 525, busWidth, busHeight, 0.75f, { 24, 52, 657, 420 }, 39, { 42, 91, 621, 375 }, true, 428 },
    { 405, 323, channelWidth, channelHeight, 0.75f, { 24, 20, 357, 283 }, 35, { 41, 55, 323, 242 }, false, -1 },
    { 300, 200, busWidth, busHeight, 0.75f, { 18, 12, 264, 176 }, 30, { 31, 42, 238, 140 }, false, -1 },
    { 2000, 1500, busWidth, busHeight, 2.0f, { 120, 190, 1760, 1120 }, 104, { 168, 294, 1664, 1000 }, true, 1151 },
};

TEST_F (ControllerSheetTest, FrameGeometryFollowsTheHostSizeAndScale)
{
    for (const auto& c : geometryCases)
    {
        auto& s = openOnPlainHost (c.width, c.height, c.baseWidth, c.baseHeight);
        const auto where = juce::String (c.width) + "x" + juce::String (c.height);

        EXPECT_FLOAT_EQ (s.look.scale, c.scale) << where;
        EXPECT_EQ (s.getBounds(), R (0, 0, c.width, c.height)) << where;
        EXPECT_EQ (s.getPanelArea(), c.panel) << where;
        EXPECT_EQ (s.getTitleArea().getHeight(), c.titleHeight) << where;
        EXPECT_EQ (s.closeWord.getHeight(), c.titleHeight) << where;
        // In other words, the close word begins exactly where the title area ends.
        EXPECT_EQ (s.closeWord.getRight(), s.getTitleArea().getRight() + s.closeWord.getWidth()) << where;
        EXPECT_EQ (s.viewport.getBounds(), c.viewport) << where;
        EXPECT_EQ (s.wide, c.wide) << where;
        EXPECT_EQ (s.dividerX, c.dividerX) << where;

        if (c.wide)
        {
            // With two columns the body fills the viewport exactly, so the sheet as a whole does
            // not scroll.
            EXPECT_EQ (s.body.getWidth(), c.viewport.getWidth()) << where;
            EXPECT_EQ (s.body.getHeight(), c.viewport.getHeight()) << where;
            EXPECT_EQ (s.inputHeading.getWidth(), s.S (232)) << where;
            EXPECT_EQ (s.inputHeading.getRight(), s.body.getWidth()) << where;
            EXPECT_TRUE (s.searchField.isVisible()) << where;
        }
        else
        {
            // One column: the body is as tall as its content and scrolls in the viewport.
            EXPECT_GE (s.body.getHeight(), c.viewport.getHeight()) << where;
            // The list is as tall as all of its rows, which leaves the scrolling to the outer
            // viewport.
            EXPECT_EQ (s.list.getHeight(), (int) s.rows.size() * s.list.getRowHeight()) << where;
        }

        EXPECT_EQ (s.list.getRowHeight(), s.S (32)) << where;
        // The bar scales from 6 pixels, giving 12 at scale 2, but is never thinner than 4.
        EXPECT_EQ (s.viewport.getScrollBarThickness(), std::max (s.S (6), 4)) << where;
    }
}

TEST_F (ControllerSheetTest, RangeColumnGoesFirstThenTheRowWordsShrink)
{
    auto& bus = openOnPlainHost (busWidth, busHeight, busWidth, busHeight);
    EXPECT_EQ (bus.rangeWidth, 92);
    EXPECT_EQ (bus.buttonWidth, 64);
    // Two words of 64 pixels make the 128, and 12 pixels stay free at the right edge.
    EXPECT_EQ (bus.buttonX, bus.searchField.getWidth() - 12 - 128);

    auto& channel = openOnPlainHost (channelWidth, channelHeight, channelWidth, channelHeight);
    EXPECT_EQ (channel.rangeWidth, 0);
    EXPECT_EQ (channel.buttonWidth, 64);

    // The thresholds at scale 1: the Range column needs 480 pixels of search-field
    // width, 64-pixel words need 388.
    struct Case
    {
        int listWidth, rangeWidth, buttonWidth;
    };
    // Each threshold is tested on both sides: 479 loses the Range column but keeps the wide words,
    // and 387 shrinks them to 56. The width of 200 shows that they shrink no further.
    const Case cases[] = { { 480, 92, 64 }, { 479, 0, 64 }, { 388, 0, 64 }, { 387, 0, 56 }, { 200, 0, 56 } };

    for (const auto& c : cases)
    {
        // Laying the list out directly reaches exact widths without finding a host size for each
        // one.
        channel.layoutList ({ 0, 0, c.listWidth, 400 }, false, false);
        EXPECT_EQ (channel.rangeWidth, c.rangeWidth) << c.listWidth;
        EXPECT_EQ (channel.buttonWidth, c.buttonWidth) << c.listWidth;
        EXPECT_EQ (channel.button2Width, c.buttonWidth) << c.listWidth;
        EXPECT_EQ (channel.rangeX, channel.buttonX - c.rangeWidth) << c.listWidth;
        // The columns are placed from the right. Without a Range column the CC column starts 104
        // pixels left of the words, with one 196.
        EXPECT_EQ (channel.ccX, channel.rangeX - 44 - 60) << c.listWidth;
        EXPECT_GE (channel.nameWidth, 40) << c.listWidth;
    }
}

TEST_F (ControllerSheetTest, ListAreaHoldsWholeRowsAndTheFootCommands)
{
    store (mapping ("tone", 20));
    auto& s = openOnPlainHost (busWidth, busHeight, busWidth, busHeight);

    // The list's height is a whole number of rows, so an unscrolled list does not cut its last row
    // in half.
    EXPECT_EQ (s.list.getHeight() % s.list.getRowHeight(), 0);
    EXPECT_EQ (s.headArea.getHeight(), 24);
    EXPECT_EQ (s.footArea.getHeight(), 40);
    EXPECT_GE (s.footArea.getY(), s.list.getBottom());

    EXPECT_TRUE (s.saveDefaultWord.isEnabled());
    EXPECT_FALSE (s.clearDefaultWord.isVisible());
    EXPECT_EQ (s.saveDefaultWord.getRight(), s.footArea.getRight() - 12);
    EXPECT_EQ (s.saveDefaultWord.getWidth(), 2 + s.saveDefaultWord.preferredWidth());
    // The status text ends 16 pixels before the leftmost command, so it gets shorter when a second
    // command appears.
    EXPECT_EQ (s.statusArea.getRight(), s.saveDefaultWord.getX() - 16);

    // Opening the sheet takes this flag from the engine. Setting it by hand moves nothing until
    // resized() runs, after which Clear takes the right end and pushes Save to its left with a gap
    // of 20.
    s.hasDefault = true;
    s.resized();
    EXPECT_TRUE (s.clearDefaultWord.isVisible());
    EXPECT_EQ (s.clearDefaultWord.getRight(), s.footArea.getRight() - 12);
    EXPECT_EQ (s.saveDefaultWord.getRight(), s.clearDefaultWord.getX() - 20);
}

TEST_F (ControllerSheetTest, WordsMeasureTheirShownTextAndTitlesFollowTheCaseFlags)
{
    auto& s = openOnPlainHost (busWidth, busHeight, busWidth, busHeight);
    const auto& word = s.applyWord;
    EXPECT_EQ (word.preferredWidth(), juce::roundToInt (s.look.textWidth (ostrel::midi::wordKind, "Apply")) + 2);

    EXPECT_EQ (s.look.shownText (ostrel::midi::titleKind, "Controller"), "CONTROLLER");
    EXPECT_EQ (s.look.shownText (ostrel::midi::labelKind, "Channel"), "CHANNEL");
    EXPECT_EQ (s.look.shownText (ostrel::midi::nameKind, "Tone"), "Tone");

    ostrel::midi::ControllerSheetStyle style;
    style.upperCaseTitles = false;
    int asked = 0;
    style.fontProvider = [&] (ostrel::midi::TextKind, float scale) {
        ++asked;
        return juce::Font (20.0f * scale);
    };
    s.setStyle (std::move (style));
    EXPECT_EQ (s.look.shownText (ostrel::midi::titleKind, "Controller"), "Controller");
    EXPECT_GT (asked, 0);
    EXPECT_TRUE (s.fontsApplied);
    // The sheet is at scale 1, so the provider's font is 20 high. Finding it in a text field shows
    // that setStyle reaches the fields of a sheet that is already open.
    EXPECT_FLOAT_EQ (s.ccField.getFont().getHeight(), 20.0f);

    // A window-size word draws its number alone; its name and title carry the sign.
    ASSERT_FALSE (s.windowSizeButtons.empty());
    const auto& [percentage, sized] = s.windowSizeButtons.front();
    EXPECT_EQ (sized->label, juce::String (percentage));
    EXPECT_EQ (sized->getName(), juce::String (percentage) + "%");
    EXPECT_EQ (sized->getTitle(), juce::String (percentage) + "%");
}

TEST_F (ControllerSheetTest, MappingSectionAppearsForAMappedSelectionOnly)
{
    store (mapping ("tone", 20));
    auto& s = openOnPlainHost (busWidth, busHeight, busWidth, busHeight);

    s.selectControl ("mix");
    EXPECT_TRUE (s.mappingHeading.isEmpty());
    EXPECT_TRUE (s.ccField.getBounds().isEmpty());
    EXPECT_FALSE (s.ccField.isEnabled());
    // The tolerance is needed because a JUCE component keeps its alpha in 8 bits: 0.35 becomes
    // 89/255, about 0.349.
    EXPECT_NEAR (s.ccField.getAlpha(), 0.35f, 0.005f);

    s.selectControl ("tone");
    EXPECT_EQ (s.mappingHeading.getHeight(), 36);
    // The field is 26 pixels high and sits 3 below the top of its row, which starts 66 below the
    // heading's top.
    EXPECT_EQ (s.ccField.getBounds(), R (s.mappingHeading.getX() + 76, s.mappingHeading.getY() + 66 + 3, 56, 26));
    EXPECT_EQ (s.toField.getX(), s.fromField.getRight() + 20);
    EXPECT_TRUE (s.ccField.isEnabled());
    EXPECT_NEAR (s.ccField.getAlpha(), 1.0f, 0.005f);
    // Tone is not a switch: no Button row, Apply on the Bits row.
    EXPECT_TRUE (s.toggleWord.getBounds().isEmpty());
    EXPECT_EQ (s.applyWord.getY(), s.word7.getY());
    EXPECT_EQ (s.applyWord.getRight(), s.mappingHeading.getRight());

    // While learning, the listening row takes over and the section goes.
    engine.beginLearn ("tone");
    s.refresh (false);
    EXPECT_TRUE (s.mappingHeading.isEmpty());
}
} // namespace
