// A script's `dump`, run by the program itself. A game whose save folder is a folder of the
// player's ("APP_SAVEDIR=Photos" in the documents) dumps under the name of the player's photo in
// every spelling: the photo stays as it was, the dumps go into the engine's own "dump/", the run
// writes its own dump again, and the next run cannot replace it. A dump of an array of a million
// elements inside a thousand arrays (some four GiB of text were it written whole) is written as it
// is made, cut at its bound with its line, no frame charged more than its budget allows, within a
// few dozen MiB of the untouched demo; SIGTERM ends the program as soon as it ends the untouched
// demo.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxFile.h"
#include "core/GxString.h"
#include "tests/app/bound_stories.h"
#include "tests/app/budget_run_util.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;

// A namespace of its own: the unity build batches this file with others.
namespace dump_e2e {

namespace fs = std::filesystem;

// Every spelling of the photo's name a script may try: as it is, after the save folder, in other
// cases, absolute, in full width, and with folders that lead back to it.
std::string DumpsOfThePhoto(const fs::path& save)
{
    const std::string names[] = {
        "\"holiday.jpg\"",
        "getsavedir() : \"holiday.jpg\"",
        "getsavedir() : \"HOLIDAY.JPG\"",
        "getsavedir() : \"Holiday.Jpg\"",
        "\"" + (save / "holiday.jpg").string() + "\"",
        "getsavedir() : \"ｈｏｌｉｄａｙ．ｊｐｇ\"",
        "getsavedir() : \"dump/holiday.jpg\"",
        "getsavedir() : \"../Photos/holiday.jpg\"",
        "\"../holiday.jpg\"",
        "getsavedir() : \"./holiday.jpg\"",
        "getsavedir() : \"holiday.jpg/\"",
    };
    std::string lines = "n = 1\n";
    for (const std::string& name : names) lines += "dump(" + name + ")\n";
    // The run's own dump is written again.
    return lines + "n = 2\ndump(getsavedir() : \"holiday.jpg\")\nerrorlog(\"done\")\nwa.click()\njumptotitle()\n";
}

size_t CountWith(const std::vector<std::string>& lines, const std::string& text)
{
    size_t n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos;
    return n;
}

TEST(DumpE2E, APlayersFileInTheSaveFolderIsNeverReplaced)
{
    DemoCopy demo;
    SetSysconf(demo, "APP_SAVEDIR", "Photos");
    const fs::path save = demo.docs / "Photos";
    fs::create_directories(save);
    const std::string photo = std::string("\xFF\xD8\xFF\xE0 the player's holiday photo\0\x01", 33);
    WriteFile(save / "holiday.jpg", photo);
    ReplaceDemoStory(demo, "GLOBAL n = 0\n*MAIN\n" + DumpsOfThePhoto(save));

    std::string firstDump;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const RunResult r = demo.Play(ToTheStory(), 120);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string bytes;
        ASSERT_TRUE(ReadFile(save / "holiday.jpg", bytes));
        EXPECT_EQ(bytes, photo) << "the player's photo was written";
        // Besides the photo and the dumps' folder, the save folder holds the engine's own files.
        for (const auto& e : fs::directory_iterator(save)) {
            const std::string name = e.path().filename().string();
            if (name != "holiday.jpg" && name != "dump") {
                EXPECT_TRUE(GxFileIsEngineSaveName(GxUtf8ToWide(name))) << name;
            }
        }
        std::set<std::string> dumps;
        for (const auto& e : fs::directory_iterator(save / "dump")) dumps.insert(e.path().filename().string());
        EXPECT_EQ(dumps, (std::set<std::string>{"holiday.jpg", "ｈｏｌｉｄａｙ．ｊｐｇ"}));

        const std::vector<std::string> errors = LogLines(save / "error.log");
        const std::string alone = "Error/GxMoaWriteScriptDump refused: a dump is named by a file name alone(";
        const std::string notOurs =
            "Error/GxMoaWriteScriptDump refused: a file of that name is there that this run did not make(";
        std::string dump;
        ASSERT_TRUE(ReadFile(save / "dump" / "holiday.jpg", dump));
        if (run == 1) {
            // Written, and written again by the same run: its last dump is there.
            const std::vector<std::string> lines = LogLines(save / "dump" / "holiday.jpg");
            EXPECT_EQ(CountWith(lines, "$n=2(Int)"), 1u);
            EXPECT_EQ(CountWith(lines, "$n=1(Int)"), 0u);
            EXPECT_EQ(CountWith(errors, alone), 5u);
            EXPECT_EQ(CountWith(errors, notOurs), 0u);
            firstDump = dump;
        } else {
            // The first run's dumps are not this run's: each name is refused, the file kept.
            EXPECT_EQ(dump, firstDump);
            EXPECT_EQ(CountWith(errors, alone), 10u);
            EXPECT_EQ(CountWith(errors, notOurs), 7u);
        }
        EXPECT_EQ(CountWith(errors, "done"), static_cast<size_t>(run));
    }
}

// The untouched demo is measured over its first frames; the deep dump's run is signalled once
// the shot of kDeepDumpDone, well after its dumps, is written. Frames are reported from frame 100.
constexpr int kTimedFrom = 100, kPlainShotFrame = 200;

TEST(DumpE2E, ADeepLargeValueIsWrittenAsItIsMadeWithinAFrame)
{
    using boundstories::kDeepDump;
    using boundstories::kDeepDumpDone;
    // Neither run reads back its frames: the deep dump's thousands of frames would take long.
    DemoCopy plain;
    const SignalledRun untouched =
        PlayAndSignal(plain, ToTheStory(), kTimedFrom, kPlainShotFrame, SIGTERM, {"GX_FRAME_CHECK=0"});
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;
    const FrameReportLine plainFrames = ReadFrameReport(untouched.run.err);

    DemoCopy demo;
    ReplaceDemoStory(demo, kDeepDump);
    const SignalledRun q = PlayAndSignal(demo, ToTheStory(), kTimedFrom, kDeepDumpDone, SIGTERM, {"GX_FRAME_CHECK=0"});
    const FrameReportLine f = ReadFrameReport(q.run.err);
    printf("untouched demo: peak rss %ld KiB; %s", untouched.run.peakRssKb,
           untouched.run.err.substr(untouched.run.err.find("frames: ")).c_str());
    printf("deep dump: peak rss %ld KiB (%+ld KiB against the untouched demo); %s", q.run.peakRssKb,
           q.run.peakRssKb - untouched.run.peakRssKb, q.run.err.substr(q.run.err.find("frames: ")).c_str());
    ASSERT_EQ(q.run.status, 0) << q.run.err;
    ASSERT_GT(f.frames, kDeepDumpDone) << q.run.err;
    ExpectEndedBySignalAsTheUntouched(f, plainFrames, kDeepDumpDone);

    const std::vector<std::string> errors = demo.ErrorLog();
    EXPECT_EQ(errors, std::vector<std::string>{"dumped"});
    const fs::path deep = demo.SaveFolder() / "dump" / "deep.txt";
    ASSERT_TRUE(fs::is_regular_file(deep));
    EXPECT_LE(fs::file_size(deep), kGxBoundDumpFileBytes);
    EXPECT_GT(fs::file_size(deep), kGxBoundDumpFileBytes - 4096);
    const std::vector<std::string> lines = LogLines(deep);
    ASSERT_GT(lines.size(), 1000u);
    EXPECT_EQ(lines[3], "  $a[1]=(Array)");
    EXPECT_EQ(lines.back(), "--Dump cut here: it passed its bound of 16777216 bytes");

    // The wrapping was cut by the budget frame by frame. The dump is charged as it is written: a
    // statement that dumps charges the text up to the dump's bound and what it looked at to make
    // it, so no frame was charged more than the budget and one such statement (or one copy of the
    // array, far less).
    EXPECT_GT(f.framesCut, 1000) << q.run.err;
    ExpectFrameWorkWithinTheBudget(f, plainFrames, 2LL * kGxBoundDumpFileBytes);
    // The values (the array and the copy on its way, 32 MiB) and the dump's buffer.
    EXPECT_LT(q.run.peakRssKb, untouched.run.peakRssKb + 256 * 1024);
}

}  // namespace dump_e2e
