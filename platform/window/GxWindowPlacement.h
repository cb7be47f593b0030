// Where the main window opens: at the largest size of the picture's own shape whose frame fits
// the desktop's usable area, never larger than the picture itself, centred in that area. A
// laptop panel with a title bar above the window would otherwise push the bottom of a full-size
// window off the screen.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "platform/window/GxWindowServices.h"

// The client area of the window, in screen pixels.
struct GxWindowPlacement
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const GxWindowPlacement&) const = default;
};

// workArea: the usable desktop (GxWindowServices::GetWorkArea); frame: how far the frame reaches
// past the client area on each side (GxWindowServices::GetFrameExtents). The size is a whole
// multiple of the picture's shape (4 x 3 steps for 1024 x 768), so the picture fills it without
// bars; an area too small for even one step still gets one. An empty work area (nothing known of
// the desktop) gives the picture's own size at the origin.
inline GxWindowPlacement GxPlaceMainWindow(const GxWindowRect& workArea, const GxWindowRect& frame,
                                           int32_t pictureWidth, int32_t pictureHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0) return {};
    const int64_t workW = int64_t{workArea.right} - workArea.left, workH = int64_t{workArea.bottom} - workArea.top;
    if (workW <= 0 || workH <= 0) return GxWindowPlacement{0, 0, pictureWidth, pictureHeight};
    const int64_t frameW = int64_t{std::max(frame.left, 0)} + std::max(frame.right, 0);
    const int64_t frameH = int64_t{std::max(frame.top, 0)} + std::max(frame.bottom, 0);
    const int64_t steps = std::gcd(int64_t{pictureWidth}, int64_t{pictureHeight});
    const int64_t stepW = pictureWidth / steps, stepH = pictureHeight / steps;
    const int64_t k = std::max<int64_t>(1, std::min({steps, (workW - frameW) / stepW, (workH - frameH) / stepH}));
    const int64_t w = k * stepW, h = k * stepH;
    // The frame's outer rectangle is centred; where even that does not fit, its corner stays on
    // the area so the title bar can be reached.
    const int64_t outerX = workArea.left + std::max<int64_t>(0, (workW - (w + frameW)) / 2);
    const int64_t outerY = workArea.top + std::max<int64_t>(0, (workH - (h + frameH)) / 2);
    return GxWindowPlacement{static_cast<int32_t>(outerX + std::max(frame.left, 0)),
                             static_cast<int32_t>(outerY + std::max(frame.top, 0)), static_cast<int32_t>(w),
                             static_cast<int32_t>(h)};
}
