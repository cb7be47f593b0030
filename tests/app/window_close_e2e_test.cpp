// The window's close on an X server of the test's own with a window manager, sent as its close
// button sends it: while a game folder's large data makes the start-up load for seconds, and
// while one statement makes a heavy frame, and after the window stood still for more than a
// second. The first ends the program at once, before its first frame (nothing is there to lose,
// nothing is written), as SIGTERM does then; the others are read by the main loop in time and
// bring the quit dialog, whose "はい" ends the program. (A close the main loop leaves unread is
// the quit watchdog's: tests/app/quit_watchdog_e2e_test.cpp.) The waits are for those events
// themselves; their guards watch the program's progress, and an end must come within the frames
// any end takes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/os/GxTermination.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/app/demo_window.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"
#include "tests/support/GxTestXServer.h"

using namespace coretest;
using namespace gxdemo;

// A namespace of its own: the unity build batches this file with others.
namespace window_close_e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Whether the process has ended (it is left to be collected by DemoCopy::Wait).
bool Ended(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Whether the window shows the quit dialog: its panel, text and buttons as in the reference.
bool ShowsTheQuitDialog(const Desk& desk, const gxtest::WindowArea& area, const Shot& asked)
{
    gxtest::ScreenGrab g;
    if (!desk.x.Grab(g)) return false;
    int like = 0, all = 0;
    for (int32_t y = 168; y < 360; y += 4)
        for (int32_t x = 276; x < 748; x += 4) {
            ++all;
            like += Near(g.At(area.x + x, area.y + y), asked.At(uint32_t(x), uint32_t(y)), 16);
        }
    return like * 100 >= all * 97;
}

// The quit dialog over the settled title, as Escape opens it there, from a headless run.
void AskedReference(const DemoCopy& demo, Shot& asked)
{
    Input reference;
    reference.SkipOpening().Key(40, "Escape").Shot(70, demo.root / "asked.png");
    const RunResult r = demo.Play(reference, 72);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(ReadShot(demo.root / "asked.png", asked));
}

// A game folder whose data takes seconds to load, all of it within the engine's bounds: each
// table file grown to near its 16 MiB by comment lines, and a script package of some 70 MiB.
void MakeStartUpSlow(const DemoCopy& demo)
{
    const std::string comment = "#" + std::string(254, 'x') + "\n";
    for (const auto& e : fs::directory_iterator(demo.game / "data")) {
        std::string text;
        ASSERT_TRUE(ReadFile(e.path(), text));
        text.reserve(16000000);
        while (text.size() + comment.size() < 16000000) text += comment;
        WriteFile(e.path(), text);
    }
    std::string source;
    ASSERT_TRUE(ReadFile(demo.game / "scripts" / "main.txt", source));
    for (int i = 0; i < 250000; ++i)
        source += "*PAD" + std::to_string(i) + "\nmsg(\"長い物語の一行、読み込みに時間のかかる文章です。\")\n";
    source += "jumptotitle()\n";
    ReplaceDemoStory(demo, source);
}

TEST(WindowCloseE2E, AWindowClosedOrSigtermWhileTheGameLoadsEndsTheProgramAtOnceWritingNothing)
{
    Desk desk;
    if (const std::string why = desk.Missing(); !why.empty()) GTEST_SKIP() << why;
    DemoCopy demo;
    MakeStartUpSlow(demo);
    if (HasFatalFailure()) return;
    // Made already: a first run's notice would wait for its click in a window.
    fs::create_directories(demo.SaveFolder());

    // The untouched start-up to the title's first frame, for the record.
    const auto startedPlain = Clock::now();
    {
        WindowRun plain(demo, desk.x, Input{}, {"GX_FIRST_FRAME_OF=SeqTitle"});
        const RunResult r = plain.Wait();
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const double loads = SecondsSince(startedPlain);
    fs::remove(demo.SaveFolder() / "userconf.dat");
    fs::remove(demo.SaveFolder() / "permanent.dat");

    for (const bool close : {true, false}) {
        const char* way = close ? "the window's close" : "SIGTERM";
        SCOPED_TRACE(way);
        WindowRun program(demo, desk.x, Input{}, {"GX_FRAME_REPORT=1"});
        ASSERT_GT(program.pid, 0);
        // The window is shown before the game's data loads.
        gxtest::WindowArea area;
        ASSERT_EQ(WatchRun(program.pid, [&] { return desk.x.WindowOf(program.pid, area); }), Watched::Holds)
            << program.Seen();
        if (close) {
            ASSERT_TRUE(desk.x.CloseWindowOf(program.pid));
        } else {
            kill(program.pid, SIGTERM);
        }
        BoundRun(program.pid);
        const bool ended = DemoCopy::Ends(program.pid);
        const RunResult r = ended ? program.Wait() : program.End();
        std::printf("start-up of %.2f s to the title (%s); %s while it loaded\n", loads, desk.manager.c_str(), way);
        ASSERT_TRUE(ended) << "the program ran on: " << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        // At once: the start-up ended between two loads, before the first frame (a load that ran
        // on to its end would have run a frame, which asks before it ends or quits after it).
        EXPECT_EQ(r.err.find("frames: "), std::string::npos) << "a frame ran: " << r.err;
        EXPECT_FALSE(fs::exists(demo.SaveFolder() / "userconf.dat"));
        EXPECT_FALSE(fs::exists(demo.SaveFolder() / "permanent.dat"));
    }
}

// One statement searches a text of 131072 units for one of 65537 that differs only in its last
// unit: a naive search makes it a frame of seconds.
const char* const kHeavyStory = "GLOBAL s = \"aaaaaaaaaaaaaaaa\"\nGLOBAL p = \"\"\nGLOBAL n = 0\n*MAIN\n*G\ns := s\n"
                                "IF (strlen(s) < 131072) {\njump(\"G\")\n}\np = substr(s, 0, 65536) : \"b\"\n"
                                "msg(\"探します。\")\nn = strfind(s, p, 0)\nmsg(\"見つかりませんでした。\")\njumptotitle()\n";

// A close the main loop reads in time asks, whatever came before it: the quit dialog once the
// frame is over, and its "はい" ends the program. Once during a heavy frame, once after the window
// stood still for more than a second with the close sent meanwhile (the program stopped, as a
// machine that gives it no time would): what the main loop reads as it comes round is asked,
// however long it stood.
TEST(WindowCloseE2E, ACloseReadInTimeAsksAndYesEndsTheProgram)
{
    Desk desk;
    if (const std::string why = desk.Missing(); !why.empty()) GTEST_SKIP() << why;
    for (const bool stoodStill : {false, true}) {
        SCOPED_TRACE(stoodStill ? "after the window stood still" : "during a heavy frame");
        DemoCopy demo;
        ReplaceDemoStory(demo, kHeavyStory);
        if (HasFatalFailure()) return;
        fs::create_directories(demo.SaveFolder());

        // The story's first line, short, stands whole by frame 90; its click starts the search.
        constexpr int kLine = 90;
        Input toTheLine;
        toTheLine.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
        // The quit dialog as a headless run shows it over that line.
        Input reference = toTheLine;
        reference.Key(kLine, "Escape").Shot(kLine + 20, demo.root / "asked.png");
        RunResult r = demo.Play(reference, kLine + 22);
        ASSERT_EQ(r.status, 0) << r.err;
        Shot asked;
        ASSERT_TRUE(ReadShot(demo.root / "asked.png", asked));

        Input in = toTheLine;
        in.Shot(kLine, demo.root / "line.png");
        if (!stoodStill) in.Click(kLine + 1, 512, 100);
        WindowRun program(demo, desk.x, in, {"GX_FRAME_REPORT=1"});
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(program.Wrote(demo.root / "line.png")) << program.Seen();
        gxtest::WindowArea area;
        ASSERT_TRUE(desk.x.WindowOf(program.pid, area));
        if (stoodStill) {
            ASSERT_EQ(kill(program.pid, SIGSTOP), 0);
            const bool sent = desk.x.DeleteWindowOf(program.pid);
            // Not a wait for anything: the stop itself is what makes the window stand still, past
            // the second a close waits unread before it ends the program.
            usleep(static_cast<useconds_t>(kGxQuitAnswerMicros * 3 / 2));
            ASSERT_EQ(kill(program.pid, SIGCONT), 0);
            ASSERT_TRUE(sent);
        } else {
            ASSERT_TRUE(desk.x.CloseWindowOf(program.pid));
        }

        const auto shows = [&] { return ShowsTheQuitDialog(desk, area, asked); };
        const bool asks = program.Shows(shows);
        ASSERT_TRUE(asks && !Ended(program.pid)) << "no quit dialog after the close" << program.Seen();
        ASSERT_TRUE(desk.x.Click(area.x + kDialogYesX, area.y + kDialogButtonY));
        // Yes ends the program, within the frames any end takes.
        BoundRun(program.pid);
        const bool ended = DemoCopy::Ends(program.pid);
        r = ended ? program.Wait() : program.End();
        std::printf("%s (%s): %s\n", stoodStill ? "stood still" : "heavy frame", desk.manager.c_str(), r.err.c_str());
        ASSERT_TRUE(ended) << "yes did not end the program: " << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("quit watchdog"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::exists(demo.SaveFolder() / "userconf.dat")) << "the quit saves as every quit does";
        EXPECT_TRUE(fs::exists(demo.SaveFolder() / "permanent.dat"));
    }
}

// Two closes of the window's close button half a second of frames apart while the story's timed
// wipe runs, as a player clicks again when nothing seems to answer: the first brings the quit
// dialog over the wipe, the second changes nothing, and the program runs on until the answer;
// はい then ends it, saving as every quit does.
TEST(WindowCloseE2E, TwoClosesDuringAWipeAskOnceAndTheProgramRunsOnUntilTheAnswer)
{
    Desk desk;
    if (const std::string why = desk.Missing(); !why.empty()) GTEST_SKIP() << why;
    DemoCopy demo;
    // A wipe of six seconds from the click at 110: both closes come while it runs.
    ReplaceDemoStory(demo, "*MAIN\nfin(0)\nbg(\"sky\", 0)\nmsg(\"はじめ\")\nbg(\"town\", 6000, \"mask\")\n"
                           "msg(\"町に着きました。\")\njumptotitle()\n");
    if (HasFatalFailure()) return;
    fs::create_directories(demo.SaveFolder());
    Shot asked;
    AskedReference(demo, asked);
    if (HasFatalFailure()) return;

    Input in = ToTheStory();
    in.Click(100, 512, 100).Click(110, 512, 100).Shot(112, demo.root / "wipe.png");
    WindowRun program(demo, desk.x, in, {"GX_FRAME_REPORT=1"});
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.Wrote(demo.root / "wipe.png")) << program.Seen();
    gxtest::WindowArea area;
    ASSERT_TRUE(desk.x.WindowOf(program.pid, area));
    ASSERT_TRUE(desk.x.CloseWindowOf(program.pid));
    const auto shows = [&] { return ShowsTheQuitDialog(desk, area, asked); };
    ASSERT_TRUE(program.Shows(shows) && !Ended(program.pid)) << "no quit dialog after the close" << program.Seen();
    ASSERT_TRUE(WaitFrames(program.pid, 30)) << "the program ended with the question up" << program.Seen();
    ASSERT_TRUE(desk.x.CloseWindowOf(program.pid));
    // The second close is read within a few frames; the program runs on well past them, asking.
    ASSERT_TRUE(WaitFrames(program.pid, 60)) << "the second close ended the program" << program.Seen();
    EXPECT_TRUE(shows()) << "the question is still asked" << program.Seen();

    ASSERT_TRUE(desk.x.Click(area.x + kDialogYesX, area.y + kDialogButtonY));
    BoundRun(program.pid);
    const bool ended = DemoCopy::Ends(program.pid);
    const RunResult r = ended ? program.Wait() : program.End();
    ASSERT_TRUE(ended) << "yes did not end the program: " << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("quit watchdog"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(demo.SaveFolder() / "userconf.dat")) << "the quit saves as every quit does";
}

}  // namespace window_close_e2e
