#include "app/OnScreenKeeper.h"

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
