// A hostile sound in a game folder, played by the program itself: a copy of the demo game whose
// chime is a 444-byte WAV file (100 stereo frames) claiming 268,435,455 Hz. Its rate once sized a
// stream buffer of 4 GiB; now the sound is refused by name and the story plays on past it, in
// about the memory of the untouched demo.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxSoundWriter.h"

using namespace coretest;
using namespace gxdemo;

namespace {

namespace fs = std::filesystem;

struct StoryRun
{
    RunResult result;
    Shot wrap;                       // the line after the chime, wrapped over three rows
    std::vector<std::string> errors;  // the save folder's error log
};

// The story from the title to the line after the chime (frames as in the demo's story test),
// with slight errors logged.
StoryRun PlayPastTheChime(DemoCopy& demo)
{
    WriteFile(demo.game / "setting.ini", "SkipSlightError=0\n");
    const fs::path wrap = demo.root / "wrap.png";
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    in.Click(80, 512, 100).Click(86, 512, 100).Click(90, 512, 100).Click(180, 512, 100);
    in.Click(184, 512, 100).Click(190, 512, 100).Click(322, 512, 100);
    // The chime sounds with the click at 330; the next line is shown whole by the one at 336.
    in.Click(330, 512, 100).Click(336, 512, 100).Shot(380, wrap);
    StoryRun run;
    run.result = demo.Play(in, 384);
    EXPECT_TRUE(ReadShot(wrap, run.wrap)) << run.result.err;
    run.errors = demo.ErrorLog();
    return run;
}

TEST(SoundRateE2E, AChimeClaimingAnImpossibleRateIsRefusedByNameAndTheStoryPlaysOn)
{
    DemoCopy plain;
    const StoryRun untouched = PlayPastTheChime(plain);
    ASSERT_EQ(untouched.result.status, 0) << untouched.result.err;
    EXPECT_EQ(untouched.errors, std::vector<std::string>{});

    DemoCopy hostile;
    fs::remove(hostile.game / "sounds" / "se" / "chime.ogg");
    GxWavFields fields;
    fields.channels = 2;
    fields.rate = 268435455;
    const std::vector<uint8_t> wav =
        GxWavWriter(fields).Data(GxPcm16Bytes(GxSineSamples(100, 2, 44100, 2000.0, 9000.0))).Build();
    ASSERT_EQ(wav.size(), 444u);
    WriteFile(hostile.game / "sounds" / "se" / "chime.wav", std::string(wav.begin(), wav.end()));
    const StoryRun run = PlayPastTheChime(hostile);

    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.errors, std::vector<std::string>{"Error/GxSoundLoaderWav::Open "
                                                   "未対応のサンプリング周波数です(268435455 Hz)(sounds/se/chime.wav)"});
    // The story went on: the line after the chime fills its third row.
    const uint32_t thirdRow = uint32_t(kTextTop + 2 * kLinePitch + kRubySize);
    EXPECT_GT(run.wrap.Bright(kTextLeft, thirdRow, kTextLeft + 27, thirdRow + kTextSize), 3);
    EXPECT_EQ(run.wrap.Bright(kTextLeft, thirdRow, kTextLeft + kTextWidth, thirdRow + kTextSize),
              untouched.wrap.Bright(kTextLeft, thirdRow, kTextLeft + kTextWidth, thirdRow + kTextSize));
    // Peak memory as the untouched demo's, within a few tens of MiB.
    EXPECT_LT(run.result.peakRssKb, untouched.result.peakRssKb + 32 * 1024)
        << "untouched " << untouched.result.peakRssKb << " KiB";
}

}  // namespace
