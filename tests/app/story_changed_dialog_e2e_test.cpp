// The dialog that refuses a save made before the story changed: it comes at the plate's click,
// without a question first; its three lines set a full line apart, broken where its phrases part
// ("ロードできません" whole on the last line); and its panel covers the plates below it (no plate
// text shows through).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;

namespace story_changed_dialog_e2e {

namespace fs = std::filesystem;

TEST(StoryChangedDialogE2E, ThreeLinesApartOverACoveringPanel)
{
    DemoCopy demo;
    SaveThenChangeTheFirstLine(demo);
    if (HasFatalFailure()) return;

    // The plate is clicked at 95: the refusal shows in the next frames, no question first.
    Input in = LoadSlot1();
    in.Shot(110, demo.root / "at_once.png").Shot(160, demo.root / "refused.png");
    const RunResult r = demo.Play(in, 165);
    ASSERT_EQ(r.status, 0) << r.err;
    Shot s, atOnce;
    ASSERT_TRUE(ReadShot(demo.root / "refused.png", s));
    ASSERT_TRUE(ReadShot(demo.root / "at_once.png", atOnce));
    EXPECT_LT(Changed(atOnce, s, 272, 164, 752, 364), 20) << "the refusal, not a question, after the click";

    // The text's lines: bands of rows with ink in the dialog's text region, each apart from the
    // next by a clear gap of a quarter of the size or so (a size of 23: 5 rows at least).
    const uint32_t x0 = kDialogTextLeft, x1 = kDialogTextLeft + kDialogTextWidth;
    std::vector<std::pair<uint32_t, uint32_t>> bands;
    for (uint32_t y = kDialogTextTop; y < kDialogTextTop + kDialogTextHeight; ++y) {
        if (s.Bright(x0, y, x1, y + 1) == 0) continue;
        if (!bands.empty() && bands.back().second + 1 == y) bands.back().second = y;
        else bands.emplace_back(y, y);
    }
    ASSERT_EQ(bands.size(), 3u) << "three lines";
    // The last line is "ロードできません" alone: its ink ends within its eighth cell of 23 pixels,
    // past its seventh; the line before ends at its "、".
    uint32_t right = x0;
    for (uint32_t x = x0; x < x1; ++x)
        if (s.Bright(x, bands.back().first, x + 1, bands.back().second + 1) > 0) right = x;
    EXPECT_GT(right, x0 + 7 * 23) << "the phrase is cut";
    EXPECT_LT(right, x0 + 8 * 23) << "more than the phrase on the last line";
    for (size_t i = 0; i + 1 < bands.size(); ++i)
        EXPECT_GE(bands[i + 1].first - bands[i].second - 1, 5u) << "the gap below line " << i;
    EXPECT_LT(bands.back().second, static_cast<uint32_t>(kDialogTextTop + kDialogTextHeight - 1)) << "the last line whole";

    // Below the text and beside the button the panel is one colour: the plates' texts under it
    // (slot 1's excerpt, slot 2's "データがありません") do not show through.
    const uint32_t panel = s.At(kDialogTextLeft + 4, kDialogTextTop + kDialogTextHeight + 4);
    int other = 0;
    for (uint32_t y = kDialogTextTop + kDialogTextHeight; y < 164 + 200 - 2; ++y)
        for (uint32_t x = 272 + 2; x < kDialogOkX - 62; ++x) other += s.At(x, y) != panel;
    EXPECT_EQ(other, 0);
}

}  // namespace story_changed_dialog_e2e
