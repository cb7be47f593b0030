// Hostile game folders whose stories loop over builtins and commands that do their own work,
// each at its bound, run by the program itself: a search of a long text for a long near-match
// (2^18 units, and the text bound), a file look-up in a folder of 100,000 files dated in 2100,
// and an event picture looked up in a gallery table of 16 MiB. Each is charged by what it
// touches, so every frame of the loop is cut by its work budget and the loop goes on in the next,
// no frame charged more than the budget and the one statement that ran past it; SIGTERM ends the
// program as soon as it ends the untouched demo, saving as any quit does. (How long those frames
// take is bench/bound_frames_bench.cpp's.)
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "tests/app/bound_stories.h"
#include "tests/app/budget_run_util.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"

using namespace coretest;
using namespace boundstories;

// A namespace of its own: the unity build batches this file with others.
namespace budget_actions_e2e {

namespace fs = std::filesystem;

// Frames are reported from frame 100 (the first look-up, which reads the folder or indexes the
// table, comes after it), and the signal comes after frame 250.
constexpr int kTimedFrom = 100, kInside = 250;

struct Row
{
    const char* name;
    std::function<bool(const DemoCopy&)> setUp;
    std::string story;
    long long oneStatement;  // the most one statement of the loop charges, by the sizes it touches
    const char* notice;      // the one further line the run logs, or null
};

// A search of a text of n units for one of n/2 + 1 reads both, factorizes the pattern (twice its
// units) and looks at each unit of the text at most twice; the doubling before it copies at most
// n units and reads n/2.
constexpr long long SearchStatement(long long n) { return n + (n / 2 + 1) + 2 * (n / 2 + 1) + 2 * n; }

TEST(ActionWorkE2E, EachKindOfWorkAtItsBoundIsCutFrameByFrameAndASignalEndsIt)
{
    const Row rows[] = {
        {"strfind of 2^18 units", nullptr, SearchLoop(1 << 18), SearchStatement(1 << 18), nullptr},
        {"strfind at the text bound", nullptr, SearchLoop(kGxBoundScriptTextUnits),
         SearchStatement(kGxBoundScriptTextUnits), nullptr},
        // The first look-up lists the folder, every entry of it, then looks the name (a few dozen
        // units) up.
        {"fileexists in 100,000 files dated 2100", ManyFilesDatedInTheFuture, kFileLookUpLoop,
         (long long)kManyFiles * kGxWorkPerFolderEntry + kGxWorkPerFileLookup + 64, "Error/GxDoorListFolder"},
        // A look-up may index the table's names: each name once, and once more for a name whose
        // hash it shares; then the picture is tried with each of its five extensions.
        {"ev over a 16 MiB gallery table", GalleryOf16MiB, kGalleryLoop,
         2LL * kGalleryRows * kGalleryColumns * kNameUnits + 5 * (kGxWorkPerFileLookup + kNameUnits), nullptr},
    };

    // The untouched demo, played and signalled as every row is.
    DemoCopy plain;
    const SignalledRun untouched = PlayAndSignal(plain, ToTheStory(), kTimedFrom, kInside, SIGTERM);
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;
    const FrameReportLine plainFrames = ReadFrameReport(untouched.run.err);
    printf("untouched demo: %s", untouched.run.err.substr(untouched.run.err.find("frames: ")).c_str());

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DemoCopy demo;
        if (row.setUp) {
            ASSERT_TRUE(row.setUp(demo));
        }
        ReplaceDemoStory(demo, row.story);
        const SignalledRun q = PlayAndSignal(demo, ToTheStory(), kTimedFrom, kInside, SIGTERM);
        const FrameReportLine f = ReadFrameReport(q.run.err);
        printf("%s: peak rss %ld KiB, one statement at most %lld units; %s", row.name, q.run.peakRssKb,
               row.oneStatement, q.run.err.substr(q.run.err.find("frames: ")).c_str());
        EXPECT_EQ(q.run.status, 0) << q.run.err;
        EXPECT_TRUE(fs::exists(demo.SaveFolder() / "permanent.dat"));
        ASSERT_GT(f.frames, kInside) << q.run.err;
        ExpectEndedBySignalAsTheUntouched(f, plainFrames, kInside);
        // Every frame of the loop, from its start to the signal, was cut by the budget and the
        // loop went on in the next; none was charged more than the budget allows.
        EXPECT_GE(f.framesCut, f.signalFrame - 1 - kWorkStarted) << q.run.err;
        ExpectFrameWorkWithinTheBudget(f, plainFrames, row.oneStatement);
        // The loop's note that a frame's work ran out goes to the debug log, once for each of its
        // lines; the error log holds no script error and no note.
        ExpectWorkNotedOncePerLine(demo);
        const std::vector<std::string> errors = demo.ErrorLog();
        if (row.notice) {
            EXPECT_EQ(errors.size(), 1u) << (errors.empty() ? std::string() : errors.back());
            if (!errors.empty()) {
                EXPECT_NE(errors[0].find(row.notice), std::string::npos) << errors[0];
            }
        } else {
            EXPECT_TRUE(errors.empty()) << errors.front();
        }
    }
}

}  // namespace budget_actions_e2e
