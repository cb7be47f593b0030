// Hostile game folders, each of which makes one step of the engine as costly as its bounds
// allow, run by the program itself: a statement that repeats a costly term, a loop of long
// cheap statements, thousands of declarations that the title resets, a picture of many scans,
// names far past what a file system takes, stand blocks at and past the part bound. Each step
// is charged as it goes: a statement that passes its own bound stops as one script error naming
// its script and line, what a file system or a decoder could never use is refused before any
// work, and the frame report's most work of one frame stays within the bounds whatever the
// machine's speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "tests/app/bound_stories.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/support/GxPictureWriter.h"

using namespace coretest;
using gxtest::MakeTestPicture;
using gxtest::TestPicture;
using gxtest::WriteProgressiveJpeg;

// A namespace of its own: the unity build batches this file with others.
namespace budget_step_e2e {

namespace fs = std::filesystem;

// The story starts at frame 75 (a story that waits first works from frame 140); every row has
// done its step by frame 200.
constexpr int kFrames = 200;

// s doubles to the text bound, t is its copy.
const std::string kTextAtTheBound = "GLOBAL s = \"xxxxxxxxxxxxxxxx\"\nGLOBAL t = \"\"\nGLOBAL n = 0\n*MAIN\n*G\ns := s\n"
                                    "IF (strlen(s) < 16777216) {\njump(\"G\")\n}\nt = s\n";

// terms copies of term joined by op.
std::string Repeat(const std::string& term, const std::string& op, int terms)
{
    std::string s = term;
    s.reserve((term.size() + op.size()) * static_cast<size_t>(terms));
    for (int i = 1; i < terms; ++i) s += op + term;
    return s;
}

// The most a frame may charge: its budget, then the statement that ran past it (its own bound,
// what it may charge to the frame alone: one picture at the picture bounds, and the term that
// passed it: at most four copies or comparisons of a text at its bound, more than a part of the
// stand blocks below decodes or blends).
constexpr long long kMostWork =
    static_cast<long long>(kGxBoundScriptWorkPerFrame + kGxBoundStatementWork + kGxBoundStatementFrameWorkCredit) +
    4LL * kGxBoundScriptTextUnits;

struct Row
{
    const char* name;
    std::function<void(const DemoCopy&)> setUp;
    std::string story;
    // The one line the run logs in the error log, or null for none.
    const char* line;
    // More to check of the run: its debug log, with the budget's notes.
    std::function<void(const std::vector<std::string>&)> check;
    // The least work one frame must have charged: what the step walks, charged as it goes.
    long long leastWork = 0;
    // The error log's lines: the one line, and after a command's own error the executor's line
    // that names the command that failed.
    size_t lines = 1;
    // A story gxpack refuses (play's own refusal is what the row shows): packed without its checks.
    bool unchecked = false;
};

// The statements the first frame that ran out of its budget ran, from its notice; -1 without one.
int StatementsOfTheBudgetNotice(const std::vector<std::string>& log)
{
    for (const std::string& line : log) {
        if (line.find("SeqRukoMain::Update/") == std::string::npos) continue;
        const size_t at = line.find("[");
        if (at != std::string::npos) return std::atoi(line.c_str() + at + 1);
    }
    return -1;
}

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    // 200 comparisons of two texts at the bound in one statement: each pushes both and compares
    // them, far more than one statement's bound.
    rows.push_back({"200 comparisons of 16 Mi units", nullptr,
                    kTextAtTheBound + "n = " + Repeat("(s == t)", " + ", 200) + "\nmsg(\"終わり\")\n",
                    "一つの文の処理が多すぎるため中断しました", nullptr});
    // A statement of 10,000 terms in a loop: compiled and run each time, charged by its tokens,
    // so a frame runs a few of them, not ten thousand.
    const int terms = 10000;
    rows.push_back({"a loop of a 10,000-term statement", nullptr,
                    "GLOBAL n = 0\n*MAIN\n*L\nn = " + Repeat("1", " + ", terms) + "\njump(\"L\")\n", nullptr,
                    [terms](const std::vector<std::string>& log) {
                        const int statements = StatementsOfTheBudgetNotice(log);
                        ASSERT_GT(statements, 0) << "no frame ran out of its budget";
                        // Each statement compiles and runs some 2 tokens a term.
                        const uint64_t perStatement = uint64_t(2 * terms) * kGxWorkPerScriptToken;
                        EXPECT_LE(uint64_t(statements), kGxBoundScriptWorkPerFrame / perStatement + 1);
                    }});
    // 30,000 declarations the title resets at the start of every game.
    {
        std::string story;
        for (int i = 0; i < 30000; ++i) story += "GLOBAL v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
        rows.push_back({"30,000 GLOBAL declarations", nullptr, story + "*MAIN\nmsg(\"始まり\")\n", nullptr, nullptr});
    }
    // A progressive JPEG of twice the scans the bound allows: refused before its decode, as a
    // picture that does not load (the background stays as it was).
    rows.push_back({"a progressive JPEG of 127 scans",
                    [](const DemoCopy& demo) {
                        const TestPicture picture = MakeTestPicture(2048, 2048, false);
                        const std::vector<uint8_t> jpeg = WriteProgressiveJpeg(picture, 127);
                        WriteFile(demo.game / "cg" / "bg" / "scans.jpg", std::string(jpeg.begin(), jpeg.end()));
                    },
                    "*MAIN\nbg(\"scans\", 0)\nmsg(\"始まり\")\n", "scans.jpg", nullptr});
    // A movie shown on a texture of 8192 x 8192: no frame is that large, and the texture with its
    // two frame buffers would take a GiB; refused with one line, the story goes on.
    rows.push_back({"mv onto an 8192 x 8192 texture", nullptr,
                    "*MAIN\nmv(\"demo\", 0, 8192, 8192)\nmsg(\"始まり\")\n", "GxTextureMovie::Create Size(8192,8192",
                    nullptr});
    // Names of 16 Mi units far past what a file system takes: "a/" 8 Mi times, looked up in a
    // loop, and a voice tried in every voiced character's folder with each extension. Each is
    // missing at once.
    const std::string longName = "GLOBAL s = \"a/a/a/a/a/a/a/a/\"\nGLOBAL n = 0\n*MAIN\n*G\ns := s\n"
                                 "IF (strlen(s) < 16777216) {\njump(\"G\")\n}\n";
    rows.push_back({"fileexists of \"a/\" 8 Mi times", nullptr,
                    longName + "*L\nn = fileexists(s)\njump(\"L\")\n", nullptr, nullptr});
    rows.push_back({"vo of a 16 Mi-unit name", nullptr, longName + "*L\nvo(s)\njump(\"L\")\n", nullptr, nullptr});
    // A stand block past the part bound is refused before any part is read, with its one error at
    // the stand's own line. One at the bound, of large parts (or of large parts over a small
    // first one, which their blends are cut to), is composed over frames, each within the
    // frame's share of the work, again and again in the loop, with no line.
    rows.push_back({"a stand block of 256 parts of 1024 x 1024",
                    [](const DemoCopy& demo) {
                        boundstories::StandParts(demo, boundstories::kStandPartsPastTheBound, 1024, 1024);
                    },
                    boundstories::StandBlockLoop(boundstories::kStandPartsPastTheBound),
                    "[Script=\"main.txt\"/line=4] stand:パーツが多すぎるため表示できません[256/上限64]", nullptr, 0,
                    2, true});
    for (const uint32_t firstSide : {1024u, 16u}) {
        rows.push_back({firstSide == 1024 ? "a stand block of 64 parts of 1024 x 1024"
                                          : "a stand block of a 16 x 16 part and 63 of 1024 x 1024",
                        [firstSide](const DemoCopy& demo) {
                            boundstories::StandParts(demo, boundstories::kStandPartsAtTheBound, 1024, firstSide);
                        },
                        boundstories::StandBlockLoop(boundstories::kStandPartsAtTheBound), nullptr,
                        [](const std::vector<std::string>& log) {
                            // Composed over frames: the loop's frames were cut by their work.
                            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
                                return line.find("SeqRukoMain::Update/") != std::string::npos;
                            }));
                        }});
    }
    // A text line near the text bound: searched for a speaker, laid out in the window, cut for the
    // back log and recorded into the script's code identity for its read mark. Each walk is
    // charged to its frame, at least a unit for each of the line's units. Its page overflows the
    // window, which only developer mode logs.
    const int lineUnits = kGxBoundScriptTextUnits - 64;
    rows.push_back({"a text line of 16 Mi units", nullptr, boundstories::LongTextLine(lineUnits), nullptr, nullptr,
                    lineUnits});
    return rows;
}

TEST(StepWorkE2E, EveryStepAtItsBoundIsChargedAndCutOrRefusedWithOneLine)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        DemoCopy demo;
        if (row.setUp) row.setUp(demo);
        if (HasFatalFailure()) return;
        if (row.unchecked) ReplaceDemoStoryUnchecked(demo, row.story);
        else ReplaceDemoStory(demo, row.story + "jumptotitle()\n");  // ends past the lines the row looks at
        if (HasFatalFailure()) return;
        const RunResult r = demo.Play(ToTheStory(), kFrames, {"GX_FRAME_REPORT=1"});
        const FrameReportLine f = ReadFrameReport(r.err);
        std::printf("%s: %d frames, longest %d ms (%d ms of the main thread), most work %lld units\n", row.name,
                    f.frames, f.longestMs, f.longestCpuMs, f.mostWork);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(f.frames, kFrames) << "the run ended by itself at its frame limit";
        EXPECT_GE(f.mostWork, 0) << r.err;
        EXPECT_LE(f.mostWork, kMostWork);
        EXPECT_GE(f.mostWork, row.leastWork) << "the step's walks were charged";
        const std::vector<std::string> errors = demo.ErrorLog();
        if (row.line) {
            ASSERT_EQ(errors.size(), row.lines) << (errors.empty() ? std::string() : errors.back());
            EXPECT_NE(errors[0].find(row.line), std::string::npos) << errors[0];
            std::printf("  %s\n", errors[0].c_str());
        } else {
            EXPECT_TRUE(errors.empty()) << errors.front();
        }
        if (row.check) row.check(demo.DebugLog());
    }
}

}  // namespace budget_step_e2e
