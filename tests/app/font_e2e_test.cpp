// The demo on a desktop whose only Japanese font is Noto Sans CJK (fontconfig given a
// configuration that lists only that font's folder): its Latin is proportional, and the engine
// sets half-width characters half an em apart. The message window's "Qセーブ" button shows a
// whole Q (its ring closed, not cut at half an em into a "C"), drawn by the collection's
// half-em face, which "device.log" names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/platform/font/font_fixture.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;

namespace {

namespace fs = std::filesystem;

// Holes of the bright shape that the given bright pixel belongs to (8-connected): the dark
// regions of its bounding box that do not reach the box's edge. A Q has one, a C none.
int HolesOfShapeAt(const Shot& shot, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t sx, uint32_t sy,
                   std::string& picture)
{
    const uint32_t w = x1 - x0, h = y1 - y0;
    auto bright = [&](uint32_t x, uint32_t y) { return shot.Bright(x0 + x, y0 + y, x0 + x + 1, y0 + y + 1) > 0; };
    std::vector<int> shape(static_cast<size_t>(w) * h, 0);
    std::vector<std::pair<uint32_t, uint32_t>> todo{{sx - x0, sy - y0}};
    uint32_t l = w, r = 0, t = h, b = 0;
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (x >= w || y >= h || shape[y * w + x] || !bright(x, y)) continue;
        shape[y * w + x] = 1;
        l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) todo.emplace_back(x + dx, y + dy);
    }
    if (r < l) return 0;
    // Dark pixels of the box, flooded (4-connected) from its edge; what stays unflooded is a hole.
    const uint32_t bw = r - l + 1, bh = b - t + 1;
    std::vector<int> seen(static_cast<size_t>(bw) * bh, 0);
    auto dark = [&](uint32_t x, uint32_t y) { return !shape[(t + y) * w + l + x]; };
    auto flood = [&](uint32_t fx, uint32_t fy) {
        std::vector<std::pair<uint32_t, uint32_t>> stack{{fx, fy}};
        while (!stack.empty()) {
            auto [x, y] = stack.back();
            stack.pop_back();
            if (x >= bw || y >= bh || seen[y * bw + x] || !dark(x, y)) continue;
            seen[y * bw + x] = 1;
            stack.emplace_back(x + 1, y), stack.emplace_back(x - 1, y);
            stack.emplace_back(x, y + 1), stack.emplace_back(x, y - 1);
        }
    };
    for (uint32_t x = 0; x < bw; ++x) flood(x, 0), flood(x, bh - 1);
    for (uint32_t y = 0; y < bh; ++y) flood(0, y), flood(bw - 1, y);
    int holes = 0;
    for (uint32_t y = 0; y < bh; ++y)
        for (uint32_t x = 0; x < bw; ++x)
            if (dark(x, y) && !seen[y * bw + x]) {
                ++holes;
                flood(x, y);
            }
    for (uint32_t y = 0; y < bh; ++y) {
        for (uint32_t x = 0; x < bw; ++x) picture += shape[(t + y) * w + l + x] ? '#' : '.';
        picture += '\n';
    }
    return holes;
}

TEST(FontE2E, WithNotoSansCjkAloneTheQOfTheQuickSaveButtonIsWhole)
{
    const std::string noto = gxfontfix::InstalledFontFile("Noto Sans CJK JP");
    if (noto.empty()) GTEST_SKIP() << "Noto Sans CJK is not installed (fonts-noto-cjk)";

    DemoCopy demo;
    const fs::path config = demo.root / "fonts.conf";
    WriteFile(config, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                      "  <dir>" + fs::path(noto).parent_path().string() + "</dir>\n"
                      "  <cachedir>" + (demo.root / "fontcache").string() + "</cachedir>\n</fontconfig>\n");
    const fs::path shotFile = demo.root / "main.png";
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart)).Click(80, 512, 100).Shot(120, shotFile);
    const RunResult r = demo.Play(in, 125, {"FONTCONFIG_FILE=" + config.string()});
    ASSERT_EQ(r.status, 0) << r.err;

    Shot shot;
    ASSERT_TRUE(ReadShot(shotFile, shot));
    // Inside the button's frame: the label, white on the plate. Its leftmost bright pixel is Q's.
    const uint32_t x0 = MesButtonLeft(kMesQSave) + 2, y0 = kMesButtonTop + 2;
    const uint32_t x1 = MesButtonLeft(kMesQSave) + kMesButtonWidth - 2, y1 = kMesButtonTop + kMesButtonHeight - 2;
    uint32_t qx = x1, qy = 0;
    for (uint32_t x = x0; x < x1 && qx == x1; ++x)
        for (uint32_t y = y0; y < y1; ++y)
            if (shot.Bright(x, y, x + 1, y + 1)) {
                qx = x;
                qy = y;
                break;
            }
    ASSERT_LT(qx, x1) << "no label on the button";
    std::string picture;
    EXPECT_EQ(HolesOfShapeAt(shot, x0, y0, x1, y1, qx, qy, picture), 1) << "the Q as drawn:\n" << picture;

    // The collection's half-em face stands in for the game's Windows Gothic, and says so.
    const std::vector<std::string> device = LogLines(demo.SaveFolder() / "device.log");
    EXPECT_NE(std::find(device.begin(), device.end(),
                        "GxGlyphRasterizer Stand-in font(Name:\"ＭＳ ゴシック\" Used:\"Noto Sans Mono CJK JP\" "
                        "HalfEmLatin:1)"),
              device.end());
    EXPECT_TRUE(demo.ErrorLog().empty());
}

}  // namespace
