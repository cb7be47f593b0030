// The guard of a run of the program: it watches the run's progress, not the clock. A run that
// stops advancing is told as a hang once the guard's stretch without progress is over; a run
// slowed in bursts, as a busy machine slows it, is not, however long it takes; a run that goes on
// past the frame where it was to end is told by its frames. The stretch is short here, so that
// the hang is told soon; nothing compares a time.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"

using namespace coretest;

namespace run_guard_e2e {

// The guard's stretch without progress: ten seconds (thirty under a sanitizer) is many times the
// longest step of these runs on a busy machine.
constexpr int kStillMs = (kGxSanitizedBuild ? 30 : 10) * 1000;

int SendSignal(int pidfd, int sig) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

TEST(RunGuardE2E, ARunStoppedForGoodIsToldAsAHang)
{
    DemoCopy demo;
    const pid_t pid = demo.Start({"GX_EXIT_AFTER_FRAMES=100000"});
    ASSERT_GT(pid, 0);
    // Advancing: the guard watches it go.
    ASSERT_TRUE(WaitFrames(pid, 10, kStillMs)) << demo.LastWords();
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    const RunResult r = demo.Wait(pid, kStillMs);
    EXPECT_EQ(r.status, -2) << r.err;
    EXPECT_NE(r.err.find("(the run made no progress for " + std::to_string(kStillMs / 1000) + " s and was killed; it was at "),
              std::string::npos)
        << r.err;
}

TEST(RunGuardE2E, ARunStoppedInBurstsButAdvancingIsNoHang)
{
    DemoCopy demo;
    const pid_t pid = demo.Start({"GX_EXIT_AFTER_FRAMES=90"});
    ASSERT_GT(pid, 0);
    // A descriptor of the process, so that no signal can reach another that takes its number.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(pidfd, 0);
    std::atomic<int> bursts{0};
    std::thread stopper([&] {
        // Stopped for a quarter of the guard's stretch, then let go until the run has taken 200
        // more steps (some 25 frames): each stretch the guard sees without progress is the stop
        // and one step.
        while (SendSignal(pidfd, SIGSTOP) == 0) {
            // Not a wait for anything: the stop itself is the slowing.
            usleep(static_cast<useconds_t>(kStillMs / 4) * 1000);
            if (SendSignal(pidfd, SIGCONT) != 0) break;
            ++bursts;
            const long long from = ProgressOf(pid).Steps();
            if (WatchRun(pid, [&] { return ProgressOf(pid).Steps() >= from + 200; }, kStillMs) != Watched::Holds) break;
        }
    });
    const RunResult r = demo.Wait(pid, kStillMs);
    stopper.join();
    close(pidfd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GE(bursts.load(), 3) << "the run was hardly slowed";
}

TEST(RunGuardE2E, ARunThatGoesOnPastItsEndIsToldByItsFrames)
{
    DemoCopy demo;
    // No last frame: asked to end at frame 30 of its own, it would run on for ever.
    const pid_t pid = demo.Start({});
    ASSERT_GT(pid, 0);
    BoundRun(pid, 30);
    const RunResult r = demo.Wait(pid, kStillMs);
    EXPECT_EQ(r.status, -2) << r.err;
    EXPECT_NE(r.err.find("(the run went on past the frame where it was to end and was killed; it was at "),
              std::string::npos)
        << r.err;
}

}  // namespace run_guard_e2e
