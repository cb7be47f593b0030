// Movies that claim more than a movie may have, and a movie whose sound outlasts its picture,
// played by the program itself as the demo's opening movie (headless, unpaced): each movie is made
// here. The opening whose sound runs three seconds past its picture keeps its last frame up while
// the sound plays and then reaches the title by itself; a sound track claiming 2 GHz is left out
// and the picture plays; an 8192x8192 picture is refused. Both stay within a few hundred MiB of
// the untouched demo and reach the title.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxMovieWriter.h"

using namespace coretest;

namespace {

namespace fs = std::filesystem;

// The movie's top-left corner is the screen's; this point lies inside a 256x192 movie.
constexpr uint32_t kMovieX = 128, kMovieY = 96;

// The demo copy's opening is the given movie, written as movies/<name>.
void UseOpening(const DemoCopy& demo, const std::string& name, const std::vector<uint8_t>& movie)
{
    ASSERT_FALSE(movie.empty());
    WriteFile(demo.game / "movies" / name, std::string(movie.begin(), movie.end()));
    const fs::path file = demo.game / "system" / "sysconf.ini";
    std::string sysconf;
    ASSERT_TRUE(ReadFile(file.string(), sysconf));
    const std::string key = "MOV_NAME_OPENING=";
    const size_t at = sysconf.find(key);
    ASSERT_NE(at, std::string::npos);
    sysconf.replace(at + key.size(), sysconf.find_first_of("\r\n", at) - at - key.size(), name);
    WriteFile(file, sysconf);
}

// One second of picture (the test colours, 25 a second) at 256x192 with a tone.
GxMovieSpec OneSecond()
{
    GxMovieSpec spec{256, 192, 25, {}, true};
    for (int i = 0; i < 25; ++i) spec.colors.push_back(GxMovieTestColors()[i % 10]);
    spec.container = "avi";
    return spec;
}

struct Timed
{
    RunResult run;
    double seconds = 0.0;
};

// A run of the given frames with shots at the given frames, timed for the report. Slight errors
// are logged (a refused sound track is one, as a refused sound file is).
Timed RunShooting(const DemoCopy& demo, int frames, const std::vector<int>& shots)
{
    WriteFile(demo.game / "setting.ini", std::string("DebugModeFlag=0\r\nSkipSlightError=0\r\n"));
    Input in;
    for (int f : shots) in.Shot(f, demo.root / ("f" + std::to_string(f) + ".png"));
    const auto start = std::chrono::steady_clock::now();
    Timed t;
    t.run = demo.Play(in, frames);
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return t;
}

Shot ShotAt(const DemoCopy& demo, int frame)
{
    Shot s;
    EXPECT_TRUE(ReadShot(demo.root / ("f" + std::to_string(frame) + ".png"), s)) << frame;
    return s;
}

// The title's backdrop (at most a step of its fade-in away).
bool ShowsTitle(const Shot& s) { return s.width && GxMovieColorNear(s.At(100, 100), gxdemo::kTitleColor & 0xFFFFFF, 4); }

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

}  // namespace

// The picture ends at one second, the sound at four: the last frame stays up while the sound
// plays, and the opening moves on to the title by itself once the sound has ended. 22050 Hz
// sound is the kind that never ended before.
TEST(MovieBoundsE2E, AnOpeningWhoseSoundOutlastsItsPictureByThreeSecondsReachesTheTitle)
{
    DemoCopy demo;
    GxMovieSpec spec = OneSecond();
    spec.soundSeconds = 4.0;
    spec.soundRate = 22050;
    UseOpening(demo, "long.avi", GxWriteTestMovie(spec));
    const int lastColour = 24 % 10;
    // Frames at 1/60 s: the picture's last frame from about 60, the sound's end about 240.
    const std::vector<int> shots = {120, 200, 330};
    const Timed t = RunShooting(demo, 330, shots);
    ASSERT_EQ(t.run.status, 0) << t.run.err;
    for (int f : {120, 200}) {
        const Shot s = ShotAt(demo, f);
        ASSERT_TRUE(s.width);
        EXPECT_TRUE(GxMovieColorNear(s.At(kMovieX, kMovieY), GxMovieTestColors()[lastColour]))
            << "frame " << f << " shows " << Hex(s.At(kMovieX, kMovieY)) << ", not the movie's last frame";
    }
    EXPECT_TRUE(ShowsTitle(ShotAt(demo, 330))) << "the opening did not end by itself: " << Hex(ShotAt(demo, 330).At(100, 100));
    EXPECT_EQ(JoinLines(demo.ErrorLog()).find("GxMoviePlayerFile"), std::string::npos) << JoinLines(demo.ErrorLog());
}

// A sound track claiming 2 GHz (a resampler of gigabytes) and an 8192x8192 picture (frames of
// hundreds of MiB), each as the opening movie, against the untouched demo in the same run: each
// stays within a few hundred MiB of it, says what it refused in one line, and the loop moves on
// to the title. The memory and the time of each run are printed for the record.
TEST(MovieBoundsE2E, AMovieClaimingTooMuchStaysNearTheUntouchedDemoAndReachesTheTitle)
{
    constexpr int kFrames = 150;
    const std::vector<int> shots = {kFrames};

    DemoCopy untouched;
    const Timed base = RunShooting(untouched, kFrames, shots);
    ASSERT_EQ(base.run.status, 0) << base.run.err;
    std::printf("untouched demo: peak RSS %ld MiB, %.2f s for %d frames\n", base.run.peakRssKb / 1024, base.seconds,
                kFrames);

    struct Case
    {
        const char* what;
        const char* file;
        std::vector<uint8_t> movie;
        const char* line;
    };
    std::vector<Case> cases;
    {
        GxMovieSpec spec = OneSecond();
        spec.pcmSound = true;
        std::vector<uint8_t> movie = GxWriteTestMovie(spec);
        ASSERT_TRUE(GxSetAviSoundFormat(movie, 2000000000));
        cases.push_back({"2 GHz sound", "rate.avi", movie,
                         "GxMoviePlayerFile::Open 未対応のサンプリング周波数です。音声なしで再生します(2000000000 Hz)(File=movies/rate.avi)"});
    }
    cases.push_back({"8192x8192 picture", "huge.avi", GxWriteTestPngMovie(8192, 8192, 25),
                     "GxMoviePlayerFile::動画のサイズが上限(4096x4096)を超えています (File=movies/huge.avi/8192x8192)"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DemoCopy demo;
        UseOpening(demo, c.file, c.movie);
        const Timed t = RunShooting(demo, kFrames, shots);
        ASSERT_EQ(t.run.status, 0) << t.run.err;
        std::printf("%s: peak RSS %ld MiB (%+ld MiB), %.2f s for %d frames\n", c.what, t.run.peakRssKb / 1024,
                    (t.run.peakRssKb - base.run.peakRssKb) / 1024, t.seconds, kFrames);
        EXPECT_LT(t.run.peakRssKb, base.run.peakRssKb + 300 * 1024);
        const std::vector<std::string> log = demo.ErrorLog();
        const std::string all = JoinLines(log);
        EXPECT_NE(all.find(c.line), std::string::npos) << all;
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("GxMoviePlayerFile") != std::string::npos; }),
                  1)
            << all;
        EXPECT_TRUE(ShowsTitle(ShotAt(demo, kFrames))) << Hex(ShotAt(demo, kFrames).At(100, 100));
    }
}
