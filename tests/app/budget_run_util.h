// What the end-to-end runs of hostile stories share: a story put in place of the demo's, the
// frame report read back, and a run signalled once it is well inside the story.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"

namespace coretest {

// The story's source as the demo's one script, packed as the author's tool packs it.
inline void PackStory(const DemoCopy& demo, const std::string& source)
{
    WriteFile(demo.game / "scripts" / "main.txt", source);
    std::string report;
    ASSERT_TRUE(GxWriteGamePackage(demo.game.string(), report)) << report;
}

struct FrameReport
{
    int frames = -1;
    int longestMs = -1;     // on the wall clock
    int longestCpuMs = -1;  // in the main thread's processor time
};

// "frames: <n> run, <m> repeated, longest <ms> ms (frame <k>), <ms> ms of the main thread (frame <j>)"
inline FrameReport ReadFrameReport(const std::string& err)
{
    FrameReport f;
    const size_t at = err.find("frames: ");
    int repeated = 0, frame = 0;
    if (at != std::string::npos)
        std::sscanf(err.c_str() + at, "frames: %d run, %d repeated, longest %d ms (frame %d), %d ms", &f.frames, &repeated,
                    &f.longestMs, &frame, &f.longestCpuMs);
    return f;
}

// The title's start clicked at frame 50: the story runs from frame 75.
inline Input ToTheStory()
{
    Input in;
    in.SkipOpening().Click(50, gxdemo::TitleButtonX(gxdemo::kStart), gxdemo::TitleButtonY(gxdemo::kStart));
    return in;
}

struct SignalledRun
{
    RunResult run;
    double secondsAfterSignal = -1;
};

// Plays the input with the frame report from timedFrom, waits for the shot of shotFrame (well
// inside the story), sends the signal and waits for the end.
inline SignalledRun PlayAndSignal(const DemoCopy& demo, Input in, int timedFrom, int shotFrame, int sig,
                                  std::vector<std::string> env = {})
{
    const std::filesystem::path shot = demo.root / "signal.png";
    WriteFile(demo.root / "input.txt", in.Shot(shotFrame, shot).text);
    env.push_back("GX_FRAME_REPORT=" + std::to_string(timedFrom));
    env.push_back(MeasuredAsanOptions());
    env.push_back("GX_INPUT_SCRIPT=" + (demo.root / "input.txt").string());
    SignalledRun q;
    const pid_t pid = demo.Start(env);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return q;
    const bool inside = WaitForFile(shot, DemoCopy::kRunTimeoutMs);
    EXPECT_TRUE(inside) << demo.Err();
    const auto sent = std::chrono::steady_clock::now();
    kill(pid, sig);
    q.run = demo.Wait(pid);
    q.secondsAfterSignal = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    return q;
}

}  // namespace coretest
