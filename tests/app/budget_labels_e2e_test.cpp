// Labels of a hostile game folder, drawn by the program itself: a choice of more than a million
// characters, a title button's label of a million characters in the layout table, and a table of
// 16 MiB filled with long labels. Each is laid out only as far as it can show, so the program
// stays within a few hundred MiB of the untouched demo, its loop runs every frame of the run, and
// its picture is the one of the same label cut to a few thousand characters.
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
#include "tests/support/GxGamePackage.h"
#include "tests/support/GxSanitizedBuild.h"

using namespace coretest;
using namespace gxdemo;

// A namespace of its own: the unity build batches this file with others.
namespace budget_labels_e2e {

namespace fs = std::filesystem;

constexpr int kStartFrame = 50, kShotFrame = 150, kFrameLimit = 160;
// Far more than any label shows, far less than the hostile ones: the reference cut.
constexpr size_t kShownUnits = 4000;

struct Measured : MeasuredRun
{
    Shot shot;
};

// The title (its start button clicked when startStory), a shot at kShotFrame, the end at
// kFrameLimit.
Measured PlayTo(const DemoCopy& demo, bool startStory)
{
    const fs::path shot = demo.root / "shot.png";
    Input in;
    in.SkipOpening();
    if (startStory) in.Click(kStartFrame, TitleButtonX(kStart), TitleButtonY(kStart));
    in.Shot(kShotFrame, shot);
    Measured m;
    static_cast<MeasuredRun&>(m) = PlayMeasured(demo, in, kFrameLimit);
    if (!ReadShot(shot, m.shot)) ADD_FAILURE() << "no shot\n" << m.run.err;
    return m;
}

// n characters of a label that shows where it starts: a run of letters and kana, repeated.
std::string Label(size_t n)
{
    static const char* const kParts[] = {"A", "B", "C", "あ", "い", "う", "D", "E", "か", "き"};
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) s += kParts[i % 10];
    return s;
}

// A story whose one choice is the text of 19 characters doubled 16 times (1,245,184), or cut.
std::string ChoiceStory(bool cut)
{
    std::string source = "GLOBAL s = \"選択肢ABCあいうDEかきくけこFGさしす\"\n*MAIN\n";
    for (int i = 0; i < 16; ++i) source += "s := s\n";
    if (cut) source += "s = substr(s, 0, " + std::to_string(kShownUnits) + ")\n";
    return source + "sel(s, \"short\")\njumptotitle()\n";
}

// The layout table's row of the title's start button with its label replaced.
void ReplaceStartLabel(const DemoCopy& demo, const std::string& label)
{
    const fs::path file = demo.game / "data" / "db_uilayout.txt";
    std::string text;
    ASSERT_TRUE(ReadFile(file, text));
    const std::string old = "\tはじめから\t";
    const size_t at = text.find(old);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, old.size(), "\t" + label + "\t");
    WriteFile(file, text);
}

// Title buttons of long labels added at the table's end until it holds nearly 16 MiB, each at the
// top left of the title, drawn after the demo's own buttons.
void AddLongLabels(const DemoCopy& demo, size_t labelChars)
{
    const fs::path file = demo.game / "data" / "db_uilayout.txt";
    std::string text;
    ASSERT_TRUE(ReadFile(file, text));
    if (text.back() != '\n') text += '\n';
    const std::string label = Label(labelChars);
    for (int i = 0;; ++i) {
        const std::string row = "*\t$UI:SeqTitle\t-1\tbtn_title\tbtn_long\t" + std::to_string(i) +
                                "\t1\t1\t1\t" + std::to_string(16 + i % 4 * 8) + "\t16\t20\t0\t" + label +
                                "\t\t0\t0\t0\t-1\t\n";
        if (text.size() + row.size() > (16u << 20) - 64) break;
        text += row;
    }
    WriteFile(file, text);
}

void Report(const char* name, const Measured& m, const Measured& untouched)
{
    printf("%s: peak rss %ld KiB (%+ld KiB against the untouched demo), %.2f s, %d frames\n", name,
           m.run.peakRssKb, m.run.peakRssKb - untouched.run.peakRssKb, m.seconds, m.frames);
}

// What every hostile run keeps to: it ran every frame, within a few hundred MiB of the demo.
void ExpectBounded(const Measured& m, const Measured& untouched)
{
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    EXPECT_EQ(m.frames, kFrameLimit) << m.run.err;
    EXPECT_LT(m.run.peakRssKb, untouched.run.peakRssKb + 256 * 1024) << "untouched " << untouched.run.peakRssKb << " KiB";
}

TEST(BudgetLabelsE2E, ALongChoiceShowsItsStartWithinAFewHundredMiB)
{
    DemoCopy plain;
    const Measured untouched = PlayTo(plain, true);
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;
    Report("untouched demo (story)", untouched, untouched);

    DemoCopy shown;
    ReplaceDemoStory(shown, ChoiceStory(true));
    const Measured reference = PlayTo(shown, true);
    ASSERT_EQ(reference.run.status, 0) << reference.run.err;

    DemoCopy demo;
    ReplaceDemoStory(demo, ChoiceStory(false));
    const Measured m = PlayTo(demo, true);
    Report("a choice of 1,245,184 characters", m, untouched);
    ExpectBounded(m, untouched);
    EXPECT_TRUE(demo.ErrorLog().empty()) << demo.ErrorLog()[0];
    // The choice's button shows the start of its text, as the same text cut to what shows.
    ASSERT_EQ(m.shot.width, 1024u);
    ASSERT_EQ(reference.shot.width, 1024u);
    ASSERT_EQ(untouched.shot.width, 1024u);
    EXPECT_EQ(Changed(m.shot, reference.shot, 0, 0, m.shot.width, m.shot.height), 0);
    EXPECT_GT(Changed(m.shot, untouched.shot, 0, 0, m.shot.width, m.shot.height), 1000);
}

TEST(BudgetLabelsE2E, ALongTitleLabelShowsItsStartWithinAFewHundredMiB)
{
    DemoCopy plain;
    const Measured untouched = PlayTo(plain, false);
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;
    Report("untouched demo (title)", untouched, untouched);

    DemoCopy shown;
    ReplaceStartLabel(shown, Label(kShownUnits));
    const Measured reference = PlayTo(shown, false);
    ASSERT_EQ(reference.run.status, 0) << reference.run.err;

    DemoCopy demo;
    ReplaceStartLabel(demo, Label(1000000));
    const Measured m = PlayTo(demo, false);
    Report("a title label of 1,000,000 characters", m, untouched);
    ExpectBounded(m, untouched);
    EXPECT_TRUE(demo.ErrorLog().empty()) << demo.ErrorLog()[0];
    ASSERT_EQ(m.shot.width, 1024u);
    ASSERT_EQ(reference.shot.width, 1024u);
    ASSERT_EQ(untouched.shot.width, 1024u);
    EXPECT_EQ(Changed(m.shot, reference.shot, 0, 0, m.shot.width, m.shot.height), 0);
    // The label starts at the button's left and runs down the screen.
    EXPECT_GT(Changed(m.shot, untouched.shot, kTitleButtonLeft, kTitleButtonTop, kTitleButtonLeft + kTitleButtonWidth,
                      768),
              1000);
}

TEST(BudgetLabelsE2E, ATableOfLongLabelsStaysWithinTheFramesTextTotal)
{
    // Every frame is drawn in the frame check, some 200 ms each of software rasterising: under a
    // sanitizer's instrumentation the run would take many minutes. The two single labels run there.
    if (kGxSanitizedBuild) GTEST_SKIP() << "too slow under a sanitizer; the normal build runs it";
    DemoCopy plain;
    const Measured untouched = PlayTo(plain, false);
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;

    DemoCopy demo;
    AddLongLabels(demo, 40000);
    const Measured m = PlayTo(demo, false);
    Report("a 16 MiB table of labels of 40,000 characters", m, untouched);
    ExpectBounded(m, untouched);
    ASSERT_EQ(m.shot.width, 1024u);
    ASSERT_EQ(untouched.shot.width, 1024u);
    // The demo's own buttons come first and are drawn as ever; the long labels show their start
    // at the top left.
    EXPECT_EQ(Changed(m.shot, untouched.shot, kTitleButtonLeft, kTitleButtonTop, kTitleButtonLeft + kTitleButtonWidth,
                      kTitleButtonTop + kTitleButtonCount * kTitleButtonStep),
              0);
    EXPECT_GT(m.shot.Bright(16, 16, 240, 200), 2000);
    // The frames' text passed its total: said once.
    const std::vector<std::string> errors = demo.ErrorLog();
    ASSERT_EQ(errors.size(), 1u) << m.run.err;
    EXPECT_EQ(errors[0].rfind("Error/GxTextLayout Layout", 0), 0u) << errors[0];
}

}  // namespace budget_labels_e2e
