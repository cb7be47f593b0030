// The movie command's repeat count, played by the program itself, headless and unpaced: a short
// movie made here in the demo's own form (full screen, one key frame for the whole movie; three
// colours in turn) is played by the story with mv(..., n[, loop start]) and waited for with
// mv.wa(); a screenshot of every frame counts how often it began. n plays the movie n times, each
// repeat from the loop start (which a search by time in such an MPEG stream missed; an AVI has
// an index); 0 repeats it for ever, so the story stays at the movie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxMovieWriter.h"

using namespace coretest;
using namespace gxdemo;

namespace movie_repeat_e2e {

// Twelve frames at 25 a second (29 main-loop frames): four of each colour, in turn.
constexpr uint32_t kColors[] = {0xE02020, 0x2040E0, 0x20C040};
constexpr int kMovieFrames = 12;
constexpr int kFromFrame = 76, kToFrame = 200;

struct Repeat
{
    int count;           // the command's loop argument
    int loopStart;       // ms; 0 not given
    const char* container;
    int plays;           // the times the movie begins in the frames shot (at least, for ever)
    bool storyGoesOn;    // "おわり" shows after the wait
};

class MovieRepeat : public ::testing::TestWithParam<Repeat>
{
};

TEST_P(MovieRepeat, PlaysTheMovieAsOftenAsTheCountSays)
{
    const Repeat row = GetParam();
    DemoCopy demo;
    GxMovieSpec spec{1024, 768, 25, {}, false};
    for (int i = 0; i < kMovieFrames; ++i) spec.colors.push_back(kColors[i * 3 / kMovieFrames]);
    spec.gop = kMovieFrames;
    spec.videoBitRate = 64000;
    spec.container = row.container;
    const std::vector<uint8_t> movie = GxWriteTestMovie(spec);
    ASSERT_FALSE(movie.empty());
    WriteFile(demo.game / "movies" / (std::string("repeat.") + (row.container == std::string("avi") ? "avi" : "mpg")), std::string(movie.begin(), movie.end()));
    const std::string start = row.loopStart ? ", " + std::to_string(row.loopStart) : "";
    ReplaceDemoStory(demo, "*MAIN\nfin(0)\nmv(\"repeat\", 0, 1024, 768, " + std::to_string(row.count) + start +
                               ")\nmv.wa()\nmsg(\"おわり\")\njumptotitle()\n");
    if (HasFatalFailure()) return;
    Input in = ToTheStory();
    for (int f = kFromFrame; f <= kToFrame; ++f) in.Shot(f, demo.root / ("f" + std::to_string(f) + ".png"));
    const RunResult r = demo.Play(in, kToFrame + 2);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});

    // A beginning: the colour at the loop start (where a repeat begins) after anything but itself.
    const uint32_t startColor = kColors[row.loopStart * 25 / 1000 * 3 / kMovieFrames];
    int plays = 0;
    bool onFirst = false, ended = false;
    for (int f = kFromFrame; f <= kToFrame; ++f) {
        Shot s;
        ASSERT_TRUE(ReadShot(demo.root / ("f" + std::to_string(f) + ".png"), s)) << f;
        const bool first = GxMovieColorNear(s.At(16, 16), startColor);
        if (first && !onFirst) ++plays;
        onFirst = first;
        if (f == kToFrame) ended = s.Bright(kTextLeft, kTextTop, kTextLeft + 200, kTextTop + 40) > 0;
    }
    if (row.count == 0) EXPECT_GE(plays, row.plays);
    else EXPECT_EQ(plays, row.plays);
    EXPECT_EQ(ended, row.storyGoesOn) << "the story after the wait";
}

INSTANTIATE_TEST_SUITE_P(Counts, MovieRepeat,
                         ::testing::Values(Repeat{1, 0, "mpeg", 1, true}, Repeat{3, 0, "mpeg", 3, true},
                                           // Repeats from the second colour: three times over it.
                                           Repeat{3, 160, "mpeg", 3, true}, Repeat{3, 0, "avi", 3, true},
                                           Repeat{3, 160, "avi", 3, true},
                                           // For ever: as many beginnings as the frames hold.
                                           Repeat{0, 0, "mpeg", 4, false}),
                         [](const auto& info) {
                             return "Loop" + std::to_string(info.param.count) + "From" +
                                    std::to_string(info.param.loopStart) + info.param.container;
                         });

}  // namespace movie_repeat_e2e
