// A hostile game folder whose story copies a text of 16 Mi units without end (`t = s` in a jump
// loop), run by the program itself: each frame runs only as much of the loop as its work budget
// holds, every frame of the loop cut and the loop going on in the next; SIGTERM and SIGINT end
// the program as soon as they end the untouched demo, saving as any quit does, and the window's
// close opens the quit dialog at once.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/bound_stories.h"
#include "tests/app/budget_run_util.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxMoaPackageBuilder.h"

using namespace coretest;
using namespace gxdemo;
using namespace boundstories;

// A namespace of its own: the unity build batches this file with others.
namespace budget_script_work_e2e {

namespace fs = std::filesystem;

// The story starts at frame 75; from frame 100 the loop has run for a while.
constexpr int kTimedFrom = 100, kLoopShot = 150, kFrameLimit = 600;

std::vector<std::string> Env(const std::vector<std::string>& more)
{
    std::vector<std::string> env = {"GX_FRAME_REPORT=" + std::to_string(kTimedFrom)};
    env.push_back(MeasuredAsanOptions());
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

SignalledRun PlayAndSignal(const DemoCopy& demo, int sig)
{
    return coretest::PlayAndSignal(demo, ToTheStory(), kTimedFrom, kLoopShot, sig);
}

// The loop spans frames by its work: nothing in the error log, and the budget's note in the debug
// log once for each line a frame's work ran out at (the doubling's, the loop's).
void ExpectOnlyTheBudgetNotice(const DemoCopy& demo)
{
    const std::vector<std::string> errors = demo.ErrorLog();
    EXPECT_TRUE(errors.empty()) << errors.front();
    ExpectWorkNotedOncePerLine(demo);
}

TEST(ScriptWorkE2E, ACopyingLoopIsCutFrameByFrameAndASignalEndsIt)
{
    // The untouched demo, played and signalled as the loop is.
    DemoCopy plain;
    const SignalledRun untouched = PlayAndSignal(plain, SIGTERM);
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;
    const FrameReportLine plainFrames = ReadFrameReport(untouched.run.err);
    printf("untouched demo: peak rss %ld KiB; %s", untouched.run.peakRssKb,
           untouched.run.err.substr(untouched.run.err.find("frames: ")).c_str());

    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        DemoCopy demo;
        ReplaceDemoStory(demo, kCopyingLoop);
        const SignalledRun q = PlayAndSignal(demo, sig);
        const FrameReportLine f = ReadFrameReport(q.run.err);
        printf("copying loop, %s: peak rss %ld KiB (%+ld KiB against the untouched demo); %s", strsignal(sig),
               q.run.peakRssKb, q.run.peakRssKb - untouched.run.peakRssKb,
               q.run.err.substr(q.run.err.find("frames: ")).c_str());
        EXPECT_EQ(q.run.status, 0) << q.run.err;
        // The quit saved as every quit does.
        EXPECT_TRUE(fs::exists(demo.SaveFolder() / "userconf.dat"));
        EXPECT_TRUE(fs::exists(demo.SaveFolder() / "permanent.dat"));
        ASSERT_GT(f.frames, kLoopShot) << q.run.err;
        ExpectEndedBySignalAsTheUntouched(f, plainFrames, kLoopShot);
        // From frame 100 every frame runs the loop, cut by the budget to go on in the next. One
        // statement of the loop copies the text twice (onto the value stack and into t); a frame
        // runs it and no more.
        EXPECT_GE(f.framesCut, f.signalFrame - 1 - kTimedFrom) << q.run.err;
        ExpectFrameWorkWithinTheBudget(f, plainFrames, 2LL * kCopiedUnits);
        ExpectOnlyTheBudgetNotice(demo);
        // The values: the text, its copy and the copy on its way (96 MiB), far below the total.
        EXPECT_LT(q.run.peakRssKb, untouched.run.peakRssKb + 384 * 1024);
    }
}

// The window's close button while the loop runs: the quit dialog opens in the next frames and
// its yes ends the program, long before the frame limit.
TEST(ScriptWorkE2E, TheWindowsCloseDuringACopyingLoopOpensTheQuitDialogAtOnce)
{
    DemoCopy demo;
    ReplaceDemoStory(demo, kCopyingLoop);
    constexpr int kClose = 160, kYes = 200;
    Input in = ToTheStory();
    in.At(kClose, "close").Click(kYes, kDialogYesX, kDialogButtonY);
    const RunResult r = demo.Play(in, kFrameLimit, Env({}));
    ASSERT_EQ(r.status, 0) << r.err;
    const FrameReportLine f = ReadFrameReport(r.err);
    printf("copying loop closed: %s\n", r.err.substr(r.err.find("frames: ")).c_str());
    EXPECT_GT(f.frames, kYes) << r.err;
    EXPECT_LT(f.frames, kFrameLimit) << "the quit dialog did not end the program";
    EXPECT_TRUE(fs::exists(demo.SaveFolder() / "permanent.dat"));
    ExpectOnlyTheBudgetNotice(demo);
}

}  // namespace budget_script_work_e2e
