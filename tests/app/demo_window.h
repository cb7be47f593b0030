// Runs of the program in a real window on a test's own X server (tests/support/GxTestXServer.h),
// and waiting on what such a run shows: the screen is looked at as the person in front of it
// sees it, in its own time.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/app/demo_run_util.h"
#include "tests/support/GxTestXServer.h"

namespace coretest {

// Whether `holds` comes true within the time, looked at every 20 ms.
inline bool WaitFor(const std::function<bool()>& holds, int timeoutMs = DemoCopy::kRunTimeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (holds()) return true;
        usleep(20 * 1000);
    }
    return holds();
}

// Whether two 0xRRGGBB colours differ by at most `within` in each channel.
inline bool Near(uint32_t a, uint32_t b, int within)
{
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > within || d < -within) return false;
    }
    return true;
}

// One run of the program in a window on the server; ends it as SIGTERM does (options saved).
struct WindowRun
{
    const DemoCopy& demo;
    pid_t pid = -1;

    WindowRun(const DemoCopy& d, const gxtest::TestXServer& x, const Input& input,
              std::vector<std::string> env = {})
        : demo(d)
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
    RunResult End()
    {
        kill(pid, SIGTERM);
        return Wait();
    }
    // Waits for the run to end by itself (or the run's time limit).
    RunResult Wait()
    {
        RunResult r = demo.Wait(pid);
        pid = -1;
        return r;
    }
};

}  // namespace coretest
