// A save whose scene holds a stand of 64 parts of 1024 x 1024 (the part bound), loaded through
// the program itself from a slot and by the quick load: the stand is composed over frames as play
// composes it, each frame within its share of the work, the story waiting until the scene is
// whole and going on after it, and nothing logged. Loading composed every part in one frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "tests/app/bound_stories.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/game/save_e2e_util.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;

// A namespace of its own: the unity build batches this file with others.
namespace budget_loaded_stands_e2e {

namespace fs = std::filesystem;

constexpr uint32_t kPartSide = 1024;
constexpr uint32_t kStandColor = 0xE07030;

// The stand of kStandPartsAtTheBound parts, then two lines. Composed in play by frame 150.
std::string StandStory()
{
    std::string story = "*MAIN\nfin(0)\nbg(\"sky\", 0)\nstand(\"ルコ\", \"M\", \"B\")\n";
    for (int i = 0; i < boundstories::kStandPartsAtTheBound; ++i) story += "\"p" + std::to_string(i) + "\"\n";
    return story + "endstand\nmsg(\"立っています。\")\nmsg(\"次の行です。\")\njumptotitle()\n";
}
constexpr int kLineStands = 200;

struct Row
{
    const char* name;
    Input (*load)();
    int reportFrom;  // after the play that reached the story, before the load
    int loaded;      // the saved line stands again, its stand composed
};

std::ostream& operator<<(std::ostream& os, const Row& row) { return os << row.name; }

Input QuickLoad()
{
    Input in = ToTheStory();
    in.Click(kLineStands, MesButtonX(kMesQLoad), kMesButtonY);
    return in;
}

class BudgetLoadedStandsE2E : public ::testing::TestWithParam<Row>
{
};

TEST_P(BudgetLoadedStandsE2E, TheStandIsComposedOverFramesAndTheStoryGoesOnOnceItIsWhole)
{
    const Row& row = GetParam();
    DemoCopy demo;
    ASSERT_TRUE(boundstories::StandParts(demo, boundstories::kStandPartsAtTheBound, kPartSide, kPartSide));
    ReplaceDemoStory(demo, StandStory());
    if (HasFatalFailure()) return;
    Input save = ToTheStory();
    const int after = SaveToSlot1AndQuickSave(save, kLineStands);
    const RunResult saved = demo.Play(save, after + 10, {"GX_FRAME_CHECK=0"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    ASSERT_TRUE(fs::exists(demo.SaveFolder() / "gamedata001.gd"));
    ASSERT_TRUE(fs::exists(demo.SaveFolder() / "gamedata_quick.gd"));

    const fs::path loadedShot = demo.root / "loaded.png", nextShot = demo.root / "next.png";
    Input in = row.load();
    in.Shot(row.loaded, loadedShot).Click(row.loaded + 5, 512, 100).Click(row.loaded + 9, 512, 100);
    in.Shot(row.loaded + 40, nextShot);
    const RunResult r = demo.Play(in, row.loaded + 45, {"GX_FRAME_REPORT=" + std::to_string(row.reportFrom)});
    const FrameReportLine f = ReadFrameReport(r.err);
    std::printf("%s: %d frames, longest %d ms, most work %lld units (frame %d)\n", row.name, f.frames, f.longestMs,
                f.mostWork, f.mostWorkFrame);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});

    // No frame of the load more than its budget, the share of picture work a frame composes, and
    // the one part's decode that a share leaves whole: never the 64 parts at once.
    ASSERT_GT(f.workBudget, 0) << r.err;
    EXPECT_LE(f.mostWork, f.workBudget + static_cast<long long>(kGxBoundComposeWorkPerFrame) +
                              static_cast<long long>(kGxBoundStatementFrameWorkCredit))
        << "frame " << f.mostWorkFrame;

    // The scene came back whole: the stand over the screen and the saved line; a click then shows
    // the next line.
    Shot loaded, next;
    ASSERT_TRUE(ReadShot(loadedShot, loaded)) << r.err;
    ASSERT_TRUE(ReadShot(nextShot, next)) << r.err;
    EXPECT_EQ(loaded.At(512, 200), kStandColor);
    EXPECT_GT(loaded.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the line";
    EXPECT_GT(savee2e::TextDiff(loaded, next), 200) << "the story went on";
    EXPECT_EQ(next.At(512, 200), kStandColor);
}

INSTANTIATE_TEST_SUITE_P(Rows, BudgetLoadedStandsE2E,
                         ::testing::Values(Row{"SlotLoad", +[] { return LoadSlot1(); }, 100, 260},
                                           Row{"QuickLoad", QuickLoad, kLineStands - 5, kLineStands + 100}),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace budget_loaded_stands_e2e
