// Text files of a hostile game folder, read by the program itself: a "setting.ini" of a sparse
// gigabyte is refused by its size, never read, with one line naming it, and the game starts on
// the settings' defaults as if there were none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;

namespace {

namespace fs = std::filesystem;

TEST(TextBoundE2E, AGigabyteSettingsFileIsRefusedUnreadAndTheGameStarts)
{
    DemoCopy plain;
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    const RunResult untouched = plain.Play(in, 100);
    ASSERT_EQ(untouched.status, 0) << untouched.err;

    DemoCopy demo;
    WriteFile(demo.game / "setting.ini", "DebugModeFlag=1\nSkipSlightError=0\n");
    fs::resize_file(demo.game / "setting.ini", uint64_t{1} << 30);  // sparse: nothing is written
    const RunResult r = demo.Play(in, 100);
    ASSERT_EQ(r.status, 0) << r.err;
    // The settings are read before the save folder is chosen: the line is kept until the logs
    // are placed, and written to the save folder's log, never beside the game.
    const std::string line =
        "Error/GxFileCheckSize Text file too large(1073741824 bytes, at most 16777216):setting.ini";
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{line});
    EXPECT_FALSE(fs::exists(demo.game / "error.log"));
    // The story started as in the untouched demo, and the file was never read: the peak memory is
    // the untouched run's within a few tens of MiB, far below the gigabyte.
    EXPECT_TRUE(fs::exists(demo.SaveFolder() / "userconf.dat"));
    EXPECT_LT(r.peakRssKb, untouched.peakRssKb + 32 * 1024) << "untouched " << untouched.peakRssKb << " KiB";
}

}  // namespace
