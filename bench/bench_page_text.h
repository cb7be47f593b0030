// The message page both text benchmarks reveal: 17 x 29 full-width characters, each line with a
// ruby group, a coloured word, an opening bracket and a closing mark that hangs or breaks; and
// the fonts both load, with the grid fonts' pictures a game folder holds.
#pragma once

#include <string>

#include "tests/support/GxUIHarness.h"

namespace benchtext {

inline std::u16string PageText()
{
    const std::u16string line =
        u"≪漢字／かんじ≫のよみかた%a(0xFF8040)色付き%aの言葉「かぎかっこ」とくてんです。ああ";
    std::u16string s;
    for (int i = 0; i < 17; ++i) s += line;
    return s;
}

// The harness's fonts, after writing the grid fonts' pictures at their grids' sizes: without
// them each load logs an error, and a benchmark that logs one fails.
inline bool LoadFonts(gxtest::UIHarness& h)
{
    if (!h.WritePicture("fonts/FONT16SYS.png", gxtest::TestPicture(128, 96, 0xFFFFFFFFu)) ||
        !h.WritePicture("fonts/FONT8NUM.png", gxtest::TestPicture(56, 64, 0xFFFFFFFFu)) ||
        !h.WritePicture("fonts/FONT22NUM.png", gxtest::TestPicture(110, 64, 0xFFFFFFFFu)))
        return false;
    h.LoadFonts();
    return true;
}

}  // namespace benchtext
