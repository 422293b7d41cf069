#include "editor/ConsoleLookAndFeel.h"
#include "editor/OptionsKeyPixels.h"
#include "editor/desk/DeskHeader.h"
#include "editor/desk/DeskView.h"
#include <iostream>
#include <map>
#include <vector>

// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include "AppRun.h"
#include "AppWindow.h"
#include "X11Windows.h"

// The looks a user meets in the real application under Xvfb, driven with xdotool: every
// popup the desks open, the preset dialog, the Options key at rest and lit, the value
// box's hover underline and the Channel's lamps. Tooltips are switched off in the seeded
// settings so that no card covers what a screenshot measures.
using namespace corvane::test;

namespace
{
const juce::Colour lampOrange { 0xffffa033 };
const juce::Colour channelAccent { 0xffff6a3a };

struct MenuLook
{
    juce::Colour ground, highlight;
    int highlightHeight = 0;
};

std::ostream& operator<< (std::ostream& out, const MenuLook& look)
{
    return out << "ground " << look.ground.toDisplayString (false) << ", highlight " << look.highlight.toDisplayString (false)
               << " " << look.highlightHeight << " px high";
}

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
}

using editor_test::meanLuma;
using editor_test::pitContrast;

// The look of a menu whose last item is under the mouse: its ground, inside the top border
// (clear of ticks and texts), and the highlight's colour and height in a column near the
// right edge, found from the bottom up as the first strongly coloured run.
MenuLook measureMenu (const juce::Image& menu)
{
    MenuLook look;
    const int column = menu.getWidth() - 8;
    look.ground = menu.getPixelAt (column, 2);
    int y = menu.getHeight() - 1;

    while (y > menu.getHeight() / 2 && menu.getPixelAt (column, y).getSaturation() < 0.4f)
        --y;

    look.highlight = menu.getPixelAt (column, y - 2);

    while (y >= 0 && channelDistance (menu.getPixelAt (column, y), look.highlight) < 12)
    {
        ++look.highlightHeight;
        --y;
    }

    return look;
}

// The console's menu ground, the same highlight everywhere, one row (less the highlight's
// one-pixel inset above and below) high.
void expectOneLook (std::map<juce::String, MenuLook>& looks)
{
    for (const auto& [name, look] : looks)
    {
        EXPECT_LE (channelDistance (look.ground, moskin7::glass::palette::surface), 2) << name << ": " << look;
        EXPECT_LE (channelDistance (look.highlight, looks["options"].highlight), 2) << name << ": " << look;
        EXPECT_EQ (look.highlightHeight, corvane::CorvaneLookAndFeel::menuRowHeight - 2) << name << ": " << look;
    }
}

// A menu's name, and where and with which mouse button it is opened.
using MenuOpener = std::pair<const char*, std::pair<juce::Point<int>, int>>;

// Each command is followed by a pause for the window to draw its answer.
class PopupLooksWindow : public AppWindowTest
{
protected:
    PopupLooksWindow() { commandPauseMs = 400; }

    void SetUp() override
    {
        AppWindowTest::SetUp();
        seedQuietSharedSettings (home);
    }

    // Starts the application and, as a window manager would, gives its new window the
    // input focus (a menu closes itself while no window of the process has it).
    bool startApp() { return AppWindowTest::startApp (channelRole) && focusWindow(); }

    // Each menu opened and measured in turn, the looks kept by name; a menu that does not
    // open ends the test.
    void measureMenus (const std::vector<MenuOpener>& openers, const juce::String& prefix, std::map<juce::String, MenuLook>& looks)
    {
        for (const auto& [name, how] : openers)
        {
            const auto look = openAndMeasureMenu (how.first, how.second, prefix + name);
            ASSERT_TRUE (look.has_value()) << name << " menu did not open on one click";
            std::cout << name << " menu: " << *look << "\n";
            looks[name] = *look;
        }
    }

    // Opens a menu with one single click, puts the mouse on its last item, measures it
    // and closes it with Escape. A click that opens nothing fails the test: it is not
    // repeated.
    std::optional<MenuLook> openAndMeasureMenu (juce::Point<int> at, int button, const juce::String& name)
    {
        if (! clickInEditor (at, button))
            return std::nullopt;

        const auto menu = waitForWindow ("menu");
        if (menu == 0)
        {
            screenshot (name + "-not-opened");
            return std::nullopt;
        }

        const auto area = windowOnScreen (display, menu);
        xdotool ({ "mousemove", juce::String (area.getRight() - 20), juce::String (area.getBottom() - 10) });
        const auto look = measureMenu (screenshot (name, area));
        xdotool ({ "key", "Escape" });
        return look;
    }
};
} // namespace

TEST_F (PopupLooksWindow, ChannelDeskPopupsOptionsKeyValueUnderlineAndLamps)
{
    ASSERT_TRUE (startApp()) << logFile().loadFileAsString();

    // The Options key at rest, then lit under the mouse.
    ASSERT_TRUE (moveInEditor ({ 300, 268 }));
    const float atRest = pitContrast (screenshot ("looks-channel-1-rest"), 540);
    ASSERT_TRUE (moveInEditor (headerCapCentre (channelRole, -2)));
    const float hovered = pitContrast (screenshot ("looks-channel-2-options-hovered"), 540);
    std::cout << "Options pits against the header ground: " << atRest << " levels at rest, " << hovered << " hovered\n";
    EXPECT_GE (std::abs (atRest), 12.0f) << "the pits stand out from the ground at rest";
    EXPECT_GE (hovered, 24.0f) << "the pits light under the mouse";
    EXPECT_GE (hovered - atRest, 12.0f);

    // The value box underlines itself while the mouse is over it, and only then.
    const juce::Rectangle<int> underlineBand { 48, 418, 60, 6 };
    ASSERT_TRUE (moveInEditor ({ 300, 268 }));
    const float before = meanLuma (screenshot ("looks-channel-3-value-box-rest"), underlineBand);
    ASSERT_TRUE (moveInEditor ({ 78, 408 }));
    const float over = meanLuma (screenshot ("looks-channel-4-value-box-hovered"), underlineBand);
    ASSERT_TRUE (moveInEditor ({ 300, 268 }));
    const float after = meanLuma (screenshot ("looks-channel-5-value-box-left"), underlineBand);
    std::cout << "value box underline band: " << before << " at rest, " << over << " hovered, " << after << " after\n";
    EXPECT_GT (over, before + 2.0f) << "the underline shows at once on hover";
    EXPECT_NEAR (after, before, 0.5f) << "and goes when the mouse leaves";

    // Every popup of the desk in one look.
    std::map<juce::String, MenuLook> looks;
    const std::vector<MenuOpener> openers {
        { "knob", { { 78, 352 }, 3 } },
        { "key", { { 376, 332 }, 3 } },
        { "group", { { 40, 77 }, 1 } },
        { "options", { headerCapCentre (channelRole, -2), 1 } },
    };

    ASSERT_NO_FATAL_FAILURE (measureMenus (openers, "looks-channel-menu-", looks));

    expectOneLook (looks);

    // Mute and Solo light in the bay's lamp colour, not the Channel accent.
    ASSERT_TRUE (clickInEditor ({ 376, 332 }));
    ASSERT_TRUE (clickInEditor ({ 376, 372 }));
    ASSERT_TRUE (moveInEditor ({ 300, 268 }));
    const auto lit = screenshot ("looks-channel-6-mute-solo-lit");

    for (const auto& [key, lamp] : { std::pair { "mute", channelMuteLamp }, { "solo", { 362, 374, 28, 11 } } })
    {
        const auto centre = lit.getPixelAt (lamp.getCentreX(), lamp.getCentreY());
        std::cout << key << " lamp centre: " << centre.toDisplayString (false) << "\n";
        EXPECT_LT (channelDistance (centre, lampOrange), channelDistance (centre, channelAccent)) << key;
        EXPECT_GT (centre.getGreen(), 110) << key << " lamp is orange (the Channel accent has green 0x6a)";
    }
}

TEST_F (PopupLooksWindow, BusDeskPopupsAndThePresetDialogShareTheConsoleLook)
{
    ASSERT_TRUE (startApp()) << logFile().loadFileAsString();
    ASSERT_TRUE (clickInEditor (headerCapCentre (channelRole, 1)));
    ASSERT_TRUE (waitForRole (busRole, 15000)) << "the BUS cap's single click was lost";

    ASSERT_TRUE (moveInEditor ({ 20, 690 }));
    const float atRest = pitContrast (screenshot ("looks-bus-1-rest"), 940);
    ASSERT_TRUE (moveInEditor (headerCapCentre (busRole, -2)));
    const float hovered = pitContrast (screenshot ("looks-bus-2-options-hovered"), 940);
    std::cout << "Bus Options pits against the header ground: " << atRest << " levels at rest, " << hovered << " hovered\n";
    EXPECT_GE (std::abs (atRest), 12.0f);
    EXPECT_GE (hovered, 24.0f);
    EXPECT_GE (hovered - atRest, 12.0f);

    std::map<juce::String, MenuLook> looks;
    const std::vector<MenuOpener> openers {
        { "knob", { { 626, 580 }, 3 } },
        { "switch", { { 360, 668 }, 3 } },
        { "options", { headerCapCentre (busRole, -2), 1 } },
        { "preset", { headerCapCentre (busRole, -1), 1 } },
    };

    ASSERT_NO_FATAL_FAILURE (measureMenus (openers, "looks-bus-menu-", looks));

    expectOneLook (looks);

    // "Save preset..." by keyboard: the dialog takes the menus' ground and the desk font.
    ASSERT_TRUE (clickInEditor (headerCapCentre (busRole, -1)));
    ASSERT_NE (waitForWindow ("menu"), 0u) << "the preset menu did not open on one click";
    ASSERT_TRUE (xdotool ({ "key", "Up", "Up", "Return" }));
    const auto dialogWindow = waitForWindow ("Save preset");
    ASSERT_NE (dialogWindow, 0u);
    juce::Thread::sleep (300);
    const auto dialog = screenshot ("looks-bus-save-dialog", windowOnScreen (display, dialogWindow));
    const auto ground = dialog.getPixelAt (12, dialog.getHeight() / 2);
    std::cout << "dialog ground " << ground.toDisplayString (false) << "\n";
    EXPECT_LE (channelDistance (ground, looks["options"].ground), 2) << "the dialog's ground is the menus'";
    xdotool ({ "key", "Escape" });
}
