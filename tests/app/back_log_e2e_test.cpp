// The back log over spoken lines that fill the demo's message window (three lines each, the
// speaker's name on a line of its own in the log), at the demo's font size and at FONTSIZE_2=80:
// every line of each page is shown whole, at the larger size a list of lines at a time, and each
// is reached by the scroll buttons. A message of two pages keeps both in the log, and shows each
// until its click when read again.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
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

// A namespace of its own: the unity build batches this file with others.
namespace back_log_e2e {

namespace fs = std::filesystem;

constexpr int kEntries = 4;
// 86 characters in brackets: three lines in the demo's window (37 a line) and in a log row (36),
// nine in a row at 80 pixels (10 a line): with the name, four lines and ten.
constexpr int kMessageChars = 86;
constexpr int kLinesAtTheDemoSize = 4, kLinesAt80 = 10;
// The text column of the rows, below the screen's title and above the back button; the list of
// rows.
constexpr uint32_t kColumnLeft = kLogTextLeft, kColumnRight = kLogTextLeft + 848;
constexpr uint32_t kScanTop = 50, kScanBottom = 700, kListTop = 60, kListBottom = 600;
// The scroll buttons' centres (64 x 24 at x 952).
constexpr int kScrollX = 984, kFastBackY = 92, kForwardY = 572;

// Spoken lines of characters that never move a line break (no punctuation), each its own.
std::string Story()
{
    const std::u16string kana = u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよ";
    std::string story = "*MAIN\nfin(0)\nbg(\"sky\", 0)\nsetnameidentifymode(1)\n";
    for (int e = 0; e < kEntries; ++e) {
        std::u16string line;
        for (int i = 0; i < kMessageChars - 2; ++i) line += kana[static_cast<size_t>(i + 7 * e) % kana.size()];
        story += "ルコ「" + GxWideToUtf8(line) + "」\n";
    }
    return story + "msg(\"おわり\")\njumptotitle()\n";
}

// The rows of ink in the text column, each from its top to its bottom pixel.
std::vector<std::pair<uint32_t, uint32_t>> InkBands(const Shot& s)
{
    std::vector<std::pair<uint32_t, uint32_t>> bands;
    for (uint32_t y = kScanTop; y < kScanBottom; ++y) {
        if (s.Bright(kColumnLeft, y, kColumnRight, y + 1) == 0) continue;
        if (!bands.empty() && bands.back().second + 1 == y) bands.back().second = y;
        else bands.emplace_back(y, y);
    }
    return bands;
}

// Every line of the view whole: as many bands as lines, each as tall as a line's ink (a line cut
// at a row's edge leaves a band of its tops only), none at the list's edges or below it.
void ExpectWholeLines(const Shot& s, size_t lines, uint32_t size, const std::string& view)
{
    const auto bands = InkBands(s);
    ASSERT_EQ(bands.size(), lines) << view;
    for (const auto& [top, bottom] : bands) {
        EXPECT_GE(bottom - top + 1, size * 2 / 3) << view << ": a line at " << top;
        EXPECT_LE(bottom - top + 1, size + 2) << view << ": one line at " << top;
        EXPECT_GT(top, kListTop) << view;
        EXPECT_LT(bottom, kListBottom) << view;
    }
}

// To the last spoken line, each line shown whole with a click and left with the next; the last
// stays.
Input ToTheLastLine()
{
    Input in = ToTheStory();
    for (int e = 0; e < kEntries; ++e) {
        in.Click(100 + 20 * e, 512, 100);
        if (e + 1 < kEntries) in.Click(110 + 20 * e, 512, 100);
    }
    return in;
}

TEST(BackLogE2E, ThreeLinePagesShowWholeAtTheDemosSize)
{
    DemoCopy demo;
    ReplaceDemoStory(demo, Story());
    if (HasFatalFailure()) return;
    Input in = ToTheLastLine();
    in.Click(200, MesButtonX(kMesLog), kMesButtonY).Shot(240, demo.root / "newest.png");
    in.Click(250, kScrollX, kFastBackY).Shot(270, demo.root / "first.png");
    const RunResult r = demo.Play(in, 275);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});
    // Three rows of four lines fit the list: the newest three, then from the first.
    for (const char* view : {"newest", "first"}) {
        Shot s;
        ASSERT_TRUE(ReadShot(demo.root / (std::string(view) + ".png"), s));
        ExpectWholeLines(s, 3 * kLinesAtTheDemoSize, 23, view);
    }
}

TEST(BackLogE2E, AtSize80EveryLineOfEachPageIsReachedWhole)
{
    DemoCopy demo;
    SetSysconf(demo, "FONTSIZE_2", "80");
    ReplaceDemoStory(demo, Story());
    if (HasFatalFailure()) return;
    // An entry is taller than the list: it is read five lines at a time. From the first entry's
    // start the forward button walks every page of every entry to the newest's end.
    Input in = ToTheLastLine();
    in.Click(200, MesButtonX(kMesLog), kMesButtonY).Shot(240, demo.root / "newest.png");
    in.Click(250, kScrollX, kFastBackY);
    std::vector<std::string> views;
    for (int page = 0; page < 2 * kEntries; ++page) {
        views.push_back("page" + std::to_string(page));
        if (page > 0) in.Click(250 + 20 * page, kScrollX, kForwardY);
        in.Shot(260 + 20 * page, demo.root / (views.back() + ".png"));
    }
    const int frames = 265 + 20 * 2 * kEntries;
    const RunResult r = demo.Play(in, frames);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});

    Shot newest;
    ASSERT_TRUE(ReadShot(demo.root / "newest.png", newest));
    ExpectWholeLines(newest, kLinesAt80 / 2, 80, "newest");
    Shot previous;
    for (size_t i = 0; i < views.size(); ++i) {
        Shot s;
        ASSERT_TRUE(ReadShot(demo.root / (views[i] + ".png"), s)) << views[i];
        ExpectWholeLines(s, kLinesAt80 / 2, 80, views[i]);
        // Each page goes on from the last: no page is shown twice, and the last is the newest's end.
        if (i > 0) {
            EXPECT_GT(Changed(previous, s, kColumnLeft, kListTop, kColumnRight, kListBottom), 1000) << views[i];
        }
        previous = s;
    }
    EXPECT_LT(Changed(previous, newest, kColumnLeft, kListTop, kColumnRight, kListBottom), 10)
        << "the last page is the one the log opened at";
}

// Read upward at 80 pixels: nine narrated entries of seven lines (ten characters a line, the last
// six), each line begun by its entry's numeral and its own mark, so that every line's ink is its
// own. From the newest position to the oldest, with the wheel and with the ▲ button, every line of
// every entry shows whole in some view.
constexpr int kUpEntries = 9, kUpLines = 7;
constexpr int kBackY = 132;  // the ▲ button's centre
constexpr int kUpStep = 8;   // frames between two scroll steps

std::string UpwardStory()
{
    const std::u16string numerals = u"一二三四五六七八九", marks = u"月火水木金土日";
    std::string story = "*MAIN\nfin(0)\nbg(\"sky\", 0)\n";
    for (int e = 0; e < kUpEntries; ++e) {
        std::u16string text;
        for (int l = 0; l < kUpLines; ++l) {
            text += numerals[static_cast<size_t>(e)];
            text += marks[static_cast<size_t>(l)];
            text += l + 1 < kUpLines ? u"あいうえおかきく" : u"あいうえ";
        }
        story += "msg(\"" + GxWideToUtf8(text) + "\")\n";
    }
    return story + "msg(\"おわり\")\njumptotitle()\n";
}

// The ink of a line's first two cells (its numeral and mark), summed down each column of its band:
// the same wherever the line stands.
std::vector<uint32_t> LineMark(const Shot& s, uint32_t top, uint32_t bottom)
{
    std::vector<uint32_t> columns;
    for (uint32_t x = kColumnLeft; x < kColumnLeft + 160; ++x) columns.push_back(static_cast<uint32_t>(s.Bright(x, top, x + 1, bottom + 1)));
    return columns;
}

TEST(BackLogE2E, AtSize80ReadUpwardEveryLineOfEveryEntryShows)
{
    const struct
    {
        const char* name;
        bool wheel;
    } ways[] = {{"the wheel", true}, {"the back button", false}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        DemoCopy demo;
        SetSysconf(demo, "FONTSIZE_2", "80");
        ReplaceDemoStory(demo, UpwardStory());
        if (HasFatalFailure()) return;
        Input in = ToTheStory();
        for (int e = 0; e < kUpEntries; ++e) {
            in.Click(100 + 20 * e, 512, 100);
            if (e + 1 < kUpEntries) in.Click(110 + 20 * e, 512, 100);
        }
        const int open = 100 + 20 * kUpEntries + 20;
        in.Click(open, MesButtonX(kMesLog), kMesButtonY);
        // More steps than views: the oldest view stays once reached.
        constexpr int kSteps = 3 * kUpEntries;
        std::vector<std::string> views;
        for (int i = 0; i <= kSteps; ++i) {
            const int at = open + 30 + kUpStep * i;
            if (i > 0) {
                if (way.wheel) in.At(at, "wheel 1 " + std::to_string(kColumnLeft + 100) + " 300");
                else in.Click(at, kScrollX, kBackY);
            }
            views.push_back("up" + std::to_string(i));
            in.Shot(at + 4, demo.root / (views.back() + ".png"));
        }
        const RunResult r = demo.Play(in, open + 40 + kUpStep * kSteps);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});

        std::set<std::vector<uint32_t>> seen;
        for (const std::string& view : views) {
            Shot s;
            ASSERT_TRUE(ReadShot(demo.root / (view + ".png"), s)) << view;
            const auto bands = InkBands(s);
            for (const auto& [top, bottom] : bands) {
                EXPECT_GE(bottom - top + 1, 80u * 2 / 3) << view << ": a line cut at " << top;
                EXPECT_GT(top, kListTop) << view;
                EXPECT_LT(bottom, kListBottom) << view;
                seen.insert(LineMark(s, top, bottom));
            }
        }
        // Every line is its own mark: as many marks as lines means every line was shown.
        EXPECT_EQ(seen.size(), static_cast<size_t>(kUpEntries * kUpLines));
    }
}

// A message of two pages turned by the reader ("%c%p"), after a line of its own and before
// another: each page is on the screen until its click, on the first play and on a second one
// where the read text shows at once, and the back log keeps both pages.
std::string TwoPageStory()
{
    return "*MAIN\nfin(0)\nbg(\"sky\", 0)\nmsg(\"前の行です。\")\n"
           "msg(\"空はよく晴れています。%c%p風が気持ちのいい日です。\")\nmsg(\"おわり\")\njumptotitle()\n";
}

// The message window's text pixels bright in one shot and not in the other: the same text in
// the colour of text read before or of new text is nearly none apart.
int TextMaskDiff(const Shot& a, const Shot& b)
{
    int n = 0;
    for (uint32_t y = kTextTop; y < kTextTop + kTextHeight; ++y)
        for (uint32_t x = kTextLeft; x < kTextLeft + kTextWidth; ++x)
            n += (a.Bright(x, y, x + 1, y + 1) > 0) != (b.Bright(x, y, x + 1, y + 1) > 0);
    return n;
}

TEST(BackLogE2E, EachPageOfATwoPageMessageIsShownAndKept)
{
    DemoCopy demo;
    ReplaceDemoStory(demo, TwoPageStory());
    if (HasFatalFailure()) return;
    auto shot = [&](const std::string& name) { return demo.root / (name + ".png"); };
    // The first play: the line before (whole by 100), each page revealed (whole some 45 frames
    // after its start), the last line, then the back log.
    Input in = ToTheStory();
    in.Click(110, 512, 100).Shot(170, shot("page1"));
    in.Click(180, 512, 100).Shot(240, shot("page2"));
    in.Click(250, 512, 100).Click(300, MesButtonX(kMesLog), kMesButtonY).Shot(340, shot("log"));
    RunResult r = demo.Play(in, 345);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});

    // The second play: every line read, shown at once. The click on the line before shows the
    // first page and stops there; the next click turns the page.
    in = ToTheStory();
    in.Click(100, 512, 100).Shot(110, shot("again1"));
    in.Click(120, 512, 100).Shot(130, shot("again2"));
    r = demo.Play(in, 135);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});

    Shot page1, page2, log, again1, again2;
    for (auto [name, s] : {std::pair{"page1", &page1}, {"page2", &page2}, {"log", &log}, {"again1", &again1},
                           {"again2", &again2}})
        ASSERT_TRUE(ReadShot(shot(name), *s)) << name;
    const int pagesApart = TextMaskDiff(page1, page2);
    ASSERT_GT(pagesApart, 1000) << "the two pages differ on the screen";
    EXPECT_LT(TextMaskDiff(again1, page1) * 10, pagesApart) << "the first page shows on the second play";
    EXPECT_LT(TextMaskDiff(again2, page2) * 10, pagesApart) << "then the second";
    // The log's rows, one line each: the line before, the two pages and the last line.
    const auto bands = InkBands(log);
    EXPECT_EQ(bands.size(), 4u);
}

}  // namespace back_log_e2e
