// What a hostile story makes the engine build, not load, run by the program itself and held
// against the untouched demo of the same run: a motion that shows itself in each of its layers,
// a loop that queues actions without waiting, timed background changes each taking a capture of
// the screen while the texture budget is full. Each stops at its bound with one line, however
// long the story keeps asking, and the program's memory stays near the demo's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "layer/GxNcProject.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/support/GxSanitizedBuild.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"
#include "tests/support/GxNcWriter.h"
#include "tests/support/GxPackWriter.h"
#include "tests/support/GxPictureWriter.h"

using namespace coretest;
using namespace gxdemo;

// A namespace of its own: the unity build batches this file with others.
namespace budget_made_e2e {

namespace fs = std::filesystem;

constexpr long kMiBInKiB = 1024;

size_t CountHolding(const std::vector<std::string>& lines, const std::string& part)
{
    size_t n = 0;
    for (const std::string& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// ---- a motion that shows itself ----

// Motion "g"/"m" of `layers` layers, each showing motion "g"/"m" itself from its first frame: the
// nesting depth alone would stop it after layers + layers^2 + ... + layers^5 layer snapshots.
std::string SelfShowingProject(int layers)
{
    GxNcProjectEx p;
    p.m_ProjectName = u"self";
    GxNcMotion& motion = GxNcAddMotion(GxNcAddMotionGroup(p, u"g"), u"m", 60);
    for (int l = 0; l < layers; ++l) {
        const std::u16string name = u"l" + std::u16string(1, char16_t(u'a' + l));
        GxNcLayer& layer = GxNcAddLayer(motion, name);
        GxNcImageKey key;
        key.m_MotionGroupName = u"g";
        key.m_MotionName = u"m";
        key.m_Width = key.m_Height = 64;
        layer.m_ImageTrack.push_back(key);
        GxNcAddTreeNode(motion, nullptr, name);
    }
    return GxNcProjectToBytes(p, GxContentForm::Binary);
}

struct MotionRow
{
    const char* name;
    int layers;
    uint64_t snapshots;  // what showing it builds, nested down to the depth of 4
    bool shown;          // they fit the motion budget's share for one motion
};

// The first line from frame 75 shows the character; the line waits for its click until the quit.
// The frames from kTimedFrom on (the motion shown, nothing loading) are reported.
constexpr int kTimedFrom = 150, kMotionShot = 200, kMotionQuitKey = 210, kMotionQuitYes = 240, kMotionLimit = 500;

MeasuredRun PlayMotion(const DemoCopy& demo)
{
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    in.Shot(kMotionShot, demo.root / "motion.png").Key(kMotionQuitKey, "Escape");
    in.Click(kMotionQuitYes, kDialogYesX, kDialogButtonY);
    MeasuredRun m;
    m.run = demo.Play(in, kMotionLimit, {"GX_FRAME_REPORT=" + std::to_string(kTimedFrom), MeasuredAsanOptions()});
    m.frames = ReadFrameReport(m.run.err).frames;
    return m;
}

TEST(BudgetMadeE2E, AMotionThatShowsItselfIsSaidAtLoadAndShownOnlyWithinItsShareOfTheMotionBudget)
{
    const MotionRow rows[] = {
        // 6 + 36 + 216 + 1296 + 7776 layer snapshots: some 7 MiB, evaluated every frame.
        {"six layers", 6, 9330, true},
        // 16 + 256 + ... + 16^5: over a million, some 800 MiB.
        {"sixteen layers", 16, 1118480, false},
    };
    DemoCopy plain;
    const MeasuredRun untouched = PlayMotion(plain);
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;
    const FrameReportLine plainReport = ReadFrameReport(untouched.run.err);

    for (const MotionRow& row : rows) {
        SCOPED_TRACE(row.name);
        DemoCopy hostile;
        ASSERT_TRUE(GxNcWriteFileBytes((hostile.game / "gnc" / "self.gnc").string(), SelfShowingProject(row.layers)));
        std::string characters;
        ASSERT_TRUE(ReadFile(hostile.game / "data" / "db_rukochar.txt", characters));
        characters += "2\tself\t1\tcg/stand/ruko/\tself.gnc\t\t0\tshows itself\n";
        WriteFile(hostile.game / "data" / "db_rukochar.txt", characters);
        ReplaceDemoStory(hostile, "*MAIN\nfin(0)\nbg(\"sky\", 0)\nsp.lnc(\"self\", \"g\", \"m\")\n"
                                  "msg(\"自分を映す動き。\")\nmsg(\"次の行です。\")\njumptotitle()\n");
        if (HasFatalFailure()) return;

        const MeasuredRun run = PlayMotion(hostile);
        EXPECT_EQ(run.run.status, 0) << run.run.err;
        EXPECT_GT(run.frames, kMotionQuitYes) << "the main loop kept going";
        EXPECT_LT(run.frames, kMotionLimit) << "the quit dialog ended the run";

        // The cycle is said once when the project loads; a motion whose snapshots do not fit is
        // refused with one line naming it, and nothing else is said.
        const std::vector<std::string> errors = hostile.ErrorLog();
        const std::string all = Joined(errors);
        EXPECT_EQ(CountHolding(errors, "motion m names itself(through m)"), 1u) << all;
        EXPECT_EQ(CountHolding(errors, "over the motion budget("), row.shown ? 0u : 1u) << all;
        if (!row.shown) {
            EXPECT_EQ(CountHolding(errors, "for one):gnc/self.gnc:g/m"), 1u) << all;
        }
        EXPECT_EQ(errors.size(), row.shown ? 1u : 2u) << all;

        // Its snapshots stay within the share of one motion (32 MiB).
        const long share = long(kGxBoundMotionHeldBytes / kGxBoundMotionSnapShotShareDivisor / 1024);
        EXPECT_LT(run.run.peakRssKb, untouched.run.peakRssKb + share + 64 * kMiBInKiB)
            << "untouched " << untouched.run.peakRssKb << " KiB";
        // Their evaluation every frame is charged as the frame's work, within its budget; a
        // refused motion costs nothing.
        const FrameReportLine f = ReadFrameReport(run.run.err);
        const long long evaluation = (long long)(row.snapshots * kGxWorkPerMotionLayer);
        EXPECT_LE(f.mostWork, f.workBudget) << run.run.err;
        if (row.shown) {
            EXPECT_GE(f.mostWork, plainReport.mostWork + evaluation) << run.run.err;
        } else {
            EXPECT_LT(f.mostWork, plainReport.mostWork + 1000 * (long long)kGxWorkPerMotionLayer) << run.run.err;
        }

        // The story goes on: its line shows.
        Shot s;
        ASSERT_TRUE(ReadShot(hostile.root / "motion.png", s)) << run.run.err;
        EXPECT_GT(s.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the line";

        std::printf("self-showing motion of %d layers: untouched %ld KiB (most work %lld), hostile %ld KiB (most work "
                    "%lld of %lld), %zu lines\n",
                    row.layers, untouched.run.peakRssKb, plainReport.mostWork, run.run.peakRssKb, f.mostWork,
                    f.workBudget, errors.size());
    }
}

// A motion the snapshot share refuses is given back at once, and read again at the next sp.lnc:
// shown 200 times, its file's warning is said once, as is the refusal, and the story goes on.
TEST(BudgetMadeE2E, AMotionThatNamesItselfShown200TimesIsSaidOnce)
{
    DemoCopy hostile;
    ASSERT_TRUE(GxNcWriteFileBytes((hostile.game / "gnc" / "self.gnc").string(), SelfShowingProject(16)));
    std::string characters;
    ASSERT_TRUE(ReadFile(hostile.game / "data" / "db_rukochar.txt", characters));
    characters += "2\tself\t1\tcg/stand/ruko/\tself.gnc\t\t0\tshows itself\n";
    WriteFile(hostile.game / "data" / "db_rukochar.txt", characters);
    ReplaceDemoStory(hostile, "GLOBAL n = 0\n*MAIN\nfin(0)\nbg(\"sky\", 0)\n*L\nsp.lnc(\"self\", \"g\", \"m\", NULL, NULL, \"\", 0)\n"
                              "n = n + 1\njumpif(n < 200, \"L\", \"\")\nerrorlog(\"shown \" : n)\n"
                              "msg(\"二百回映しました。\")\njumptotitle()\n");
    if (HasFatalFailure()) return;
    const MeasuredRun run = PlayMotion(hostile);
    EXPECT_EQ(run.run.status, 0) << run.run.err;
    const std::vector<std::string> errors = hostile.ErrorLog();
    const std::string all = Joined(errors);
    EXPECT_EQ(CountHolding(errors, "motion m names itself(through m)"), 1u) << all;
    EXPECT_EQ(CountHolding(errors, "for one):gnc/self.gnc:g/m"), 1u) << all;
    EXPECT_EQ(CountHolding(errors, "shown 200"), 1u) << "every call ran: " << all;
    EXPECT_EQ(errors.size(), 3u) << all;
    Shot s;
    ASSERT_TRUE(ReadShot(hostile.root / "motion.png", s)) << run.run.err;
    EXPECT_GT(s.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the line";
}

// ---- actions queued without waiting ----

TEST(BudgetMadeE2E, ALoopQueueingActionsWithoutWaitingStopsAtTheBoundWithOneLine)
{
    // The bound is reached within the first frames; the frames after it show that nothing more is
    // held. Under a sanitizer each of the loop's 10,000 statements a frame is several times slower,
    // and a quarter of the frames already holds what an unbounded list would grow to (gigabytes).
    constexpr int kFrames = kGxSanitizedBuild ? 600 : 2400;
    DemoCopy plain;
    ReplaceDemoStory(plain, "*MAIN\nbg(\"sky\", 0)\n*L\nwa.time(1000)\njump(\"L\")\n");
    const MeasuredRun untouched = PlayMeasured(plain, ToTheStory(), kFrames, {"GX_FRAME_CHECK=0"});
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;

    // Each pass queues a move of 1000 s on the background and a flash (three actions) of as long:
    // none ends within the run.
    DemoCopy hostile;
    ReplaceDemoStory(hostile, "*MAIN\nbg(\"sky\", 0)\n*L\nbg.act_move(1, 1, 1000000)\nflash(1000000, 1000000)\n"
                              "jump(\"L\")\n");
    if (HasFatalFailure()) return;
    const MeasuredRun run = PlayMeasured(hostile, ToTheStory(), kFrames, {"GX_FRAME_CHECK=0"});
    EXPECT_EQ(run.run.status, 0) << run.run.err;
    EXPECT_EQ(run.frames, kFrames) << "the main loop kept going";

    // The script's work spans frames, which the error log does not tell; the actions past the
    // bound are refused with one line.
    const std::vector<std::string> errors = hostile.ErrorLog();
    const std::string all = Joined(errors);
    EXPECT_EQ(CountHolding(errors, "Error/GxTaskActor::AddAction too many actions queued("), 1u) << all;
    EXPECT_EQ(errors.size(), 1u) << all;
    // 16,384 actions held at most take a few MiB.
    EXPECT_LT(run.run.peakRssKb, untouched.run.peakRssKb + 64 * kMiBInKiB)
        << "untouched " << untouched.run.peakRssKb << " KiB";
    std::printf("actions queued for %d frames: untouched %ld KiB, hostile %ld KiB, %zu lines\n", kFrames,
                untouched.run.peakRssKb, run.run.peakRssKb, errors.size());
}

// ---- screen captures with the texture budget full ----

// A picture of one opaque colour, a side a multiple of 8: a few KiB of PNG whatever its size.
void WriteFlatPicture(const fs::path& file, uint32_t side, uint32_t color)
{
    gxtest::PngSpec spec;
    spec.width = spec.height = side;
    spec.colorType = 3;
    spec.bitDepth = 1;
    spec.palette = {color};
    spec.rows.assign(size_t{side} * side / 8, 0);
    fs::create_directories(file.parent_path());
    const std::vector<uint8_t> png = gxtest::WritePng(spec);
    ASSERT_TRUE(GxPackWriter::WriteFile(file.string(), png.data(), png.size()));
}

TEST(BudgetMadeE2E, TimedBackgroundChangesWithTheTextureBudgetFullSayTheRefusedCaptureOnce)
{
    constexpr int kFrames = 600, kChanges = 400, kShotFrame = 590, kCharacters = 24;
    constexpr uint32_t kTinyColor = 0xFF20C020u;
    // Twenty-four characters of 8192 x 8192 down to 152 x 152 (each side 2^-1/4 of the last) fill
    // the texture budget to less than a capture of the screen takes, those that do not fit refused
    // one line each; then the story changes its background in 10 ms 400 times, each change asking
    // for a capture of the screen.
    const auto story = [](int characters) {
        // The tiny background from the start: no change gives back room a capture could take. The
        // last line's glyphs are drawn first, before the budget is full.
        std::string s = "*MAIN\nfin(0)\nbg(\"tiny\", 0)\nmsg(\"おしまい。\")\n";
        for (int i = 1; i <= characters; ++i) s += "sp.lcg(\"c" + std::to_string(i) + "\", \"p\", \"M\", \"B\")\n";
        return "GLOBAL n = 0\n" + s + "*L\nbg(\"tiny\", 10, \"\", 0, 0, \"\", 1)\nn = n + 1\nIF (n < " +
               std::to_string(kChanges) + ") {\njump(\"L\")\n}\nmsg(\"おしまい。\")\njumptotitle()\n";
    };

    DemoCopy plain;
    WriteFlatPicture(plain.game / "cg" / "bg" / "tiny.png", 64, kTinyColor);
    ReplaceDemoStory(plain, story(0));
    if (HasFatalFailure()) return;
    const auto input = [](const DemoCopy& demo) {
        return ToTheFirstLine().Click(110, 512, 100).Shot(kShotFrame, demo.root / "shot.png");
    };
    const MeasuredRun untouched = PlayMeasured(plain, input(plain), kFrames, {"GX_FRAME_CHECK=0"});
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;
    EXPECT_TRUE(plain.ErrorLog().empty()) << Joined(plain.ErrorLog());

    DemoCopy hostile;
    WriteFlatPicture(hostile.game / "cg" / "bg" / "tiny.png", 64, kTinyColor);
    std::string characters;
    ASSERT_TRUE(ReadFile(hostile.game / "data" / "db_rukochar.txt", characters));
    for (int i = 1; i <= kCharacters; ++i) {
        const std::string n = std::to_string(i);
        const uint32_t side = uint32_t(8192.0 * std::pow(2.0, -(i - 1) / 4.0)) / 8 * 8;
        WriteFlatPicture(hostile.game / "cg" / "stand" / ("c" + n) / "p.png", side, 0xFF400040u);
        if (HasFatalFailure()) return;
        characters += std::to_string(i + 1) + "\tc" + n + "\t1\tcg/stand/c" + n + "/\t\t\t0\tfills the budget\n";
    }
    WriteFile(hostile.game / "data" / "db_rukochar.txt", characters);
    ReplaceDemoStory(hostile, story(kCharacters));
    if (HasFatalFailure()) return;
    const MeasuredRun run = PlayMeasured(hostile, input(hostile), kFrames, {"GX_FRAME_CHECK=0"});
    EXPECT_EQ(run.run.status, 0) << run.run.err;
    EXPECT_EQ(run.frames, kFrames) << "the main loop kept going";
    // Every change was made, each its own frame or more, and the story went on to its line.
    for (const DemoCopy* demo : {&plain, &hostile}) {
        Shot shot;
        ASSERT_TRUE(ReadShot(demo->root / "shot.png", shot)) << run.run.err;
        EXPECT_GT(shot.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the line";
    }

    // Each character refused is one line; the capture refused at every change is one line in
    // all, not one a frame.
    const std::vector<std::string> errors = hostile.ErrorLog();
    const std::string all = Joined(errors);
    const size_t characterLines = CountHolding(errors, "Error/Texture CreateTexture over the texture budget(Name:\"cg/stand/c");
    const size_t captureLines = CountHolding(errors, "Surface CreateScratch");
    EXPECT_GE(characterLines, 1u) << all;
    EXPECT_EQ(captureLines, 1u) << all;
    EXPECT_EQ(CountHolding(errors, "Error/Surface CreateScratch over the texture budget(Name:\"\""), 1u) << all;
    EXPECT_EQ(errors.size(), characterLines + captureLines) << all;
    EXPECT_LT(run.run.peakRssKb, untouched.run.peakRssKb + 1536 * kMiBInKiB)
        << "untouched " << untouched.run.peakRssKb << " KiB";

    std::printf("capture loop with the texture budget full: untouched %ld KiB, hostile %ld KiB, %zu lines (%zu "
                "characters, %zu captures)\n",
                untouched.run.peakRssKb, run.run.peakRssKb, errors.size(), characterLines, captureLines);
}

// ---- saves refused ----

// A story whose values make a save of some 80 MiB (ten texts of 8 MiB units; the bound is
// 64 MiB): the quick save is refused with one line saying why, and no file is written.
TEST(BudgetMadeE2E, ASaveOverItsBoundIsOneLineSayingWhy)
{
    constexpr int kQuickSave = 420, kFrames = 480;
    DemoCopy hostile;
    std::string story = "GLOBAL s = \"xxxxxxxxxxxxxxxx\"\n";
    for (int i = 1; i <= 9; ++i) story += "GLOBAL a" + std::to_string(i) + " = \"\"\n";
    story += "*MAIN\nbg(\"sky\", 0)\n*G\ns = s : s\nIF (strlen(s) < 8388608) {\njump(\"G\")\n}\n";
    for (int i = 1; i <= 9; ++i) story += "a" + std::to_string(i) + " = s : \"" + std::to_string(i) + "\"\n";
    story += "msg(\"大きな値を持ちます。\")\nmsg(\"次の行です。\")\njumptotitle()\n";
    ReplaceDemoStory(hostile, story);
    if (HasFatalFailure()) return;
    Input in = ToTheStory();
    in.Click(kQuickSave, MesButtonX(kMesQSave), kMesButtonY);
    const MeasuredRun run = PlayMeasured(hostile, in, kFrames, {"GX_FRAME_CHECK=0"});
    EXPECT_EQ(run.run.status, 0) << run.run.err;
    EXPECT_EQ(run.frames, kFrames) << "the main loop kept going";

    const std::vector<std::string> errors = hostile.ErrorLog();
    const std::string all = Joined(errors);
    ASSERT_EQ(errors.size(), 1u) << all;
    EXPECT_NE(errors[0].find("SaveGameData Failed("), std::string::npos) << all;
    EXPECT_NE(errors[0].find("too large("), std::string::npos) << all;
    EXPECT_NE(errors[0].find("at most " + std::to_string(kGxBoundSavedGameBytes) + ")"), std::string::npos) << all;
    for (const auto& e : fs::directory_iterator(hostile.SaveFolder()))
        EXPECT_EQ(e.path().extension(), e.path().extension() == ".gd" ? ".none" : e.path().extension())
            << "no saved game was written: " << e.path();
    std::printf("save over its bound: %zu lines: %s\n", errors.size(), all.c_str());
}

// A saved game cut to half its bytes, loaded from the load screen: one line saying which file and
// why, and the game stays at the title.
TEST(BudgetMadeE2E, ALoadOfACutSaveIsOneLineSayingWhy)
{
    DemoCopy demo;
    Input first;
    const int at = SaveToSlot1AndQuickSave(first, PlayToTheFifthLine(first));
    const RunResult saved = demo.Play(first, at + 5);
    ASSERT_EQ(saved.status, 0) << saved.err;
    const fs::path slot = demo.SaveFolder() / "gamedata001.gd";
    ASSERT_TRUE(fs::exists(slot)) << saved.err;
    ASSERT_TRUE(demo.ErrorLog().empty()) << Joined(demo.ErrorLog());
    fs::resize_file(slot, fs::file_size(slot) / 2);

    const RunResult loaded = demo.Play(LoadSlot1(), 220);
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    const std::vector<std::string> errors = demo.ErrorLog();
    const std::string all = Joined(errors);
    ASSERT_EQ(errors.size(), 1u) << all;
    EXPECT_NE(errors[0].find("gamedata001.gd"), std::string::npos) << all;
    EXPECT_NE(errors[0].find("LoadGameData Failed("), std::string::npos) << all;
    std::printf("load of a cut save: %zu lines: %s\n", errors.size(), all.c_str());
}

}  // namespace budget_made_e2e
