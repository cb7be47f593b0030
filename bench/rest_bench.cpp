// What the program costs a machine at rest: the processor time of gxplay standing at its title
// (headless and paced: a frame every 1/60 s, each showing nothing new; without the frame check and
// the progress file that the tests' runs keep), against a loop that only wakes and sleeps at the
// same 60 frames a second, each over the same stretch and in the same run. A process's threads
// are counted together (the quit watchdog's too, which must not wake while nothing is asked of
// it), from the kernel's per-thread run times. The title's row gives its time as a multiple of the
// floor's ("x_floor"; the target is 3 at most).
// Run: build/bench_rest_bench (some seconds).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/demo_run_util.h"
#include "tests/support/GxDemoGame.h"

namespace {

using namespace coretest;

constexpr int kSeconds = 10;
double g_FloorPercent = 0;

// Nanoseconds the process's threads have run, from /proc/<pid>/task/*/schedstat.
uint64_t RunNanos(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    uint64_t total = 0;
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        FILE* f = fopen((tasks + "/" + e->d_name + "/schedstat").c_str(), "re");
        if (!f) continue;
        unsigned long long ns = 0;
        if (fscanf(f, "%llu", &ns) == 1) total += ns;
        fclose(f);
    }
    closedir(dir);
    return total;
}

// The share of one core the process took over kSeconds from now, in percent.
double PercentOverTheStretch(pid_t pid)
{
    const uint64_t before = RunNanos(pid);
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    sleep(kSeconds);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    const uint64_t after = RunNanos(pid);
    const double wall = static_cast<double>(t1.tv_sec - t0.tv_sec) * 1e9 + static_cast<double>(t1.tv_nsec - t0.tv_nsec);
    return static_cast<double>(after - before) * 100.0 / wall;
}

// The floor: a process that wakes at every 1/60 s and sleeps again, doing nothing else.
void BM_WakeAndSleepLoop(benchmark::State& state)
{
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            timespec at{};
            clock_gettime(CLOCK_MONOTONIC, &at);
            for (;;) {
                at.tv_nsec += 16666667;
                if (at.tv_nsec >= 1000000000) {
                    at.tv_nsec -= 1000000000;
                    ++at.tv_sec;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
            }
        }
        if (pid < 0) return state.SkipWithError("no process");
        g_FloorPercent = PercentOverTheStretch(pid);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        state.SetIterationTime(kSeconds);
        state.counters["cpu_percent"] = g_FloorPercent;
    }
}

// gxplay at its title, settled (the opening skipped, the title faded in), measured from there.
void BM_TitleAtRest(benchmark::State& state)
{
    for (auto _ : state) {
        DemoCopy demo;
        std::filesystem::create_directories(demo.SaveFolder());
        Input in;
        in.SkipOpening().Shot(120, demo.root / "title.png");
        WriteFile(demo.root / "input.txt", in.text);
        const pid_t pid = demo.Start({"GX_UNPACED=0", "GX_FRAME_CHECK=0", "GX_PROGRESS=", "GX_INPUT_SCRIPT=" + (demo.root / "input.txt").string()});
        if (pid <= 0 || !WaitForFile(demo.root / "title.png", DemoCopy::kRunTimeoutMs))
            return state.SkipWithError("the title did not come");
        sleep(1);  // the shot's frame and the last fades behind it
        const double percent = PercentOverTheStretch(pid);
        kill(pid, SIGTERM);
        demo.Wait(pid);
        state.SetIterationTime(kSeconds);
        state.counters["cpu_percent"] = percent;
        if (g_FloorPercent > 0) state.counters["x_floor"] = percent / g_FloorPercent;
    }
}

BENCHMARK(BM_WakeAndSleepLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TitleAtRest)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
