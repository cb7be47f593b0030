// What a game folder's script can make the data kept across plays and a load cost, through the
// program itself, each against the untouched demo in the same run: a gallery name of millions of
// characters and a flood of names stop at their bounds as a script error while the kept data on
// disk stays whole; a large kept data changing every second is not rewritten every second, yet
// the quit writes it; and a story near the script values' total saves and loads mid-game.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxString.h"
#include "game/GxUserDataPerman.h"
#include "tests/app/bound_saves.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/game/save_e2e_util.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"
#include "tests/support/GxMoaPackageBuilder.h"

using namespace coretest;
using namespace gxdemo;

// A namespace of its own: the unity build batches this file with others.
namespace budget_kept_data_e2e {

namespace fs = std::filesystem;

// The title's start, the story's attack once its first kept name is on disk (a second in), a shot
// of the stopped story, then the quit dialog answered yes.
constexpr int kShotFrame = 200, kQuitKeyFrame = 210, kQuitYesFrame = 240, kFrameLimit = 500;

using Measured = MeasuredRun;

Measured Play(const DemoCopy& demo, const Input& in, int frames)
{
    return PlayMeasured(demo, in, frames);
}

Measured PlayAndQuit(const DemoCopy& demo, const fs::path& shot)
{
    return PlayStartShotAndQuit(demo, shot, kShotFrame, kQuitKeyFrame, kQuitYesFrame, kFrameLimit);
}

// Replaces the demo's story by source (in the package builder's syntax) and packs it again.
void ReplaceStory(const DemoCopy& demo, const std::string& source)
{
    WriteFile(demo.game / "scripts" / "main.txt", source);
    GxMoaPackageBuilder b;
    GxAddGameBuiltins(b);
    ASSERT_TRUE(b.AddScript(u"main.txt", source)) << b.GetErrors();
    ASSERT_TRUE(b.WriteFile((demo.game / "bincode" / "moacode.mwb").string()));
}

std::string Repeat(const std::string& line, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

Measured Untouched()
{
    DemoCopy plain;
    const Measured m = PlayAndQuit(plain, plain.root / "shot.png");
    EXPECT_EQ(m.run.status, 0) << m.run.err;
    EXPECT_GT(m.frames, kQuitYesFrame);
    EXPECT_LT(m.frames, kFrameLimit) << "the quit dialog did not end the untouched demo";
    printf("untouched demo: peak rss %ld KiB, %.2f s, %d frames\n", m.run.peakRssKb, m.seconds, m.frames);
    return m;
}

struct Flood
{
    const char* name;
    std::string source;
    std::string error;  // what the refusal's line says, and the bound it ends with
    std::string bound;
};

TEST(BudgetKeptDataE2E, GalleryNamesStopAtTheirBoundsAndTheKeptDataOnDiskStaysWhole)
{
    const Measured untouched = Untouched();
    ASSERT_FALSE(HasFailure());

    // Both record a first name and wait a second and a half, so that the kept data with it is on
    // disk before the flood.
    const std::string prologue = "GLOBAL s = \"xxxxxxxxxxxxxxxx\"\nGLOBAL n = 0\n*MAIN\ncg.set(\"kept_before\")\nwa.time(1500)\n";
    const Flood cases[] = {
        // 16 units doubled 18 times: 4,194,304, and the number joined to it.
        {"a name of four million characters, forty times",
         prologue + Repeat("s := s\n", 18) + "*L\nIF (n < 40) {\ncg.set(s : n)\nn = n + 1\njump(\"L\")\n}\n",
         "記録する名前が長すぎます[4194305文字", "/上限4096文字]"},
        // Names of 2048 units and their number: some 6 KiB each as the total counts them, so the
        // 16 MiB are full after about 2,700 of them.
        {"four thousand names of two thousand characters",
         prologue + Repeat("s := s\n", 7) + "*L\nIF (n < 4000) {\ncg.set(s : n)\nn = n + 1\njump(\"L\")\n}\n",
         "システムデータの記録が上限を超えます[163", "KiB/上限16384KiB]"},
    };
    for (const Flood& c : cases) {
        SCOPED_TRACE(c.name);
        DemoCopy demo;
        ReplaceStory(demo, c.source);
        const fs::path shot = demo.root / "shot.png";
        const Measured m = PlayAndQuit(demo, shot);
        const fs::path kept = demo.SaveFolder() / "permanent.dat";
        std::error_code ec;
        const auto keptBytes = fs::file_size(kept, ec);
        printf("%s: peak rss %ld KiB (%+ld KiB against the untouched demo), %.2f s, %d frames, permanent.dat %llu bytes\n",
               c.name, m.run.peakRssKb, m.run.peakRssKb - untouched.run.peakRssKb, m.seconds, m.frames,
               static_cast<unsigned long long>(ec ? 0 : keptBytes));
        ASSERT_EQ(m.run.status, 0) << m.run.err;
        // The loop went on after the error, and the quit dialog ended the program.
        EXPECT_GT(m.frames, kQuitYesFrame) << m.run.err;
        EXPECT_LT(m.frames, kFrameLimit) << "the quit dialog did not end the program";
        // The refusal, then the line with which every failed command stops the script (besides
        // the note that a frame's statements ran out, when the loop is long).
        std::vector<std::string> errors;
        for (const std::string& line : demo.ErrorLog())
            if (line.rfind("err:", 0) == 0) errors.push_back(line);
        ASSERT_EQ(errors.size(), 2u) << m.run.err << ::testing::PrintToString(demo.ErrorLog());
        EXPECT_NE(errors[0].find("cg.set:" + c.error), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.bound), std::string::npos) << errors[0];
        EXPECT_NE(errors[1].find("[builtin:cg.set]"), std::string::npos) << errors[1];
        // The error banner lies over the top left of the stopped story.
        Shot s;
        ASSERT_TRUE(ReadShot(shot, s)) << m.run.err;
        EXPECT_GT(s.Bright(0, 0, 400, 40), 200);
        EXPECT_LT(m.run.peakRssKb, untouched.run.peakRssKb + 384 * 1024) << "untouched " << untouched.run.peakRssKb << " KiB";

        // What was kept before, and what fitted, is on disk and loads: the next start has it.
        ASSERT_FALSE(ec) << "no permanent.dat";
        EXPECT_LT(keptBytes, kGxBoundPermanentDataBytes);
        GxUserDataPerman next(nullptr);
        ASSERT_TRUE(next.Load(GxUtf8ToWide(kept.string())));
        EXPECT_EQ(next.m_ShowedCGFlags.count(u"kept_before"), 1u);
        for (const auto& [name, value] : next.m_ShowedCGFlags)
            EXPECT_LE(name.size(), static_cast<size_t>(kGxBoundKeptNameUnits));
        EXPECT_LE(next.GetKeptBytes(), kGxBoundKeptDataBytes);
    }
}

// Counts the replacements of one file in a folder (the atomic writer renames a whole new file
// over it) and the bytes each brought, while a run goes on.
class ReplacementCounter
{
public:
    ReplacementCounter(const fs::path& folder, std::string name) : m_Folder(folder), m_Name(std::move(name))
    {
        fs::create_directories(folder);
        m_Fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (m_Fd >= 0) inotify_add_watch(m_Fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
        m_Thread = std::thread([this] { Watch(); });
    }
    ~ReplacementCounter() { Stop(); }
    void Stop()
    {
        m_Stop = true;
        if (m_Thread.joinable()) m_Thread.join();
        if (m_Fd >= 0) close(m_Fd);
        m_Fd = -1;
    }
    int writes = 0;
    uint64_t bytes = 0;

private:
    void Watch()
    {
        while (!m_Stop) {
            pollfd p{m_Fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            alignas(inotify_event) char events[8192];
            const ssize_t n = read(m_Fd, events, sizeof events);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                if (e->len && m_Name == e->name) {
                    struct stat st{};
                    if (stat((m_Folder / m_Name).c_str(), &st) == 0) bytes += static_cast<uint64_t>(st.st_size);
                    ++writes;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

    fs::path m_Folder;
    std::string m_Name;
    int m_Fd = -1;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

TEST(BudgetKeptDataE2E, ALargeKeptDataChangingEverySecondIsWrittenAtItsPaceAndAtQuit)
{
    // A permanent text of 16,777,216 characters (16 MiB stored), and a new gallery name every
    // second for ten seconds of game time (600 frames).
    DemoCopy demo;
    ReplaceStory(demo, "GLOBAL PERMAN p = \"xxxxxxxxxxxxxxxx\"\nGLOBAL n = 0\n*MAIN\n" + Repeat("p := p\n", 20) +
                           "*L\ncg.set(\"seen\" : n)\nn = n + 1\nwa.time(1000)\njump(\"L\")\n");
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    const int frames = 50 + 600;
    ReplacementCounter counter(demo.SaveFolder(), "permanent.dat");
    const Measured m = Play(demo, in, frames);
    counter.Stop();
    printf("kept data changing every second: %d writes of permanent.dat, %llu bytes, peak rss %ld KiB, %.2f s\n",
           counter.writes, static_cast<unsigned long long>(counter.bytes), m.run.peakRssKb, m.seconds);
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    EXPECT_TRUE(demo.ErrorLog().empty()) << demo.ErrorLog().front();
    const uint64_t size = fs::file_size(demo.SaveFolder() / "permanent.dat");
    EXPECT_GT(size, 16u << 20);
    // A second for each MiB: within ten seconds the file of 16 MiB is written once when its
    // first name comes, then only at the quit.
    EXPECT_LE(counter.writes, 3);
    EXPECT_LE(counter.bytes, 3 * size);
    // The quit wrote everything: the names of every second the story ran.
    GxUserDataPerman next(nullptr);
    ASSERT_TRUE(next.Load(GxUtf8ToWide((demo.SaveFolder() / "permanent.dat").string())));
    EXPECT_GE(next.m_ShowedCGFlags.size(), 9u);
    EXPECT_EQ(next.m_ShowedCGFlags.count(u"seen8"), 1u);
}

// A script near the package bound: the kept data keeps the read mark of its first line with the
// code of the script up to it, whose records are taken over frames before the write, no frame
// charged more than a budget beyond the untouched demo's; the mark is on disk while the game
// runs, and at its quit.
TEST(BudgetKeptDataE2E, TheReadMarkOfAScriptNearThePackageBoundIsWrittenWithinTheFrameBudget)
{
    const int frames = 400;
    auto play = [&](const DemoCopy& game) {
        Input in;
        in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
        return game.Play(in, frames, {"GX_FRAME_REPORT=60", "GX_FRAME_CHECK=0"});
    };
    DemoCopy plain, demo;
    const RunResult untouched = play(plain);
    ASSERT_EQ(untouched.status, 0) << untouched.err;
    ASSERT_TRUE(savee2e::UseStory(demo, boundsaves::StoryNearThePackageBound()));
    std::error_code ec;
    EXPECT_GT(fs::file_size(demo.game / "bincode" / "moacode.mwb", ec), uint64_t(kGxBoundScriptPackageBytes) / 2);
    ReplacementCounter counter(demo.SaveFolder(), "permanent.dat");
    const RunResult r = play(demo);
    counter.Stop();
    const FrameReportLine p = ReadFrameReport(untouched.err), f = ReadFrameReport(r.err);
    printf("untouched demo: %s\na script near the package bound: %s\n%d writes of permanent.dat\n",
           untouched.err.substr(untouched.err.find("frames: ")).c_str(), r.err.substr(r.err.find("frames: ")).c_str(),
           counter.writes);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& line : demo.ErrorLog()) ADD_FAILURE() << line;
    ASSERT_GT(p.mostWork, 0) << untouched.err;
    EXPECT_LE(f.mostWork, p.mostWork + f.workBudget);
    // Written once a second from the start, with the mark once its script's code is taken, and
    // at the quit.
    EXPECT_GE(counter.writes, 3);
    GxUserDataPerman next(nullptr);
    ASSERT_TRUE(next.Load(GxUtf8ToWide((demo.SaveFolder() / "permanent.dat").string())));
    EXPECT_TRUE(next.GetReadedMessageFlag(u"main.txt", boundsaves::kFirstLineOfTheLongScript + 1));
}

TEST(BudgetKeptDataE2E, AStoryNearTheValueTotalSavesAndLoadsMidGame)
{
    // 160 MiB of texts that are never saved and 56 MiB of saved ones (texts of 16,777,216,
    // 8,388,608 and 4,194,304 characters, 2 bytes each as the total counts them), then two lines.
    std::string source = "GLOBAL NOSAVE t = \"xxxxxxxxxxxxxxxx\"\n";
    for (int i = 1; i <= 4; ++i) source += "GLOBAL NOSAVE t" + std::to_string(i) + " = 0\n";
    source += "GLOBAL g1 = 0\nGLOBAL g2 = \"xxxxxxxxxxxxxxxx\"\nGLOBAL g3 = \"xxxxxxxxxxxxxxxx\"\n*MAIN\n";
    source += "fin(0)\nbg(\"sky\", 0)\n" + Repeat("t := t\n", 20);
    for (int i = 1; i <= 4; ++i) source += "t" + std::to_string(i) + " = t\n";
    source += "g1 = t\n" + Repeat("g2 := g2\n", 19) + Repeat("g3 := g3\n", 18);
    source += "msg(\"セーブする行\")\nmsg(\"次の行\")\n";
    DemoCopy demo;
    ReplaceStory(demo, source);
    auto shot = [&](const char* name) { return demo.root / (std::string(name) + ".png"); };
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    // The first line stands whole from about frame 100: slot 1 of the save screen and its
    // dialog, back to the story.
    in.Shot(110, shot("saved_line")).Click(115, MesButtonX(kMesSave), kMesButtonY);
    in.Click(160, PlateCenterX(0), PlateCenterY(0)).Click(190, kDialogYesX, kDialogButtonY);
    in.Click(230, 512, 384, "right");
    // The next line, then the load screen from the message window: slot 1 and its dialog.
    in.Click(270, 512, 100).Shot(310, shot("next_line"));
    in.Click(315, MesButtonX(kMesLoad), kMesButtonY);
    in.Click(360, PlateCenterX(0), PlateCenterY(0)).Click(390, kDialogYesX, kDialogButtonY);
    in.Shot(470, shot("loaded"));
    in.Key(480, "Escape").Click(510, kDialogYesX, kDialogButtonY);
    const Measured m = Play(demo, in, 700);
    std::error_code ec;
    const auto saveBytes = fs::file_size(demo.SaveFolder() / "gamedata001.gd", ec);
    printf("a story of 216 MiB of values, saved and loaded: peak rss %ld KiB, %.2f s, %d frames, save %llu bytes\n",
           m.run.peakRssKb, m.seconds, m.frames, static_cast<unsigned long long>(ec ? 0 : saveBytes));
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    EXPECT_LT(m.frames, 700) << "the quit dialog did not end the program";
    ASSERT_FALSE(ec) << "the save was not written";
    for (const std::string& line : demo.ErrorLog()) ADD_FAILURE() << line;

    Shot saved, next, loaded;
    ASSERT_TRUE(ReadShot(shot("saved_line"), saved));
    ASSERT_TRUE(ReadShot(shot("next_line"), next));
    ASSERT_TRUE(ReadShot(shot("loaded"), loaded));
    const auto text = [](const Shot& a, const Shot& b) {
        return Changed(a, b, kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight);
    };
    EXPECT_GT(text(saved, next), 100) << "the story went on to its next line";
    EXPECT_LT(text(saved, loaded), 10) << "the load brought the saved line back";
}

}  // namespace budget_kept_data_e2e
