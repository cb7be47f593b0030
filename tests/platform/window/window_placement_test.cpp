// The main window's first size and place: the largest 4:3 client whose frame fits the usable
// desktop, at most the picture's own 1024 x 768, centred with its frame.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/GxWindowPlacement.h"

namespace {

struct Case
{
    const char* name;
    GxWindowRect work;
    GxWindowRect frame;  // left, top, right, bottom
    GxWindowPlacement want;
};

// A frame with a 23-pixel title bar and one-pixel borders, as a window manager's.
constexpr GxWindowRect kTitled{1, 23, 1, 1};

TEST(WindowPlacement, LargestPictureShapeWhoseFrameFitsTheUsableArea)
{
    const Case cases[] = {
        // The common laptop panel less a 28-pixel panel: 716 rows for the client, 714 of them used.
        {"1366x740", {0, 0, 1366, 740}, kTitled, {207, 24, 952, 714}},
        {"1024x700", {0, 0, 1024, 700}, kTitled, {62, 23, 900, 675}},
        {"800x560", {0, 0, 800, 560}, kTitled, {44, 24, 712, 534}},
        // Room to spare: the picture's own size, never larger.
        {"1920x1050", {0, 0, 1920, 1050}, kTitled, {448, 152, 1024, 768}},
        // Exactly room for the frame around the full size.
        {"1026x792", {0, 0, 1026, 792}, kTitled, {1, 23, 1024, 768}},
        // No frame (no window manager): the full size fits 1366 x 768 to the row.
        {"1366x768 unframed", {0, 0, 1366, 768}, {}, {171, 0, 1024, 768}},
        // A panel above: the area's own origin counts.
        {"panel on top", {0, 28, 1366, 768}, kTitled, {207, 52, 952, 714}},
        {"second display", {1920, 0, 3286, 740}, kTitled, {2127, 24, 952, 714}},
        // Nothing known of the desktop: the picture's size.
        {"no area", {}, kTitled, {0, 0, 1024, 768}},
        // Too small for a step: one step, its frame's corner on the area.
        {"tiny", {10, 10, 12, 30}, kTitled, {11, 33, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GxWindowPlacement got = GxPlaceMainWindow(c.work, c.frame, 1024, 768);
        EXPECT_EQ(got, c.want) << got.x << "," << got.y << " " << got.width << "x" << got.height;
        if (c.work.right > c.work.left && got.width > 4) {
            // The frame inside the area, and the picture's shape exactly.
            EXPECT_GE(got.x - c.frame.left, c.work.left);
            EXPECT_GE(got.y - c.frame.top, c.work.top);
            EXPECT_LE(got.x + got.width + c.frame.right, c.work.right);
            EXPECT_LE(got.y + got.height + c.frame.bottom, c.work.bottom);
            EXPECT_EQ(got.width * 3, got.height * 4);
        }
    }
}

TEST(WindowPlacement, OtherPictureShapesKeepTheirOwn)
{
    // 640 x 480 (4:3 in steps of 160) and 1280 x 720 (16:9 in steps of 80).
    EXPECT_EQ(GxPlaceMainWindow({0, 0, 1920, 1050}, kTitled, 640, 480), (GxWindowPlacement{640, 296, 640, 480}));
    const GxWindowPlacement wide = GxPlaceMainWindow({0, 0, 1366, 740}, kTitled, 1280, 720);
    EXPECT_EQ(wide.width * 9, wide.height * 16);
    EXPECT_EQ(wide, (GxWindowPlacement{51, 25, 1264, 711}));
    EXPECT_EQ(GxPlaceMainWindow({0, 0, 1024, 600}, kTitled, 1280, 720), (GxWindowPlacement{8, 27, 1008, 567}));
}

}  // namespace
