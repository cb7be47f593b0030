// The script's dialog with a question of four lines: the dialog grows to it, and no pixel of the
// text stands in the row of its buttons (beside them or between them).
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

// The dialog's panel (it grows down from here) and its OK and Cancel buttons' columns.
constexpr uint32_t kLeft = 272, kTop = 164, kRight = 752;
constexpr uint32_t kOkLeft = 376, kOkRight = 496, kCancelLeft = 528, kCancelRight = 648;

TEST(DialogQuestionE2E, AFourLineQuestionStaysAboveItsButtons)
{
    DemoCopy demo;
    // 60 kana without a mark to break at: 18 a line in the dialog, four lines.
    const std::u16string kana = u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわ";
    std::u16string question;
    for (int i = 0; i < 60; ++i) question += kana[static_cast<size_t>(i) % kana.size()];
    ReplaceDemoStory(demo, "*MAIN\nfin(0)\nbg(\"sky\", 0)\ndlg(\"" + GxWideToUtf8(question) +
                               "\", 2)\nmsg(\"おわり\")\njumptotitle()\n");
    if (HasFatalFailure()) return;
    Input in = ToTheStory();
    in.Shot(120, demo.root / "asked.png");
    const RunResult r = demo.Play(in, 122);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});
    Shot s;
    ASSERT_TRUE(ReadShot(demo.root / "asked.png", s));

    // The button row: the rows in which the OK button's face stands out from the panel (at the
    // panel's left, where no text is) across nearly all its width; a line of text covers far less.
    const auto differs = [](uint32_t a, uint32_t b) {
        int d = 0;
        for (int shift : {0, 8, 16}) d += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
        return d > 12;
    };
    uint32_t rowTop = 0, rowBottom = 0;
    for (uint32_t y = kTop + 8; y < 600; ++y) {
        const uint32_t panel = s.At(kLeft + 8, y);
        uint32_t face = 0;
        for (uint32_t x = kOkLeft + 2; x < kOkRight - 2; ++x) face += differs(s.At(x, y), panel);
        if (face * 10 < (kOkRight - kOkLeft - 4) * 9) continue;
        if (rowTop == 0) rowTop = y;
        rowBottom = y;
    }
    ASSERT_GT(rowTop, 0u) << "no OK button";
    ASSERT_GT(rowBottom, rowTop + 30) << "a button row of 40 pixels";
    // No ink in that row outside the buttons: left of OK, between the two, right of Cancel.
    EXPECT_EQ(s.Bright(kLeft + 4, rowTop, kOkLeft - 2, rowBottom + 1), 0) << "text beside OK";
    EXPECT_EQ(s.Bright(kOkRight + 2, rowTop, kCancelLeft - 2, rowBottom + 1), 0) << "text between the buttons";
    EXPECT_EQ(s.Bright(kCancelRight + 2, rowTop, kRight - 4, rowBottom + 1), 0) << "text beside Cancel";
    // The four lines, whole, above the row.
    std::vector<std::pair<uint32_t, uint32_t>> bands;
    for (uint32_t y = kTop + 4; y < rowTop; ++y) {
        if (s.Bright(kLeft + 4, y, kRight - 4, y + 1) == 0) continue;
        if (!bands.empty() && bands.back().second + 1 == y) bands.back().second = y;
        else bands.emplace_back(y, y);
    }
    EXPECT_EQ(bands.size(), 4u) << "four lines above the buttons";
}

}  // namespace dialog_question_e2e
