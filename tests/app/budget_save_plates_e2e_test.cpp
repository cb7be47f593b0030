// What a save folder can make the load screen cost, through the program itself: a game that keeps
// its save folder in itself ships eight saves of one kind (thumbnails of 4096 x 4096 in 16 bits,
// lists of 2.3 million block identities, saves of version 103 on a stack of 10,000 lines, titles
// of 16 Mi units, thumbnails of 1 MiB of compressed text), and the load screen opened from the
// title shows every plate with its number while no frame is charged a budget more than the same
// screen over eight plain saves. A save of 103 on the deep stack loads, its frame within the same
// bound.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/bound_saves.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/game/save_e2e_util.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;
using namespace boundsaves;

// A namespace of its own: the unity build batches this file with others.
namespace budget_save_plates_e2e {

// The plates stand from frame 60; the floor's run shows its second page (empty slots) too.
constexpr int kShotFrame = 90, kPageTwoFrame = 95, kPageTwoShotFrame = 120, kFrames = 125;

struct Kind
{
    const char* name;
    bool (*ship)(const DemoCopy&);
    bool saves;       // the plates show their saves (else each is a file that is no save)
    bool pictures;    // and their thumbnails
    const char* log;  // what each plate's file says in the error log, if anything
};

const Kind kKinds[] = {
    {"HugeThumbnails", ShipHugeThumbnails, true, false, "thumbnail not shown: 4096 x 4096, larger than a plate shows (128 x 96)"},
    {"LongFrameLists", ShipLongFrameLists, false, false, "Error/GxUserData Load: not a saved game"},
    {"DeepSavesOfVersion103", ShipDeepSavesOfVersion103, true, true, nullptr},
    {"LongTitles", ShipLongTitles, true, true, nullptr},
    {"TextChunkThumbnails", ShipTextChunkThumbnails, true, true, nullptr},
};

struct Plates
{
    RunResult run;
    FrameReportLine report;
    Shot shot, pageTwo;
};

Plates OpenTheLoadScreen(const DemoCopy& demo, bool pageTwo)
{
    Plates p;
    const fs::path shot = demo.root / "plates.png", two = demo.root / "page2.png";
    fs::remove(ShippedSaveFolder(demo) / "error.log");  // what the runs that made the saves said
    Input in = ToTheLoadScreen();
    in.Shot(kShotFrame, shot);
    if (pageTwo) in.Click(kPageTwoFrame, 120, 112).Shot(kPageTwoShotFrame, two);
    p.run = demo.Play(in, kFrames, {"GX_FRAME_REPORT=" + std::to_string(kLoadScreenFrame - 5), "GX_FRAME_CHECK=0"});
    p.report = ReadFrameReport(p.run.err);
    EXPECT_TRUE(ReadShot(shot, p.shot)) << p.run.err;
    if (pageTwo) {
        EXPECT_TRUE(ReadShot(two, p.pageTwo)) << p.run.err;
    }
    return p;
}

// The load screen over the demo's first line saved in eight slots, once for all kinds.
const Plates& Floor()
{
    static const Plates floor = [] {
        DemoCopy plain;
        EXPECT_TRUE(ShipPlainSaves(plain));
        return OpenTheLoadScreen(plain, true);
    }();
    return floor;
}

uint32_t PlateLeft(int plate) { return uint32_t(plate / 4 * 484 + 52); }
uint32_t PlateTop(int plate) { return uint32_t(plate % 4 * 131 + 150); }
// The text of a plate's first line (the save time and the number, or the no-data words and the
// number) and of its second (the title), short of the plate's border.
int Line1(const Shot& s, int plate)
{
    return s.Bright(PlateLeft(plate) + 152, PlateTop(plate) + 4, PlateLeft(plate) + 432, PlateTop(plate) + 30);
}
int Line2(const Shot& s, int plate)
{
    return s.Bright(PlateLeft(plate) + 152, PlateTop(plate) + 34, PlateLeft(plate) + 432, PlateTop(plate) + 60);
}
// Between a plate's right edge and the next column, along its lines.
int PastTheEdge(const Shot& s, int plate)
{
    return s.Bright(PlateLeft(plate) + 441, PlateTop(plate), PlateLeft(plate) + 484, PlateTop(plate) + 64);
}
// Pixels of the plate's thumbnail area that are not the plate's own colour.
int Picture(const Shot& s, int plate)
{
    const uint32_t plateColour = s.At(PlateLeft(plate) + 300, PlateTop(plate) + 90);
    int n = 0;
    for (uint32_t y = PlateTop(plate) + 1; y < PlateTop(plate) + 96; ++y)
        for (uint32_t x = PlateLeft(plate) + 1; x < PlateLeft(plate) + 128; ++x) n += s.At(x, y) != plateColour;
    return n;
}

class BudgetSavePlatesE2E : public ::testing::TestWithParam<Kind>
{
};

TEST_P(BudgetSavePlatesE2E, TheLoadScreenShowsEveryPlateWithinABudgetOfPlainSaves)
{
    const Kind& kind = GetParam();
    const Plates& floor = Floor();
    ASSERT_EQ(floor.run.status, 0) << floor.run.err;
    DemoCopy demo;
    ASSERT_TRUE(kind.ship(demo));
    const Plates p = OpenTheLoadScreen(demo, false);
    printf("plain saves: %s\n%s: %s\n", floor.run.err.substr(floor.run.err.find("frames: ")).c_str(), kind.name,
           p.run.err.substr(p.run.err.find("frames: ")).c_str());
    ASSERT_EQ(p.run.status, 0) << p.run.err;

    // The work: the screen's first frame reads the background and what a slice of plates
    // takes; the rest follows in the next frames.
    ASSERT_GT(p.report.workBudget, 0) << p.run.err;
    ASSERT_GT(floor.report.mostWork, 0) << floor.run.err;
    EXPECT_LE(p.report.mostWork, floor.report.mostWork + p.report.workBudget);

    // Every plate has its first line: the save time and its number, as a plain save's; or, for
    // a file that is no save, the no-data words and its number, as an empty slot's.
    for (int i = 0; i < kPlates; ++i) {
        SCOPED_TRACE(i);
        const int expected = Line1(kind.saves ? floor.shot : floor.pageTwo, i);
        EXPECT_GT(Line1(p.shot, i), expected * 4 / 5);
        EXPECT_LT(Line1(p.shot, i), expected * 5 / 4);
        EXPECT_EQ(PastTheEdge(p.shot, i), 0) << "a line runs past the plate";
        EXPECT_EQ(Picture(p.shot, i) > 1000, kind.pictures);
        if (kind.name == std::string("LongTitles")) {
            EXPECT_GT(Line2(p.shot, i), 200) << "the title's start";
        } else {
            EXPECT_EQ(Line2(p.shot, i), 0) << "no title, and no mark of a changed story";
        }
    }
    // What each plate's file held, one line each.
    const std::vector<std::string> log = LogLines(ShippedSaveFolder(demo) / "error.log");
    size_t said = 0;
    for (const std::string& line : log) said += kind.log && line.find(kind.log) != std::string::npos;
    EXPECT_EQ(said, kind.log ? size_t(kPlates) : 0u) << ::testing::PrintToString(log);
    if (!kind.log) {
        EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
    }
}

INSTANTIATE_TEST_SUITE_P(, BudgetSavePlatesE2E, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// The first plate's save of 103 on the deep stack, loaded: the story stands on its deep line
// again, and neither the check of its stack nor the load spends more than a budget beyond the
// same load of a plain save.
TEST(BudgetSaveLoadE2E, ADeepSaveOfVersion103LoadsWithinABudgetOfAPlainLoad)
{
    auto load = [](const DemoCopy& game, const fs::path& shot, FrameReportLine& report) {
        Input in = LoadSlot1();
        in.Shot(200, shot);
        const RunResult r = game.Play(in, 210, {"GX_FRAME_REPORT=" + std::to_string(kLoadScreenFrame - 5), "GX_FRAME_CHECK=0"});
        report = ReadFrameReport(r.err);
        return r;
    };
    DemoCopy plain, deep;
    ASSERT_TRUE(ShipPlainSaves(plain));
    ASSERT_TRUE(ShipDeepSavesOfVersion103(deep));
    fs::remove(ShippedSaveFolder(deep) / "error.log");
    FrameReportLine p, f;
    const RunResult untouched = load(plain, plain.root / "loaded.png", p);
    const RunResult r = load(deep, deep.root / "loaded.png", f);
    printf("a plain save loaded: %s\na deep save of 103 loaded: %s\n", untouched.err.substr(untouched.err.find("frames: ")).c_str(),
           r.err.substr(r.err.find("frames: ")).c_str());
    ASSERT_EQ(untouched.status, 0) << untouched.err;
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GT(p.mostWork, 0) << untouched.err;
    EXPECT_LE(f.mostWork, p.mostWork + f.workBudget);
    Shot loaded;
    ASSERT_TRUE(ReadShot(deep.root / "loaded.png", loaded));
    EXPECT_GT(loaded.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the deep line";
    EXPECT_EQ(savee2e::DialogOk(loaded), 0) << "no refusal";
    const std::vector<std::string> log = LogLines(ShippedSaveFolder(deep) / "error.log");
    EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
}

}  // namespace budget_save_plates_e2e
