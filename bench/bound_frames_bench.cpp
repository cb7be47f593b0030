// The longest frame of gxplay itself (headless, unpaced, the frame check off) while a story works
// at one of the engine's bounds, in the main thread's own processor time from the frame report,
// held against the untouched demo's longest frame played with the same input in the same run.
// The game folders are the end-to-end tests' own (tests/app/bound_stories.h,
// tests/game/save_e2e_util.h); those tests assert the work each frame was charged, this bench
// how long such a frame takes on this machine.
//
// - strfind of 2^18 units, and at the text bound: a search of a long text for a long near-match
//   without end.
// - the deep dump: an array of a million elements inside a thousand arrays, dumped (cut at the
//   dump's bound).
// - fileexists in a folder of 100,000 files dated in 2100, without end.
// - ev over a gallery table of 16 MiB, without end.
// - a save of four arrays of 2^20 elements (the values' total), from the save screen.
// - a stand block at the part bound (64 parts of 1024 x 1024, and a 16 x 16 part and 63 of
//   1024 x 1024), a stand of 3 parts of 4096 x 4096 and one of 8192 x 8192 (its finish: the
//   copy into its texture), composed over frames without end.
// - bg of 8192 x 8192 with a mask of 6656 x 6656, and ev with a companion of 6656 x 6656, their
//   pictures decoded over frames.
// - a background of 16 x 16 in 7.7 MB of compressed text, shown and as a stand part.
// - a text line near the text bound, shown (searched, laid out, cut for the back log) and
//   recorded into the script's code identity for its read mark.
// - the load screen over eight saves a game ships (tests/app/bound_saves.h): thumbnails of
//   4096 x 4096 in 16 bits, lists of 2.3 million block identities, saves of 103 on a stack of
//   10,000 lines, titles of 16 Mi units, thumbnails of 128 x 96 in 1 MiB of compressed text;
//   and the first of the saves of 103 loaded.
// - the read mark of a script near the package bound, kept with the script's code up to it.
//
// Each row is one run of each program (the time is the row's longest frame from frame 100, where
// its story's work starts, or from the frame before the load screen's, set as the manual time);
// counters: "untouched_ms" the untouched
// demo's longest frame of the same frames, start-up included, "times_untouched" the ratio,
// "goal_met" 1 when the row's frame is within 100 ms and 3 times the untouched demo's,
// "wall_ms" the row's longest frame on the wall clock, "most_work" the most work one of its
// frames was charged.
// Run: build/bench_bound_frames_bench (the rows take some minutes; --benchmark_filter=strfind
// picks rows). A row whose run fails (no frame report, a non-zero status) is reported as an
// error.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "tests/app/bound_saves.h"
#include "tests/app/bound_stories.h"
#include "tests/app/demo_run_util.h"
#include "tests/game/save_e2e_util.h"
#include "tests/support/GxDemoGame.h"

namespace {

using namespace coretest;
using namespace boundstories;

constexpr int kTimedFrom = 100;
constexpr int kGoalMs = 100;
constexpr int kGoalTimesUntouched = 3;

struct Row
{
    std::function<bool(const DemoCopy&)> setUp;  // the game folder's changes and its story
    std::function<Input()> input;
    int frames;  // the frames the run plays
    int from = kTimedFrom;  // the first frame timed
};

// The frame report of a run of the copy to the given frame, from the frame given; frames = -1
// when the run failed.
FrameReportLine Measure(const DemoCopy& demo, const Input& in, int frames, int from, std::string& err)
{
    // The deep dump's run plays some 1900 frames: minutes on a machine that is busy beside it.
    const RunResult r =
        demo.Play(in, frames, {"GX_FRAME_REPORT=" + std::to_string(from), "GX_FRAME_CHECK=0"}, {}, 600 * 1000);
    err = r.err;
    if (r.status != 0) return FrameReportLine{};
    return ReadFrameReport(r.err);
}

// The story packed into the copy (a package that cannot be written fails the run itself).
bool Story(const DemoCopy& demo, const std::string& story)
{
    ReplaceDemoStory(demo, story);
    return true;
}

void RunRow(benchmark::State& state, const Row& row)
{
    for (auto _ : state) {
        DemoCopy plain, demo;
        if (!row.setUp(demo)) {
            state.SkipWithError("the game folder could not be made");
            return;
        }
        std::string plainErr, err;
        const Input in = row.input();
        // The untouched demo's every frame, its start-up's included (the title's pictures load
        // in them); the row's from the frames of its story's work.
        const FrameReportLine untouched = Measure(plain, in, row.frames, 1, plainErr);
        const FrameReportLine f = Measure(demo, in, row.frames, row.from, err);
        if (untouched.frames != row.frames || f.frames != row.frames || f.longestCpuMs < 0) {
            std::fprintf(stderr, "untouched: %s\nrow: %s\n", plainErr.c_str(), err.c_str());
            state.SkipWithError("a run did not play its frames");
            return;
        }
        state.SetIterationTime(f.longestCpuMs / 1000.0);
        const int floorMs = untouched.longestCpuMs > 0 ? untouched.longestCpuMs : 1;
        state.counters["untouched_ms"] = untouched.longestCpuMs;
        state.counters["wall_ms"] = f.longestMs;
        state.counters["times_untouched"] = static_cast<double>(f.longestCpuMs) / floorMs;
        state.counters["most_work"] = static_cast<double>(f.mostWork);
        state.counters["goal_met"] = f.longestCpuMs <= kGoalMs && f.longestCpuMs <= kGoalTimesUntouched * floorMs;
    }
}

Input Story250() { return ToTheStory(); }

// The save screen at the full line, slot 1, yes; back to the story.
Input SaveOfTheFullArrays()
{
    using namespace savee2e;
    Input in = ToTheFirstLine();
    SaveOrLoad(in, kFilled + 5, gxdemo::kMesSave, 0);
    in.Click(kFilled + 100, 512, 384, "right");
    return in;
}

void BM_StrfindOf2To18(benchmark::State& state)
{
    RunRow(state, {[](const DemoCopy& d) { return Story(d, SearchLoop(1 << 18)); }, Story250, 250});
}
void BM_StrfindAtTheTextBound(benchmark::State& state)
{
    RunRow(state, {[](const DemoCopy& d) { return Story(d, SearchLoop(kGxBoundScriptTextUnits)); }, Story250, 250});
}
void BM_DeepDump(benchmark::State& state)
{
    RunRow(state, {[](const DemoCopy& d) { return Story(d, kDeepDump); }, Story250, kDeepDumpDone});
}
void BM_FileexistsIn100000FilesDated2100(benchmark::State& state)
{
    RunRow(state, {[](const DemoCopy& d) { return ManyFilesDatedInTheFuture(d) && Story(d, kFileLookUpLoop); },
                   Story250, 250});
}
void BM_EvOverA16MiBGalleryTable(benchmark::State& state)
{
    RunRow(state, {[](const DemoCopy& d) { return GalleryOf16MiB(d) && Story(d, kGalleryLoop); }, Story250, 250});
}
void BM_SaveOfFourFullArrays(benchmark::State& state)
{
    RunRow(state, {[](const DemoCopy& d) { return savee2e::UseStory(d, savee2e::FillingStory("", "")); },
                   SaveOfTheFullArrays, savee2e::kFilled + 150});
}
void BM_TextLineAtTheTextBound(benchmark::State& state)
{
    RunRow(state, {[](const DemoCopy& d) { return Story(d, LongTextLine(kGxBoundScriptTextUnits - 64)); }, Story250,
                   250});
}

// The frames of the block after its wait, composed over frames: a block of 256 parts took
// seconds a frame before the work was bounded. The block at the part bound, and stands of a few
// parts at a large size.
void StandRow(benchmark::State& state, int count, uint32_t side, uint32_t firstSide)
{
    RunRow(state, {[=](const DemoCopy& d) {
                       return StandParts(d, count, side, firstSide) && Story(d, StandBlockLoop(count));
                   },
                   Story250, kWorkStarted + 60});
}
void BM_StandBlockOf64Parts(benchmark::State& state) { StandRow(state, kStandPartsAtTheBound, 1024, 1024); }
void BM_StandBlockOfASmallPartAnd63Large(benchmark::State& state) { StandRow(state, kStandPartsAtTheBound, 1024, 16); }
void BM_StandOf3PartsOf4096(benchmark::State& state) { StandRow(state, 3, 4096, 4096); }
void BM_StandOf1PartOf8192(benchmark::State& state) { StandRow(state, 1, 8192, 8192); }

// Two large pictures in each of two statements, decoded over frames, to the line before the
// hostile statement.
void BM_BgAndEvOfTwoLargePictures(benchmark::State& state)
{
    RunRow(state, {[](const DemoCopy& d) { return LargePictures(d) && Story(d, LargePicturesStory()); }, Story250,
                   kLargeEventShown + 20, 70});
}
void BM_PictureOf16In7_7MBOfText(benchmark::State& state)
{
    RunRow(state, {[](const DemoCopy& d) { return TextChunkPictures(d) && Story(d, kTextChunkStory); }, Story250,
                   kTextChunkFrames, kWorkStarted - 10});
}

// The load screen from the title over a shipped save folder, from the frame before it opens.
void LoadScreenRow(benchmark::State& state, bool (*ship)(const DemoCopy&))
{
    RunRow(state, {ship, boundsaves::ToTheLoadScreen, 100, boundsaves::kLoadScreenFrame - 5});
}
void BM_LoadScreenOver8HugeThumbnails(benchmark::State& state) { LoadScreenRow(state, boundsaves::ShipHugeThumbnails); }
void BM_LoadScreenOver8LongFrameLists(benchmark::State& state) { LoadScreenRow(state, boundsaves::ShipLongFrameLists); }
void BM_LoadScreenOver8DeepSavesOf103(benchmark::State& state)
{
    LoadScreenRow(state, boundsaves::ShipDeepSavesOfVersion103);
}
void BM_LoadScreenOver8TitlesOf16Mi(benchmark::State& state) { LoadScreenRow(state, boundsaves::ShipLongTitles); }
void BM_LoadScreenOver8TextChunkThumbnails(benchmark::State& state)
{
    LoadScreenRow(state, boundsaves::ShipTextChunkThumbnails);
}
void BM_LoadOfADeepSaveOf103(benchmark::State& state)
{
    RunRow(state, {boundsaves::ShipDeepSavesOfVersion103, LoadSlot1, 210, boundsaves::kLoadScreenFrame - 5});
}
// The kept data's writes from a second in, the first with the read mark.
void BM_ReadMarkOfAScriptNearThePackageBound(benchmark::State& state)
{
    RunRow(state, {[](const DemoCopy& d) { return savee2e::UseStory(d, boundsaves::StoryNearThePackageBound()); },
                   ToTheStory, 400, 60});
}

#define GX_BOUND_ROW(f) BENCHMARK(f)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
GX_BOUND_ROW(BM_StrfindOf2To18);
GX_BOUND_ROW(BM_StrfindAtTheTextBound);
GX_BOUND_ROW(BM_DeepDump);
GX_BOUND_ROW(BM_FileexistsIn100000FilesDated2100);
GX_BOUND_ROW(BM_EvOverA16MiBGalleryTable);
GX_BOUND_ROW(BM_SaveOfFourFullArrays);
GX_BOUND_ROW(BM_StandBlockOf64Parts);
GX_BOUND_ROW(BM_StandBlockOfASmallPartAnd63Large);
GX_BOUND_ROW(BM_StandOf3PartsOf4096);
GX_BOUND_ROW(BM_StandOf1PartOf8192);
GX_BOUND_ROW(BM_BgAndEvOfTwoLargePictures);
GX_BOUND_ROW(BM_PictureOf16In7_7MBOfText);
GX_BOUND_ROW(BM_TextLineAtTheTextBound);
GX_BOUND_ROW(BM_LoadScreenOver8HugeThumbnails);
GX_BOUND_ROW(BM_LoadScreenOver8LongFrameLists);
GX_BOUND_ROW(BM_LoadScreenOver8DeepSavesOf103);
GX_BOUND_ROW(BM_LoadScreenOver8TitlesOf16Mi);
GX_BOUND_ROW(BM_LoadScreenOver8TextChunkThumbnails);
GX_BOUND_ROW(BM_LoadOfADeepSaveOf103);
GX_BOUND_ROW(BM_ReadMarkOfAScriptNearThePackageBound);

}  // namespace
