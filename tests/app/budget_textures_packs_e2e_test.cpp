// What a hostile game folder asks for many times over, each time within its own bound, run by
// the program itself and measured against the untouched demo in the same run: twelve characters
// standing at once with pictures of 8192 x 8192 (one small file under twelve names) stop at the
// texture budget, and thirty-two pack keys naming one pack with a 64 MiB index of 1,636,800
// members stop at the bound of all open packs' indexes; a story of 30,400 distinct characters at
// 511 pixels keeps its glyph pages to the atlases' share, and the background after it still
// draws; an 8192 x 8192 background shown twice while a character holds half the budget is
// refused with one line. Each refusal is one line; the program stays within a few hundred MiB of
// the demo and its main loop keeps going.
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
#include "tests/support/GxMovieWriter.h"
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

// A picture of the largest size, 8192 x 8192, of one opaque colour: a few KiB of PNG.
constexpr uint32_t kCharacterColor = 0xFF400040u;
void WriteLargestPicture(const fs::path& file, uint32_t color)
{
    fs::create_directories(file.parent_path());
    const std::vector<uint8_t> png = gxtest::WriteFlatPng(8192, color);
    ASSERT_TRUE(GxPackWriter::WriteFile(file.string(), png.data(), png.size()));
}

void WriteStory(const DemoCopy& demo, const std::string& story)
{
    // The story ends where play ends it without a stop, past the lines the shots look at.
    WriteFile(demo.game / "scripts" / "main.txt", story + "jumptotitle()\n");
    std::string report;
    ASSERT_TRUE(GxWriteGamePackage(demo.game.string(), report)) << report;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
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
    const fs::path folder = hostile.game / "cg" / "stand" / "big";
    WriteLargestPicture(folder / "big.png", kCharacterColor);
    std::string characters, story = "*MAIN\nfin(0)\nbg(\"sky\", 0)\n";
    ASSERT_TRUE(ReadFile(hostile.game / "data" / "db_rukochar.txt", characters));
    std::string again;
    for (int i = 1; i <= 12; ++i) {
        const std::string n = std::to_string(i);
        fs::create_hard_link(folder / "big.png", folder / ("p" + n + ".png"));
        characters += std::to_string(i + 1) + "\tc" + n + "\t1\tcg/stand/big/\t\t\t0\ttoo large together\n";
        story += "sp.lcg(\"c" + n + "\", \"p" + n + "\", \"M\", \"B\")\n";
        if (i > 1) again += "sp.lcg(\"c" + n + "\", \"p" + n + "\", \"M\", \"B\")\n";
    }
    // The refused ones are shown twice more, the first keeping its place.
    story += "msg(\"十二人が並びます。\")\n" + again + "msg(\"もう一度。\")\n" + again + "msg(\"おしまい。\")\n";
    WriteFile(hostile.game / "data" / "db_rukochar.txt", characters);
    WriteStory(hostile, story);

    Input in;
    in.SkipOpening().Click(50, gxdemo::TitleButtonX(gxdemo::kStart), gxdemo::TitleButtonY(gxdemo::kStart));
    in.Click(120, 512, 100).Click(160, 512, 100).Shot(240, hostile.root / "twelve.png");
    const Measured twelve = PlayMeasured(hostile, in, 250);
    EXPECT_EQ(twelve.run.status, 0) << twelve.run.err;
    EXPECT_EQ(twelve.frames, 250) << "the main loop kept going";
    // An 8192 x 8192 picture counts 512 MiB: the first stands, the others are refused, each with
    // one line naming it however often it is shown, and nothing else is said (its decode spends
    // the frame's work: the story goes on in the next frame, which the error log does not tell).
    const std::vector<std::string> errors = hostile.ErrorLog();
    const std::string head = "Error/Texture CreateTexture over the texture budget(Name:\"cg/stand/big/p";
    const size_t refused = CountStarting(errors, head);
    const std::string all = Joined(errors);
    EXPECT_GE(refused, 10u) << all << twelve.run.err;
    EXPECT_LE(refused, 11u) << all;
    EXPECT_EQ(errors.size(), refused) << all;
    for (int i = 2; i <= 12; ++i)
        EXPECT_LE(CountStarting(errors, head + std::to_string(i) + ".png\" Size:8192,8192 asks 512 MiB"), 1u)
            << i << "\n" << all;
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

    std::printf("twelve 8192x8192 characters, the refused shown three times: untouched %ld KiB in %.1f s, hostile %ld "
                "KiB in %.1f s, %zu refused, %zu lines\n",
                untouched.run.peakRssKb, untouched.seconds, twelve.run.peakRssKb, twelve.seconds, refused, errors.size());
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
        char key[32], name[32];  // room for any int: the compiler cannot tell that i stays below 100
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

// Every font size at 511 pixels and a story of 30,400 distinct characters, four a line (the
// window keeps two of them, a row each at this size), skipped through a line a frame with Ctrl
// held, then the town. Each drawn glyph takes a page of its own (1 MiB): far past the atlases'
// share of 128 pages, and past the whole budget. The atlases give back the least recently drawn
// pages: nothing is refused, and the town still has its room. The whole story runs without the
// frame check (it would read back each of its 7,700 frames); its first 200 lines, pages given
// back many times over, then a line waiting for its click, run in it.
TEST(BudgetE2E, ThirtyThousandGlyphsAtTheLargestSizeKeepToTheAtlasShareAndLeaveRoomForTheBackground)
{
    constexpr int kLines = 30400 / 4, kSkipFrom = 90, kShotFrame = kSkipFrom + kLines + 200, kCheckedLines = 200;
    DemoCopy plain;
    const Measured untouched = PlayAndQuit(plain, plain.root / "plain.png");
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;

    DemoCopy hostile;
    for (int i = 0; i < 6; ++i) SetSysconf(hostile, "FONTSIZE_" + std::to_string(i), "511");
    std::u16string distinct;
    for (char32_t c = 0x4E00; c < 0xA000; ++c) distinct.push_back(static_cast<char16_t>(c));
    for (char32_t c = 0x3400; distinct.size() < 4 * kLines; ++c) distinct.push_back(static_cast<char16_t>(c));
    WriteStory(hostile, "GLOBAL all = \"" + GxWideToUtf8(distinct) + "\"\nGLOBAL i = 0\n*MAIN\nfin(0)\nbg(\"sky\", 0)\n*L\n"
                        "msg(substr(all, i, 4))\ni = i + 4\nIF (i < " + std::to_string(4 * kLines) +
                        ") {\njump(\"L\")\n}\nbg(\"town\", 0)\nmsg(\"おしまい\")\n");
    // The first line is read with two clicks; the same line again is read, and Ctrl skips it.
    auto skipping = [&](int until) {
        Input in;
        in.SkipOpening().Click(50, gxdemo::TitleButtonX(gxdemo::kStart), gxdemo::TitleButtonY(gxdemo::kStart));
        in.Click(80, 512, 100).Click(86, 512, 100).At(kSkipFrom, "keydown Left Ctrl").At(until, "keyup Left Ctrl");
        return in;
    };
    Input whole = skipping(kShotFrame - 10);
    whole.Shot(kShotFrame, hostile.root / "town.png");
    const Measured glyphs = PlayMeasured(hostile, whole, kShotFrame + 5, {"GX_FRAME_CHECK=0"});
    EXPECT_EQ(glyphs.run.status, 0) << glyphs.run.err;
    EXPECT_EQ(glyphs.frames, kShotFrame + 5) << "the main loop kept going";
    const std::vector<std::string> errors = hostile.ErrorLog();
    EXPECT_TRUE(errors.empty()) << Joined(errors);
    EXPECT_LT(glyphs.run.peakRssKb, untouched.run.peakRssKb + 192 * kMiBInKiB)
        << "untouched " << untouched.run.peakRssKb << " KiB";
    Shot s;
    ASSERT_TRUE(ReadShot(hostile.root / "town.png", s)) << glyphs.run.err;
    EXPECT_TRUE(GxMovieColorNear(s.At(20, 4), kTownSkyColor, 30)) << Hex(s.At(20, 4)) << ": the town after the glyphs";

    const Measured checked = PlayMeasured(hostile, skipping(kSkipFrom + kCheckedLines), kSkipFrom + kCheckedLines + 60);
    EXPECT_EQ(checked.run.status, 0) << checked.run.err;
    EXPECT_TRUE(hostile.ErrorLog().empty()) << Joined(hostile.ErrorLog());

    std::printf("30,400 glyphs at 511 px: untouched %ld KiB in %.1f s, hostile %ld KiB in %.1f s (%s), %zu lines\n",
                untouched.run.peakRssKb, untouched.seconds, glyphs.run.peakRssKb, glyphs.seconds,
                glyphs.run.err.substr(glyphs.run.err.find("frames: ")).c_str(), errors.size());
}

// A character of 8192 x 8192 holds half the budget; a background of the same size is shown over
// it twice, keeping the character, then the story goes on. The background is refused with one
// line, not one per tile nor one per showing, and drawn as missing: the character shows where it
// would stand.
TEST(BudgetE2E, ALargestBackgroundRefusedWhileACharacterHoldsHalfTheBudgetIsOneLine)
{
    DemoCopy plain;
    const Measured untouched = PlayAndQuit(plain, plain.root / "plain.png");
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;

    DemoCopy hostile;
    WriteLargestPicture(hostile.game / "cg" / "stand" / "big" / "p1.png", kCharacterColor);
    WriteLargestPicture(hostile.game / "cg" / "bg" / "big.png", 0xFF204020u);
    std::string characters;
    ASSERT_TRUE(ReadFile(hostile.game / "data" / "db_rukochar.txt", characters));
    WriteFile(hostile.game / "data" / "db_rukochar.txt", characters + "2\tc1\t1\tcg/stand/big/\t\t\t0\thalf the budget\n");
    WriteStory(hostile, "*MAIN\nfin(0)\nbg(\"sky\", 0)\nsp.lcg(\"c1\", \"p1\", \"M\", \"B\")\nmsg(\"一\")\n"
                        "bg(\"big\", 0, \"\", 0, 0, 0, 1)\nmsg(\"二\")\nbg(\"big\", 500, \"\", 0, 0, 0, 1)\nmsg(\"三\")\n");
    Input in;
    in.SkipOpening().Click(50, gxdemo::TitleButtonX(gxdemo::kStart), gxdemo::TitleButtonY(gxdemo::kStart));
    in.Click(100, 512, 100).Click(140, 512, 100).Shot(200, hostile.root / "refused.png");
    const Measured refused = PlayMeasured(hostile, in, 210);
    EXPECT_EQ(refused.run.status, 0) << refused.run.err;
    EXPECT_EQ(refused.frames, 210) << "the main loop kept going";
    // The character's picture at the picture bound is a frame's work in itself: its decode spans
    // the frame's budget, which the play screen notes (no refusal).
    const std::vector<std::string> errors = hostile.ErrorLog();
    ASSERT_EQ(errors.size(), 1u) << Joined(errors);
    EXPECT_EQ(errors[0].rfind("Error/FlexTexture CreateTexture over the texture budget(Name:\"cg/bg/big.png\" "
                              "Size:8192,8192 asks 512 MiB",
                              0),
              0u)
        << errors[0];
    EXPECT_LT(refused.run.peakRssKb, untouched.run.peakRssKb + 640 * kMiBInKiB)
        << "untouched " << untouched.run.peakRssKb << " KiB";
    Shot s;
    ASSERT_TRUE(ReadShot(hostile.root / "refused.png", s)) << refused.run.err;
    EXPECT_TRUE(GxMovieColorNear(s.At(512, 300), kCharacterColor, 16)) << Hex(s.At(512, 300)) << ": the character";
    EXPECT_GT(s.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the third line";

    std::printf("8192 background over a character of half the budget: untouched %ld KiB, hostile %ld KiB, %zu lines\n",
                untouched.run.peakRssKb, refused.run.peakRssKb, errors.size());
}

}  // namespace budget_e2e
