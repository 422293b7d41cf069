#include "app/OnScreenKeeper.h"
#include "app/X11WorkArea.h"

#include <gtest/gtest.h>

// Where the window goes: the least move that puts it inside the work area, and, when a side
// is larger than the area, its left or top edge on the area's (the title bar stays
// reachable).
TEST (OnScreenKeeper, TheLeastMoveInsideTheAreaAndTheTopLeftCornerWhenASideDoesNotFit)
{
    const juce::Rectangle<int> laptop { 0, 0, 1366, 768 }, secondDisplay { 1366, -200, 1920, 1080 };

    const struct
    {
        const char* what;
        juce::Rectangle<int> frame, area;
        juce::Point<int> placed;
    } cases[] = {
        { "wholly inside stays", { 100, 20, 948, 734 }, laptop, { 100, 20 } },
        { "past the bottom moves up", { 409, 152, 948, 734 }, laptop, { 409, 34 } },
        { "past the right and bottom corner", { 900, 500, 948, 734 }, laptop, { 418, 34 } },
        { "above and left of the area", { -50, -20, 500, 400 }, laptop, { 0, 0 } },
        { "exactly the area's size", { 10, 10, 1366, 768 }, laptop, { 0, 0 } },
        { "taller than the area keeps its top", { 100, 300, 600, 900 }, laptop, { 100, 0 } },
        { "wider than the area keeps its left", { 500, 100, 1500, 500 }, laptop, { 0, 100 } },
        { "a display with a negative origin", { 2800, -300, 948, 734 }, secondDisplay, { 2338, -200 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (corvane::app::placeInside (c.frame, c.area), c.placed) << c.what;
}

// The window manager's work area narrows the display's user area (a panel at the bottom,
// one at the left of a second display); none, or one that misses the display, leaves the
// user area whole.
TEST (OnScreenKeeper, TheWorkAreaNarrowsTheUserAreaItMeets)
{
    const juce::Rectangle<int> laptop { 0, 0, 1366, 768 }, secondDisplay { 1366, 0, 1920, 1080 };
    const auto acrossBoth = std::make_optional<juce::Rectangle<int>> (48, 0, 3238, 1040);

    const struct
    {
        const char* what;
        juce::Rectangle<int> userArea;
        std::optional<juce::Rectangle<int>> workArea;
        juce::Rectangle<int> kept;
    } cases[] = {
        { "no window manager", laptop, std::nullopt, laptop },
        { "a panel at the bottom", laptop, juce::Rectangle<int> (0, 0, 1366, 728), { 0, 0, 1366, 728 } },
        { "the work area spans both displays", secondDisplay, acrossBoth, { 1366, 0, 1920, 1040 } },
        { "the work area spans both displays, the first", laptop, acrossBoth, { 48, 0, 1318, 768 } },
        { "a work area off this display", secondDisplay, juce::Rectangle<int> (0, 0, 1366, 728), secondDisplay },
        { "an empty work area", laptop, juce::Rectangle<int> (0, 0, 0, 0), laptop },
    };

    for (const auto& c : cases)
        EXPECT_EQ (corvane::app::areaToKeepInside (c.userArea, c.workArea), c.kept) << c.what;
}

// The property's x, y, width, height per desktop: the current desktop's, desktop 0's when
// the current one is not listed, none when the list is shorter than one area.
TEST (OnScreenKeeper, TheWorkAreaOfTheCurrentDesktopFromTheProperty)
{
    const long twoDesktops[] = { 0, 0, 1366, 728, 0, 30, 1366, 738 };

    const struct
    {
        const char* what;
        unsigned long count;
        long desktop;
        std::optional<juce::Rectangle<int>> area;
    } cases[] = {
        { "desktop 0", 8, 0, juce::Rectangle<int> (0, 0, 1366, 728) },
        { "desktop 1", 8, 1, juce::Rectangle<int> (0, 30, 1366, 738) },
        { "a desktop past the list", 8, 5, juce::Rectangle<int> (0, 0, 1366, 728) },
        { "a negative desktop", 8, -1, juce::Rectangle<int> (0, 0, 1366, 728) },
        { "desktop 1 cut short", 7, 1, juce::Rectangle<int> (0, 0, 1366, 728) },
        { "too few items", 3, 0, std::nullopt },
        { "no items", 0, 0, std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (corvane::app::workAreaOfDesktop (twoDesktops, c.count, c.desktop), c.area) << c.what;
}
