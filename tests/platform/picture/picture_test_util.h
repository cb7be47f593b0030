// What the picture tests share: a picture whose JPEG stays nearly exact, and how far two pixels lie
// apart.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "tests/support/GxPictureWriter.h"

namespace picturetest {

inline int Distance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int s = 0; s < 32; s += 8)
        most = std::max(most, std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255)));
    return most;
}

// A picture of four flat 16 x 16 quadrants (JPEG keeps flat blocks nearly exact).
inline gxtest::TestPicture Quadrants()
{
    gxtest::TestPicture p(32, 32);
    const uint32_t colors[4] = {0xFFC02010, 0xFF10C020, 0xFF2010C0, 0xFF808080};
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) p.At(x, y) = colors[(y / 16) * 2 + x / 16];
    return p;
}

}  // namespace picturetest
