// The quit dialog over a screen that is still fading in: it answers from the frame it is drawn.
// At the title the player opens the music room and closes the window a few frames later; the
// dialog shows over the music room's fade-in, and a click on いいえ there closes it at once (the
// music room goes on), as a click on はい there ends the program.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;

namespace quit_dialog_fade_e2e {

namespace fs = std::filesystem;

constexpr int kMusicClick = 50, kClose = 54;
// The dialog's panel.
constexpr uint32_t kDialogLeft = 272, kDialogTop = 164, kDialogWidth = 480, kDialogHeight = 200;

TEST(QuitDialogFadeE2E, NoDuringTheMusicRoomsFadeInClosesTheDialog)
{
    // The same frames without a close: what the screens show there without a dialog.
    DemoCopy plain;
    Input base;
    base.SkipOpening().Click(kMusicClick, TitleButtonX(kMusic), TitleButtonY(kMusic));
    base.Shot(kClose + 1, plain.root / "fade.png").Shot(100, plain.root / "room.png");
    base.Shot(120, plain.root / "later.png");
    ASSERT_EQ(plain.Play(base, 125).status, 0);

    DemoCopy demo;
    Input in;
    in.SkipOpening().Click(kMusicClick, TitleButtonX(kMusic), TitleButtonY(kMusic)).At(kClose, "close");
    in.Shot(kClose + 1, demo.root / "asked.png").Click(kClose + 2, kDialogNoX, kDialogButtonY);
    // Past the fade, in the music room: the dialog is gone; a second close asks again, and はい
    // answers that question.
    in.Shot(100, demo.root / "room.png").At(110, "close").Shot(120, demo.root / "again.png");
    in.Click(125, kDialogYesX, kDialogButtonY);
    const RunResult r = demo.Play(in, 400, {"GX_FRAME_REPORT=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});
    std::map<std::string, Shot> p, d;
    for (const char* name : {"fade", "room", "later"}) ASSERT_TRUE(ReadShot(plain.root / (std::string(name) + ".png"), p[name]));
    for (const char* name : {"asked", "room", "again"}) ASSERT_TRUE(ReadShot(demo.root / (std::string(name) + ".png"), d[name]));
    auto dialogArea = [](const Shot& a, const Shot& b) {
        return Changed(a, b, kDialogLeft, kDialogTop, kDialogLeft + kDialogWidth, kDialogTop + kDialogHeight);
    };
    EXPECT_GT(dialogArea(p["fade"], d["asked"]), 1000) << "the question is drawn over the fade-in";
    EXPECT_EQ(dialogArea(p["room"], d["room"]), 0) << "いいえ in the next frame answered it";
    EXPECT_GT(dialogArea(p["later"], d["again"]), 1000) << "a second close asks again";
    EXPECT_LT(ReadFrameReport(r.err).frames, 125 + 60) << "and はい answers that question";
}

TEST(QuitDialogFadeE2E, YesDuringTheMusicRoomsFadeInEndsTheProgram)
{
    DemoCopy demo;
    Input in;
    in.SkipOpening().Click(kMusicClick, TitleButtonX(kMusic), TitleButtonY(kMusic)).At(kClose, "close");
    in.Click(kClose + 2, kDialogYesX, kDialogButtonY);
    // Frames past the answer that the run would reach if it went on; the program ends first.
    const RunResult r = demo.Play(in, 400, {"GX_FRAME_REPORT=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const FrameReportLine report = ReadFrameReport(r.err);
    EXPECT_LT(report.frames, kClose + 2 + 60) << "はい ended the program within a second of frames";
}

}  // namespace quit_dialog_fade_e2e
