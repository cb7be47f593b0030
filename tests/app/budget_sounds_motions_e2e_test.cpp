// What a hostile game folder holds many times over, each thing within its own bound, run by the
// program itself and measured against the untouched demo in the same run: a click sound of
// 256 MiB clicked sixteen times, an effect table naming 16 or 50 motion projects of 64 MiB (one
// file under many names, naming one image set of 64 MiB), and sixteen characters showing such
// projects; and the title's image set naming ten more pages never drawn, each a 16 x 16 picture
// in a file of 300 MiB, its drawn page in a file past the picture bound. Each stops at its
// budget: the sum stays within a few hundred MiB of the demo (the pages within the held budget of
// motions and image sets), each refused thing is one line in "error.log", and the story goes on
// to its next line.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxString.h"
#include "layer/GxNcImageSet.h"
#include "layer/GxNcProject.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxContentFixture.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"
#include "tests/support/GxNcWriter.h"
#include "tests/support/GxPictureWriter.h"
#include "tests/support/GxSoundWriter.h"

using namespace coretest;
using namespace gxdemo;

// A namespace of its own: the unity build batches this file with others.
namespace budget_sounds_motions_e2e {

namespace fs = std::filesystem;

constexpr long kMiBInKiB = 1024;

enum class Kind
{
    ClickSound,   // "sounds/sys/push.wav" of 256 MiB, the message window's auto button clicked 16 times
    EffectTable,  // the effect table naming `count` projects
    Characters,   // `count` characters, each showing its own project with sp.lnc
    ImageSetPages,  // the title's image set naming `count` more pages, never drawn, of 300 MiB each
};

struct Row
{
    const char* name;
    Kind kind;
    int count;
    const char* refusal;  // how each refusal line starts
    long peakMiB = 384;   // what the run may hold beyond the untouched demo's peak
};

std::ostream& operator<<(std::ostream& os, const Row& row) { return os << row.name; }

// The story's first line from frame 75; the clicks of a row end by frame 170; the line is shot,
// clicked on, the next line shot, then the quit dialog answered yes.
constexpr int kFirstShot = 200, kNextClick = 210, kNextShot = 250, kQuitKey = 260, kQuitYes = 290, kLimit = 600;

Input StoryInput(const DemoCopy& demo, const Row& row)
{
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    if (row.kind == Kind::ClickSound) {
        // An even number of presses leaves the auto mode off again.
        for (int i = 0; i < row.count; ++i) in.Click(100 + 4 * i, MesButtonX(kMesAuto), kMesButtonY);
    }
    in.Shot(kFirstShot, demo.root / "first.png").Click(kNextClick, 512, 100).Shot(kNextShot, demo.root / "next.png");
    in.Key(kQuitKey, "Escape").Click(kQuitYes, kDialogYesX, kDialogButtonY);
    return in;
}

// A WAV header claiming `bytes` of 16-bit stereo samples at 44100 Hz, the samples zeros (a file
// with a hole: nothing is written for them).
void WriteSilentWav(const fs::path& file, uint64_t bytes)
{
    GxWavFields f;
    f.channels = 2;
    f.rate = 44100;
    GxWavWriter w(f);
    w.Chunk("data", {}, false, int64_t(bytes));
    const std::vector<uint8_t> head = w.Build(int64_t(36 + bytes));
    fs::create_directories(file.parent_path());
    WriteFile(file, std::string(head.begin(), head.end()));
    fs::resize_file(file, head.size() + bytes);
}

// Elements that bring a stored file just under its 64 MiB bound: the bytes per element measured
// from two small files.
template <typename Bytes>
int ElementsUnderTheBound(Bytes bytesOf)
{
    const size_t one = bytesOf(1000).size(), two = bytesOf(2000).size();
    const size_t per = (two - one) / 1000, head = one - 1000 * per;
    return int((kGxBoundMotionProjectBytes - head - 4096) / per);
}

// One source image of `patterns` patterns on one page.
std::string LargeSetBytes(int patterns)
{
    GxNcCrammedImageSet set;
    set.m_CrammedImageArray.resize(1);
    set.m_CrammedImageArray[0].m_FileName = u"big_0.png";
    GxNcOriginImage& image = GxNcAddOriginImage(set, u"big.png");
    for (int i = 0; i < patterns; ++i) GxNcAddPattern(image, 0, 0, 0, 4, 4, 0, 0);
    return GxNcImageSetToBytes(set, GxContentForm::Binary);
}

// One motion "g"/"m" whose four layers move by `keys` keys in all, naming the image set.
std::string LargeProjectBytes(int keys)
{
    GxNcProjectEx p;
    p.m_ProjectName = u"big";
    GxNcMotion& motion = GxNcAddMotion(GxNcAddMotionGroup(p, u"g"), u"m", 1000);
    for (int l = 0; l < 4; ++l) {
        GxNcLayer& layer = GxNcAddLayer(motion, u"l" + std::u16string(1, char16_t(u'0' + l)));
        layer.m_PositionTrack.resize(size_t(keys / 4));
        for (size_t k = 0; k < layer.m_PositionTrack.size(); ++k) layer.m_PositionTrack[k].m_Time = int32_t(k);
    }
    p.m_ImageSetFileNameList = {u"big.gis"};
    return GxNcProjectToBytes(p, GxContentForm::Binary);
}

// "gnc/big.gnc" and "gnc/gis/big.gis", each just under 64 MiB, and the project under `count`
// more names "gnc/p<i>.gnc" (links to one file).
void WriteLargeProjects(const DemoCopy& demo, int count)
{
    const std::string set = LargeSetBytes(ElementsUnderTheBound(LargeSetBytes));
    ASSERT_LE(set.size(), kGxBoundImageSetBytes);
    ASSERT_TRUE(GxNcWriteFileBytes((demo.game / "gnc" / "gis" / "big.gis").string(), set));
    const std::vector<uint8_t> page = gxtest::WritePngRgba(gxtest::MakeTestPicture(4, 4, true));
    ASSERT_TRUE(GxNcWriteFileBytes((demo.game / "gnc" / "gis" / "big_0.png").string(),
                                   std::string(page.begin(), page.end())));
    const int keys = ElementsUnderTheBound([](int n) { return LargeProjectBytes(n * 4); }) * 4;
    const std::string project = LargeProjectBytes(keys);
    ASSERT_LE(project.size(), kGxBoundMotionProjectBytes);
    ASSERT_GT(project.size(), kGxBoundMotionProjectBytes - (1u << 20));
    const fs::path big = demo.game / "gnc" / "big.gnc";
    ASSERT_TRUE(GxNcWriteFileBytes(big.string(), project));
    for (int i = 1; i <= count; ++i) fs::create_hard_link(big, demo.game / "gnc" / ("p" + std::to_string(i) + ".gnc"));
}

// Runs `write` in a child process. The program's peak memory is measured from its start, and an
// exec keeps the high-water mark of the process it replaces: a test that built 64 MiB files
// itself would measure its own peak in every run it starts.
template <typename Write>
void WriteInAChild(Write write)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        write();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the large files were not written";
}

// Pages of 16 x 16 pixels in files of 300 MiB (the rest a hole), within the picture bound: read
// when they were named, they would hold gigabytes.
constexpr uint64_t kUndrawnPageBytes = 300u << 20;
void AddUndrawnPages(const DemoCopy& demo, int count)
{
    const fs::path folder = demo.game / "uigis";
    std::string bytes;
    ASSERT_TRUE(ReadFile(folder / "ui_title.gis", bytes));
    GxBinBuffer buffer;
    GxContentFillBuffer(buffer, bytes);
    GxNcCrammedImageSet set;
    ASSERT_TRUE(set.ReadFromBuffer(buffer));
    const std::vector<uint8_t> page = gxtest::WritePngRgba(gxtest::MakeTestPicture(16, 16, true));
    for (int i = 0; i < count; ++i) {
        const std::string name = "ui_title_big" + std::to_string(i) + ".png";
        GxNcCrammedImage& extra = set.m_CrammedImageArray.emplace_back();
        extra.m_FileName = GxUtf8ToWide(name);
        extra.m_ImageWidth = extra.m_ImageHeight = 16;
        WriteFile(folder / name, std::string(page.begin(), page.end()));
        fs::resize_file(folder / name, kUndrawnPageBytes);
    }
    WriteFile(folder / "ui_title.gis", GxNcImageSetToBytes(set, GxContentForm::Binary));
    // The page the title draws, past the picture bound: refused, and the title drawn without it.
    fs::resize_file(folder / "ui_title_0.png", kGxBoundPictureFileBytes + (1u << 20));
}

void MakeHostile(const DemoCopy& demo, const Row& row)
{
    if (row.kind == Kind::ImageSetPages) {
        AddUndrawnPages(demo, row.count);
        return;
    }
    if (row.kind != Kind::ClickSound) {
        WriteInAChild([&] { WriteLargeProjects(demo, row.count); });
        if (::testing::Test::HasFatalFailure()) return;
    }
    switch (row.kind) {
    case Kind::ImageSetPages: return;
    case Kind::ClickSound:
        WriteSilentWav(demo.game / "sounds" / "sys" / "push.wav", 256u << 20);
        return;
    case Kind::EffectTable: {
        std::string table = "# ID\tGNCName\tMotionGroup\tMotion\tName\tDescript\n";
        for (int i = 1; i <= row.count; ++i) {
            const std::string n = std::to_string(i);
            table += n + "\tp" + n + ".gnc\tg\tm\te" + n + "\tlarge\n";
        }
        WriteFile(demo.game / "data" / "db_effect.txt", table);
        return;
    }
    case Kind::Characters: {
        std::string characters, story = "*MAIN\nfin(0)\nbg(\"sky\", 0)\n";
        ASSERT_TRUE(ReadFile(demo.game / "data" / "db_rukochar.txt", characters));
        for (int i = 1; i <= row.count; ++i) {
            const std::string n = std::to_string(i);
            characters += std::to_string(i + 1) + "\tc" + n + "\t1\tcg/stand/ruko/\tp" + n + ".gnc\t\t0\tlarge\n";
            story += "sp.lnc(\"c" + n + "\", \"g\", \"m\")\n";
        }
        story += "msg(\"みんなが動きます。\")\nmsg(\"次の行です。\")\nmsg(\"おしまい。\")\njumptotitle()\n";
        WriteFile(demo.game / "data" / "db_rukochar.txt", characters);
        WriteFile(demo.game / "scripts" / "main.txt", story);
        std::string report;
        ASSERT_TRUE(GxWriteGamePackage(demo.game.string(), report)) << report;
        return;
    }
    }
}

class BudgetSoundsMotionsE2E : public ::testing::TestWithParam<Row>
{
};

TEST_P(BudgetSoundsMotionsE2E, StopsAtItsBudgetSaysEachRefusalOnceAndTheStoryGoesOn)
{
    const Row& row = GetParam();
    DemoCopy plain;
    const MeasuredRun untouched = PlayMeasured(plain, StoryInput(plain, row), kLimit);
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;

    DemoCopy hostile;
    MakeHostile(hostile, row);
    if (HasFatalFailure()) return;
    const MeasuredRun run = PlayMeasured(hostile, StoryInput(hostile, row), kLimit);
    EXPECT_EQ(run.run.status, 0) << run.run.err;
    EXPECT_GT(run.frames, kQuitYes) << "the main loop kept going";
    EXPECT_LT(run.frames, kLimit) << "the quit dialog ended the run";

    // Loading sixteen projects in one frame is work the frame is charged for: the script goes on
    // next frame, no refusal and no fault, and the error log does not tell it.
    const std::vector<std::string> errors = hostile.ErrorLog();
    std::string all;
    size_t refused = 0;
    for (const std::string& line : errors) {
        all += line + "\n";
        refused += line.rfind(row.refusal, 0) == 0 ? 1 : 0;
    }
    EXPECT_GE(refused, 1u) << all;
    EXPECT_EQ(errors.size(), refused) << "each refused thing is one line, and nothing else is said\n" << all;
    if (row.kind == Kind::ClickSound || row.kind == Kind::ImageSetPages) {
        // Refused by its header before a sample is decoded, and said once for all the clicks; the
        // drawn page refused by its file's size when it is read, the pages never drawn never read.
        EXPECT_EQ(refused, 1u) << all;
    } else {
        // The budget holds a few of the projects (each decodes to some 54 MiB) beside the image set.
        EXPECT_GE(refused, size_t(row.count - 4)) << all;
        EXPECT_LE(refused, size_t(row.count - 1)) << all;
    }
    EXPECT_LT(run.run.peakRssKb, untouched.run.peakRssKb + row.peakMiB * kMiBInKiB)
        << "untouched " << untouched.run.peakRssKb << " KiB";

    // The story goes on: a click after the first line shows the next one.
    Shot first, next;
    ASSERT_TRUE(ReadShot(hostile.root / "first.png", first)) << run.run.err;
    ASSERT_TRUE(ReadShot(hostile.root / "next.png", next)) << run.run.err;
    EXPECT_GT(first.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the line";
    EXPECT_GT(Changed(first, next, kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 200)
        << "the next line";

    const size_t report = run.run.err.find("frames: ");
    std::printf("%s: untouched %ld KiB in %.1f s, hostile %ld KiB in %.1f s, %zu error lines (%zu refusals), %s\n",
                row.name, untouched.run.peakRssKb, untouched.seconds, run.run.peakRssKb, run.seconds, errors.size(),
                refused, report == std::string::npos ? "" : run.run.err.substr(report, run.run.err.find('\n', report) - report).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BudgetSoundsMotionsE2E,
    ::testing::Values(
        Row{"ClickSoundOf256MiBClicked16Times", Kind::ClickSound, 16, "Error/GxSoundCache::Acquire over the sound budget("},
        Row{"EffectTableOf16Motions", Kind::EffectTable, 16, "Error/GxNcProjectEx::LoadProjectFile over the motion budget("},
        Row{"EffectTableOf50Motions", Kind::EffectTable, 50, "Error/GxNcProjectEx::LoadProjectFile over the motion budget("},
        Row{"SixteenCharactersShowingThem", Kind::Characters, 16,
            "Error/GxNcProjectEx::LoadProjectFile over the motion budget("},
        Row{"TenUndrawnImageSetPagesOf300MiB", Kind::ImageSetPages, 10, "Error/GxFileCheckSize Picture too large(",
            long(kGxBoundMotionHeldBytes >> 20)}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace budget_sounds_motions_e2e
