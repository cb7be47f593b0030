// What a hostile game folder asks for many times over, each time within its own bound, run by
// the program itself and measured against the untouched demo in the same run: twelve characters
// standing at once with pictures of 8192 x 8192 (one small file under twelve names) stop at the
// texture budget, and thirty-two pack keys naming one pack with a 64 MiB index of 1,636,800
// members stop at the bound of all open packs' indexes. Each refusal is one line; the program
// stays within a few hundred MiB of the demo and its main loop keeps going.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"
#include "tests/support/GxPackWriter.h"
#include "tests/support/GxPictureWriter.h"

using namespace coretest;
using namespace gxdemo;

// A namespace of its own: the unity build batches this file with others.
namespace budget_e2e {

namespace fs = std::filesystem;

// The title's start, a shot of the story, then the quit dialog answered yes: the program ends
// by itself long before the frame limit.
constexpr int kShotFrame = 110, kQuitKeyFrame = 120, kQuitYesFrame = 150, kFrameLimit = 400;
constexpr long kMiBInKiB = 1024;

using Measured = MeasuredRun;

Measured PlayAndQuit(const DemoCopy& demo, const fs::path& shot)
{
    return PlayStartShotAndQuit(demo, shot, kShotFrame, kQuitKeyFrame, kQuitYesFrame, kFrameLimit);
}

size_t CountStarting(const std::vector<std::string>& lines, const std::string& head)
{
    size_t n = 0;
    for (const std::string& l : lines) n += l.rfind(head, 0) == 0 ? 1 : 0;
    return n;
}

TEST(BudgetE2E, TwelveStandingCharactersOfTheLargestPictureStopAtTheTextureBudget)
{
    DemoCopy plain;
    const Measured untouched = PlayAndQuit(plain, plain.root / "plain.png");
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;
    ASSERT_GT(untouched.frames, kQuitYesFrame);

    // One 8192 x 8192 picture of one opaque colour (a few KiB of PNG) under twelve names, so that
    // no two characters share a texture.
    DemoCopy hostile;
    gxtest::PngSpec spec;
    spec.width = spec.height = 8192;
    spec.colorType = 3;
    spec.bitDepth = 1;
    spec.palette = {0xFF400040u};
    spec.rows.assign(size_t{8192} * 8192 / 8, 0);
    const fs::path folder = hostile.game / "cg" / "stand" / "big";
    fs::create_directories(folder);
    const std::vector<uint8_t> png = gxtest::WritePng(spec);
    ASSERT_TRUE(GxPackWriter::WriteFile((folder / "big.png").string(), png.data(), png.size()));
    std::string characters, story = "*MAIN\nfin(0)\nbg(\"sky\", 0)\n";
    ASSERT_TRUE(ReadFile(hostile.game / "data" / "db_rukochar.txt", characters));
    for (int i = 1; i <= 12; ++i) {
        const std::string n = std::to_string(i);
        fs::create_hard_link(folder / "big.png", folder / ("p" + n + ".png"));
        characters += std::to_string(i + 1) + "\tc" + n + "\t1\tcg/stand/big/\t\t\t0\ttoo large together\n";
        story += "sp.lcg(\"c" + n + "\", \"p" + n + "\", \"M\", \"B\")\n";
    }
    story += "msg(\"十二人が並びます。\")\nmsg(\"おしまい。\")\n";
    WriteFile(hostile.game / "data" / "db_rukochar.txt", characters);
    WriteFile(hostile.game / "scripts" / "main.txt", story);
    std::string report;
    ASSERT_TRUE(GxWriteGamePackage(hostile.game.string(), report)) << report;

    const Measured twelve = PlayAndQuit(hostile, hostile.root / "twelve.png");
    EXPECT_EQ(twelve.run.status, 0) << twelve.run.err;
    EXPECT_GT(twelve.frames, kQuitYesFrame) << "the main loop kept going";
    // An 8192 x 8192 picture counts 512 MiB: the first stands, the others are refused, each with
    // the budget's line and the loader's.
    const std::vector<std::string> errors = hostile.ErrorLog();
    const size_t refused =
        CountStarting(errors, "Error/GxDevice CreateTexture over the texture budget(8192x8192 asks 512 MiB");
    std::string all;
    for (const std::string& l : errors) all += l + "\n";
    EXPECT_GE(refused, 10u) << all << twelve.run.err;
    EXPECT_LE(refused, 12u);
    EXPECT_EQ(CountStarting(errors, "Error/Texture CreateTexture Failed(Name:\"cg/stand/big/p"), refused) << all;
    EXPECT_EQ(errors.size(), 2 * refused) << all;
    EXPECT_LT(twelve.run.peakRssKb, untouched.run.peakRssKb + 640 * kMiBInKiB)
        << "untouched " << untouched.run.peakRssKb << " KiB";
    // The one that stands is drawn; the story's line over it too.
    Shot s;
    ASSERT_TRUE(ReadShot(hostile.root / "twelve.png", s)) << twelve.run.err;
    // Its colour over the sky, all but the last steps of its cross-fade done.
    const uint32_t c = s.At(512, 300);
    const int dr = int(c >> 16) - 0x40, dg = int(c >> 8 & 0xFF), db = int(c & 0xFF) - 0x40;
    EXPECT_TRUE(std::abs(dr) < 16 && dg < 16 && std::abs(db) < 16) << Hex(c) << ": the character that stands";
    EXPECT_GT(s.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the line";

    std::printf("twelve 8192x8192 characters: untouched %ld KiB in %.1f s, hostile %ld KiB in %.1f s, %zu refused\n",
                untouched.run.peakRssKb, untouched.seconds, twelve.run.peakRssKb, twelve.seconds, refused);
}

TEST(BudgetE2E, ThirtyTwoPackKeysNamingOneLargePackStopAtTheBoundOfAllOpenIndexes)
{
    DemoCopy plain;
    const Measured untouched = PlayAndQuit(plain, plain.root / "plain.png");
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;
    ASSERT_GT(untouched.frames, kQuitYesFrame);

    // 1,636,800 members of 41 bytes: an index of 64 MiB less 64 bytes, under 32 names.
    DemoCopy hostile;
    ASSERT_TRUE(GxWriteManyMemberPack((hostile.game / "many.pak").string(), 1636800));
    for (int i = 0; i < 32; ++i) {
        char key[16], name[16];
        std::snprintf(key, sizeof key, "PACK_FILE_%02d", i);
        std::snprintf(name, sizeof name, "p%02d.pak", i);
        fs::create_hard_link(hostile.game / "many.pak", hostile.game / name);
        SetSysconf(hostile, key, name);
    }
    const Measured packs = PlayAndQuit(hostile, hostile.root / "packs.png");
    EXPECT_EQ(packs.run.status, 0) << packs.run.err;
    EXPECT_GT(packs.frames, kQuitYesFrame) << "the main loop kept going";
    const std::vector<std::string> errors = hostile.ErrorLog();
    EXPECT_EQ(errors.size(), 32u) << packs.run.err;
    EXPECT_EQ(CountStarting(errors, "GxSystemConfig::LoadSysConf パックファイルを開けません[p"),
              errors.size());
    for (const std::string& line : errors) {
        const bool said = line.find("bytes in memory beside the") != std::string::npos ||
                          line.find("would bring the open packs' indexes to") != std::string::npos;
        EXPECT_TRUE(said) << line;
    }
    EXPECT_LT(packs.run.peakRssKb, untouched.run.peakRssKb + 512 * kMiBInKiB)
        << "untouched " << untouched.run.peakRssKb << " KiB";
    // The story is the demo's: its first line shows.
    Shot s;
    ASSERT_TRUE(ReadShot(hostile.root / "packs.png", s)) << packs.run.err;
    EXPECT_GT(s.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the line";

    std::printf("32 packs of a 64 MiB index: untouched %ld KiB in %.1f s, hostile %ld KiB in %.1f s\n",
                untouched.run.peakRssKb, untouched.seconds, packs.run.peakRssKb, packs.seconds);
}

}  // namespace budget_e2e
