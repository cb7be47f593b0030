// The time from a quit to the program's end, of gxplay itself: SIGTERM headless, and the window's
// close (sent as a window manager's close button sends it, on an X server of the bench's own with
// a window manager), while every frame decodes a picture at the picture bounds
// (tests/app/bound_stories.h), and while the main thread is held where it stands. The main thread
// is held by the bench, not by the program (ptrace stops that thread alone, its others run on), so
// that a build without a way to hold itself is measured the same: the close at the main thread's
// frame wait (a system call, where it holds no lock) while the line stands, SIGTERM wherever
// it is while frames decode.
//
// Each row runs the program five times; the time is the mean from the quit to the end, and
// "ended" counts the runs that ended by themselves within kGiveUpMs (the others are ended by
// SIGKILL and counted at kGiveUpMs); "asked" counts the closes that brought the quit dialog
// instead (the main loop read them in time), whose runs are then ended by SIGTERM and not timed.
// Run: build/bench_quit_bench (some minutes).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/app/bound_stories.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/app/demo_window.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxTestXServer.h"

namespace {

using namespace coretest;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kGiveUpMs = 10000;
// The line stands at 90; the click there starts the decodes, every frame's from the shot on.
constexpr int kLine = 90;
constexpr int kShot = kLine + 4;

// Whether the process has ended, collected then (the bench is its parent, and its tracer).
bool EndedNow(pid_t pid, int& status)
{
    return waitpid(pid, &status, WNOHANG | __WALL) == pid && (WIFEXITED(status) || WIFSIGNALED(status));
}

// Milliseconds from now to the process's end, looked at every 2 ms; -1 past kGiveUpMs (then
// killed and collected).
double MsToTheEnd(pid_t pid, Clock::time_point from)
{
    int status = 0;
    for (;;) {
        if (EndedNow(pid, status)) return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
        if (Clock::now() - from > std::chrono::milliseconds(kGiveUpMs)) {
            kill(pid, SIGKILL);
            while (!EndedNow(pid, status)) usleep(1000);
            return -1;
        }
        usleep(2000);
    }
}

// Stops the process's main thread alone; with atSleep, at its next clock_nanosleep (the frame
// wait of a paced run). False when the system lets no process be traced, or no wait came.
bool HoldMainThread(pid_t pid, bool atSleep)
{
    if (ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0) return false;
    if (ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status)) return false;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (atSleep) {
        if (Clock::now() > until) return false;  // no frame wait came
        user_regs_struct regs{};
        if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) == 0 && regs.orig_rax == SYS_clock_nanosleep) break;
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr) != 0) return false;
        if (waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status)) return false;
    }
    return true;
}

// To the line and, with decodes, to the decodes; the shot, after which every frame decodes, is
// shot.png. The save folder is made already: a first run's notice would wait for its click in a
// window.
Input ToTheDecodes(const DemoCopy& demo, bool decodes = true)
{
    std::filesystem::create_directories(demo.SaveFolder());
    Input in;
    in.SkipOpening().Click(50, gxdemo::TitleButtonX(gxdemo::kStart), gxdemo::TitleButtonY(gxdemo::kStart));
    if (decodes) in.Click(kLine + 1, 512, 100);
    in.Shot(kShot, demo.root / "shot.png");
    return in;
}

struct Outcome
{
    double ms = -1;
    bool asked = false;
};

// One headless run to the decodes, then SIGTERM (the main thread held first, or not).
Outcome SigtermHeadless(bool hold)
{
    DemoCopy demo;
    boundstories::LongDecodesLoop(demo);
    WriteFile(demo.root / "input.txt", ToTheDecodes(demo).text);
    const pid_t pid = demo.Start({"GX_INPUT_SCRIPT=" + (demo.root / "input.txt").string()});
    Outcome o;
    if (pid <= 0 || !WaitForFile(demo.root / "shot.png", DemoCopy::kRunTimeoutMs)) return o;
    if (hold && !HoldMainThread(pid, false)) return o;
    const auto asked = Clock::now();
    kill(pid, SIGTERM);
    o.ms = MsToTheEnd(pid, asked);
    return o;
}

// One run in a window to the decodes, then the window's close; or to the line, whose paced
// frames wait for the clock, with the main thread held at that wait, then the close.
Outcome CloseInAWindow(const gxtest::TestXServer& x, bool hold)
{
    DemoCopy demo;
    boundstories::LongDecodesLoop(demo);
    WindowRun program(demo, x, ToTheDecodes(demo, !hold));
    Outcome o;
    if (program.pid <= 0 || !WaitForFile(demo.root / "shot.png", DemoCopy::kRunTimeoutMs)) return o;
    const pid_t pid = program.pid;
    program.pid = -1;  // collected here
    if (hold && !HoldMainThread(pid, true)) {
        kill(pid, SIGKILL);
        MsToTheEnd(pid, Clock::now());
        return o;
    }
    const auto asked = Clock::now();
    x.CloseWindowOf(pid);
    // A close the main loop reads in time asks: a run that has not ended five seconds after the
    // close (some frames of decodes) shows the quit dialog.
    int status = 0;
    bool ended = false;
    while (!(ended = EndedNow(pid, status)) && Clock::now() - asked < std::chrono::milliseconds(kGiveUpMs)) {
        if (!hold && Clock::now() - asked > std::chrono::milliseconds(5000)) {
            o.asked = true;
            kill(pid, SIGTERM);
            MsToTheEnd(pid, Clock::now());
            return o;
        }
        usleep(2000);
    }
    if (ended) {
        o.ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
    } else {
        kill(pid, SIGKILL);
        MsToTheEnd(pid, Clock::now());
    }
    return o;
}

void Report(benchmark::State& state, const char* row, const std::function<Outcome()>& run)
{
    for (auto _ : state) {
        double total = 0;
        int ended = 0, asked = 0, timed = 0;
        for (int i = 0; i < kRuns; ++i) {
            const Outcome o = run();
            if (o.asked || o.ms < 0)
                std::fprintf(stderr, "  %s, run %d: %s\n", row, i + 1, o.asked ? "asked" : "did not end");
            else
                std::fprintf(stderr, "  %s, run %d: %.0f ms\n", row, i + 1, o.ms);
            if (o.asked) {
                ++asked;
                continue;
            }
            ++timed;
            total += o.ms < 0 ? kGiveUpMs : o.ms;
            ended += o.ms >= 0;
        }
        state.SetIterationTime(timed ? total / timed / 1000.0 : 0);
        state.counters["ended"] = ended;
        state.counters["asked"] = asked;
    }
}

void BM_SigtermDuringLongDecodes(benchmark::State& state) { Report(state, "SIGTERM during long decodes", [] { return SigtermHeadless(false); }); }
void BM_SigtermWhileTheMainThreadIsHeld(benchmark::State& state) { Report(state, "SIGTERM, main thread held", [] { return SigtermHeadless(true); }); }

gxtest::TestXServer* Desk()
{
    static gxtest::TestXServer x{1280, 1024};
    static const bool managed = !x.Display().empty() && !x.StartWindowManager().empty();
    return managed ? &x : nullptr;
}

void BM_CloseDuringLongDecodes(benchmark::State& state)
{
    if (!Desk()) return state.SkipWithError("no Xvfb or window manager");
    Report(state, "close during long decodes", [] { return CloseInAWindow(*Desk(), false); });
}
void BM_CloseWhileTheMainThreadIsHeld(benchmark::State& state)
{
    if (!Desk()) return state.SkipWithError("no Xvfb or window manager");
    Report(state, "close, main thread held", [] { return CloseInAWindow(*Desk(), true); });
}

#define GX_QUIT_ROW(f) BENCHMARK(f)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
GX_QUIT_ROW(BM_SigtermDuringLongDecodes);
GX_QUIT_ROW(BM_SigtermWhileTheMainThreadIsHeld);
GX_QUIT_ROW(BM_CloseDuringLongDecodes);
GX_QUIT_ROW(BM_CloseWhileTheMainThreadIsHeld);

}  // namespace
