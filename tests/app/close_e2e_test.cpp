// The window's close through the program itself (the input script's "close", which takes the
// path of the window system's close): one that comes while the game loads ends the program before
// any frame, writing nothing; one that no screen can answer yet, or whose quit dialog a screen
// change takes away, brings the dialog on the next screen, where yes ends the program. And the quit
// dialog over another dialog shows only itself, and gives the one below back as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <string>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;

// A namespace of its own: the unity build batches this file with others.
namespace close_e2e {

namespace fs = std::filesystem;

// The dialogs' spot: both stand there, the quit dialog above.
constexpr uint32_t kDialogLeft = 272, kDialogTop = 164, kDialogRight = 752, kDialogBottom = 364;

// "frames: <n> run, ..." of GX_FRAME_REPORT; -1 when the program ran no frame.
int FramesRun(const std::string& err)
{
    const size_t at = err.find("frames: ");
    return at == std::string::npos ? -1 : std::atoi(err.c_str() + at + 8);
}

TEST(CloseE2E, ACloseWhileTheGameLoadsEndsTheProgramBeforeAnyFrameAndWritesNothing)
{
    DemoCopy demo;
    Input in;
    in.At(0, "close");
    const RunResult r = demo.Play(in, 300, {"GX_FRAME_REPORT=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FramesRun(r.err), -1) << "a frame ran: " << r.err;
    // Nothing of the player's was read into the game or changed: nothing is written back.
    EXPECT_FALSE(fs::exists(demo.SaveFolder() / "userconf.dat"));
    EXPECT_FALSE(fs::exists(demo.SaveFolder() / "permanent.dat"));
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});
}

TEST(CloseE2E, ACloseNoScreenCanAnswerYetBringsTheQuitDialogOnTheNextScreenAndYesEndsTheProgram)
{
    DemoCopy demo;
    // The quit dialog over the settled title, as Escape opens it there.
    Input reference;
    reference.SkipOpening().Key(40, "Escape").Shot(70, demo.root / "asked.png");
    RunResult r = demo.Play(reference, 72);
    ASSERT_EQ(r.status, 0) << r.err;
    Shot asked;
    ASSERT_TRUE(ReadShot(demo.root / "asked.png", asked));

    const struct
    {
        const char* name;
        bool skipOpening;
        int close, shot;  // the title is settled at the shot
    } rows[] = {
        // The boot screen hands over to the title in the frame the close is answered in.
        {"on the boot screen", true, 1, 70},
        // The opening movie's screen shows the dialog, and hands over to the title when the movie
        // ends (by frame 150) with the question unanswered.
        {"during the opening movie", false, 10, 250},
    };
    constexpr int kLimit = 600;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Input in;
        if (row.skipOpening) in.SkipOpening();
        in.At(row.close, "close").Shot(row.shot, demo.root / "shown.png").Click(row.shot + 5, kDialogYesX, kDialogButtonY);
        r = demo.Play(in, kLimit, {"GX_FRAME_REPORT=1"});
        ASSERT_EQ(r.status, 0) << r.err;
        Shot shown;
        ASSERT_TRUE(ReadShot(demo.root / "shown.png", shown));
        EXPECT_LT(Changed(shown, asked, 0, 0, shown.width, shown.height), 100) << "not the quit dialog over the title";
        // Yes ends the program in the next frames, saving as every quit does.
        const int frames = FramesRun(r.err);
        EXPECT_GT(frames, row.shot + 4) << r.err;
        EXPECT_LT(frames, row.shot + 10) << "yes did not end the program: " << r.err;
        EXPECT_TRUE(fs::exists(demo.SaveFolder() / "userconf.dat"));
        fs::remove(demo.SaveFolder() / "userconf.dat");
    }
}

// A quick save that fails (a folder of its name stands there) tells so in the user dialog over the
// line; the window's close then puts the quit dialog on the same spot.
TEST(CloseE2E, TheQuitDialogOverAnotherDialogHidesItAndGivesItBackAsItWas)
{
    const int at = kFirstLineSteady;
    auto play = [&](const DemoCopy& demo, bool failSave) {
        Input in = ToTheFirstLine();
        if (failSave) in.Click(at + 2, MesButtonX(kMesQSave), kMesButtonY);
        in.Shot(at + 12, demo.root / "notice.png").At(at + 14, "close").Shot(at + 24, demo.root / "both.png");
        // Escape answers the quit dialog no; the dialog below is back and takes its OK.
        in.Key(at + 26, "Escape").Shot(at + 36, demo.root / "back.png");
        in.Click(at + 38, kDialogOkX, kDialogButtonY).Shot(at + 48, demo.root / "after.png");
        return demo.Play(in, at + 50);
    };
    DemoCopy alone, both;
    fs::create_directories(both.SaveFolder() / "gamedata_quick.gd");
    RunResult r = play(alone, false);
    ASSERT_EQ(r.status, 0) << r.err;
    r = play(both, true);
    ASSERT_EQ(r.status, 0) << r.err;
    Shot quitAlone, line, notice, over, back, after;
    ASSERT_TRUE(ReadShot(alone.root / "both.png", quitAlone) && ReadShot(alone.root / "notice.png", line));
    ASSERT_TRUE(ReadShot(both.root / "notice.png", notice) && ReadShot(both.root / "both.png", over) &&
                ReadShot(both.root / "back.png", back) && ReadShot(both.root / "after.png", after));

    const auto spot = [](const Shot& a, const Shot& b) {
        return Changed(a, b, kDialogLeft, kDialogTop, kDialogRight, kDialogBottom);
    };
    ASSERT_GT(spot(notice, line), 10000) << "the failed save's dialog did not open";
    // Over the notice, the quit dialog's spot shows what it shows over the bare line: nothing of
    // the notice's text or its OK between "はい" and "いいえ".
    EXPECT_LT(spot(over, quitAlone), 20) << "the dialog below shows through";
    // Answered no, the notice is back as it was and its OK closes it.
    EXPECT_LT(spot(back, notice), 20);
    EXPECT_LT(spot(after, line), 20) << "the notice's OK did not close it";
}

// A story whose click at frame 110 starts a timed wipe to the town that runs for seconds of frames.
const char* const kWipeStory = "*MAIN\nfin(0)\nbg(\"sky\", 0)\nmsg(\"はじめ\")\nbg(\"town\", 3000, \"mask\")\n"
                               "msg(\"町に着きました。\")\njumptotitle()\n";
constexpr int kWipeStart = 110;

// The wipe story in the demo, and the quit question's picture (asked on the title, "asked.png").
void WipeStoryAndTheQuestionsPicture(const DemoCopy& demo)
{
    ReplaceDemoStory(demo, kWipeStory);
    if (::testing::Test::HasFatalFailure()) return;
    Input reference;
    reference.SkipOpening().Key(40, "Escape").Shot(70, demo.root / "asked.png");
    const RunResult r = demo.Play(reference, 72);
    ASSERT_EQ(r.status, 0) << r.err;
}

// The dialog's panel, text and buttons as the reference shows them (the panel covers what lies
// below, so the wipe behind it does not count).
bool ShowsQuitDialog(const Shot& s, const Shot& asked)
{
    return Changed(s, asked, kDialogLeft + 4, kDialogTop + 4, kDialogRight - 4, kDialogBottom - 4) < 20;
}

// The window's close during the wipe asks at once, as on a still screen, and a second close while
// the question stands changes nothing: the program runs on until the answer, and はい ends it.
TEST(CloseE2E, ClosesDuringATimedBackgroundChangeAskAndOnlyTheAnswerEndsTheProgram)
{
    DemoCopy demo;
    WipeStoryAndTheQuestionsPicture(demo);
    if (HasFatalFailure()) return;
    RunResult r;

    constexpr int kFirst = kWipeStart + 10, kSecond = kFirst + 30, kYes = kSecond + 20;
    Input in = ToTheStory();
    in.Click(100, 512, 100).Click(kWipeStart, 512, 100);
    in.Shot(kFirst - 1, demo.root / "before.png").At(kFirst, "close").Shot(kFirst + 2, demo.root / "asked1.png");
    in.At(kSecond, "close").Shot(kSecond + 10, demo.root / "asked2.png");
    in.Click(kYes, kDialogYesX, kDialogButtonY);
    r = demo.Play(in, kYes + 300, {"GX_FRAME_REPORT=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    Shot asked, before, asked1, asked2;
    ASSERT_TRUE(ReadShot(demo.root / "asked.png", asked) && ReadShot(demo.root / "before.png", before));
    ASSERT_TRUE(ReadShot(demo.root / "asked1.png", asked1) && ReadShot(demo.root / "asked2.png", asked2));
    EXPECT_FALSE(ShowsQuitDialog(before, asked));
    EXPECT_TRUE(ShowsQuitDialog(asked1, asked)) << "the question two frames after the close";
    EXPECT_TRUE(ShowsQuitDialog(asked2, asked)) << "still asked after the second close";
    // The wipe went on behind it: the screen outside the dialog changed between the two.
    EXPECT_GT(Changed(asked1, asked2, 0, 0, asked1.width, kDialogTop), 1000) << "the wipe ran on";
    // The program ran until はい, then ended within the frames an end takes, saving as ever.
    const int frames = FramesRun(r.err);
    EXPECT_GT(frames, kYes) << r.err;
    EXPECT_LT(frames, kYes + 60) << "はい did not end the program: " << r.err;
    EXPECT_TRUE(fs::exists(demo.SaveFolder() / "userconf.dat"));
}

// The message window's tip stands over its button when the wipe starts (a key goes on; the
// pointer stays on the button): in the wipe it fades with its window, whose picture the wipe
// takes away, while the quit question, asked in the wipe, shows whole.
TEST(CloseE2E, InAWipeTheTipFadesWithItsWindowWhileTheQuitQuestionShows)
{
    DemoCopy demo;
    WipeStoryAndTheQuestionsPicture(demo);
    if (HasFatalFailure()) return;
    RunResult r;

    // "はじめ" stands whole by kOver; the tip shows 0.6 s after the pointer came; the wipe runs three
    // seconds from kGoOn.
    constexpr int kOver = 104, kGoOn = 160, kLate = kGoOn + 150;
    Input in = ToTheStory();
    in.Move(kOver, MesButtonX(kMesLog), kMesButtonY).Shot(kOver + 4, demo.root / "hover.png");
    in.Shot(kGoOn - 1, demo.root / "tip.png").Key(kGoOn, "Return").At(kGoOn + 10, "close");
    in.Shot(kLate, demo.root / "late.png");
    r = demo.Play(in, kLate + 2);
    ASSERT_EQ(r.status, 0) << r.err;
    Shot asked, hover, tip, late;
    ASSERT_TRUE(ReadShot(demo.root / "asked.png", asked) && ReadShot(demo.root / "hover.png", hover));
    ASSERT_TRUE(ReadShot(demo.root / "tip.png", tip) && ReadShot(demo.root / "late.png", late));

    // The tip: what changed between the pointer's coming and the wipe's start.
    uint32_t x0 = tip.width, y0 = tip.height, x1 = 0, y1 = 0;
    for (uint32_t y = 0; y < tip.height; ++y)
        for (uint32_t x = 0; x < tip.width; ++x) {
            if (tip.At(x, y) == hover.At(x, y)) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
        }
    ASSERT_LT(x0, x1) << "no tip";
    const int ink = tip.Bright(x0, y0, x1, y1);
    ASSERT_GT(ink, 100) << "the tip's text";
    // Late in the wipe its text has mostly gone with the window; the question stands.
    EXPECT_LT(late.Bright(x0, y0, x1, y1) * 4, ink) << "the tip at full strength over the wipe";
    EXPECT_TRUE(ShowsQuitDialog(late, asked));
}

}  // namespace close_e2e
