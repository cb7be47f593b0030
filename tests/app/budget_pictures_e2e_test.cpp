// Pictures through the program itself, at their bounds: a background of 8192 x 8192 with a
// transition mask of 6656 x 6656, and an event picture with a companion of 6656 x 6656, each two
// large pictures in one statement, are decoded over frames and shown, the story going on without
// a line, while a statement that repeats a costly term on a later line still stops at its bound
// with its one line. A background of 16 x 16 in a file of 7.7 MB of text chunks, shown and used
// as a stand part, costs a frame what its pixels cost. The frame report's counts are held
// against the budget; the same runs' times are in bench/bound_frames_bench.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "tests/app/bound_stories.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"

using namespace coretest;

// A namespace of its own: the unity build batches this file with others.
namespace budget_pictures_e2e {

namespace fs = std::filesystem;

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }

TEST(BudgetPicturesE2E, TwoLargePicturesInAStatementShowOverFramesAndAHostileLineStillStops)
{
    constexpr int kFrames = 500;
    DemoCopy demo;
    ASSERT_TRUE(boundstories::LargePictures(demo));
    ReplaceDemoStory(demo, boundstories::LargePicturesStory());
    if (HasFatalFailure()) return;
    const fs::path background = demo.root / "background.png", event = demo.root / "event.png";
    Input in = ToTheStory();
    in.Shot(boundstories::kLargeBackgroundShown, background).Shot(boundstories::kLargeEventShown, event);
    const RunResult r = demo.Play(in, kFrames, {"GX_FRAME_REPORT=1"});
    const FrameReportLine f = ReadFrameReport(r.err);
    std::printf("large pictures: %d frames, longest %d ms, most work %lld units (frame %d), %d frames cut\n", f.frames,
                f.longestMs, f.mostWork, f.mostWorkFrame, f.framesCut);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.frames, kFrames) << "the run ended by itself at its frame limit";

    // Each picture shown whole in its turn: the background filling the screen, then the event
    // picture over the empty screen.
    Shot shot;
    ASSERT_TRUE(ReadShot(background, shot)) << r.err;
    EXPECT_EQ(shot.At(512, 200), Rgb(boundstories::kLargeBackgroundColor));
    EXPECT_EQ(shot.At(40, 40), Rgb(boundstories::kLargeBackgroundColor));
    ASSERT_TRUE(ReadShot(event, shot)) << r.err;
    EXPECT_EQ(shot.At(32, 32), Rgb(boundstories::kLargeEventColor));
    EXPECT_EQ(shot.At(512, 200), 0u);

    // The one line is the hostile statement's, at its own line: the pictures said nothing.
    const std::vector<std::string> errors = demo.ErrorLog();
    ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? std::string() : errors.front());
    EXPECT_NE(errors[0].find("一つの文の処理が多すぎるため中断しました"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("line=" + std::to_string(boundstories::kLargePicturesHostileLine) + "]"),
              std::string::npos)
        << errors[0];

    // No frame more than its budget, one picture's decode (the most a frame's share leaves
    // whole) and the statement that ran past the budget.
    ASSERT_GT(f.workBudget, 0) << r.err;
    const long long onePicture = static_cast<long long>(kGxBoundStatementFrameWorkCredit);
    EXPECT_LE(f.mostWork, f.workBudget + static_cast<long long>(kGxBoundStatementWork) + onePicture +
                              4LL * kGxBoundScriptTextUnits);
    EXPECT_GT(f.framesCut, 0);
}

TEST(BudgetPicturesE2E, APictureOfMegabytesOfTextCostsItsPixels)
{
    DemoCopy demo;
    ASSERT_TRUE(boundstories::TextChunkPictures(demo));
    ReplaceDemoStory(demo, boundstories::kTextChunkStory);
    if (HasFatalFailure()) return;
    DemoCopy untouched;
    ReplaceDemoStory(untouched, boundstories::kWaitFirst + "fin(0)\nbg(\"sky\", 0)\nwa.time(500)\nmsg(\"終わり\")\njumptotitle()\n");
    if (HasFatalFailure()) return;
    const fs::path shotFile = demo.root / "chunky.png";
    Input in = ToTheStory();
    in.Shot(boundstories::kTextChunkBackgroundShot, shotFile);
    const std::vector<std::string> env = {"GX_FRAME_REPORT=" + std::to_string(boundstories::kWorkStarted - 10)};
    const RunResult r = demo.Play(in, boundstories::kTextChunkFrames, env);
    const RunResult floor = untouched.Play(ToTheStory(), boundstories::kTextChunkFrames, env);
    const FrameReportLine f = ReadFrameReport(r.err), plain = ReadFrameReport(floor.err);
    std::printf("16 x 16 in 7.7 MB: longest %d ms, most work %lld units; the demo's background: longest %d ms, most "
                "work %lld units\n",
                f.longestMs, f.mostWork, plain.longestMs, plain.mostWork);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(floor.status, 0) << floor.err;
    Shot shot;
    ASSERT_TRUE(ReadShot(shotFile, shot)) << r.err;
    EXPECT_EQ(shot.At(8, 8), Rgb(boundstories::kTextChunkColor));
    const std::vector<std::string> errors = demo.ErrorLog();
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Its read is charged as any file's, by its bytes; nothing else of it is work.
    ASSERT_GT(f.workBudget, 0) << r.err;
    EXPECT_LE(f.mostWork, f.workBudget);
    EXPECT_LE(f.mostWork, plain.mostWork + static_cast<long long>(2 * boundstories::kTextChunkBytes / 8));
}

}  // namespace budget_pictures_e2e
