// The engine's dialogs fit their questions at every text size the settings allow: the script's
// dialog with a question of four lines grows down to it at the demo's size, and at larger sizes up
// to the largest (the script's dialog, the story-changed notice, the quit question) they stay on
// the screen with every line of their question above their buttons; no pixel of the text stands
// in the row of the buttons (beside them or between them) or under it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/GxString.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;

namespace dialog_question_e2e {

namespace fs = std::filesystem;

// The dialog's panel (it grows down from here) and its OK and Cancel buttons' columns; the text
// size of the demo's settings.
constexpr uint32_t kLeft = 272, kTop = 164, kRight = 752;
constexpr uint32_t kOkLeft = 376, kOkRight = 496, kCancelLeft = 528, kCancelRight = 648;
constexpr int kDemoSize = 23;

// What a shot shows of a dialog over the picture `before` it opened, in the dialog's columns: its
// panel's rows (those that differ from before at its left margin), the row of its buttons and
// the bands of its question's lines.
struct DialogSeen
{
    uint32_t top = 0, bottom = 0, rowTop = 0, rowBottom = 0;
    std::vector<std::pair<uint32_t, uint32_t>> lines;
};

// The dialog of the run's "asked.png" over its "before.png" stands whole on the screen: its panel with a margin of the old picture above and
// below, its buttons (columns [left, right) each) whole with the panel going on below them, no ink
// beside or under the buttons, every line of its question above them, and nothing of it outside
// its panel.
void ExpectWholeOnTheScreen(const DemoCopy& demo, const std::vector<std::pair<uint32_t, uint32_t>>& buttons,
                            DialogSeen& seen)
{
    Shot s, before;
    ASSERT_TRUE(ReadShot(demo.root / "asked.png", s));
    ASSERT_TRUE(ReadShot(demo.root / "before.png", before));
    const auto differs = [](uint32_t a, uint32_t b) {
        int d = 0;
        for (int shift : {0, 8, 16}) d += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
        return d > 12;
    };
    for (uint32_t y = 0; y < s.height; ++y) {
        if (s.At(kLeft + 2, y) == before.At(kLeft + 2, y)) continue;
        if (seen.top == 0 && y > 0) seen.top = y;
        seen.bottom = y;
    }
    ASSERT_GT(seen.top, 0u) << "no panel, or one that reaches the screen's top";
    EXPECT_LT(seen.bottom + 1, s.height) << "the panel reaches the screen's bottom";
    // The old picture all round the panel: no line ran out of it.
    EXPECT_EQ(Changed(s, before, 0, 0, s.width, seen.top), 0) << "above the panel";
    EXPECT_EQ(Changed(s, before, 0, seen.bottom + 1, s.width, s.height), 0) << "below the panel";
    EXPECT_EQ(Changed(s, before, 0, seen.top, kLeft, seen.bottom + 1), 0) << "left of the panel";
    EXPECT_EQ(Changed(s, before, kRight, seen.top, s.width, seen.bottom + 1), 0) << "right of the panel";

    // The button row: rows in which the first button's face stands out from the panel beside it
    // across nearly all its width.
    const uint32_t faceLeft = buttons.front().first + 2, faceRight = buttons.front().second - 2;
    for (uint32_t y = seen.top + 8; y < seen.bottom; ++y) {
        const uint32_t panel = s.At(kLeft + 8, y);
        uint32_t face = 0;
        for (uint32_t x = faceLeft; x < faceRight; ++x) face += differs(s.At(x, y), panel);
        if (face * 10 < (faceRight - faceLeft) * 9) continue;
        if (seen.rowTop == 0) seen.rowTop = y;
        seen.rowBottom = y;
    }
    ASSERT_GT(seen.rowTop, 0u) << "no button";
    EXPECT_GT(seen.rowBottom, seen.rowTop + 30) << "a button row of 40 pixels";
    EXPECT_GT(seen.bottom, seen.rowBottom + 30) << "the panel's foot under the buttons";
    // No ink in that row or under it but the buttons' own (the panel's bright rim, some 4 pixels,
    // left out).
    uint32_t x = kLeft + 4;
    for (const auto& [left, right] : buttons) {
        EXPECT_EQ(s.Bright(x, seen.rowTop, left - 2, seen.bottom - 8), 0) << "text left of the button at " << left;
        x = right + 2;
    }
    EXPECT_EQ(s.Bright(x, seen.rowTop, kRight - 4, seen.bottom - 8), 0) << "text right of the last button";
    EXPECT_EQ(s.Bright(kLeft + 4, seen.rowBottom + 2, kRight - 4, seen.bottom - 8), 0) << "text under the buttons";
    // The lines, above the row.
    for (uint32_t y = seen.top + 8; y < seen.rowTop; ++y) {
        if (s.Bright(kLeft + 4, y, kRight - 4, y + 1) == 0) continue;
        if (!seen.lines.empty() && seen.lines.back().second + 1 == y) seen.lines.back().second = y;
        else seen.lines.emplace_back(y, y);
    }
}

// The largest size the settings allow: no dialog may leave the screen at it either.
class DialogAtTextSize : public ::testing::TestWithParam<int>
{
};

TEST_P(DialogAtTextSize, TheScriptsQuestionAndItsButtonsStayOnTheScreen)
{
    DemoCopy demo;
    SetSysconf(demo, "FONTSIZE_2", std::to_string(GetParam()));
    const std::u16string kana = u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわ";
    std::u16string question;
    for (int i = 0; i < 60; ++i) question += kana[static_cast<size_t>(i) % kana.size()];
    ReplaceDemoStory(demo, "*MAIN\nfin(0)\nbg(\"sky\", 0)\nwa.time(1000)\ndlg(\"" + GxWideToUtf8(question) +
                               "\", 2)\nmsg(\"おわり\")\njumptotitle()\n");
    if (HasFatalFailure()) return;
    Input in = ToTheStory();
    in.Shot(100, demo.root / "before.png").Shot(200, demo.root / "asked.png");
    const RunResult r = demo.Play(in, 202);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});
    DialogSeen seen;
    ExpectWholeOnTheScreen(demo, {{kOkLeft, kOkRight}, {kCancelLeft, kCancelRight}}, seen);
    if (HasFatalFailure()) return;
    // Sixty characters (18 a line) take four lines at the demo's size, in a dialog grown down from
    // its place; more at a larger size.
    if (GetParam() == kDemoSize) {
        EXPECT_EQ(seen.top, kTop);
        EXPECT_EQ(seen.lines.size(), 4u);
    } else {
        EXPECT_GT(seen.lines.size(), 4u);
    }
}

TEST_P(DialogAtTextSize, TheStoryChangedNoticeStaysOnTheScreen)
{
    DemoCopy demo;
    SaveThenChangeTheFirstLine(demo);
    if (HasFatalFailure()) return;
    SetSysconf(demo, "FONTSIZE_2", std::to_string(GetParam()));

    // The load screen, and the refusal after slot 1's plate is clicked.
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kLoad), TitleButtonY(kLoad));
    // The pointer on the plate before the picture before: its hover shows in both.
    in.Move(80, PlateCenterX(0), PlateCenterY(0)).Shot(90, demo.root / "before.png");
    in.Click(95, PlateCenterX(0), PlateCenterY(0));
    in.Shot(160, demo.root / "asked.png");
    const RunResult r = demo.Play(in, 165);
    ASSERT_EQ(r.status, 0) << r.err;
    DialogSeen seen;
    const uint32_t okLeft = kDialogOkX - 60, okRight = kDialogOkX + 60;
    ExpectWholeOnTheScreen(demo, {{okLeft, okRight}}, seen);
    if (HasFatalFailure()) return;
    // The notice's reason takes three lines at the demo's size, more at a larger one.
    if (GetParam() == kDemoSize) EXPECT_EQ(seen.lines.size(), 3u);
    else EXPECT_GT(seen.lines.size(), 3u);
}

TEST_P(DialogAtTextSize, TheQuitQuestionStaysOnTheScreen)
{
    DemoCopy demo;
    SetSysconf(demo, "FONTSIZE_2", std::to_string(GetParam()));
    Input in;
    in.SkipOpening().Shot(38, demo.root / "before.png").Key(40, "Escape").Shot(70, demo.root / "asked.png");
    const RunResult r = demo.Play(in, 72);
    ASSERT_EQ(r.status, 0) << r.err;
    DialogSeen seen;
    ExpectWholeOnTheScreen(demo, {{kOkLeft, kOkRight}, {kCancelLeft, kCancelRight}}, seen);
    EXPECT_GE(seen.lines.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DialogAtTextSize, ::testing::Values(kDemoSize, 80, 511));

}  // namespace dialog_question_e2e
