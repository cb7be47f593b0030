// What the end-to-end runs of hostile stories share: a run signalled once it is well inside the
// story, with the frame report.
#pragma once

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"

namespace coretest {

// Plays the input with the frame report from timedFrom, waits for the shot of shotFrame (well
// inside the story), sends the signal and waits for the end.
inline SignalledRun PlayAndSignal(const DemoCopy& demo, Input in, int timedFrom, int shotFrame, int sig,
                                  std::vector<std::string> env = {}, int guardMs = DemoCopy::kRunTimeoutMs)
{
    const std::filesystem::path shot = demo.root / "signal.png";
    env.push_back("GX_FRAME_REPORT=" + std::to_string(timedFrom));
    env.push_back(MeasuredAsanOptions());
    return PlayAndSignal(demo, in.Shot(shotFrame, shot), shot, sig, std::move(env), guardMs);
}

// The most work one frame of a hostile run was charged, held against what the frame's budget
// allows: the engine's own work beside the story's (no more than the untouched demo's most, played
// over the same frames), the budget, and the one statement that started within the budget and
// ran past it, which charges at most oneStatement by the sizes it touches.
inline void ExpectFrameWorkWithinTheBudget(const FrameReportLine& f, const FrameReportLine& untouched, long long oneStatement)
{
    ASSERT_GT(f.workBudget, 0) << "no frame report";
    ASSERT_GE(untouched.mostWork, 0) << "no frame report of the untouched demo";
    EXPECT_LE(f.mostWork, untouched.mostWork + f.workBudget + oneStatement)
        << "frame " << f.mostWorkFrame << "; the untouched demo's most " << untouched.mostWork;
}

// A run ended by a signal sent once the shot of shotFrame was written, against the untouched demo
// signalled the same way: the signal came after the shot, and the run ended as few frames after
// the frame that saw it as the untouched demo did (the frame that sees it asks the program's own
// quit, which saves). The frame it came in is held to the budget as every other by
// ExpectFrameWorkWithinTheBudget.
inline void ExpectEndedBySignalAsTheUntouched(const FrameReportLine& f, const FrameReportLine& untouched, int shotFrame)
{
    ASSERT_GT(untouched.signalFrame, 0) << "the untouched demo saw no signal";
    EXPECT_GT(f.signalFrame, shotFrame);
    EXPECT_LE(f.frames - f.signalFrame, untouched.frames - untouched.signalFrame)
        << "the signal came in frame " << f.signalFrame << " of " << f.frames;
}

}  // namespace coretest
