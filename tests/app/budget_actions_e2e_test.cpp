// Hostile game folders whose stories loop over builtins and commands that do their own work,
// each at its bound, run by the program itself: a search of a long text for a long near-match
// (2^18 units, and the text bound), a file look-up in a folder of 100,000 files dated in 2100,
// and an event picture looked up in a gallery table of 16 MiB. Each is charged by what it
// touches, so every frame of the loop stays near its time, and SIGTERM ends the program within a
// second, saving as any quit does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/budget_run_util.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/support/GxSanitizedBuild.h"

using namespace coretest;

// A namespace of its own: the unity build batches this file with others.
namespace budget_actions_e2e {

namespace fs = std::filesystem;

// The story starts at frame 75 and waits a second: its work starts after frame 100, from which
// the frames are timed (the first look-up reads the folder), and the signal comes after frame
// 250.
constexpr int kTimedFrom = 100, kInside = 250;
const std::string kWaitFirst = "*MAIN\nwa.time(1000)\n";
constexpr int64_t kYear2100 = 4102444800;

// s doubles to the given units of "a"; p is its first half and a "b", found nowhere in it.
std::string SearchLoop(int units)
{
    return "GLOBAL s = \"aaaaaaaaaaaaaaaa\"\nGLOBAL p = \"\"\nGLOBAL r = 0\n" + kWaitFirst + "*G\ns := s\nIF (strlen(s) < " +
           std::to_string(units) + ") {\njump(\"G\")\n}\np = substr(s, 0, " + std::to_string(units / 2) +
           ") : \"b\"\n*L\nr = strfind(s, p, 0)\njump(\"L\")\n";
}

// 100,000 empty files, and the folder's time stamps in 2100 (an archive keeps such times).
void ManyFilesDatedInTheFuture(const DemoCopy& demo)
{
    const fs::path dir = demo.game / "cg" / "many";
    fs::create_directories(dir);
    for (int i = 0; i < 100000; ++i) {
        const int fd = open((dir / ("f" + std::to_string(i) + ".png")).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    const timespec times[2] = {{kYear2100, 0}, {kYear2100, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

// 200 rows of 31 pictures, each name of 2600 letters: 240 "x", four digits, then "y" (16 MiB,
// within the text file bound). The story's names share the 240 "x" with every one of them (a
// longer name would pass the system's bound on a file name).
constexpr int kNameHead = 240, kNameUnits = 2600;

void GalleryOf16MiB(const DemoCopy& demo)
{
    std::string table = "\xEF\xBB\xBF# ID\tGroup\tThumbnail\tFileName ...\tCount\n";
    const std::string head(kNameHead, 'x');
    for (int row = 0; row < 200; ++row) {
        table += std::to_string(row) + "\t1\tth_demo.png";
        for (int k = 0; k < 31; ++k) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%04d", row * 31 + k);
            table += "\t" + head + digits + std::string(kNameUnits - kNameHead - 4, 'y');
        }
        table += "\n";
    }
    ASSERT_LE(table.size(), size_t(16) << 20);
    WriteFile(demo.game / "data" / "db_cgmode.txt", table);
}

struct Row
{
    const char* name;
    std::function<void(const DemoCopy&)> setUp;
    std::string story;
    const char* notice;  // the one further line the run logs, or null
};

TEST(ActionWorkE2E, EachKindOfWorkAtItsBoundKeepsEveryFrameShortAndASignalEndsIt)
{
    const Row rows[] = {
        {"strfind of 2^18 units", nullptr, SearchLoop(1 << 18), nullptr},
        {"strfind at the text bound", nullptr, SearchLoop(1 << 24), nullptr},
        {"fileexists in 100,000 files dated 2100", ManyFilesDatedInTheFuture,
         "GLOBAL n = 0\nGLOBAL r = 0\n" + kWaitFirst + "*L\nr = fileexists(\"cg/many/nothere\" : n)\nn = n + 1\njump(\"L\")\n",
         "Error/GxDoorListFolder"},
        {"ev over a 16 MiB gallery table", GalleryOf16MiB,
         "GLOBAL n = 0\nGLOBAL t = \"" + std::string(kNameHead, 'x') + "\"\n" + kWaitFirst + "*L\nev(t : \"z\" : n, 0)\nn = n + 1\n"
         "jump(\"L\")\n",
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DemoCopy demo;
        if (row.setUp) row.setUp(demo);
        ReplaceDemoStory(demo, row.story);
        const SignalledRun q = PlayAndSignal(demo, ToTheStory(), kTimedFrom, kInside, SIGTERM);
        const FrameReportLine f = ReadFrameReport(q.run.err);
        printf("%s: peak rss %ld KiB, %d frames, longest from %d: %d ms (%d ms of the main thread), ended %.3f s "
               "after SIGTERM\n",
               row.name, q.run.peakRssKb, f.frames, kTimedFrom, f.longestMs, f.longestCpuMs, q.secondsAfterSignal);
        EXPECT_EQ(q.run.status, 0) << q.run.err;
        EXPECT_LT(q.secondsAfterSignal, 1.0);
        EXPECT_TRUE(fs::exists(demo.SaveFolder() / "permanent.dat"));
        EXPECT_GT(f.frames, kInside) << q.run.err;
        // Timed in the main thread's own processor time; a sanitizer's instrumentation makes
        // the same work several times slower.
        EXPECT_GE(f.longestCpuMs, 0) << q.run.err;
        EXPECT_LE(f.longestCpuMs, kGxSanitizedBuild ? 400 : 100) << "the wall clock said " << f.longestMs << " ms";
        // The loop's notice that a frame's work ran out, and no script error.
        const std::vector<std::string> errors = demo.ErrorLogWithoutWorkNotices();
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
