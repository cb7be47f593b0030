// What a legal game does, run by the program itself: large stands, a slideshow of full-HD
// backgrounds. The engine paces such work over frames; it never stops the story, and the error
// log stays empty (going on in the next frame is no error).
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "graphics/GxImageLoader.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxPictureWriter.h"

using namespace coretest;
using namespace gxdemo;

// A namespace of its own: the unity build batches this file with others.
namespace legal_game_e2e {

namespace fs = std::filesystem;

// The story starts at frame 75 and waits a second; the stand is made in the frames after it and
// fades in over 800 ms; its line then stands.
constexpr int kStandShot = 330, kStandFrames = 335;

bool Near(uint32_t shot, uint32_t argb)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = int(shot >> shift & 0xFF), b = int(argb >> shift & 0xFF);
        if (std::abs(a - b) > 8) return false;
    }
    return true;
}

struct StandRow
{
    const char* name;
    uint32_t width, height;
    std::vector<uint32_t> colours;  // of the parts, bottom first; the first is opaque
};

// A stand block of parts that are legal, each within the picture bound and together within the
// part bound, some 0.3-0.5 s of reads, decodes and blends: it is composed over frames, each
// within the frame's share of that work, and then it shows and the story goes on.
TEST(LegalGameE2E, AStandOfLargePartsShowsAndTheStoryGoesOn)
{
    const StandRow rows[] = {
        {"3 parts of 4096 x 4096", 4096, 4096, {0xFF203048u, 0x80604020u, 0x40206040u}},
        {"7 parts of 2000 x 3000", 2000, 3000,
         {0xFF203048u, 0x80604020u, 0x40206040u, 0x20FFFFFFu, 0x30000000u, 0x60402060u, 0x10808080u}},
    };
    for (const StandRow& row : rows) {
        SCOPED_TRACE(row.name);
        DemoCopy demo;
        std::string story = "*MAIN\nfin(0)\nwa.time(1000)\nstand(\"ルコ\", \"M\", \"B\")\n";
        uint32_t want = 0;
        size_t biggestFile = 0;
        for (size_t i = 0; i < row.colours.size(); ++i) {
            const std::vector<uint8_t> png = gxtest::WritePngCompact(gxtest::TestPicture(row.width, row.height, row.colours[i]));
            ASSERT_FALSE(png.empty());
            biggestFile = std::max(biggestFile, png.size());
            const std::string part = "part" + std::to_string(i);
            WriteFile(demo.game / "cg" / "stand" / "ruko" / (part + ".png"), std::string(png.begin(), png.end()));
            story += "\"" + part + "\"\n";
            want = i == 0 ? row.colours[0] : GxBlendPixel(want, row.colours[i]);
        }
        story += "endstand\nmsg(\"立ち絵が出ました。\")\njumptotitle()\n";
        ReplaceDemoStory(demo, story);
        if (HasFatalFailure()) return;
        Input in = ToTheStory();
        in.Shot(kStandShot, demo.root / "stand.png");
        const RunResult r = demo.Play(in, kStandFrames, {"GX_FRAME_REPORT=1"});
        ASSERT_EQ(r.status, 0) << r.err;
        const FrameReportLine f = ReadFrameReport(r.err);
        std::printf("%s: longest %d ms (%d ms of the main thread), most work %lld units, %d frames cut\n", row.name,
                    f.longestMs, f.longestCpuMs, f.mostWork, f.framesCut);
        EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});
        // Spread over frames: no frame did more than its budget and a frame's share of the stand,
        // or one part's read and decode where that is more, and the band of a blend that passed
        // it (some 8 Mi units).
        const uint64_t decode = uint64_t(row.width) * row.height * kGxWorkPerPixelDecoded + biggestFile / 4;
        EXPECT_GE(f.framesCut, 2) << "the stand took frames of its own";
        EXPECT_LE(uint64_t(f.mostWork),
                  kGxBoundScriptWorkPerFrame + std::max(kGxBoundComposeWorkPerFrame, decode) + (12u << 20))
            << r.err;

        Shot s;
        ASSERT_TRUE(ReadShot(demo.root / "stand.png", s));
        EXPECT_TRUE(Near(s.At(512, 200), want)) << std::hex << s.At(512, 200) << " for " << want << ": every part";
        EXPECT_GT(s.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the next line";
    }
}

// Two full-HD backgrounds shown in turn with waits: each decode spends more than a frame's work
// budget, so the script goes on in the next frame at every change. That is pacing: the error log
// stays empty, and the debug log notes it once for each line it happens at.
TEST(LegalGameE2E, ASlideshowOfFullHdBackgroundsLogsNoError)
{
    DemoCopy demo;
    const uint32_t colours[] = {0xFF336699u, 0xFF996633u};
    for (int i = 0; i < 2; ++i) {
        const std::vector<uint8_t> png = gxtest::WritePngCompact(gxtest::TestPicture(1920, 1080, colours[i]));
        WriteFile(demo.game / "cg" / "bg" / ("hd" + std::to_string(i) + ".png"), std::string(png.begin(), png.end()));
    }
    ReplaceDemoStory(demo, "*MAIN\nfin(0)\n*L\nbg(\"hd0\", 300)\nwa.time(500)\nbg(\"hd1\", 300)\nwa.time(500)\njump(\"L\")\n");
    if (HasFatalFailure()) return;
    Input in = ToTheStory();
    std::vector<std::string> shots;
    for (int frame = 200; frame <= 900; frame += 25) {
        shots.push_back("slide" + std::to_string(frame));
        in.Shot(frame, demo.root / (shots.back() + ".png"));
    }
    const RunResult r = demo.Play(in, 905);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});
    EXPECT_LE(demo.WorkNotes().size(), 2u) << "once for each of the two lines at most";
    // The slides did change, again and again.
    int seen[2] = {0, 0};
    for (const std::string& name : shots) {
        Shot s;
        ASSERT_TRUE(ReadShot(demo.root / (name + ".png"), s)) << name;
        for (int i = 0; i < 2; ++i) seen[i] += Near(s.At(512, 100), colours[i]);
    }
    EXPECT_GE(seen[0], 3);
    EXPECT_GE(seen[1], 3);
}

}  // namespace legal_game_e2e
