// Full screen on an X server of the test's own, looked at as the person in front of it sees it
// (a grab of the whole screen): without a window manager the request is refused and stays so
// after a restart; with one, the whole picture covers the screen between black bars and real
// clicks on what it shows hit it.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/device/GxPresentRect.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_window.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxTestXServer.h"

using namespace coretest;
using namespace gxdemo;

namespace {

namespace fs = std::filesystem;

constexpr const char* kRefused = "did not make the window full screen(SCRMODE_FULLSCREEN)";

bool Logged(const DemoCopy& demo, const char* text)
{
    for (const std::string& line : LogLines(demo.SaveFolder() / "device.log"))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// What a run is given to show the title: settled and taking clicks by the frame of "shown.png".
Input TitleShown(const DemoCopy& demo)
{
    Input in;
    in.SkipOpening().Shot(60, demo.root / "shown.png");
    return in;
}

// Waits for the run to write the screenshot (it is past that frame then).
bool Written(const WindowRun& program, const char* shot)
{
    return program.Wrote(program.demo.root / shot);
}

// Where the screen shows a point of the logical screen (the picture's rectangle on a screen of
// that size).
struct OnScreen
{
    GxPresentRect picture;
    int32_t X(double x) const { return picture.left + static_cast<int32_t>(x * picture.width / 1024.0); }
    int32_t Y(double y) const { return picture.top + static_cast<int32_t>(y * picture.height / 768.0); }
};

// The title as the screen shows it: its colour, each button's plate whole, and the labels.
bool ShowsTitle(const gxtest::ScreenGrab& g, const OnScreen& at, const Shot& title, std::string* why)
{
    struct Point
    {
        int x, y;
    };
    std::vector<Point> points = {{100, 100}, {1000, 100}, {20, 740}, {1000, 740}, {512, 20}};
    for (int i = 0; i < kTitleButtonCount; ++i) {
        const int top = kTitleButtonTop + i * kTitleButtonStep;
        // Inside each corner of the plate, and beside the plate (the title colour).
        for (Point p : {Point{kTitleButtonLeft + 6, top + 6}, Point{kTitleButtonLeft + kTitleButtonWidth - 6, top + 6},
                        Point{kTitleButtonLeft + 6, top + kTitleButtonHeight - 6},
                        Point{kTitleButtonLeft + kTitleButtonWidth - 6, top + kTitleButtonHeight - 6},
                        Point{kTitleButtonLeft - 30, top + 24}, Point{kTitleButtonLeft + kTitleButtonWidth + 30, top + 24}})
            points.push_back(p);
    }
    for (const Point& p : points) {
        const uint32_t want = title.At(uint32_t(p.x), uint32_t(p.y));
        const uint32_t got = g.At(at.X(p.x + 0.5), at.Y(p.y + 0.5));
        if (!Near(got, want, 12)) {
            *why = "logical " + std::to_string(p.x) + "," + std::to_string(p.y) + ": the screen shows " + Hex(got) +
                   ", the picture has " + Hex(want);
            return false;
        }
    }
    // The labels: as much white on the screen as in the picture, button by button.
    for (int i = 0; i < kTitleButtonCount; ++i) {
        const int top = kTitleButtonTop + i * kTitleButtonStep;
        int inPicture = title.Bright(kTitleButtonLeft, top, kTitleButtonLeft + kTitleButtonWidth, top + kTitleButtonHeight);
        int onScreen = 0;
        for (int32_t y = at.Y(top); y < at.Y(top + kTitleButtonHeight); ++y)
            for (int32_t x = at.X(kTitleButtonLeft); x < at.X(kTitleButtonLeft + kTitleButtonWidth); ++x) {
                const uint32_t c = g.At(x, y);
                onScreen += ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) > 3 * 160;
            }
        // Scaled, the strokes blur: fewer pixels reach full white than the area grows.
        const double scale = double(at.picture.width) * at.picture.height / (1024.0 * 768.0);
        if (inPicture < 50 || onScreen < inPicture / 2 || onScreen > inPicture * scale * 1.5) {
            *why = "button " + std::to_string(i) + ": " + std::to_string(onScreen) + " bright pixels on the screen, " +
                   std::to_string(inPicture) + " in the picture";
            return false;
        }
    }
    return true;
}

// Black everywhere outside the picture's rectangle.
bool BarsBlack(const gxtest::ScreenGrab& g, const GxPresentRect& picture, std::string* why)
{
    for (int32_t y = 0; y < g.height; y += 3)
        for (int32_t x = 0; x < g.width; x += 3) {
            if (picture.Contains(x, y)) continue;
            if ((g.At(x, y) & 0xFFFFFF) != 0) {
                *why = "the bar at " + std::to_string(x) + "," + std::to_string(y) + " is " + Hex(g.At(x, y));
                return false;
            }
        }
    return true;
}

// A headless run's pictures of the title and of the settings opened from it, to compare with.
bool Reference(const DemoCopy& demo, Shot& title, Shot& settings)
{
    Input in;
    in.SkipOpening().Shot(45, demo.root / "ref_title.png");
    in.Click(50, TitleButtonX(kConfig), TitleButtonY(kConfig)).Shot(90, demo.root / "ref_settings.png");
    RunResult r = demo.Play(in, 92);
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadShot(demo.root / "ref_title.png", title) && ReadShot(demo.root / "ref_settings.png", settings);
}

TEST(ScreenModeE2E, WithoutAWindowManagerFullScreenIsRefusedAndStaysRefusedAfterARestart)
{
    gxtest::TestXServer x(1280, 1024);
    if (x.Display().empty()) GTEST_SKIP() << "no Xvfb";
    gxtest::ScreenGrab probe;
    if (!x.Grab(probe)) GTEST_SKIP() << "the screen cannot be grabbed (no X library)";
    DemoCopy demo;
    Shot title, settings;
    ASSERT_TRUE(Reference(demo, title, settings));

    // Full screen chosen where it works (headless), so the next start asks for it.
    Input in;
    in.SkipOpening().Key(40, "F4");
    RunResult r = demo.Play(in, 45);
    ASSERT_EQ(r.status, 0) << r.err;

    // On the bare X server the start-up's full screen does not take: the program comes up in its
    // 1024 x 768 window in the middle of the screen, the whole picture in it, and says so.
    const OnScreen window{GxPresentRect{128, 128, 1024, 768}};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the start that asks for full screen" : "the next start");
        WindowRun program(demo, x, TitleShown(demo));
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(Written(program, "shown.png")) << program.Seen();
        std::string why;
        gxtest::ScreenGrab g;
        EXPECT_TRUE(program.Shows([&] { return x.Grab(g) && ShowsTitle(g, window, title, &why); })) << why << program.Seen();
        EXPECT_FALSE(ShowsTitle(g, OnScreen{GxPresentRect{0, 0, 1280, 1024}}, title, &why))
            << "the picture is not spread over the screen";
        r = program.End();
        EXPECT_EQ(r.status, 0) << r.err;
        // The first start tried and went back to the window; the option it saved is the window,
        // so the next start does not try at all.
        EXPECT_EQ(Logged(demo, kRefused), run == 0);
        fs::remove(demo.root / "shown.png");
    }

    // F4 in the window: refused too, the window stays as it is and a click on what it shows
    // still hits.
    in = Input();
    in.SkipOpening().Key(40, "F4").Shot(70, demo.root / "after.png");
    in.Click(75, TitleButtonX(kConfig), TitleButtonY(kConfig)).Shot(120, demo.root / "settings.png");
    {
        WindowRun program(demo, x, in);
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(Written(program, "settings.png")) << program.Seen();
        gxtest::ScreenGrab g;
        ASSERT_TRUE(x.Grab(g));
        r = program.End();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Logged(demo, kRefused));
        EXPECT_TRUE(Near(g.At(window.X(700), window.Y(600)), settings.At(700, 600), 12))
            << Hex(g.At(window.X(700), window.Y(600))) << " where the settings have " << Hex(settings.At(700, 600));
    }
}

TEST(ScreenModeE2E, UnderAWindowManagerFullScreenShowsTheWholePictureBetweenBarsAndTakesRealClicks)
{
    struct Screen
    {
        int32_t w, h;
        GxPresentRect picture;  // where the whole 4:3 picture fits
    };
    for (const Screen& screen : {Screen{1920, 1080, {240, 0, 1440, 1080}}, Screen{1280, 1024, {0, 32, 1280, 960}}}) {
        const int32_t w = screen.w, h = screen.h;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        gxtest::TestXServer x(w, h);
        if (x.Display().empty()) GTEST_SKIP() << "no Xvfb";
        gxtest::ScreenGrab probe;
        if (!x.Grab(probe)) GTEST_SKIP() << "the screen cannot be grabbed (no X library)";
        const std::string manager = x.StartWindowManager();
        if (manager.empty()) GTEST_SKIP() << "no window manager that does full screen is installed";
        SCOPED_TRACE(manager);
        DemoCopy demo;
        Shot title, settings;
        ASSERT_TRUE(Reference(demo, title, settings));

        Input in;
        in.SkipOpening().Key(40, "F4").Shot(60, demo.root / "full.png");
        WindowRun program(demo, x, in);
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(Written(program, "full.png")) << program.Seen();

        // The whole title, undistorted and centred, between black bars.
        const OnScreen full{screen.picture};
        std::string why;
        gxtest::ScreenGrab g;
        EXPECT_TRUE(program.Shows([&] { return x.Grab(g) && ShowsTitle(g, full, title, &why); })) << why << program.Seen();
        EXPECT_TRUE(BarsBlack(g, full.picture, &why)) << why;

        // A real click on a bar beside the picture, level with the settings button, does
        // nothing; one on the button opens the settings.
        const int32_t buttonY = full.Y(TitleButtonY(kConfig));
        const int32_t barX = full.picture.left > 0 ? full.picture.left / 2 : full.X(TitleButtonX(kConfig));
        const int32_t barY = full.picture.left > 0 ? buttonY : full.picture.top / 2;
        if (!x.Click(barX, barY)) GTEST_SKIP() << "no XTEST to click with";
        // Half a second of frames: the click has been read by then.
        ASSERT_TRUE(WaitFrames(program.pid, 30)) << program.Seen();
        ASSERT_TRUE(x.Grab(g));
        EXPECT_TRUE(ShowsTitle(g, full, title, &why)) << "after the click on the bar: " << why;
        ASSERT_TRUE(x.Click(full.X(TitleButtonX(kConfig)), buttonY));
        const auto showsSettings = [&] {
            return x.Grab(g) && Near(g.At(full.X(700), full.Y(600)), settings.At(700, 600), 12) &&
                   Near(g.At(full.X(900), full.Y(400)), settings.At(900, 400), 12);
        };
        EXPECT_TRUE(program.Shows(showsSettings))
            << Hex(g.At(full.X(700), full.Y(600))) << " where the settings have " << Hex(settings.At(700, 600))
            << program.Seen();

        RunResult r = program.End();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(Logged(demo, kRefused));
    }
}

// The picture's rectangle in a window's client area on the screen.
OnScreen InWindow(const gxtest::WindowArea& w)
{
    GxPresentRect r = GxFitPresentRect(1024, 768, w.width, w.height);
    r.left += w.x;
    r.top += w.y;
    return OnScreen{r};
}

// Whether the screen shows `want` rather than `other` (two pictures of the logical screen):
// at the points where the two differ, nine in ten look like `want`.
bool ShowsRatherThan(const gxtest::ScreenGrab& g, const OnScreen& at, const Shot& want, const Shot& other,
                     std::string* why)
{
    int points = 0, like = 0;
    for (uint32_t y = 4; y < 768; y += 8)
        for (uint32_t x = 4; x < 1024; x += 8) {
            if (Near(want.At(x, y), other.At(x, y), 60)) continue;
            // Away from edges, which scaling blurs.
            bool flat = true;
            for (int d : {-2, 2})
                flat = flat && Near(want.At(x + d, y), want.At(x, y), 12) && Near(want.At(x, y + d), want.At(x, y), 12);
            if (!flat) continue;
            ++points;
            like += Near(g.At(at.X(x + 0.5), at.Y(y + 0.5)), want.At(x, y), 24);
        }
    *why = std::to_string(like) + " of " + std::to_string(points) + " points as expected";
    return points >= 20 && like * 10 >= points * 9;
}

// Waits until the process's window shows `want` rather than `other` in its client area; `area`
// and `g` hold where the window was and what the screen showed at the last look.
bool WindowShows(const gxtest::TestXServer& x, pid_t pid, const Shot& want, const Shot& other,
                 gxtest::WindowArea& area, gxtest::ScreenGrab& g, std::string* why)
{
    return WaitWithin(pid, kShowFrames, [&] {
        return x.WindowOf(pid, area) && area.width > 0 && x.Grab(g) &&
               ShowsRatherThan(g, InWindow(area), want, other, why);
    });
}

// The headless picture after a click on a title button.
bool AfterTitleClick(const DemoCopy& demo, int button, const char* name, Shot& out)
{
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(button), TitleButtonY(button)).Shot(90, demo.root / name);
    RunResult r = demo.Play(in, 92);
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadShot(demo.root / name, out);
}

// A window manager that answers late (stopped here, as a machine busy with other work holds it
// back) still makes the window full screen once it answers: the program does not take its
// request back meanwhile, nor say that it was refused.
TEST(ScreenModeE2E, AWindowManagerThatAnswersLateStillMakesTheWindowFullScreen)
{
    gxtest::TestXServer x(1280, 1024);
    if (x.Display().empty()) GTEST_SKIP() << "no Xvfb";
    gxtest::ScreenGrab g;
    if (!x.Grab(g)) GTEST_SKIP() << "the screen cannot be grabbed (no X library)";
    const std::string manager = x.StartWindowManager();
    if (manager.empty()) GTEST_SKIP() << "no window manager that does full screen is installed";
    SCOPED_TRACE(manager);
    DemoCopy demo;
    Shot title, settings;
    ASSERT_TRUE(Reference(demo, title, settings));

    // F4 some frames after the window manager stops; the shot sixty frames after it.
    Input in;
    in.SkipOpening().Shot(60, demo.root / "shown.png").Key(100, "F4").Shot(160, demo.root / "asked.png");
    WindowRun program(demo, x, in);
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(Written(program, "shown.png")) << program.Seen();
    gxtest::WindowArea area;
    std::string why;
    ASSERT_TRUE(WindowShows(x, program.pid, title, settings, area, g, &why)) << why << program.Seen();
    ASSERT_TRUE(x.PauseWindowManager(true));
    const bool asked = Written(program, "asked.png");
    ASSERT_TRUE(x.PauseWindowManager(false));
    ASSERT_TRUE(asked) << program.Seen();

    const OnScreen full{GxPresentRect{0, 32, 1280, 960}};
    EXPECT_TRUE(program.Shows([&] { return x.Grab(g) && ShowsTitle(g, full, title, &why); })) << why << program.Seen();
    EXPECT_TRUE(BarsBlack(g, full.picture, &why)) << why;
    RunResult r = program.End();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Logged(demo, kRefused));
}

TEST(ScreenModeE2E, OnALaptopPanelTheFramedWindowFitsTheScreenAndItsQuitButtonWorks)
{
    gxtest::TestXServer x(1366, 768);
    if (x.Display().empty()) GTEST_SKIP() << "no Xvfb";
    gxtest::ScreenGrab g;
    if (!x.Grab(g)) GTEST_SKIP() << "the screen cannot be grabbed (no X library)";
    const std::string manager = x.StartWindowManager();
    if (manager.empty()) GTEST_SKIP() << "no window manager is installed";
    SCOPED_TRACE(manager);
    DemoCopy demo;
    Shot title, settings, quit;
    ASSERT_TRUE(Reference(demo, title, settings));
    ASSERT_TRUE(AfterTitleClick(demo, kExit, "ref_quit.png", quit));

    WindowRun program(demo, x, TitleShown(demo));
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(Written(program, "shown.png")) << program.Seen();
    // The window as it settles: the title in its client area.
    gxtest::WindowArea area;
    std::string why;
    EXPECT_TRUE(WindowShows(x, program.pid, title, quit, area, g, &why)) << why << program.Seen();
    // Framed (the frame takes rows), whole on the screen, of the picture's shape.
    SCOPED_TRACE(std::to_string(area.x) + "," + std::to_string(area.y) + " " + std::to_string(area.width) + "x" +
                 std::to_string(area.height));
    EXPECT_GE(area.x, 0);
    EXPECT_GE(area.y, 0);
    EXPECT_LE(area.x + area.width, 1366);
    EXPECT_LE(area.y + area.height, 768);
    EXPECT_LT(area.height, 768);
    EXPECT_GE(area.height, 700);
    EXPECT_EQ(area.width * 3, area.height * 4);
    // Centred.
    EXPECT_LE(std::abs((area.x + area.width / 2) - 683), 2);

    // 終了, the title's last button, is on the screen and opens the quit dialog.
    const OnScreen at = InWindow(area);
    ASSERT_LT(at.Y(TitleButtonY(kExit) + kTitleButtonHeight / 2), 768);
    if (!x.Click(at.X(TitleButtonX(kExit)), at.Y(TitleButtonY(kExit)))) GTEST_SKIP() << "no XTEST to click with";
    EXPECT_TRUE(program.Shows([&] { return x.Grab(g) && ShowsRatherThan(g, at, quit, title, &why); }))
        << why << program.Seen();
    RunResult r = program.End();
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(ScreenModeE2E, AWindowTheWindowManagerResizesShowsTheWholePictureAndClicksStillHit)
{
    gxtest::TestXServer x(1600, 1200);
    if (x.Display().empty()) GTEST_SKIP() << "no Xvfb";
    gxtest::ScreenGrab g;
    if (!x.Grab(g)) GTEST_SKIP() << "the screen cannot be grabbed (no X library)";
    const std::string manager = x.StartWindowManager();
    if (manager.empty()) GTEST_SKIP() << "no window manager is installed";
    SCOPED_TRACE(manager);
    DemoCopy demo;
    Shot title, settings;
    ASSERT_TRUE(Reference(demo, title, settings));

    WindowRun program(demo, x, TitleShown(demo));
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(Written(program, "shown.png")) << program.Seen();
    gxtest::WindowArea area;
    std::string why;
    ASSERT_TRUE(WindowShows(x, program.pid, title, settings, area, g, &why)) << why << program.Seen();

    struct Size
    {
        int32_t w, h;
    };
    // Wider than the picture (bars left and right), then taller (bars above and below); the
    // window's corner stays where it is, so both stay on the screen.
    for (const Size size : {Size{1250, 900}, Size{1050, 950}}) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        ASSERT_TRUE(x.ResizeWindowOf(program.pid, size.w, size.h));
        EXPECT_TRUE(program.Shows([&] {
            return x.WindowOf(program.pid, area) && area.width == size.w && area.height == size.h && x.Grab(g) &&
                   ShowsRatherThan(g, InWindow(area), title, settings, &why);
        })) << why << " at " << area.width << "x" << area.height << program.Seen();
        // The client area outside the picture is black.
        const OnScreen at = InWindow(area);
        ASSERT_LE(area.x + area.width, g.width);
        ASSERT_LE(area.y + area.height, g.height);
        for (int32_t py = area.y; py < area.y + area.height; py += 3)
            for (int32_t px = area.x; px < area.x + area.width; px += 3) {
                if (!at.picture.Contains(px, py)) {
                    ASSERT_EQ(g.At(px, py) & 0xFFFFFF, 0u) << px << "," << py;
                }
            }
    }
    // A click on a bar is no click; one on the settings button opens the settings.
    const OnScreen at = InWindow(area);
    ASSERT_GT(at.picture.top, area.y);
    if (!x.Click(at.X(TitleButtonX(kConfig)), (area.y + at.picture.top) / 2)) GTEST_SKIP() << "no XTEST to click with";
    // Half a second of frames: the click has been read by then.
    ASSERT_TRUE(WaitFrames(program.pid, 30)) << program.Seen();
    ASSERT_TRUE(x.Grab(g));
    EXPECT_TRUE(ShowsRatherThan(g, at, title, settings, &why)) << "after the click on the bar: " << why;
    ASSERT_TRUE(x.Click(at.X(TitleButtonX(kConfig)), at.Y(TitleButtonY(kConfig))));
    EXPECT_TRUE(program.Shows([&] { return x.Grab(g) && ShowsRatherThan(g, at, settings, title, &why); }))
        << why << program.Seen();
    RunResult r = program.End();
    EXPECT_EQ(r.status, 0) << r.err;
}

bool Has(const std::vector<std::string>& atoms, const char* atom)
{
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

std::string Describe(const gxtest::WindowArea& a, const std::vector<std::string>& atoms)
{
    std::string text = std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) + "x" +
                       std::to_string(a.height) + " [";
    for (const std::string& atom : atoms) text += " " + atom;
    return text + " ]";
}

// On openbox at 1366 x 768, a window the player maximised, or moved and resized, and then sent
// to full screen and back with F4 (real key presses), comes back as it was: maximised again
// (both states, the maximised size), or at its own size and place; the picture fills it anew.
TEST(ScreenModeE2E, AWindowComesBackFromFullScreenAsItWas)
{
    struct Case
    {
        const char* name;
        bool maximise;  // else moved and resized
    };
    for (const Case& c : {Case{"maximised", true}, Case{"moved and resized", false}}) {
        SCOPED_TRACE(c.name);
        gxtest::TestXServer x(1366, 768);
        if (x.Display().empty()) GTEST_SKIP() << "no Xvfb";
        gxtest::ScreenGrab g;
        if (!x.Grab(g)) GTEST_SKIP() << "the screen cannot be grabbed (no X library)";
        const std::string manager = x.StartWindowManager("openbox");
        if (manager.empty()) GTEST_SKIP() << "openbox is not installed";
        DemoCopy demo;
        Shot title, settings;
        ASSERT_TRUE(Reference(demo, title, settings));

        WindowRun program(demo, x, TitleShown(demo));
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(Written(program, "shown.png")) << program.Seen();
        gxtest::WindowArea area, opened;
        std::vector<std::string> state;
        std::string why;
        ASSERT_TRUE(WindowShows(x, program.pid, title, settings, opened, g, &why)) << why << program.Seen();

        const auto maximised = [&] {
            return x.WindowStateOf(program.pid, state) && Has(state, "_NET_WM_STATE_MAXIMIZED_VERT") &&
                   Has(state, "_NET_WM_STATE_MAXIMIZED_HORZ") && !Has(state, "_NET_WM_STATE_FULLSCREEN");
        };
        gxtest::WindowArea before;
        if (c.maximise) {
            ASSERT_TRUE(x.MaximizeWindowOf(program.pid));
            ASSERT_TRUE(program.Shows(
                [&] { return maximised() && x.WindowOf(program.pid, before) && before.width > opened.width; }))
                << Describe(before, state) << program.Seen();
        } else {
            ASSERT_TRUE(x.ResizeWindowOf(program.pid, 900, 500));
            ASSERT_TRUE(x.MoveWindowOf(program.pid, 40, 120));
            ASSERT_TRUE(program.Shows([&] {
                return x.WindowOf(program.pid, before) && before.width == 900 && before.height == 500 &&
                       before.x < opened.x && before.y > opened.y;
            })) << Describe(before, state) << program.Seen();
        }
        // Settled: the picture fills the window as it now is.
        ASSERT_TRUE(program.Shows([&] { return x.Grab(g) && ShowsRatherThan(g, InWindow(before), title, settings, &why); }))
            << why << program.Seen();

        if (!x.Key("F4")) GTEST_SKIP() << "no XTEST to press keys with";
        EXPECT_TRUE(program.Shows([&] {
            return x.WindowStateOf(program.pid, state) && Has(state, "_NET_WM_STATE_FULLSCREEN") &&
                   x.WindowOf(program.pid, area) && area.width == 1366 && area.height == 768;
        })) << "full screen: " << Describe(area, state) << program.Seen();
        ASSERT_TRUE(x.Key("F4"));
        const auto asBefore = [&] {
            return x.WindowStateOf(program.pid, state) && !Has(state, "_NET_WM_STATE_FULLSCREEN") &&
                   (!c.maximise || maximised()) && x.WindowOf(program.pid, area) && area.x == before.x &&
                   area.y == before.y && area.width == before.width && area.height == before.height;
        };
        EXPECT_TRUE(program.Shows(asBefore)) << "back: " << Describe(area, state) << ", before full screen "
                                             << Describe(before, {}) << program.Seen();
        EXPECT_TRUE(program.Shows([&] { return x.Grab(g) && ShowsRatherThan(g, InWindow(area), title, settings, &why); }))
            << why << program.Seen();
        RunResult r = program.End();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(Logged(demo, kRefused));
    }
}

std::string Describe(const gxtest::WindowArea& a)
{
    return std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) + "x" +
           std::to_string(a.height);
}

// Waits until the screen shows `want` rather than `other` and holds still: a screen fades in
// from the one before and takes no clicks until the fade is over, and the fade's last frames
// already look like `want` within the tolerance. Two grabs eight frames of the run apart that
// agree at every point compared cannot both lie inside a fade of that length, unless the later
// is its end.
bool ShowsSettled(const WindowRun& program, gxtest::ScreenGrab& g, const OnScreen& at, const Shot& want,
                  const Shot& other, std::string* why)
{
    const gxtest::TestXServer& x = *program.server;
    gxtest::ScreenGrab earlier;
    long earlierFrame = -1;  // the run's frame at the grab of `earlier`; -1: none yet
    return program.Shows([&] {
        const long frame = RunFrame(program.pid);
        if (!x.Grab(g) || !ShowsRatherThan(g, at, want, other, why)) {
            earlierFrame = -1;
            return false;
        }
        if (earlierFrame < 0) {
            earlier = g;
            earlierFrame = frame;
            return false;
        }
        if (frame < earlierFrame + 8) return false;
        for (uint32_t y = 4; y < 768; y += 8)
            for (uint32_t x0 = 4; x0 < 1024; x0 += 8) {
                const int32_t sx = at.X(x0 + 0.5), sy = at.Y(y + 0.5);
                if (!Near(g.At(sx, sy), earlier.At(sx, sy), 1)) {
                    *why = "still changing at logical " + std::to_string(x0) + "," + std::to_string(y);
                    earlier = g;
                    earlierFrame = frame;
                    return false;
                }
            }
        return true;
    });
}

bool Inside(const gxtest::WindowArea& inner, const gxtest::WindowArea& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// On openbox at 1366 x 768, a start whose kept option is full screen opens full screen. Back in
// a window, by F4 or by the settings' ウィンドウ button (real key presses and clicks), the window
// is placed by the rule a windowed start follows: with its frame inside the usable area, of the
// picture's shape, at the size and place a windowed start takes on the same screen.
TEST(ScreenModeE2E, AWindowThatStartedFullScreenComesBackInsideTheUsableArea)
{
    enum Back { kByF4, kBySettings };
    for (const Back back : {kByF4, kBySettings}) {
        SCOPED_TRACE(back == kByF4 ? "F4" : "settings, ウィンドウ");
        gxtest::TestXServer x(1366, 768);
        if (x.Display().empty()) GTEST_SKIP() << "no Xvfb";
        gxtest::ScreenGrab g;
        if (!x.Grab(g)) GTEST_SKIP() << "the screen cannot be grabbed (no X library)";
        const std::string manager = x.StartWindowManager("openbox");
        if (manager.empty()) GTEST_SKIP() << "openbox is not installed";
        DemoCopy demo;
        Shot title, settings;
        ASSERT_TRUE(Reference(demo, title, settings));
        gxtest::WindowArea usable, windowed, area, framed;
        ASSERT_TRUE(x.WorkArea(usable));
        std::vector<std::string> state;
        std::string why;

        // A windowed start on this screen: where the window must come back to.
        {
            WindowRun program(demo, x, TitleShown(demo));
            ASSERT_GT(program.pid, 0);
            ASSERT_TRUE(Written(program, "shown.png")) << program.Seen();
            ASSERT_TRUE(WindowShows(x, program.pid, title, settings, windowed, g, &why)) << why << program.Seen();
            ASSERT_TRUE(x.FramedWindowOf(program.pid, framed));
            EXPECT_TRUE(Inside(framed, usable)) << "windowed start: " << Describe(framed) << " in " << Describe(usable);
            EXPECT_EQ(program.End().status, 0);
        }
        // Full screen chosen and kept by a run before.
        Input in;
        in.SkipOpening().Key(40, "F4");
        ASSERT_EQ(demo.Play(in, 45).status, 0);

        WindowRun program(demo, x, TitleShown(demo));
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(Written(program, "shown.png")) << program.Seen();
        const OnScreen full{GxFitPresentRect(1024, 768, 1366, 768)};
        ASSERT_TRUE(program.Shows([&] {
            return x.WindowStateOf(program.pid, state) && Has(state, "_NET_WM_STATE_FULLSCREEN") &&
                   x.WindowOf(program.pid, area) && area.width == 1366 && area.height == 768;
        })) << "full screen: " << Describe(area, state) << program.Seen();
        // The title past its fade in from the opening: a click before that is not taken.
        ASSERT_TRUE(ShowsSettled(program, g, full, title, settings, &why)) << "full screen: " << why << program.Seen();

        if (back == kByF4) {
            if (!x.Key("F4")) GTEST_SKIP() << "no XTEST to press keys with";
        } else {
            if (!x.Click(full.X(TitleButtonX(kConfig)), full.Y(TitleButtonY(kConfig))))
                GTEST_SKIP() << "no XTEST to click with";
            ASSERT_TRUE(ShowsSettled(program, g, full, settings, title, &why)) << why << program.Seen();
            // The screen switch's ウィンドウ button (80 x 32 at 300, 120 of the system page).
            ASSERT_TRUE(x.Click(full.X(340), full.Y(136)));
        }
        // Settled in a window: the frame inside the usable area, the client area where a
        // windowed start put it.
        const bool settled = program.Shows([&] {
            return x.WindowStateOf(program.pid, state) && !Has(state, "_NET_WM_STATE_FULLSCREEN") &&
                   x.WindowOf(program.pid, area) && x.FramedWindowOf(program.pid, framed) && area.width == windowed.width &&
                   area.height == windowed.height && area.x == windowed.x && area.y == windowed.y;
        });
        EXPECT_TRUE(settled) << "back: " << Describe(area, state) << ", a windowed start: " << Describe(windowed)
                             << program.Seen();
        EXPECT_TRUE(Inside(framed, usable)) << "framed " << Describe(framed) << " in the usable " << Describe(usable);
        EXPECT_EQ(area.width * 3, area.height * 4) << Describe(area);
        EXPECT_TRUE(program.Shows([&] {
            return x.Grab(g) && ShowsRatherThan(g, InWindow(area), back == kByF4 ? title : settings,
                                                back == kByF4 ? settings : title, &why);
        })) << why << program.Seen();
        RunResult r = program.End();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(Logged(demo, kRefused));
    }
}

}  // namespace
