// A message box as the person in front of an X server sees it: started with no locale named at
// all (as under a service manager), the program's first-run notice shows its Japanese as it does
// when a UTF-8 locale is named.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/support/GxTestXServer.h"

using namespace coretest;

namespace {

// The colours the window system's box paints its background and its text with.
constexpr uint32_t kBoxBackground = 0x383635u, kBoxText = 0xD1CFCDu;

struct DrawnBox
{
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t textPixels = 0;
};

// The box's rectangle (the extent of its background) and its text's pixels within it.
bool FindBox(const gxtest::ScreenGrab& g, DrawnBox& out)
{
    int32_t x0 = g.width, y0 = g.height, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < g.height; ++y)
        for (int32_t x = 0; x < g.width; ++x) {
            if ((g.At(x, y) & 0xFFFFFF) != kBoxBackground) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    if (x1 < 0) return false;
    out = DrawnBox{x0, y0, x1 - x0 + 1, y1 - y0 + 1, 0};
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) out.textPixels += (g.At(x, y) & 0xFFFFFF) == kBoxText;
    return out.width >= 100 && out.height >= 50 && out.textPixels > 0;
}

std::string Describe(const DrawnBox& b)
{
    return std::to_string(b.width) + "x" + std::to_string(b.height) + " with " + std::to_string(b.textPixels) +
           " text pixels";
}

// The first start of a fresh copy of the demo makes the save folder and says so in a box; the
// box as drawn, with the given locale variables (none: no locale at all).
bool FirstRunNotice(const std::vector<std::string>& locale, DrawnBox& box, std::string* why)
{
    gxtest::TestXServer x(1024, 768);
    gxtest::ScreenGrab g;
    if (x.Display().empty() || !x.Grab(g)) {
        *why = "skip";
        return false;
    }
    DemoCopy demo;
    std::vector<std::string> env = {"DISPLAY=" + x.Display(), "SDL_AUDIODRIVER=dummy",
                                    "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    env.insert(env.end(), locale.begin(), locale.end());
    const pid_t pid = demo.Start(env, {}, false);
    if (pid <= 0) {
        *why = "the program did not start";
        return false;
    }
    // Drawn once it is there: two looks in a row that agree. The program waits on the box from
    // then on, and its guard gives it the stretch any step is given before it counts as stuck.
    DrawnBox last;
    const bool found = WatchRun(pid, [&] {
        DrawnBox now;
        if (!x.Grab(g) || !FindBox(g, now)) return false;
        const bool same = now.width == last.width && now.height == last.height && now.textPixels == last.textPixels;
        last = now;
        return same;
    }) == Watched::Holds;
    box = last;
    // A termination request ends the box and the program.
    kill(pid, SIGTERM);
    const RunResult r = demo.Wait(pid);
    if (!found) *why = "no box was shown: " + r.err;
    else if (!std::filesystem::is_directory(demo.SaveFolder())) *why = "no save folder was made: " + r.err;
    else if (r.status != 0) *why = "status " + std::to_string(r.status) + ": " + r.err;
    return found && why->empty();
}

TEST(MessageBoxLocaleE2E, WithoutALocaleTheFirstRunNoticeKeepsItsJapanese)
{
    DrawnBox named, none;
    std::string why;
    if (!FirstRunNotice({"LC_ALL=C.UTF-8"}, named, &why)) {
        if (why == "skip") GTEST_SKIP() << "no Xvfb, or the screen cannot be grabbed";
        FAIL() << "with a UTF-8 locale: " << why;
    }
    ASSERT_TRUE(FirstRunNotice({}, none, &why)) << "without a locale: " << why;
    // The line is the same text in both (a folder path of the same length): the same box, the
    // same strokes. A box that dropped the Japanese is narrower and has far fewer.
    SCOPED_TRACE("with LC_ALL=C.UTF-8 " + Describe(named) + ", without a locale " + Describe(none));
    EXPECT_GE(named.width, 400) << "the notice's Japanese is not drawn even with a UTF-8 locale";
    EXPECT_NEAR(none.width, named.width, named.width / 20);
    EXPECT_EQ(none.height, named.height);
    EXPECT_NEAR(none.textPixels, named.textPixels, named.textPixels / 10);
}

}  // namespace
