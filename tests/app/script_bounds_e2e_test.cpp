// Scripts of a hostile game folder, run by the program itself: a text that doubles without end
// and a hundred full arrays stop at the value bounds as a script error (one line in the error
// log, the error banner over the game) while the program stays within a few hundred MiB of the
// untouched demo, keeps its main loop going and can be quit through its own dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"
#include "tests/moa/moa_run_test_util.h"
#include "tests/support/GxMoaPackageBuilder.h"

using namespace coretest;
using namespace gxdemo;

// A namespace of its own: the unity build batches this file with others.
namespace script_bounds_e2e {

namespace fs = std::filesystem;

// The title's start, a shot of the stopped story, then the quit dialog answered yes: the
// program ends by itself long before the frame limit.
constexpr int kShotFrame = 110, kQuitKeyFrame = 120, kQuitYesFrame = 150, kFrameLimit = 400;

using Measured = MeasuredRun;

Measured PlayAndQuit(const DemoCopy& demo, const fs::path& shot)
{
    return PlayStartShotAndQuit(demo, shot, kShotFrame, kQuitKeyFrame, kQuitYesFrame, kFrameLimit);
}

// Replaces the demo's story by source (in the package builder's syntax) and packs it again.
void ReplaceStory(const DemoCopy& demo, const std::string& source)
{
    WriteFile(demo.game / "scripts" / "main.txt", source);
    GxMoaPackageBuilder b;
    ASSERT_TRUE(b.AddScript(u"main.txt", source)) << b.GetErrors();
    ASSERT_TRUE(b.WriteFile((demo.game / "bincode" / "moacode.mwb").string()));
}

struct Hostile
{
    const char* name;
    std::string source;
    std::string error;  // the error log's line, up to its first number
    size_t times;       // how many times the line is written
};

TEST(ScriptBoundsE2E, GrowingScriptsStopAtTheirBoundsWithinAFewHundredMiB)
{
    DemoCopy plain;
    const Measured untouched = PlayAndQuit(plain, plain.root / "shot.png");
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;
    ASSERT_GT(untouched.frames, kQuitYesFrame);
    ASSERT_LT(untouched.frames, kFrameLimit) << "the quit dialog did not end the untouched demo";
    printf("untouched demo: peak rss %ld KiB, %.2f s, %d frames\n", untouched.run.peakRssKb, untouched.seconds,
           untouched.frames);

    const Hostile cases[] = {
        {"a text doubled without end", "GLOBAL s = \"xxxxxxxxxxxxxxxx\"\n*MAIN\n*L\ns := s\njump(\"L\")\n",
         "err:[Script=\"main.txt\"/line=4] 文字列が長すぎます[33554432文字/上限16777216文字][pc=", 1},
        // Sixteen full arrays of 16 MiB fill the total; the sixteenth (line 17) is refused.
        {"a hundred full arrays", "*MAIN\n" + NumberedLines(100, "a%02d[1048575] = 1"),
         "err:[Script=\"main.txt\"/line=17] スクリプトの値の合計が上限を超えます[", 1},
        // Declared, they are made as the package loads and made again as the title starts the
        // story afresh: the game stops at the first declaration that does not fit, each time.
        {"a hundred declared full arrays", NumberedLines(100, "GLOBAL a%02d[1048576]") + "*MAIN\nx = 1\n",
         "err:[Script=\"main.txt\"/line=16] スクリプトの値の合計が上限を超えます[", 2},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        DemoCopy demo;
        ReplaceStory(demo, c.source);
        const fs::path shot = demo.root / "shot.png";
        const Measured m = PlayAndQuit(demo, shot);
        printf("%s: peak rss %ld KiB (%+ld KiB against the untouched demo), %.2f s, %d frames\n", c.name,
               m.run.peakRssKb, m.run.peakRssKb - untouched.run.peakRssKb, m.seconds, m.frames);
        ASSERT_EQ(m.run.status, 0) << m.run.err;
        // The loop went on after the error, and the quit dialog ended the program.
        EXPECT_GT(m.frames, kQuitYesFrame) << m.run.err;
        EXPECT_LT(m.frames, kFrameLimit) << "the quit dialog did not end the program";
        // The doubling spans frames by its work, which the error log does not tell.
        const std::vector<std::string> errors = demo.ErrorLog();
        ASSERT_EQ(errors.size(), c.times) << m.run.err;
        for (const std::string& e : errors) EXPECT_EQ(e.rfind(c.error, 0), 0u) << e;
        // The error banner lies over the top left of the stopped story.
        Shot s;
        ASSERT_TRUE(ReadShot(shot, s)) << m.run.err;
        EXPECT_GT(s.Bright(0, 0, 400, 40), 200);
        // The values never take more than their total (256 MiB) and what a statement copies.
        EXPECT_LT(m.run.peakRssKb, untouched.run.peakRssKb + 384 * 1024) << "untouched " << untouched.run.peakRssKb << " KiB";
    }
}

}  // namespace script_bounds_e2e
