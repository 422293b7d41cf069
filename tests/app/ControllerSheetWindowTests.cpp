// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include "AppRun.h"
#include "AppWindow.h"
#include "X11Windows.h"

using namespace corvane::test;

namespace
{
// The controller sheet's list on the Bus desk at scale 1, in editor pixels: eleven rows of
// 32 of the twenty controls, "Mix" the bottom one while the list is at its top.
const juce::Rectangle<int> sheetList { 56, 212, 547, 352 };
constexpr int rowHeight = 32, mixRow = 10;

class ControllerSheetWindow : public AppWindowTest
{
protected:
    ControllerSheetWindow() { commandPauseMs = 400; }

    // Tooltips off: the hovered row's tooltip, shown or not by the time of the first
    // screenshot, would count as the list moving.
    void SetUp() override
    {
        AppWindowTest::SetUp();
        seedQuietSharedSettings (home);
    }
};
} // namespace

// The Options menu's "Controller..." opens the sheet; a click on "Mix", the list's bottom
// row and wholly visible, selects it where it stands: the rows above it do not move, so the
// row under the pointer is still the one clicked.
TEST_F (ControllerSheetWindow, AClickOnTheBottomRowSelectsItWhereItStands)
{
    seedRole (busRole);
    ASSERT_TRUE (startApp (busRole)) << logFile().loadFileAsString();
    ASSERT_TRUE (focusWindow());
    ASSERT_TRUE (openControllerSheet()) << "the controller sheet did not open";

    const juce::Point<int> mix { sheetList.getCentreX() - 100, sheetList.getY() + mixRow * rowHeight + rowHeight / 2 };
    ASSERT_TRUE (moveInEditor (mix));
    juce::Thread::sleep (600);
    const auto hovered = screenshot ("sheet-1-mix-hovered");
    ASSERT_TRUE (xdotool ({ "click", "1" }));
    juce::Thread::sleep (400);
    const auto clicked = screenshot ("sheet-2-mix-clicked");

    const auto rowsAbove = sheetList.withHeight (mixRow * rowHeight);
    EXPECT_EQ (changedPixels (hovered, clicked, rowsAbove), 0) << "the list moved under the pointer";
    EXPECT_GT (changedPixels (hovered, clicked, sheetList.withTrimmedTop (mixRow * rowHeight)), 0) << "the clicked row shows its selection";
}
