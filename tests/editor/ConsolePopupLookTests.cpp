/*
 * Checks the console look of popup menus and the Save dialog at two levels. The plain tests call
 * the look and feel directly: they ask it for row sizes and draw a sheet of menu items into an
 * image whose pixels they then sample. The on-screen fixture opens real menus from both desks and
 * examines the windows that JUCE puts on the desktop. Its tests skip themselves outside a window
 * child, so the last test starts that child with a filter that selects them. Menus open and close
 * through the message loop, which is why the fixture pumps messages between its steps.
 */
#include "BusTestSupport.h"

#include "editor/ConsoleLookAndFeel.h"
#include "editor/PluginEditor.h"
#include "editor/desk/BusDeskView.h"
#include "editor/desk/ChannelDeskView.h"
#include "family/art/Store.h"
#include "support/TempHome.h"
#include "support/WindowTestRun.h"

#include <gtest/gtest.h>

#include <set>

// The console look of the popup menus and the preset dialogs: headless drawing and sizes,
// and, in a child under its own Xvfb (an alert window needs a screen), every menu the
// desks open and the Save dialog, each found on the desktop and photographed.
namespace
{
using corvane::CorvaneLookAndFeel;
namespace palette = moskin7::glass::palette;

const juce::Colour busAccent { 0xffffa033 };

// The colour expected where a highlighted row covers the ground. Alpha 0xe6 is 230 of 255, so
// about 90 % of the accent and 10 % of the ground remain in the result.
juce::Colour highlightOver (juce::Colour ground, juce::Colour accent)
{
    return ground.overlaidWith (accent.withAlpha (static_cast<juce::uint8> (0xe6)));
}

// The largest difference in any one of red, green and blue; alpha is ignored. For example (10, 20,
// 30) against (12, 20, 25) gives 5.
int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
}

TEST (ConsolePopupLook, EveryItemIsOneRowHighWhateverTheOpenerAsks)
{
    CorvaneLookAndFeel look;

    // Zero and negative heights stand beside ordinary ones, because the look has to ignore the
    // request whatever it is. Were the asked height used, 17 and 48 would give rows of different
    // heights.
    for (int asked : { 0, -1, 17, 32, 48 })
    {
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize ("Learn controller", false, asked, w, h);
        EXPECT_EQ (h, CorvaneLookAndFeel::menuRowHeight) << "asked " << asked;
        EXPECT_GT (w, look.getPopupMenuFont().getStringWidth ("Learn controller"));
        look.getIdealPopupMenuItemSize ({}, true, asked, w, h);
        EXPECT_EQ (h, CorvaneLookAndFeel::menuSeparatorHeight) << "asked " << asked;
    }

    // A combo box asks for rows as tall as its label; its options ask for nothing.
    juce::ComboBox box;
    juce::Label label;
    box.setBounds (0, 0, 150, 32);
    label.setBounds (0, 0, 150, 32);
    EXPECT_EQ (look.getOptionsForComboBoxPopupMenu (box, label).getStandardItemHeight(), 0);
    EXPECT_EQ (look.getOptionsForComboBoxPopupMenu (box, label).getTargetComponent(), &box);
}

// A menu drawn item by item as the framework's menu window draws it, at scale 1.
TEST (ConsolePopupLook, MenuSheetDrawsTheGlassGroundARoundedAccentHighlightAndInkText)
{
    CorvaneLookAndFeel look;
    look.setAccentColour (busAccent, busAccent.brighter());
    constexpr int width = 200, row = CorvaneLookAndFeel::menuRowHeight;
    const int border = look.getPopupMenuBorderSize();

    struct Entry
    {
        const char* text;
        bool separator, active, highlighted, ticked, submenu, header;
    };
    const Entry entries[] = {
        { "User", false, true, false, false, false, true },
        { "Default", false, true, false, true, false, false },
        { "Mix Bus Glue", false, true, true, false, false, false },
        { "", true, true, false, false, false, false },
        { "Rename preset", false, false, false, false, true, false },
        { "Show preset folder", false, true, false, false, false, false },
    };

    // The image height must add up exactly as the drawing loop below advances, or the last row
    // would not end at the bottom border. A header takes one and a half rows, a separator its own
    // height, and other entries one row.
    int height = 2 * border;
    for (const auto& e : entries)
        height += e.header ? row + row / 2 : e.separator ? CorvaneLookAndFeel::menuSeparatorHeight
                                                         : row;

    juce::Image sheet (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Rectangle<int> highlighted;
    {
        juce::Graphics g (sheet);
        look.drawPopupMenuBackground (g, width, height);
        int y = border;

        for (const auto& e : entries)
        {
            const int h = e.header ? row + row / 2 : e.separator ? CorvaneLookAndFeel::menuSeparatorHeight
                                                                 : row;
            const juce::Rectangle<int> area (border, y, width - 2 * border, h);
            juce::Graphics::ScopedSaveState state (g);
            // Each item is drawn with its own top left corner as the origin, so it gets a
            // zero-origin area. The saved state restores the origin at the end of each pass;
            // otherwise the offsets would pile up from row to row.
            g.setOrigin (area.getPosition());

            if (e.header)
                look.drawPopupMenuSectionHeader (g, area.withZeroOrigin(), e.text);
            else
                look.drawPopupMenuItem (g, area.withZeroOrigin(), e.separator, e.active, e.highlighted, e.ticked, e.submenu,
                                        e.text, {}, nullptr, nullptr);

            // Remembered in sheet coordinates, because the pixel checks read the finished image
            // and not the item's own space.
            if (e.highlighted)
                highlighted = area;
            y += h;
        }
    }
    EXPECT_TRUE (editor_test::writeSnapshot (sheet, "console-menu-sheet"));

    // This point lies in the bottom border strip, below the last row's area, so it shows the
    // background and not an item.
    EXPECT_EQ (sheet.getPixelAt (width / 2, height - border / 2 - 1), palette::surface) << "the glass ground";
    EXPECT_NE (sheet.getPixelAt (0, height / 2), palette::surface) << "an outline round the menu";

    const auto fill = highlightOver (palette::surface, busAccent);
    // Six pixels in from the right edge at mid height there is neither text nor a submenu arrow in
    // this entry, so the bare fill shows. One step per channel is allowed for rounding in the
    // blend.
    EXPECT_LE (channelDistance (sheet.getPixelAt (highlighted.getRight() - 6, highlighted.getCentreY()), fill), 1);
    EXPECT_EQ (sheet.getPixelAt (highlighted.getRight() - 6, highlighted.getY()), palette::surface) << "inset by a pixel";
    // On the first filled pixel row, two pixels from the left falls in the corner and eight pixels
    // falls past it. A square highlight would give both the same colour.
    EXPECT_NE (sheet.getPixelAt (highlighted.getX() + 2, highlighted.getY() + 1), sheet.getPixelAt (highlighted.getX() + 8, highlighted.getY() + 1))
        << "rounded corners";

    // Counts pixels close to the ink colour in the highlighted row. The distance of 40 lets in
    // softened glyph edges as well, and the threshold of 20 keeps a few stray pixels from passing
    // as text.
    int inkPixels = 0;
    for (int y = highlighted.getY(); y < highlighted.getBottom(); ++y)
        for (int x = highlighted.getX(); x < highlighted.getRight(); ++x)
            inkPixels += channelDistance (sheet.getPixelAt (x, y), palette::ink) < 40 ? 1 : 0;
    EXPECT_GT (inkPixels, 20) << "the highlighted text is ink on the accent";
}

//==============================================================================
// On a real screen: the menus the desks open are windows of the editor's look.
struct ConsolePopupsOnScreenChild : ::testing::Test
{
    void SetUp() override
    {
        // GoogleTest still calls TearDown after a skip in SetUp, so TearDown has to work with an
        // editor that was never created.
        if (! corvane::test::isWindowChild())
            GTEST_SKIP() << "runs in a child under its own Xvfb";

        ::setenv ("OSTREL_NO_UPDATE_CHECK", "1", 1);
        editor = std::make_unique<CorvaneSummingAudioProcessorEditor> (*fixture.processor);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (200);
        // A menu closes itself while no window of the process has the focus; a window
        // manager would have given it to the editor's window.
        editor->grabKeyboardFocus();
        pump (200);
    }

    void TearDown() override
    {
        // Menus go first because they draw with the look the editor owns, and the pump lets their
        // windows close before that look disappears. The art store is destroyed last, once no
        // editor can draw from it.
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
        editor.reset();
        ostrel::family::art::Store::TestAccess::destroy();
    }

    static void pump (int ms = 100) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Searches the desktop from its last component backwards for JUCE's menu window, which carries
    // the component name "menu". Returns null when no such window is visible, which checkMenu also
    // uses to prove that a menu has closed.
    static juce::Component* openMenu()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); c->getName() == "menu" && c->isVisible())
                return c;
        return nullptr;
    }

    // The open menu's look, its rows and a picture of it; then it is dismissed.
    void checkMenu (const juce::String& name)
    {
        pump (150);
        auto* menu = openMenu();
        // A failed assertion returns from this method only; the calling test carries on with its
        // next menu.
        ASSERT_NE (menu, nullptr) << name;
        EXPECT_EQ (&menu->getLookAndFeel(), &editor->getConsoleLook()) << name;

        std::multiset<int> heights;
        for (auto* item : menu->getChildren())
            heights.insert (item->getHeight());
        // Requires at least one ordinary row, since the loop below would accept a menu made of
        // separators alone, or one with no children.
        EXPECT_GT (heights.count (CorvaneLookAndFeel::menuRowHeight), 0u) << name;
        for (int h : heights)
            EXPECT_TRUE (h == CorvaneLookAndFeel::menuRowHeight || h == CorvaneLookAndFeel::menuSeparatorHeight
                         || h == CorvaneLookAndFeel::menuRowHeight * 3 / 2)
                << name << ": a row " << h << " px high";

        const auto image = menu->createComponentSnapshot (menu->getLocalBounds(), true, 1.0f);
        editor_test::writeSnapshot (image, "console-menu-" + name);
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 6, 2), palette::surface) << name;

        // Closing is asynchronous, so the pump has to run before the check. A menu left open would
        // be found again in place of the next one.
        juce::PopupMenu::dismissAllActiveMenus();
        pump (100);
        EXPECT_EQ (openMenu(), nullptr);
    }

    void rightClick (juce::Component& c)
    {
        // Calls the component's handler directly with a made-up event, so neither the real pointer
        // nor what covers the component matters.
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        c.mouseDown (editor_test::mouseEvent (c, centre, toolkit_test::rightButton));
    }

    // Declaration order matters: the home is in place before the processor is built, and the
    // editor, which refers to the processor, is destroyed before both.
    corvane::test::TempHome home;
    editor_test::ProcessorFixture fixture;
    std::unique_ptr<CorvaneSummingAudioProcessorEditor> editor;
};

TEST_F (ConsolePopupsOnScreenChild, EveryDeskMenuAndTheSaveDialogUseTheEditorsLook)
{
    auto* channel = dynamic_cast<corvane::desk::ChannelDeskView*> (editor->getView());
    ASSERT_NE (channel, nullptr);

    rightClick (corvane::desk::DeskView::TestAccess { *channel }.controls().front().knob->slider);
    checkMenu ("channel-knob");
    rightClick (*corvane::desk::ChannelDeskView::TestAccess { *channel }.bay()->cap (0));
    checkMenu ("channel-key");
    corvane::desk::DeskView::TestAccess { *channel }.groupCaption().showGroupMenu();
    checkMenu ("channel-group");
    channel->showOptionsMenu();
    checkMenu ("channel-options");

    fixture.processor->setMode (CorvaneSummingAudioProcessor::busRole);
    // The mode change reaches the editor on its next tick, which puts another desk view in place.
    // The channel pointer must not be used from here on.
    editor->tickFrame (16.0f);
    pump (200);
    auto* bus = dynamic_cast<corvane::desk::BusDeskView*> (editor->getView());
    ASSERT_NE (bus, nullptr);

    rightClick (corvane::desk::DeskView::TestAccess { *bus }.controls().front().knob->slider);
    checkMenu ("bus-knob");
    rightClick (*corvane::desk::BusDeskView::TestAccess { *bus }.moduleSwitches().front());
    checkMenu ("bus-switch");
    bus->showOptionsMenu();
    checkMenu ("bus-options");
    bus->showPresetMenu();
    checkMenu ("bus-preset");

    corvane::desk::BusDeskView::TestAccess { *bus }.presetManager().askSave();
    pump (150);
    auto* modal = juce::ModalComponentManager::getInstance();
    // Index 0 is the modal component in front, which should be the dialog just opened.
    auto* dialog = modal->getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0)) : nullptr;
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (&dialog->getLookAndFeel(), &editor->getConsoleLook()) << "the first look up the desk's parents";
    const auto image = dialog->createComponentSnapshot (dialog->getLocalBounds(), true, 1.0f);
    editor_test::writeSnapshot (image, "console-save-dialog");
    EXPECT_EQ (image.getPixelAt (12, image.getHeight() / 2), palette::surface) << "the menus' ground";

    auto& look = editor->getConsoleLook();
    EXPECT_EQ (look.getAlertWindowTitleFont().getTypefaceName(), moskin7::glass::glassFont (15.0f, true).getTypefaceName());
    EXPECT_EQ (look.getAlertWindowMessageFont().getTypefaceName(), moskin7::glass::glassFont (13.0f, false).getTypefaceName());

    auto* field = dialog->getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    // A point four pixels inside the field's right edge at half its height, clear of a short name.
    // The snapshot was taken at scale 1, so dialog coordinates are also image coordinates.
    const auto inField = field->getBounds().getTopRight().translated (-4, field->getHeight() / 2);
    EXPECT_EQ (image.getPixelAt (inField.x, inField.y), juce::Colour (0xff0b0d11)) << "a dark field on the ground";
    dialog->exitModalState (0);
    // Lets the dialog finish closing before TearDown deletes the editor whose look it uses.
    pump (100);
}

TEST (ConsolePopupsOnScreen, RunUnderXvfb)
{
    // Stops a child from starting a child of its own.
    if (corvane::test::isWindowChild())
        GTEST_SKIP();

    corvane::test::runOnScreen (1280, 900, "ConsolePopupsOnScreenChild.*");
}
} // namespace
