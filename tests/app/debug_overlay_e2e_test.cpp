// The program run on a demo copy with DebugConsoleFlag=1 and a story that waits: the overlay's
// status line shows the game state's wait words, so its pixels change when a message stands whole
// waiting for its click, when the script starts waiting for a click, and again when that wait
// gives way to a timed one.
#include <string>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"
#include "ui/GxUISettings.h"

using namespace coretest;
using namespace gxdemo;

namespace {

namespace fs = std::filesystem;

TEST(DebugOverlayE2E, TheStatusLineChangesWhenTheScriptWaitsForAClick)
{
    DemoCopy demo;
    WriteFile(demo.game / "setting.ini", "DebugConsoleFlag=1\n");
    std::error_code ec;
    fs::remove_all(demo.game / "scripts", ec);
    // A line that waits for its click in the message window (no wait word), then a wait for a
    // click and a long timed wait.
    WriteFile(demo.game / "scripts" / "main.txt",
              "*MAIN\nfin(0)\nbg(\"sky\", 0)\n> 待つ前の行\nwa.click()\nwa.time(60000)\njumptotitle()\n");
    std::string report;
    ASSERT_TRUE(GxWriteGamePackage(demo.game.string(), report)) << report;

    const fs::path before1 = demo.root / "before1.png", before2 = demo.root / "before2.png";
    const fs::path click = demo.root / "click.png", timed = demo.root / "timed.png";
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    // The line stands whole from about frame 90; the first click passes it and the script waits
    // for a click, the second ends that wait and the timed one begins.
    in.Shot(80, demo.root / "revealing.png");
    in.Shot(110, before1).Shot(118, before2).Click(120, 512, 100).Shot(130, click).Click(140, 512, 100).Shot(150, timed);
    const RunResult r = demo.Play(in, 155);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{}) << "an error would show its notice in place of the words";

    Shot rv, b1, b2, c, t;
    ASSERT_TRUE(ReadShot(demo.root / "revealing.png", rv) && ReadShot(before1, b1) && ReadShot(before2, b2) &&
                ReadShot(click, c) && ReadShot(timed, t));
    // The status line is the overlay's first row, one line of the second system font high.
    const uint32_t h = static_cast<uint32_t>(GxUISettings().m_FontSize[1]);
    const auto status = [&](const Shot& a, const Shot& b) { return Changed(a, b, 0, 0, 800, h); };
    EXPECT_EQ(status(b1, b2), 0) << "the line stands still while nothing changes";
    EXPECT_GT(b2.Bright(0, 0, 800, h), 100) << "the status line is drawn";
    EXPECT_GT(status(rv, b1), 0) << "the line waiting for its click: Clk(0) while it reveals became Clk(10)";
    EXPECT_GT(status(b2, c), 0) << "Clk(10) became Clk(15)";
    EXPECT_GT(status(c, t), 0) << "Clk(15) Time(0) became Clk(0) Time(15)";
}

}  // namespace
