// A quit the main thread does not answer: SIGTERM or SIGINT headless, and the window's close or
// SIGTERM in a real window, while a frame never ends (GX_HOLD_FRAME: the main thread waits in its
// game work, as in work no charge can cut), and SIGTERM while every frame decodes a picture at
// the picture bounds. The quit watchdog ends the program, saying so on stderr, with the status of
// a quit by SIGTERM; what a quit keeps is kept: the settings, the kept data and the saves an
// earlier run wrote are there as they were, and the next run loads the save. The waits are for
// the program's own progress (a screenshot written, a line on stderr, the process's end); their
// guards only tell an end from a hang.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "platform/os/GxPosixMadeFiles.h"
#include "tests/app/bound_stories.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/app/demo_window.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxTestXServer.h"

using namespace coretest;
using namespace gxdemo;

// A namespace of its own: the unity build batches this file with others.
namespace quit_watchdog_e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The story's first line stands whole by kLine (the title's start clicked at 50); a click there
// starts frames that each decode a picture at the picture bounds.
constexpr int kLine = 90;
void UseLongDecodes(const DemoCopy& demo) { ASSERT_TRUE(boundstories::LongDecodesLoop(demo)); }

Input ToTheLine()
{
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    return in;
}

// What a quit keeps, as it lies in the save folder: every file but the logs.
std::map<std::string, std::string> KeptFiles(const DemoCopy& demo)
{
    std::map<std::string, std::string> files = FolderContents(demo.SaveFolder());
    // The logs, and the record of the files the engine made (each start notes the logs it makes),
    // change with every run.
    std::erase_if(files, [](const auto& f) {
        return (f.first.size() > 4 && f.first.ends_with(".log")) || f.first == kGxMadeFilesRecordName;
    });
    return files;
}

// A first run writes what a quit keeps: at the line, a save to slot 1 and a quick save, then the
// program's own quit (the settings and the kept data). Its shot of the line is line.png.
std::map<std::string, std::string> SaveAndQuit(const DemoCopy& demo)
{
    Input in = ToTheLine();
    in.Shot(kLine, demo.root / "line.png");
    const int after = SaveToSlot1AndQuickSave(in, kLine);
    const RunResult r = demo.Play(in, after + 10);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::map<std::string, std::string> kept = KeptFiles(demo);
    for (const char* file : {"userconf.dat", "permanent.dat"}) EXPECT_TRUE(kept.count(file)) << file << ": " << r.err;
    EXPECT_GE(kept.size(), 4u) << "the saves";
    return kept;
}

// The next run loads slot 1: the saved line stands as it stood when saved.
void ExpectTheSaveLoads(const DemoCopy& demo)
{
    Input in = LoadSlot1();
    in.Shot(200, demo.root / "loaded.png");
    const RunResult r = demo.Play(in, 202);
    ASSERT_EQ(r.status, 0) << r.err;
    Shot line, loaded;
    ASSERT_TRUE(ReadShot(demo.root / "line.png", line));
    ASSERT_TRUE(ReadShot(demo.root / "loaded.png", loaded)) << r.err;
    EXPECT_LT(Changed(line, loaded, kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 20)
        << "the loaded line";
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});
}

// The watchdog's line on stderr: the frame it ended in, or -1 when it did not end the run (the
// quit it names: "SIGTERM or SIGINT", "the window's close").
int WatchdogFrame(const std::string& err, const std::string& quit)
{
    const std::string head = "gxplay: quit watchdog: " + quit + " unanswered for a second in frame ";
    const size_t at = err.find(head);
    return at == std::string::npos ? -1 : std::atoi(err.c_str() + at + head.size());
}

// "gxplay: frame N holds without end" on the run's stderr, within the guard.
bool WaitForTheHold(const DemoCopy& demo, pid_t pid, int frame)
{
    const std::string line = "gxplay: frame " + std::to_string(frame) + " holds without end";
    return WatchRun(pid, [&] { return demo.Err().find(line) != std::string::npos; }) == Watched::Holds;
}

constexpr int kHeld = kLine + 5;

TEST(QuitWatchdogE2E, ASignalWhileAFrameNeverEndsEndsTheProgramAndWhatAQuitKeepsIsKept)
{
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        DemoCopy demo;
        UseLongDecodes(demo);
        if (HasFatalFailure()) return;
        const std::map<std::string, std::string> kept = SaveAndQuit(demo);

        WriteFile(demo.root / "input.txt", ToTheLine().text);
        const pid_t pid = demo.Start({"GX_INPUT_SCRIPT=" + (demo.root / "input.txt").string(), "GX_FRAME_REPORT=1",
                                      "GX_HOLD_FRAME=" + std::to_string(kHeld)});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForTheHold(demo, pid, kHeld)) << demo.Err();
        const auto signalled = Clock::now();
        kill(pid, sig);
        const RunResult r = demo.Wait(pid);
        std::printf("%s while frame %d holds: ended %.2f s after it\n", strsignal(sig), kHeld, SecondsSince(signalled));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(WatchdogFrame(r.err, "SIGTERM or SIGINT"), kHeld) << r.err;
        EXPECT_EQ(r.err.find("frames: "), std::string::npos) << "the main loop never ended: " << r.err;
        EXPECT_EQ(KeptFiles(demo), kept) << "the settings, the kept data and the saves as the first run left them";
        ExpectTheSaveLoads(demo);
    }
}

// Each frame decodes a picture of a second or so: the signal ends the run in the frame it came
// in, by the watchdog, or in the next, by the main loop that took it (the decode in progress ran
// out first); which one depends on the machine's speed.
TEST(QuitWatchdogE2E, SigtermDuringFramesOfLongDecodesEndsTheRunInTheFrameItCameInOrTheNext)
{
    DemoCopy demo;
    UseLongDecodes(demo);
    if (HasFatalFailure()) return;
    const std::map<std::string, std::string> kept = SaveAndQuit(demo);

    // The click starts the decodes at kLine + 1; from the shot of kLine + 4 on, every frame decodes.
    constexpr int kShot = kLine + 4;
    Input in = ToTheLine();
    in.Click(kLine + 1, 512, 100).Shot(kShot, demo.root / "decoding.png");
    WriteFile(demo.root / "input.txt", in.text);
    const pid_t pid = demo.Start({"GX_INPUT_SCRIPT=" + (demo.root / "input.txt").string(), "GX_FRAME_REPORT=1"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForRunFile(pid, demo.root / "decoding.png")) << demo.Err();
    const auto signalled = Clock::now();
    kill(pid, SIGTERM);
    BoundRun(pid);
    const RunResult r = demo.Wait(pid);
    std::printf("SIGTERM while frames decode: ended %.2f s after it: %s\n", SecondsSince(signalled), r.err.c_str());
    EXPECT_EQ(r.status, 0) << r.err;
    const int watchdog = WatchdogFrame(r.err, "SIGTERM or SIGINT");
    const FrameReportLine f = ReadFrameReport(r.err);
    if (watchdog >= 0) {
        EXPECT_GE(watchdog, kShot + 1) << r.err;
        EXPECT_LE(watchdog, kShot + 2) << r.err;
        EXPECT_EQ(f.frames, -1) << r.err;
    } else {
        EXPECT_GE(f.signalFrame, kShot + 1) << r.err;
        EXPECT_LE(f.signalFrame, kShot + 2) << r.err;
        EXPECT_EQ(f.frames, f.signalFrame) << "the quit ended the frame that took it: " << r.err;
    }
    // The backgrounds shown are nothing the kept data records, and nothing else changed since.
    EXPECT_EQ(KeptFiles(demo), kept);
    ExpectTheSaveLoads(demo);
}

// In a window: the close, sent as its close button sends it, while a frame never ends is never
// read by the main loop; the watchdog sees it waiting in X's queue and ends the program a second
// later, asking nothing (a dialog would never be drawn). SIGTERM too.
TEST(QuitWatchdogE2E, TheWindowsCloseOrSigtermWhileAFrameNeverEndsEndsTheProgram)
{
    Desk desk;
    if (const std::string why = desk.Missing(); !why.empty()) GTEST_SKIP() << why;
    for (const bool close : {true, false}) {
        const char* way = close ? "the window's close" : "SIGTERM";
        SCOPED_TRACE(way);
        DemoCopy demo;
        UseLongDecodes(demo);
        if (HasFatalFailure()) return;
        const std::map<std::string, std::string> kept = SaveAndQuit(demo);

        WindowRun program(demo, desk.x, ToTheLine(), {"GX_FRAME_REPORT=1", "GX_HOLD_FRAME=" + std::to_string(kHeld)});
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(WaitForTheHold(demo, program.pid, kHeld)) << demo.Err();
        const auto asked = Clock::now();
        if (close) ASSERT_TRUE(desk.x.CloseWindowOf(program.pid));
        else kill(program.pid, SIGTERM);
        BoundRun(program.pid);
        const bool ended = DemoCopy::Ends(program.pid);
        const double seconds = SecondsSince(asked);
        const RunResult r = ended ? program.Wait() : program.End();
        std::printf("%s while frame %d holds (%s): ended %.2f s after it\n", way, kHeld, desk.manager.c_str(), seconds);
        ASSERT_TRUE(ended) << "the program ran on: " << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(WatchdogFrame(r.err, close ? "the window's close" : "SIGTERM or SIGINT"), kHeld) << r.err;
        EXPECT_EQ(KeptFiles(demo), kept);
    }
}

}  // namespace quit_watchdog_e2e
