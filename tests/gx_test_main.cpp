// Test entry: fixes the environment every suite relies on before any test runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/GxSeams.h"
#include "core/GxLog.h"
#include "core/GxString.h"

int main(int argc, char** argv)
{
    // Parallel test processes share 8 cores; Mesa's software rasteriser would take them all.
    setenv("LP_NUM_THREADS", "2", 0);
    // No suite may open a real window or block on a message box.
    setenv("GX_HEADLESS", "1", 0);
    // Each test process gets a scratch folder of its own, so that suites using fixed names
    // under ::testing::TempDir() never collide when CTest runs them side by side.
    char scratch[] = "/tmp/gxtest_XXXXXX";
    const bool haveScratch = mkdtemp(scratch) != nullptr;
    namespace fs = std::filesystem;
    const fs::path cwd = fs::path(scratch) / "cwd";
    std::error_code ec;
    if (haveScratch) {
        setenv("TEST_TMPDIR", scratch, 1);
        // Nothing a test writes by a relative name lands in the folder the tests are run from
        // (the build's, or the checkout's): they run in an empty folder of their own, which must
        // stay empty. The logs a test did not place are kept in the scratch folder too: a test
        // that puts back the path it found would otherwise put them beside it.
        fs::create_directories(cwd, ec);
        fs::create_directories(fs::path(scratch) / "logs", ec);
        if (!ec && chdir(cwd.c_str()) == 0) {
            const std::string logs = std::string(scratch) + "/logs/";
            GxSetErrorLogPath(GxUtf8ToWide(logs + "error.log"));
            GxSetDebugLogPath(GxUtf8ToWide(logs + "debug.log"));
            GxSetDeviceLogPath(GxUtf8ToWide(logs + "device.log"));
        }
    }
    // The hooks by which the engine's lower levels reach its higher ones, as the program fills them.
    GxInstallSeams();
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    if (haveScratch) {
        std::string left;
        for (const auto& e : fs::directory_iterator(cwd, ec)) left += " " + e.path().filename().string();
        if (!left.empty()) {
            std::fprintf(stderr, "the tests wrote into the folder they were run from:%s\n", left.c_str());
            result = 1;
        }
        GxCloseLogs();
        fs::remove_all(scratch, ec);
    }
    return result;
}
