// Whole files of a hostile game folder, read by the program itself: a script package padded to
// 4 GiB and a background picture padded to 3 GiB (sparse files: nothing is written) are refused
// by their size, never read, with one line naming each. Without its scripts the game does not
// start and says so; without its background the story goes on over black.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;

namespace {

namespace fs = std::filesystem;

// The title's start, then the first line of the story, whole by frame 200 at the latest.
Input ToTheFirstLine(const fs::path& shot)
{
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart)).Shot(205, shot);
    return in;
}

TEST(FileBoundE2E, AFourGigabyteScriptPackageAndAThreeGigabytePictureAreRefusedUnread)
{
    DemoCopy plain;
    const RunResult untouched = plain.Play(ToTheFirstLine(plain.root / "plain.png"), 210);
    ASSERT_EQ(untouched.status, 0) << untouched.err;
    EXPECT_EQ(plain.ErrorLog(), std::vector<std::string>{});

    // The package: refused before a byte of it is read, and the start-up ends as for a package
    // that does not read.
    DemoCopy package;
    fs::resize_file(package.game / "bincode" / "moacode.mwb", uint64_t{4} << 30);
    const RunResult noScripts = package.Play(ToTheFirstLine(package.root / "none.png"), 210);
    EXPECT_EQ(noScripts.status, 1) << noScripts.err;
    EXPECT_NE(noScripts.err.find("bincode/moacode.mwb"), std::string::npos) << noScripts.err;
    EXPECT_EQ(package.ErrorLog(),
              (std::vector<std::string>{
                  "Error/GxFileCheckSize Script package too large(4294967296 bytes, at most 134217728):bincode/moacode.mwb",
                  "Error/GxLoadGlobalGameData Cannot read the script package(bincode/moacode.mwb)"}));
    EXPECT_LT(noScripts.peakRssKb, untouched.peakRssKb + 128 * 1024) << "untouched " << untouched.peakRssKb << " KiB";

    // The picture: refused as it is loaded, the one line with the loader's own; the story goes on.
    DemoCopy picture;
    fs::resize_file(picture.game / "cg" / "bg" / "sky.png", uint64_t{3} << 30);
    const RunResult noSky = picture.Play(ToTheFirstLine(picture.root / "nosky.png"), 210);
    ASSERT_EQ(noSky.status, 0) << noSky.err;
    EXPECT_EQ(picture.ErrorLog(),
              (std::vector<std::string>{
                  "Error/GxFileCheckSize Picture too large(3221225472 bytes, at most 335544320):cg/bg/sky.png",
                  "Error/ImageLoadFromFile Failed(Name:\"cg/bg/sky.png\")"}));
    EXPECT_LT(noSky.peakRssKb, untouched.peakRssKb + 128 * 1024) << "untouched " << untouched.peakRssKb << " KiB";
    Shot before, after;
    ASSERT_TRUE(ReadShot(plain.root / "plain.png", before)) << untouched.err;
    ASSERT_TRUE(ReadShot(picture.root / "nosky.png", after)) << noSky.err;
    EXPECT_NE(Hex(before.At(20, 20)), "000000") << "the sky";
    EXPECT_EQ(Hex(after.At(20, 20)), "000000") << "no sky";
    EXPECT_GT(after.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the first line";

    std::printf("peak rss: untouched %ld KiB, 4 GiB package %ld KiB, 3 GiB picture %ld KiB\n", untouched.peakRssKb,
                noScripts.peakRssKb, noSky.peakRssKb);
}

}  // namespace
