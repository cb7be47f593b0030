// Runs of the program in a real window on a test's own X server (tests/support/GxTestXServer.h),
// and waiting on what such a run shows: the screen is looked at as the person in front of it
// sees it, in its own time. A wait that fails says what it last saw: the screen (kept as a PNG
// in the build's Testing/Temporary folder), the run's progress, stderr and logs.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/harness/GxHeadless.h"
#include "tests/app/demo_run_util.h"
#include "tests/support/GxTestXServer.h"

namespace coretest {

// Whether two 0xRRGGBB colours differ by at most `within` in each channel.
inline bool Near(uint32_t a, uint32_t b, int within)
{
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > within || d < -within) return false;
    }
    return true;
}

// Keeps the screen as it is now for whoever reads a failure: the file's path, or why there is none.
inline std::string KeepScreen(const gxtest::TestXServer& x)
{
    gxtest::ScreenGrab g;
    if (!x.Grab(g)) return "(the screen could not be grabbed)";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder = std::filesystem::path(GX_BINARY_DIR) / "Testing" / "Temporary" / "screens";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    static int kept = 0;
    const std::filesystem::path file =
        folder / ((test ? std::string(test->test_suite_name()) + "." + test->name() : std::string("screen")) + "." +
                  std::to_string(getpid()) + "." + std::to_string(++kept) + ".png");
    std::vector<uint32_t> pixels(g.pixels);
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    if (!GxWritePngRgb(file.string(), static_cast<uint32_t>(g.width), static_cast<uint32_t>(g.height), pixels))
        return "(the screen could not be written to " + file.string() + ")";
    return file.string();
}

// The frames a window's run is given to show what it was asked (a window manager's answer, a
// click taken, a screen faded in): ten seconds of a quiet machine's paced frames. A busy machine
// runs fewer frames a second, and everything it waits on is slower alike.
inline constexpr long kShowFrames = 600;

// Waits until `holds` comes true while the run goes at most `frames` frames on; false when it
// does not by then, or the run ends or stalls first.
inline bool WaitWithin(pid_t pid, long frames, const std::function<bool()>& holds)
{
    const long from = std::max(RunFrame(pid), 0L);
    bool passed = false;
    const Watched w = WatchRun(pid, [&] {
        if (holds()) return true;
        passed = RunFrame(pid) > from + frames;
        return passed;
    });
    return w == Watched::Holds && !passed;
}

// What a failed wait on a run in a window last saw: the screen, the run's progress, its stderr
// and logs.
inline std::string Seen(const DemoCopy& demo, const gxtest::TestXServer& x, pid_t pid)
{
    return "\nthe screen: " + KeepScreen(x) + "\nthe run: " + ProgressOf(pid).Text() + "\n" + demo.LastWords();
}

// One run of the program in a window on the server; ends it as SIGTERM does (options saved).
struct WindowRun
{
    const DemoCopy& demo;
    pid_t pid = -1;
    const gxtest::TestXServer* server = nullptr;

    WindowRun(const DemoCopy& d, const gxtest::TestXServer& x, const Input& input,
              std::vector<std::string> env = {})
        : demo(d), server(&x)
    {
        const std::filesystem::path script = demo.root / "input.txt";
        WriteFile(script, input.text);
        env.insert(env.end(), {"DISPLAY=" + x.Display(), "SDL_AUDIODRIVER=dummy", "DBUS_SESSION_BUS_ADDRESS=disabled:",
                               "GX_INPUT_SCRIPT=" + script.string()});
        pid = demo.Start(env, {}, false);
    }
    ~WindowRun()
    {
        if (pid > 0) End();
    }
    // SIGTERM, and the end it must bring within kFramesToEnd frames.
    RunResult End()
    {
        kill(pid, SIGTERM);
        BoundRun(pid);
        return Wait();
    }
    // Waits for the run to end by itself; a guard tells a hang (no progress for a long stretch).
    RunResult Wait()
    {
        RunResult r = demo.Wait(pid);
        pid = -1;
        return r;
    }
    // What a failed wait on this run last saw.
    std::string Seen() const { return coretest::Seen(demo, *server, pid); }
    // Waits until the run has written the file of its input script's screenshot.
    bool Wrote(const std::filesystem::path& file) const { return WaitForRunFile(pid, file); }
    // Waits until `holds` comes true within kShowFrames of this run's frames.
    bool Shows(const std::function<bool()>& holds) const { return WaitWithin(pid, kShowFrames, holds); }
};

// An X server of the test's own with a window manager, or why the test cannot run.
struct Desk
{
    gxtest::TestXServer x{1280, 1024};
    std::string manager;
    std::string Missing()
    {
        if (x.Display().empty()) return "no Xvfb";
        manager = x.StartWindowManager();
        return manager.empty() ? "no window manager" : std::string();
    }
};

}  // namespace coretest
