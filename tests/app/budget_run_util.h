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
                                  std::vector<std::string> env = {})
{
    const std::filesystem::path shot = demo.root / "signal.png";
    env.push_back("GX_FRAME_REPORT=" + std::to_string(timedFrom));
    env.push_back(MeasuredAsanOptions());
    return PlayAndSignal(demo, in.Shot(shotFrame, shot), shot, sig, std::move(env));
}

}  // namespace coretest
