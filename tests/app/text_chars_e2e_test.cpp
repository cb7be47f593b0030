// Story text as a player sees it through the program: characters above U+FFFF (a surrogate pair
// in the engine's UTF-16) drawn one glyph each in the message window and the back log, glyph
// heights that follow the settings' font size, and back-log rows that keep to their rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"

using namespace coretest;
using namespace gxdemo;

namespace {

namespace fs = std::filesystem;

// 17 characters, each full width: four of them (𠮷 twice, 𩸽, 𠀋) above U+FFFF, and the same
// line with characters of the basic plane in their places.
const std::string kWideLine = "𠮷野家の𠮷と、𩸽（ほっけ）と、𠀋。";
const std::string kPlainLine = "吉野家の吉と、鯱（ほっけ）と、丈。";

void WriteStory(const DemoCopy& demo, const std::string& lines)
{
    std::error_code ec;
    fs::remove_all(demo.game / "scripts", ec);
    // The story ends where play ends it without a stop, past the lines the shots look at.
    WriteFile(demo.game / "scripts" / "main.txt", "*MAIN\nfin(0)\nbg(\"sky\", 0)\n" + lines + "jumptotitle()\n");
    std::string report;
    ASSERT_TRUE(GxWriteGamePackage(demo.game.string(), report)) << report;
}

// The columns of a block holding a bright pixel, left to right.
std::vector<uint32_t> InkColumns(const Shot& s, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    std::vector<uint32_t> columns;
    for (uint32_t x = x0; x < x1; ++x)
        if (s.Bright(x, y0, x + 1, y1) > 0) columns.push_back(x);
    return columns;
}

// The rows of a block holding a bright pixel: first and last, or {0, 0} for none.
std::pair<uint32_t, uint32_t> InkRows(const Shot& s, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    uint32_t first = 0, last = 0;
    bool any = false;
    for (uint32_t y = y0; y < y1; ++y)
        if (s.Bright(x0, y, x1, y + 1) > 0) {
            if (!any) first = y;
            any = true;
            last = y;
        }
    return {first, last};
}

// The message window and the back log set the line as 17 characters one cell each, as they set a
// line of 17 characters of the basic plane: a pair drawn as two boxes would make it three cells
// longer.
TEST(TextCharsE2E, CharactersAboveTheBasicPlaneAreOneGlyphInTheWindowAndTheBackLog)
{
    DemoCopy demo;
    WriteStory(demo, "msg(\"" + kPlainLine + "\")\nmsg(\"" + kWideLine + "\")\nmsg(\"次の行\")\n");
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    // Each line reveals in about 60 frames, a character every 60 ms.
    in.Shot(150, demo.root / "plain.png").Click(155, 512, 100).Shot(235, demo.root / "wide.png");
    in.Click(240, 512, 100).At(260, "wheel 1 512 300").Shot(300, demo.root / "log.png");
    const RunResult r = demo.Play(in, 305);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});
    std::map<std::string, Shot> s;
    for (const char* name : {"plain", "wide", "log"})
        ASSERT_TRUE(ReadShot(demo.root / (std::string(name) + ".png"), s[name])) << name;

    const uint32_t top = kTextTop + kRubySize, bottom = top + kTextSize;
    const std::vector<uint32_t> plain = InkColumns(s["plain"], kTextLeft, top, kTextLeft + kTextWidth, bottom);
    const std::vector<uint32_t> wide = InkColumns(s["wide"], kTextLeft, top, kTextLeft + kTextWidth, bottom);
    ASSERT_FALSE(plain.empty() || wide.empty()) << "both lines are drawn";
    EXPECT_LT(wide.front(), kTextLeft + kTextSize) << "the first cell, 𠮷, has ink";
    // The last character (。) sits in the same cell: the line is as long as the plain one.
    EXPECT_NEAR(static_cast<int>(wide.back()), static_cast<int>(plain.back()), 2);
    // The glyphs above the plane are drawn: 𠮷 has ink across its cell, not a box's two sides, and
    // is not 吉 (its lower stroke is the longer).
    EXPECT_GT(InkColumns(s["wide"], kTextLeft, top, kTextLeft + kTextSize, bottom).size(), kTextSize / 2u);
    EXPECT_GT(Changed(s["plain"], s["wide"], kTextLeft, top, kTextLeft + kTextSize, bottom), 0);

    // The back log's first two rows: the same lengths again.
    const Shot& l = s["log"];
    const uint32_t x0 = kLogRowLeft + kLogTextLeft;
    auto row = [&](int r) {
        const uint32_t y0 = LogRowTop(r) + kLogTextTop;
        return InkColumns(l, x0, y0, kLogRowLeft + kLogRowWidth, y0 + 30);
    };
    const std::vector<uint32_t> logPlain = row(0), logWide = row(1);
    ASSERT_FALSE(logPlain.empty() || logWide.empty()) << "the back log shows both lines";
    EXPECT_NEAR(static_cast<int>(logWide.back()), static_cast<int>(logPlain.back()), 2);
    EXPECT_LT(logWide.front(), x0 + 4) << "𠮷 begins the row";
}

// The message window's glyphs are as large as the settings' text size asks, up to its largest:
// the ink of 田 (about three quarters of the em each way, its bright pixels) measured from the screenshots at 24, 100 and 200. At 200
// the line runs past the window's buttons: its width is measured, and its ink reaches them.
TEST(TextCharsE2E, GlyphSizesFollowTheFontSize)
{
    for (const int size : {24, 100, 200}) {
        DemoCopy demo;
        SetSysconf(demo, "FONTSIZE_2", std::to_string(size));
        WriteStory(demo, "msg(\"田\")\nmsg(\"次\")\n");
        const fs::path shot = demo.root / ("size" + std::to_string(size) + ".png");
        Input in;
        in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart)).Shot(110, shot);
        const RunResult r = demo.Play(in, 115);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});
        Shot s;
        ASSERT_TRUE(ReadShot(shot, s));
        // From the window's top to just above its buttons, one cell wide.
        const uint32_t x0 = kTextLeft, x1 = kTextLeft + static_cast<uint32_t>(size) + 4;
        const uint32_t y0 = kTextTop, y1 = kMesButtonTop - 2;
        const auto [first, last] = InkRows(s, x0, y0, x1, y1);
        const std::vector<uint32_t> columns = InkColumns(s, x0, y0, x1, y1);
        ASSERT_GT(last, first) << "size " << size << ": the text is drawn";
        ASSERT_FALSE(columns.empty());
        const uint32_t width = columns.back() - columns.front() + 1, height = last - first + 1;
        const auto lo = static_cast<uint32_t>(size) * 2 / 3, hi = static_cast<uint32_t>(size);
        EXPECT_GT(width, lo) << "size " << size << " drew " << width << " pixels wide";
        EXPECT_LE(width, hi) << "size " << size;
        if (static_cast<uint32_t>(kTextTop + kRubySize + size) < y1) {
            EXPECT_GT(height, lo) << "size " << size << " drew " << height << " pixels tall";
            EXPECT_LE(height, hi) << "size " << size;
        } else {
            EXPECT_EQ(last, y1 - 1) << "size " << size << ": the glyph runs on below the band";
        }
    }
}

// With a large text size the back log's long lines are taller than its rows: each row's text is
// cut at the bottom of its text region, so nothing is drawn between the rows or over the next.
TEST(TextCharsE2E, BackLogRowsKeepToTheirRowsWithALargeFont)
{
    DemoCopy demo;
    SetSysconf(demo, "FONTSIZE_2", "60");
    const std::string longLine = "長い文は窓の右の端まで届くと、ひとりでに次の行へと折り返されます。句点は行の端にはみ出します。";
    // The story waits on its last line whatever the clicks reached: a story that runs past its
    // end stops on a script error.
    WriteStory(demo, "msg(\"" + longLine + "\")\nmsg(\"" + longLine + "\")\nmsg(\"短い行\")\nmsg(\"次\")\nmsg(\"終\")\n"
                     "msg(\"終\")\n");
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    // A click shows a revealing line whole, the next goes on to the following line.
    for (int f = 90; f <= 150; f += 10) in.Click(f, 512, 100);
    in.At(170, "wheel 1 512 300").Shot(210, demo.root / "log.png");
    const RunResult r = demo.Play(in, 215);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});
    Shot l;
    ASSERT_TRUE(ReadShot(demo.root / "log.png", l));
    const uint32_t x0 = kLogRowLeft, x1 = kLogRowLeft + kLogRowWidth;
    // The text region of a row: 8 pixels down its panel, 84 tall.
    constexpr uint32_t kRegionTop = 8, kRegionHeight = 84;
    for (int row = 0; row < 3; ++row) {
        const uint32_t top = LogRowTop(row) + kRegionTop, bottom = top + kRegionHeight;
        EXPECT_GT(l.Bright(x0, top, x1, bottom), 100) << "row " << row << " shows its text";
        // Between this row's region and the next one's, only the panels' own frames.
        EXPECT_EQ(l.Bright(x0 + 2, bottom, x1 - 2, LogRowTop(row + 1) + kRegionTop), 0) << "row " << row;
    }
}

}  // namespace
