/*
 * Checks how the shortcut sheet's look rewrites key names, lays rows out in columns and paints
 * them. The layout tests build rows with makeList, pass them to layoutRows and read both the
 * returned Layout and the metrics that call leaves selected in the look. The snapshot test shows a
 * real sheet over a flat-coloured editor, samples its pixels and leaves the images as PNG files in
 * CORVANE_TEST_OUTPUT_DIR.
 */
#include "family/ShortcutSheetLook.h"

#include <gtest/gtest.h>

namespace
{
using ostrel::family::ShortcutSheetLook;
using ostrel::family::makeShortcutSheetLook;
using moskin7::ui::ShortcutList;
using moskin7::ui::ShortcutSheet;

struct TextCase
{
    const char* in;
    const char* out;
};

TEST (ShortcutSheetLookText, FormatShortcut)
{
    // Modifiers are joined to what follows with a plus, CMD reads as Ctrl, and extra spaces
    // collapse. A capital letter after modifiers counts as a key, so CTRL SHIFT A gives
    // Ctrl+Shift+A, while the small a in the CTRL ALT SHIFT row keeps its space.
    const TextCase cases[] = {
        { "SHIFT + wheel", "Shift+wheel" },
        { "CMD + click", "Ctrl+click" },
        { "ALT + wheel on a fader", "Alt+wheel on a fader" },
        { "ENTER / F2", "Enter / F2" },
        { "LEFT / RIGHT", "Left / Right" },
        { "CTRL SHIFT A", "Ctrl+Shift+A" },
        { "CMD M", "Ctrl+M" },
        { "ARROWS", "Arrows" },
        { "Double-click", "Double-click" },
        { "Drag", "Drag" },
        { "?", "?" },
        { "  SHIFT   + drag ", "Shift+drag" },
        { "F12", "F12" },
        { "ESC, ENTER", "Esc, Enter" },
        { "CTRL ALT SHIFT a", "Ctrl+Alt+Shift a" },
        { "PAGE UP", "Page Up" },
        { "MODE: A", "Mode: a" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ShortcutSheetLook::formatShortcut (c.in), juce::String (c.out)) << c.in;
}

TEST (ShortcutSheetLookText, FormatActionTextAndCapitalize)
{
    // Key names are rewritten as whole words only, so SHIFTED and xSHIFT stay. Names after a
    // semicolon or comma change, whereas SHIFT after the colon in the Mode row keeps its capitals.
    const TextCase actions[] = {
        { "Nudge one grid step; SHIFT = fine", "Nudge one grid step; Shift = fine" },
        { "Rename the track; ENTER commits, ESC cancels", "Rename the track; Enter commits, Esc cancels" },
        { "Mode: SHIFT stays", "Mode: SHIFT stays" },
        { "Toggle the EQ", "Toggle the EQ" },
        { "SHIFTED stays, xSHIFT stays", "SHIFTED stays, xSHIFT stays" },
    };

    for (const auto& c : actions)
        EXPECT_EQ (ShortcutSheetLook::formatActionText (c.in), juce::String (c.out)) << c.in;

    EXPECT_EQ (ShortcutSheetLook::capitalizeToken ("CONTROLS"), "Controls");
    EXPECT_EQ (ShortcutSheetLook::capitalizeToken ("Bus desk"), "Bus desk");
    // The two bytes are one accented capital in UTF-8, so lowering must work on characters, not
    // bytes, and leave the first one alone.
    EXPECT_EQ (ShortcutSheetLook::capitalizeToken (juce::String::fromUTF8 ("\xc3\x89TAGE")), juce::String::fromUTF8 ("\xc3\x89tage"));
    EXPECT_TRUE (ShortcutSheetLook::isModifierToken ("CMD"));
    EXPECT_FALSE (ShortcutSheetLook::isModifierToken ("ESC"));
    EXPECT_EQ (ShortcutSheetLook::keyDisplayName ("BACKSPACE"), "Backspace");
    EXPECT_TRUE (ShortcutSheetLook::keyDisplayName ("Esc").isEmpty());
}

ShortcutList makeList (int sections, int rowsPerSection, const juce::String& keyText = "CTRL S")
{
    ShortcutList list;
    for (int s = 0; s < sections; ++s)
    {
        // The section is set on the list before its rows, since add() is given none. makeList (3,
        // 2) thus yields six rows, with the third section starting at row 4.
        list.section = "SECTION " + juce::String (s);
        for (int r = 0; r < rowsPerSection; ++r)
            list.add ({}, keyText, "Action " + juce::String (s) + "." + juce::String (r));
    }
    return list;
}

int columnCount (const ShortcutSheetLook::Layout& layout)
{
    int firsts = 0;
    for (const auto& item : layout.items)
        firsts += item.firstInColumn ? 1 : 0;
    return firsts;
}

TEST (ShortcutSheetLookLayout, MetricsFollowTheSheetHeight)
{
    auto look = makeShortcutSheetLook (ostrel::family::ShortcutSheetPalette {});
    look->compactBelowHeight = 543;
    const auto rows = makeList (1, 3).rows;

    // The limit is exclusive: 542 is below 543 and picks the compact rows of 20, while 543 keeps
    // the regular 24. layoutRows makes the choice, so the metrics are read after it.
    look->layoutRows ({ 0, 0, 900, 542 }, rows);
    EXPECT_TRUE (look->isCompactInUse());
    EXPECT_EQ (look->metricsInUse().rowHeight, 20);

    look->layoutRows ({ 0, 0, 900, 543 }, rows);
    EXPECT_FALSE (look->isCompactInUse());
    EXPECT_EQ (look->metricsInUse().rowHeight, 24);

    // A later heading is two rows high in both sets, 48 or 40, so what follows it stays on the row
    // grid.
    for (const auto* m : { &look->metrics, &look->compact })
        EXPECT_EQ (m->headingHeight, 2 * m->rowHeight);
}

TEST (ShortcutSheetLookLayout, TwoColumnsWhenTheyFitOneOtherwise)
{
    auto look = makeShortcutSheetLook (ostrel::family::ShortcutSheetPalette {});
    const auto rows = makeList (2, 4).rows;

    const auto wide = look->layoutRows ({ 0, 0, 1200, 700 }, rows);
    EXPECT_EQ (columnCount (wide), 2);
    EXPECT_EQ (wide.items[0].title, "SECTION 0");
    // Items hold headings as well as rows: heading 0, its rows 1 to 4, then the second heading at
    // 5, which here opens the right column.
    EXPECT_GT (wide.items[5].x, 0);

    const auto narrow = look->layoutRows ({ 0, 0, 420, 700 }, rows);
    EXPECT_EQ (columnCount (narrow), 1);
    EXPECT_EQ (narrow.items[0].height, look->metrics.firstHeadingHeight);
    EXPECT_EQ (narrow.items[5].height, look->metrics.headingHeight);
    EXPECT_EQ (narrow.listHeight, 30 + 48 + 8 * 24);

    // One section cannot be shared between columns, so width alone does not bring a second one.
    const auto single = look->layoutRows ({ 0, 0, 2000, 700 }, makeList (1, 10).rows);
    EXPECT_EQ (columnCount (single), 1);

    // The card is centred and holds the viewport.
    EXPECT_EQ (wide.card.getCentreX(), 600);
    EXPECT_TRUE (wide.card.contains (wide.viewport));
}

TEST (ShortcutSheetLookLayout, BalancedSplit)
{
    ShortcutSheetLook::Metrics m;
    const std::vector<ShortcutSheetLook::Section> sections { { "A", 0, 6 }, { "B", 6, 2 }, { "C", 8, 2 }, { "D", 10, 2 } };
    const auto split = ShortcutSheetLook::chooseColumnSplit (sections, m);
    // The index is the first section of the right column. Splitting at 1 gives heights 174 and
    // 270, splitting at 2 gives 270 and 174; the tallest column is the same, and the earlier split
    // wins the tie.
    EXPECT_EQ (split.index, 1);
    EXPECT_EQ (split.leftHeight, 30 + 6 * 24);
    EXPECT_EQ (split.rightHeight, 30 + 48 * 2 + 6 * 24);

    const auto grouped = ShortcutSheetLook::groupSections (makeList (3, 2).rows);
    ASSERT_EQ (grouped.size(), 3u);
    EXPECT_EQ (grouped[2].firstRow, 4);
    EXPECT_EQ (grouped[2].rowCount, 2);
}

TEST (ShortcutSheetLookLayout, ScrollingListShowsWholeRows)
{
    auto look = makeShortcutSheetLook (ostrel::family::ShortcutSheetPalette {});
    const auto rows = makeList (1, 60).rows;
    const auto layout = look->layoutRows ({ 0, 0, 700, 600 }, rows);
    const auto& m = look->metrics;

    EXPECT_GT (layout.listHeight, layout.viewport.getHeight());
    // Past the first heading the visible height is a whole number of rows, so the unscrolled list
    // does not end in a cut row.
    EXPECT_EQ ((layout.viewport.getHeight() - m.firstHeadingHeight) % m.rowHeight, 0);
    EXPECT_LE (layout.card.getHeight(), (int) (600 * m.maxHeightFraction));
    // The scroll bar's allowance widens the viewport past the list.
    EXPECT_EQ (layout.viewport.getWidth(), layout.listWidth + m.scrollBarThickness + 2);
}

TEST (ShortcutSheetLookLayout, KeyColumnWidthsStayWithinLimits)
{
    auto look = makeShortcutSheetLook (ostrel::family::ShortcutSheetPalette {});
    EXPECT_EQ (look->keyColumnWidth (makeList (1, 2, "S").rows, 0, 2), 110);
    // Both ends of the clamp: a single letter is widened to 110, and 200 characters are held at
    // 240.
    EXPECT_EQ (look->keyColumnWidth (makeList (1, 2, juce::String::repeatedString ("WORD ", 40)).rows, 0, 2), 240);
}

struct SnapshotFixture : ::testing::Test
{
    juce::File outputDir { CORVANE_TEST_OUTPUT_DIR };

    juce::Image render (ShortcutSheet& sheet, juce::Component& editor, const juce::String& fileName)
    {
        // Scale 1 makes image pixels match editor coordinates. The sheet appears in the picture
        // because showOver has put it over the editor.
        auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        outputDir.createDirectory();
        juce::FileOutputStream out (outputDir.getChildFile (fileName));
        // JUCE opens an existing file for appending, so without the rewind and truncation a second
        // run would add its PNG after the old one.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
        juce::ignoreUnused (sheet);
        return image;
    }
};

struct DeskBackground : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff3a4a5a));
        g.setColour (juce::Colours::orange);
        g.fillRect (getLocalBounds().reduced (40));
    }
};

TEST_F (SnapshotFixture, SheetDrawnInTheFamilyLook)
{
    DeskBackground editor;
    editor.setSize (940, 700);

    ShortcutList list;
    list.section = "DESK";
    list.addKey (juce::KeyPress ('S', 0, 's'), "Solo this channel");
    list.addKey (juce::KeyPress ('M', 0, 'm'), "Mute; ESC clears all");
    list.add ({}, "CTRL SHIFT A", "Select every channel");
    list.add ({}, "ENTER / F2", "Rename the track; ENTER commits, ESC cancels");
    list.section = "VIEW";
    list.add ({}, "?", "Show this guide");
    list.add ({}, "CMD M", "Toggle the meters");
    list.addControlRows();

    auto look = makeShortcutSheetLook (ostrel::family::ShortcutSheetPalette {});
    look->compactBelowHeight = 543;
    ShortcutSheet sheet;
    sheet.showOver (editor, look, list);

    const auto image = render (sheet, editor, "shortcut-sheet-regular.png");
    const auto card = sheet.getCardBounds();
    EXPECT_EQ (columnCount (look->layoutRows (editor.getLocalBounds(), sheet.getList().rows)), 2);

    // Veil over the editor: black at 140 over the orange.
    const auto veiled = image.getPixelAt (60, 60);
    // Orange has full red, so 255 * 115 / 255 leaves 115 under the veil.
    EXPECT_NEAR (veiled.getRed(), 0xff * (255 - 140) / 255, 3);
    // The card's own gradient near its top.
    EXPECT_NEAR (image.getPixelAt (card.getX() + 3, card.getY() + 20).getRed(), 0x1b, 1);

    // Compact metrics on a low editor, rows cut by the scrolling list hidden.
    editor.setSize (700, 400);
    EXPECT_TRUE (look->isCompactInUse());
    auto& viewport = sheet.getViewport();
    ASSERT_GT (sheet.getList().getHeight(), viewport.getHeight());
    viewport.setViewPosition (0, 30);
    const auto scrolled = render (sheet, editor, "shortcut-sheet-compact-scrolled.png");

    // scrollY 30 is half a compact row past the first heading: its visible half is covered.
    const auto v = viewport.getBounds();
    // Half of a 20 pixel row is 10 lines. Stepping x by 7 samples the first 200 pixels, where
    // uncovered text would show up as bright pixels.
    for (int y = v.getY(); y < v.getY() + 10; ++y)
        for (int x = v.getX(); x < v.getX() + 200; x += 7)
            EXPECT_LT (scrolled.getPixelAt (x, y).getBrightness(), 0.15f) << x << "," << y;
}
} // namespace

namespace
{
TEST (ShortcutSheetLookFace, PaletteFollowsTheFace)
{
    ostrel::family::Face face;
    face.accent = juce::Colour (0xffe0a030);
    face.grey = juce::Colour (0xff606060);
    face.tuning[16] = 0.5f;

    const auto look = makeShortcutSheetLook (face);
    // The heading is compared with what lightColour returns, not with the accent itself.
    EXPECT_EQ (look->palette.heading.getARGB(), face.lightColour (false, false).getARGB());
    EXPECT_EQ (look->palette.grey.getARGB(), 0xff606060u);
    EXPECT_FLOAT_EQ (look->palette.keyTowardsLightGrey, 0.5f);
    EXPECT_EQ (look->palette.nearWhite.getARGB(), face.nearWhite.getARGB());
    EXPECT_EQ (look->palette.whiteVeil.getARGB(), face.whiteVeil.getARGB());
}
} // namespace
