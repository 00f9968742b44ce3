// Keeping a window inside the screen's available area.
#include "platform/OnScreen.h"

#include "TestSupport.h"

TEST(OnScreen, AWindowPastAnEdgeMovesJustInside)
{
    // A 1280 x 1024 screen with a 30-pixel panel at the top.
    const QRect area(0, 30, 1280, 994);
    // QRect takes left, top, width and height; only the top left corner is compared.
    struct Case { const char *name; QRect outer; QPoint expected; };
    // A 600 x 500 window fits while its left is at most 1280 - 600 = 680 and its top at most 30 +
    // 994 - 500 = 524. One 1400 wide cannot fit, so the left edge at 0 wins over the right one.
    const Case cases[] = {
        {"inside stays", {100, 100, 600, 500}, {100, 100}},
        {"touching the corner stays", {680, 524, 600, 500}, {680, 524}},
        {"past the right edge", {1000, 100, 600, 500}, {680, 100}},
        {"past the bottom", {100, 900, 600, 500}, {100, 524}},
        {"left of the screen", {-50, 100, 600, 500}, {0, 100}},
        {"under the panel", {100, 0, 600, 500}, {100, 30}},
        {"past two edges", {2000, 2000, 600, 500}, {680, 524}},
        {"wider than the screen keeps its left edge in", {300, 100, 1400, 500}, {0, 100}},
        {"taller than the screen keeps its title bar in", {100, 200, 600, 1100}, {100, 30}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::keptOnScreen(c.outer, area), c.expected) << c.name;
}
