// What the package writer accepts, play gets past: a copy of the demo whose line 16 is a layer
// operation of a character from the game's table, with a picture whose name's case differs from
// its file's, and whose line 20 is a stand block, packed by the tool and played by the program to
// the choice, with nothing logged.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;

namespace {

TEST(PackagePlayE2E, ALayerOperationThePackageWriterAcceptsPlaysPastItsLine)
{
    DemoCopy demo;
    demo.UseDeveloperMode();  // warnings reach "error.log" too
    std::string table, story;
    ASSERT_TRUE(ReadFile(demo.game / "data/db_rukochar.txt", table));
    WriteFile(demo.game / "data/db_rukochar.txt", table + "2\truko\t1\tcg/stand/ruko/\t\t*\t0\tan ASCII name\n");
    ASSERT_TRUE(ReadFile(demo.game / "scripts/main.txt", story));
    const std::string line16 = "msg(\"≪台詞／せりふ≫は一字ずつ現れ、漢字の上にはふりがなも付けられます。\")";
    ASSERT_NE(story.find(line16), std::string::npos);
    story.replace(story.find(line16), line16.size(), "ruko(\"SMILE\", \"L\")");
    const std::string line20 = "sp.lcg(\"ルコ\", \"smile\", 160, \"B\", \"\", 400, 600)";
    ASSERT_NE(story.find(line20), std::string::npos);
    story.replace(story.find(line20), line20.size(), "stand(\"ルコ\", 160, \"B\")\n\"Smile\"\nendstand");
    WriteFile(demo.game / "scripts/main.txt", story);

    const std::string pack = "\"" + std::string(GX_BINARY_DIR) + "/tools/gxpack\" '" + demo.game.string() + "' 2>&1";
    std::string said;
    FILE* pipe = popen(pack.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << said;
    EXPECT_EQ(said, "") << "the tool accepts the line without a word";
    std::string written, shipped;
    ASSERT_TRUE(ReadFile(demo.game / "bincode/moacode.mwb", written));
    ASSERT_TRUE(ReadFile(std::filesystem::path(GX_SOURCE_DIR) / "demo/bincode/moacode.mwb", shipped));
    ASSERT_TRUE(written != shipped) << "the changed story is what plays";

    // The story's lines one by one (line 16 is now a statement, so one line fewer), up to the choice.
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    for (int f = 80; f < 700; f += 4) in.Click(f, 512, 100);
    in.Shot(720, demo.root / "choice.png");
    const RunResult r = demo.Play(in, 725);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{}) << "nothing stopped the story";
    Shot shot;
    ASSERT_TRUE(ReadShot(demo.root / "choice.png", shot));
    EXPECT_GT(shot.Bright(kChoiceX - 280, kChoiceFirstY - 12, kChoiceX + 280, kChoiceFirstY + 12), 50)
        << "the story reached the choice past line 16";
    const uint32_t sky = shot.At(20, 100);
    EXPECT_LT(sky >> 8 & 0xFF, 110u) << "the town at dusk stands behind it, not the first scene's blue sky: " << Hex(sky);
}

}  // namespace
