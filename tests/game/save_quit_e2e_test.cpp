// A quit never loses a save the player asked for before it: SIGTERM as the largest save a story
// can make (four arrays of a million texts, some 46 MB) has begun, on a busy machine (the program
// and a busy loop share one core), ends the run with that save whole in its slot, and no
// temporary file left in the save folder. Nothing here looks at a clock: the signal follows the
// save's first file, and the save is judged by its load.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/game/save_e2e_util.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxSanitizedBuild.h"

using namespace coretest;
using namespace gxdemo;
using namespace savee2e;

namespace {

namespace fs = std::filesystem;

// A process that only spins, on the core this thread is pinned to; killed by its id.
struct BusyLoop
{
    BusyLoop()
    {
        pid = fork();
        if (pid == 0) {
            volatile unsigned long n = 0;
            for (;;) n = n + 1;
        }
    }
    ~BusyLoop()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    BusyLoop(const BusyLoop&) = delete;
    BusyLoop& operator=(const BusyLoop&) = delete;
    pid_t pid = -1;
};

// Whether the event buffer names a file whose name begins with prefix.
bool Names(const char* buffer, ssize_t n, const std::string& prefix)
{
    for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len && std::string(e->name).rfind(prefix, 0) == 0) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    return false;
}

TEST(SaveQuitE2E, ASigtermAsTheLargestSaveBeginsOnABusyCoreKeepsThatSaveWhole)
{
    // Under a sanitizer the save's making runs several times slower, and on a shared core a stretch
    // of it without a step has passed the watchdog's second: the normal build runs it.
    if (kGxSanitizedBuild) GTEST_SKIP() << "too slow under a sanitizer on a shared core; the normal build runs it";
    DemoCopy demo;
    ASSERT_TRUE(UseStory(demo, FillingStory("", "")));
    const fs::path save = demo.SaveFolder();
    ASSERT_EQ(demo.Run({"GX_EXIT_AFTER_FRAMES=2"}).status, 0);
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, save.c_str(), IN_CREATE | IN_MOVED_TO), 0);

    // The full line, then slot 1 saved: its thumbnail is the save's first file.
    const fs::path full = demo.root / "full.png";
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart)).Click(100, 512, 100);
    in.Shot(kFilled, full);
    SaveOrLoad(in, kFilled + 5, kMesSave, 0);
    WriteFile(demo.root / "input.txt", in.text);

    // The program and the busy loop on the core this thread runs on (both inherit it).
    cpu_set_t mine, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    BusyLoop busy;
    const pid_t pid = demo.Start({"GX_INPUT_SCRIPT=" + (demo.root / "input.txt").string(),
                                  "GX_EXIT_AFTER_FRAMES=" + std::to_string(kFilled + 400)});
    ASSERT_EQ(sched_setaffinity(0, sizeof mine, &mine), 0);
    ASSERT_GT(busy.pid, 0);
    ASSERT_GT(pid, 0);

    // SIGTERM once the save has begun; the hang guard is the run's own progress.
    bool signalled = false;
    std::string progress, last;
    int still = 0;
    while (!signalled) {
        pollfd p{watch, POLLIN, 0};
        poll(&p, 1, 500);
        char buffer[4096];
        for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
            if (Names(buffer, n, "thumb001.png")) signalled = true;
        if (signalled) break;
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the run ended before its save: " << demo.Err();
        ReadFile(demo.locks / "progress.2", progress);
        still = progress == last ? still + 1 : 0;
        last = progress;
        ASSERT_LT(still, 120) << "the run made no progress: " << progress;
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const RunResult r = demo.Wait(pid);
    close(watch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("quit watchdog"), std::string::npos) << r.err;
    for (const auto& e : fs::directory_iterator(save)) {
        const std::string name = e.path().filename().string();
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " was left";
        EXPECT_EQ(name.find(".part"), std::string::npos) << name << " was left";
    }
    ASSERT_TRUE(fs::is_regular_file(save / "gamedata001.gd")) << "the save was lost";
    ASSERT_GT(fs::file_size(save / "gamedata001.gd"), 40u << 20) << "four arrays of a million texts";

    // Slot 1 loads, with the full line.
    const fs::path loaded = demo.root / "loaded.png";
    Input load = LoadSlot1();
    load.Shot(200, loaded);
    const RunResult again = demo.Play(load, 205);
    ASSERT_EQ(again.status, 0) << again.err;
    Shot fullShot, loadedShot;
    ASSERT_TRUE(ReadShot(full, fullShot));
    ASSERT_TRUE(ReadShot(loaded, loadedShot));
    EXPECT_GT(fullShot.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50);
    EXPECT_LT(TextInkDiff(fullShot, loadedShot), 50) << "slot 1 does not hold the save asked for before the quit";
}

}  // namespace
