// A label the battle map's table names that no script declares (a package made without gxpack's
// checks, which refuse it): the map's button stops the story with the error banner, as a script
// error does, instead of a black screen for ever, and the player leaves to the title through the
// settings.
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;

namespace table_label_e2e {

TEST(TableLabelE2E, AMapButtonWhoseLabelNoScriptDeclaresStopsTheStoryWithTheBannerAndThePlayerLeaves)
{
    DemoCopy demo;
    // The east button's label is gone from the story; the west one's stays.
    ReplaceDemoStoryUnchecked(demo, "*MAIN\nbmap_jumptoselect()\n*BMAP_WEST\nbg(\"town\", 0)\nmsg(\"west\")\njumptotitle()\n");
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    in.Shot(110, demo.root / "map.png").Click(115, kMapEastX, kMapEastY);
    in.Shot(240, demo.root / "stopped.png");
    // The message window's settings button, the settings' title button, and yes.
    in.Click(250, MesButtonX(kMesConfig), kMesButtonY).Shot(290, demo.root / "config.png");
    in.Click(300, 80 + 60, 700 + 20).Shot(330, demo.root / "asked.png").Click(335, kDialogYesX, kDialogButtonY);
    in.Shot(420, demo.root / "title.png");
    const RunResult r = demo.Play(in, 425);
    ASSERT_EQ(r.status, 0) << r.err;

    Shot map, stopped, title;
    ASSERT_TRUE(ReadShot(demo.root / "map.png", map)) << r.err;
    EXPECT_EQ(map.At(40, 40) & 0xFFFFFFu, kMapLandColor & 0xFFFFFFu) << "the battle map is up: " << Hex(map.At(40, 40));
    ASSERT_TRUE(ReadShot(demo.root / "stopped.png", stopped)) << r.err;
    // The error banner lies over the top left of the stopped story.
    EXPECT_GT(stopped.Bright(0, 0, 400, 40), 200);
    // Not a black screen: the message window stands with its buttons, the way out among them.
    EXPECT_GT(stopped.Bright(MesButtonLeft(kMesConfig), kMesButtonTop, MesButtonLeft(kMesConfig) + kMesButtonWidth,
                             kMesButtonTop + kMesButtonHeight),
              50);
    const std::vector<std::string> errors = demo.ErrorLog();
    ASSERT_FALSE(errors.empty()) << r.err;
    EXPECT_EQ(errors[0], "スクリプトにラベル BMAP_EAST が存在しないため実行できません");
    ASSERT_TRUE(ReadShot(demo.root / "title.png", title)) << r.err;
    EXPECT_EQ(title.At(TitleButtonX(kStart), kTitleButtonTop - 20) & 0xFFFFFFu, kTitleColor & 0xFFFFFFu)
        << "back on the title: " << Hex(title.At(TitleButtonX(kStart), kTitleButtonTop - 20));
}

// The story stopped by the map's button shows its message window empty: the name window of the
// speaker before the map goes with the window's text.
TEST(TableLabelE2E, TheStoryStoppedByAMapButtonShowsNoSpeakerOverItsEmptyWindow)
{
    DemoCopy demo;
    ReplaceDemoStoryUnchecked(demo, "*MAIN\nfin(0)\nsetnameidentifymode(1)\nルコ「地図を開きます。」\n"
                                    "bmap_jumptoselect()\n*BMAP_WEST\nmsg(\"west\")\njumptotitle()\n");
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    in.Shot(120, demo.root / "named.png").Click(125, 512, 100).Click(135, 512, 100);
    in.Shot(200, demo.root / "map.png").Click(205, kMapEastX, kMapEastY);
    in.Shot(330, demo.root / "stopped.png");
    const RunResult r = demo.Play(in, 335);
    ASSERT_EQ(r.status, 0) << r.err;

    Shot named, map, stopped;
    ASSERT_TRUE(ReadShot(demo.root / "named.png", named) && ReadShot(demo.root / "map.png", map) &&
                ReadShot(demo.root / "stopped.png", stopped))
        << r.err;
    // The name window's panel: the speaker's name in it before the map, nothing there after.
    constexpr uint32_t kLeft = 48, kTop = 496, kRight = 48 + 240, kBottom = 496 + 48;
    EXPECT_GT(named.Bright(kLeft, kTop, kRight, kBottom), 50) << "the speaker's name";
    EXPECT_EQ(map.At(40, 40) & 0xFFFFFFu, kMapLandColor & 0xFFFFFFu) << "the battle map is up: " << Hex(map.At(40, 40));
    // Stopped: the message window stands (its buttons, the way out among them), its text empty,
    // and the name window is gone: its spot is the bare background beside it.
    EXPECT_GT(stopped.Bright(MesButtonLeft(kMesConfig), kMesButtonTop, MesButtonLeft(kMesConfig) + kMesButtonWidth,
                             kMesButtonTop + kMesButtonHeight),
              50);
    EXPECT_EQ(stopped.Bright(kLeft, kTop, kRight, kBottom), 0) << "a name over the empty window";
    int panel = 0;
    for (uint32_t y = kTop; y < kBottom; ++y)
        for (uint32_t x = kLeft; x < kRight; ++x) panel += stopped.At(x, y) != stopped.At(8, y);
    EXPECT_EQ(panel, 0) << "the name window's panel";
}

}  // namespace table_label_e2e
