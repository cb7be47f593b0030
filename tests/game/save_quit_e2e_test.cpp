// A quit never loses a save the player asked for before it: SIGTERM or the window's close as the
// largest save a story can make (four arrays of a million texts, some 46 MB) has begun, on a busy
// machine (the program and a busy loop share one core), leaves that save whole in its slot, and no
// temporary file in the save folder. Nothing here looks at a clock: the quit follows the save's
// first file, and the save is judged by its load.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/app/demo_window.h"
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
    BusyLoop() = default;
    void Start()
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

// The program and the busy loop on the core this thread runs on (both inherit it); start makes the
// program's process.
pid_t StartOnABusyCore(BusyLoop& busy, const std::function<pid_t()>& start)
{
    cpu_set_t mine, one;
    if (sched_getaffinity(0, sizeof mine, &mine) != 0) return -1;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) return -1;
    busy.Start();
    const pid_t pid = start();
    sched_setaffinity(0, sizeof mine, &mine);
    return busy.pid > 0 ? pid : -1;
}

// Waits, on the folder's inotify events, until a file whose name begins with prefix is made or
// moved in; the hang guard is the run's own progress (its nth run's progress file).
void WaitForNamed(int watch, const std::string& prefix, pid_t pid, const DemoCopy& demo, int run)
{
    std::string progress, last;
    int still = 0;
    for (;;) {
        pollfd p{watch, POLLIN, 0};
        poll(&p, 1, 500);
        char buffer[4096];
        bool seen = false;
        for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
            if (Names(buffer, n, prefix)) seen = true;
        if (seen) return;
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the run ended before its save: " << demo.Err();
        ReadFile(demo.locks / ("progress." + std::to_string(run)), progress);
        still = progress == last ? still + 1 : 0;
        last = progress;
        ASSERT_LT(still, 120) << "the run made no progress: " << progress;
    }
}

// Slot 1 holds the largest save whole, and loads with the full line shown before it was saved.
void ExpectTheLargestSaveWhole(const DemoCopy& demo, const fs::path& full)
{
    const fs::path save = demo.SaveFolder();
    for (const auto& e : fs::directory_iterator(save)) {
        const std::string name = e.path().filename().string();
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " was left";
        EXPECT_EQ(name.find(".part"), std::string::npos) << name << " was left";
    }
    ASSERT_TRUE(fs::is_regular_file(save / "gamedata001.gd")) << "the save was lost";
    ASSERT_GT(fs::file_size(save / "gamedata001.gd"), 40u << 20) << "four arrays of a million texts";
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

// Every way to end the program waits the same for the save: SIGTERM, and the window's close on an
// X server of the test's own, sent as its close button sends it, as the save's first file comes.
// The close is then read once the save is written, and asks; the run ends after its frames.
TEST(SaveQuitE2E, ASigtermOrTheWindowsCloseAsTheLargestSaveBeginsOnABusyCoreKeepsThatSaveWhole)
{
    // Under a sanitizer the save's making runs several times slower, and on a shared core a stretch
    // of it without a step has passed the watchdog's second: the normal build runs it.
    if (kGxSanitizedBuild) GTEST_SKIP() << "too slow under a sanitizer on a shared core; the normal build runs it";
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "the window's close" : "SIGTERM");
        // An X server for the window's close only.
        std::optional<Desk> desk;
        if (byClose) {
            desk.emplace();
            if (const std::string why = desk->Missing(); !why.empty()) {
                std::printf("the window's close is not tried: %s\n", why.c_str());
                continue;
            }
        }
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
        const std::string frames = "GX_EXIT_AFTER_FRAMES=" + std::to_string(kFilled + 400);

        BusyLoop busy;
        std::unique_ptr<WindowRun> window;
        const pid_t pid = StartOnABusyCore(busy, [&] {
            if (byClose) {
                window = std::make_unique<WindowRun>(demo, desk->x, in, std::vector<std::string>{frames});
                return window->pid;
            }
            WriteFile(demo.root / "input.txt", in.text);
            return demo.Start({"GX_INPUT_SCRIPT=" + (demo.root / "input.txt").string(), frames});
        });
        ASSERT_GT(pid, 0);
        WaitForNamed(watch, "thumb001.png", pid, demo, 2);
        close(watch);
        if (HasFatalFailure()) return;
        if (byClose) {
            ASSERT_TRUE(desk->x.CloseWindowOf(pid));
        } else {
            ASSERT_EQ(kill(pid, SIGTERM), 0);
        }
        const RunResult r = byClose ? window->Wait() : demo.Wait(pid);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("quit watchdog"), std::string::npos) << r.err;
        ExpectTheLargestSaveWhole(demo, full);
    }
}

// Two games of the engine on one save folder: the first is held in the middle of its kept write
// (stopped as its save's temporary file comes), and the second starts on the folder meanwhile,
// plays and saves in slot 2. The second's start-up leaves the first's temporary file (its writer
// holds it locked): once the first goes on, both saves are written.
TEST(SaveQuitE2E, ASecondGameStartingDuringTheFirstsSaveLeavesItsTemporaryFileAndBothSavesAreWritten)
{
    if (kGxSanitizedBuild) GTEST_SKIP() << "the largest save costs minutes under a sanitizer; the normal build runs it";
    DemoCopy demo;
    ASSERT_TRUE(UseStory(demo, FillingStory("", "")));
    const fs::path save = demo.SaveFolder();
    ASSERT_EQ(demo.Run({"GX_EXIT_AFTER_FRAMES=2"}).status, 0);
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, save.c_str(), IN_CREATE | IN_MOVED_TO), 0);

    const fs::path full = demo.root / "full.png";
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart)).Click(100, 512, 100);
    in.Shot(kFilled, full);
    SaveOrLoad(in, kFilled + 5, kMesSave, 0);
    WriteFile(demo.root / "input.txt", in.text);
    const pid_t first = demo.Start({"GX_INPUT_SCRIPT=" + (demo.root / "input.txt").string(),
                                    "GX_EXIT_AFTER_FRAMES=" + std::to_string(kFilled + 200)});
    ASSERT_GT(first, 0);
    WaitForNamed(watch, "gamedata001.gd.tmp", first, demo, 2);
    close(watch);
    if (HasFatalFailure()) return;
    ASSERT_EQ(kill(first, SIGSTOP), 0);
    // Held at its kept write: 46 MB go to the disk a MiB at a time before the rename.
    std::vector<std::string> held;
    for (const auto& e : fs::directory_iterator(save)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("gamedata001.gd.tmp", 0) == 0) held.push_back(name);
    }
    ASSERT_EQ(held.size(), 1u) << "the first game's save is not held at its write";

    // The second: its own game folder, the same documents and save folder.
    DemoCopy second;
    Input play;
    const int at = PlayToTheFifthLine(play);
    SaveOrLoad(play, at + 5, kMesSave, 1);
    const RunResult other = second.Play(play, at + 120, {"XDG_DOCUMENTS_DIR=" + demo.docs.string()});
    EXPECT_TRUE(fs::exists(save / held[0])) << "the second game's start removed the first's save in progress";
    ASSERT_EQ(kill(first, SIGCONT), 0);
    const RunResult r = demo.Wait(first);
    ASSERT_EQ(other.status, 0) << other.err;
    ASSERT_EQ(r.status, 0) << r.err;
    std::string log;
    for (const std::string& l : demo.ErrorLog()) log += l + "\n";
    EXPECT_EQ(log.find("SaveGameData Failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("RemoveLeftoverTempFiles"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_regular_file(save / "gamedata002.gd")) << other.err;
    ExpectTheLargestSaveWhole(demo, full);
}

}  // namespace
