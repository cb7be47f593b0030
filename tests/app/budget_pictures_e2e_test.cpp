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

// One row of pictures at their bounds: the pictures written (flat, a few KiB of PNG whatever
// their side), the story after its fade-in, a shot of the picture it shows, and the lines the
// error log holds, in order.
struct PictureRow
{
    const char* name;
    std::vector<std::pair<std::string, uint32_t>> pictures;  // file: side (colour by its order)
    std::string story;
    const char* shownFile;  // the picture whose colour the shot shows, or null
    std::vector<std::string> errors;
    bool hostile;  // its statement cannot finish: it is stopped, and its own work counts
    int characters = 0;  // characters "c1" .. "c<n>" added, their stands in "cg/stand/all/"
};

constexpr uint32_t kColours[] = {0xFF2040C0u, 0xFFC04020u, 0xFF30A050u};
constexpr int kShot = 230, kRowFrames = 300;
const std::string kWentOn = "\nwa.time(500)\nerrorlog(\"went on\")\n*E\nwa.time(1000)\njump(\"E\")\n";

// Each row would stop its story, draw the missing mark, run one statement again for ever or take
// one whole decode per term in one frame without its fix; the frame's work is held against its
// budget and one picture's decode (one step that no charge can cut), and a hostile statement's
// own bound.
TEST(BudgetPicturesE2E, PicturesAtTheBoundsReplaceEachOtherAndAStatementOfManyStaysBounded)
{
    const std::string eightTerms = [] {
        std::string s = "x = bg(\"huge\", 0)";
        for (int i = 1; i < 8; ++i) s += " + bg(\"huge\", 0)";
        return s;
    }();
    const std::string eightStands = [] {
        std::string s = "x = 0";
        for (int i = 1; i <= 8; ++i) s += " + sp.lcg(\"c" + std::to_string(i) + "\", \"s\", \"L\", \"T\", 1, 0)";
        return s;
    }();
    const PictureRow rows[] = {
        {"a background replaced at once by another, both 8192 x 8192",
         {{"cg/bg/a.png", 8192}, {"cg/bg/b.png", 8192}},
         "bg(\"a\", 0)\nmsg(\"次へ\")\nbg(\"b\", 0)" + kWentOn,
         "cg/bg/b.png",
         {"went on"},
         false},
        {"an event picture and its companion, both 8192 x 8192: the budget holds the picture",
         {{"cg/ev/huge.png", 8192}, {"cg/ev/huge_w.png", 8192}},
         "ev(\"huge\", 0)" + kWentOn,
         "cg/ev/huge.png",
         {"over the texture budget(Name:\"cg/ev/huge_w.png\"", "went on"},
         false},
        {"a background with a mask of 8192 x 8192",
         {{"cg/bg/huge.png", 8192}, {"cg/tr/bigmask.png", 8192}},
         "bg(\"huge\", 500, \"bigmask\")" + kWentOn,
         "cg/bg/huge.png",
         {"went on"},
         false},
        {"two picture commands with different lists in one statement",
         {{"cg/bg/a4.png", 4096}, {"cg/bg/b4.png", 4096}, {"cg/tr/m4.png", 4096}},
         "x = bg(\"a4\", 500, \"m4\") + bg(\"b4\", 500, \"m4\")" + kWentOn,
         "cg/bg/b4.png",
         {"went on"},
         false},
        {"a picture command in a condition, its pictures more than a frame's share",
         {{"cg/bg/a4.png", 4096}, {"cg/tr/m4.png", 4096}},
         "IF (bg(\"a4\", 500, \"m4\")) {\n}" + kWentOn,
         "cg/bg/a4.png",
         {"went on"},
         false},
        {"an expression of stands of 8 characters, 2048 x 2048 each: some five frames' share",
         {{"cg/stand/all/s.png", 2048}},
         eightStands + kWentOn,
         "cg/stand/all/s.png",
         {"went on"},
         false,
         8},
        {"a background and a stand in one statement, the stand more than a frame's share: the background "
         "clears the stands once",
         {{"cg/bg/a4.png", 4096}, {"cg/stand/ruko/big.png", 4096}},
         "x = bg(\"a4\", 0) + sp.lcg(\"ルコ\", \"big\", \"L\", \"T\", 1, 0)" + kWentOn,
         "cg/stand/ruko/big.png",
         {"went on"},
         false},
        {"an expression of 8 backgrounds of 8192 x 8192",
         {{"cg/bg/huge.png", 8192}},
         eightTerms + kWentOn,
         nullptr,
         {"一つの文の処理が多すぎるため中断しました"},
         true},
    };
    // Each row on its own: a failed assertion ends its row only.
    const auto play = [](const PictureRow& row) {
        SCOPED_TRACE(row.name);
        DemoCopy demo;
        uint32_t shown = 0;
        for (size_t i = 0; i < row.pictures.size(); ++i) {
            const auto& [file, side] = row.pictures[i];
            ASSERT_TRUE(boundstories::FlatPicture(demo, file, side, kColours[i]));
            if (row.shownFile && file == row.shownFile) shown = kColours[i];
        }
        if (row.characters > 0) {
            std::string table;
            ASSERT_TRUE(ReadFile(demo.game / "data" / "db_rukochar.txt", table));
            for (int i = 1; i <= row.characters; ++i)
                table += std::to_string(i + 1) + "\tc" + std::to_string(i) + "\t1\tcg/stand/all/\t\t\t0\t\n";
            WriteFile(demo.game / "data" / "db_rukochar.txt", table);
        }
        ASSERT_NO_FATAL_FAILURE(ReplaceDemoStory(demo, "GLOBAL x = 0\n*MAIN\nfin(0)\n" + row.story));
        const fs::path shot = demo.root / "shown.png";
        // The message's clicks (its text shown whole, then gone on), and the shot.
        Input in = ToTheStory();
        in.Click(200, 512, 100).Click(210, 512, 100).Shot(kShot, shot);
        const RunResult r = demo.Play(in, kRowFrames, {"GX_FRAME_REPORT=1"});
        const FrameReportLine f = ReadFrameReport(r.err);
        std::printf("%s: longest %d ms, most work %lld units (frame %d)\n", row.name, f.longestMs, f.mostWork,
                    f.mostWorkFrame);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(f.frames, kRowFrames) << "the run ended by itself at its frame limit";
        if (row.shownFile) {
            Shot picture;
            ASSERT_TRUE(ReadShot(shot, picture)) << r.err;
            EXPECT_EQ(picture.At(40, 40), Rgb(shown));
            EXPECT_EQ(picture.At(900, 300), Rgb(shown));
        }
        const std::vector<std::string> errors = demo.ErrorLog();
        ASSERT_EQ(errors.size(), row.errors.size()) << (errors.empty() ? std::string() : errors.front());
        for (size_t i = 0; i < errors.size(); ++i) EXPECT_NE(errors[i].find(row.errors[i]), std::string::npos) << errors[i];
        ASSERT_GT(f.workBudget, 0) << r.err;
        const long long onePicture = static_cast<long long>(kGxBoundStatementFrameWorkCredit);
        const long long ownWork = row.hostile ? static_cast<long long>(kGxBoundStatementWork) : 0;
        EXPECT_LE(f.mostWork, f.workBudget + onePicture + ownWork) << "frame " << f.mostWorkFrame;
    };
    for (const PictureRow& row : rows) play(row);
}

}  // namespace budget_pictures_e2e
