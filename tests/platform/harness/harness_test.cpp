// The headless harness: its environment settings, the input script and the PNG it writes.
#include <SDL2/SDL.h>
#include <png.h>

#include <cstdio>

#include "platform/harness/GxHeadless.h"
#include "tests/app/core_test_util.h"

using namespace coretest;

namespace {

TEST(CoreHarness, OptionsFromTheEnvironment)
{
    {
        // All six settings are set together, with both GX_HEADLESS and GX_UNPACED on, so unpacing
        // is kept here; the last block shows it dropped once a window is used.
        ScopedEnv h("GX_HEADLESS", "1"), u("GX_UNPACED", "1"), n("GX_EXIT_AFTER_FRAMES", "12"),
            s("GX_SCREENSHOT", "/tmp/x.png"), i("GX_INPUT_SCRIPT", "in.txt"), w("GX_HOLD_FRAME", "7");
        GxHarnessOptions o;
        std::string error;
        ASSERT_TRUE(GxReadHarnessOptions(o, error));
        EXPECT_TRUE(o.headless);
        EXPECT_TRUE(o.unpaced);
        EXPECT_EQ(o.exitAfterFrames, 12u);
        EXPECT_EQ(o.holdFrame, 7u);
        EXPECT_EQ(o.screenshotPath, "/tmp/x.png");
        EXPECT_EQ(o.inputScriptPath, "in.txt");
        // GX_PROGRESS is not among the names set in this block, so the progress path stays empty.
        EXPECT_TRUE(o.progressPath.empty());
    }
    {
        ScopedEnv p("GX_PROGRESS", "/tmp/progress");
        GxHarnessOptions o;
        std::string error;
        ASSERT_TRUE(GxReadHarnessOptions(o, error));
        EXPECT_EQ(o.progressPath, "/tmp/progress");
    }
    // Both frame counts reject zero, a sign, trailing text and 99999999999, which is past the
    // largest uint32_t (4294967295); the error must quote both the variable's name and the value
    // it refused.
    for (const char* name : {"GX_EXIT_AFTER_FRAMES", "GX_HOLD_FRAME"}) {
        for (const char* bad : {"0", "-3", "12x", "99999999999"}) {
            ScopedEnv n(name, bad);
            GxHarnessOptions o;
            std::string error;
            EXPECT_FALSE(GxReadHarnessOptions(o, error)) << name << "=" << bad;
            EXPECT_NE(error.find(name), std::string::npos) << error;
            EXPECT_NE(error.find(bad), std::string::npos) << error;
        }
    }
    // The frame report: on or off, and a number names the frame the longest frame is timed from.
    const struct { const char* value; bool on; uint32_t from; } reports[] = {
        {"1", true, 1}, {"0", false, 1}, {"100", true, 100}, {"yes", true, 1},
    };
    // "1" turns the report on from frame 1, "0" turns it off, "100" turns it on from frame 100,
    // and a non-number such as "yes" still turns it on from frame 1.
    for (const auto& r : reports) {
        ScopedEnv f("GX_FRAME_REPORT", r.value);
        GxHarnessOptions o;
        std::string error;
        ASSERT_TRUE(GxReadHarnessOptions(o, error)) << r.value;
        EXPECT_EQ(o.reportFrames, r.on) << r.value;
        EXPECT_EQ(o.reportFramesFrom, r.from) << r.value;
    }
    {
        // A display is named and headless is not asked for: a window, paced by the clock.
        ScopedEnv h("GX_HEADLESS", "0"), d("DISPLAY", ":0"), u("GX_UNPACED", "1");
        // GX_HEADLESS=0 with DISPLAY named gives a window, and the next read then reports unpaced
        // false even though GX_UNPACED is 1.
        EXPECT_FALSE(GxIsHeadless());
        GxHarnessOptions o;
        std::string error;
        ASSERT_TRUE(GxReadHarnessOptions(o, error));
        EXPECT_FALSE(o.unpaced);
    }
}

// Frames are counted from 0: with exitAfterFrames 3, quit is asked during frame 2, the third
// frame, so frames 0, 1 and 2 run; with 1 it is asked at frame 0, and 0 means no limit.
TEST(CoreHarness, QuitIsRequestedSoThatExactlyTheFramesAskedRun)
{
    GxHarnessOptions o;
    o.exitAfterFrames = 3;
    GxHarness h(o, nullptr);
    EXPECT_FALSE(h.ShouldRequestQuit(0));
    EXPECT_FALSE(h.ShouldRequestQuit(1));
    EXPECT_TRUE(h.ShouldRequestQuit(2));
    o.exitAfterFrames = 1;
    EXPECT_TRUE(GxHarness(o, nullptr).ShouldRequestQuit(0));
    o.exitAfterFrames = 0;
    EXPECT_FALSE(GxHarness(o, nullptr).ShouldRequestQuit(0));
}

TEST(CoreHarness, InputScriptParsesEveryEventInFrameOrderFrame0BeingTheStartUp)
{
    // The lines are out of frame order, with comments, a blank line and a trailing comment among
    // them; the parser must drop those and order the events by frame.
    const std::string script =
        "# a comment\n"
        "\n"
        "5 move 512 384.5\n"
        "2 click left 10 20   # trailing comment\n"
        "3 key Return\n"
        "3 keydown Left Ctrl\n"
        "4 keyup left ctrl\n"
        "6 wheel -2 100 50\n"
        "6 wheel 1\n"
        "7 down right 1 2\n"
        "7 up middle 3 4\n"
        "9 close\n"
        "0 close\n";
    std::vector<GxInputScriptEvent> ev;
    std::string error;
    ASSERT_TRUE(GxParseInputScript(script, ev, error)) << error;
    using K = GxInputScriptEvent::Kind;
    struct Want
    {
        uint32_t frame;
        K kind;
    };
    // Frame 0 is the start-up's: its events go out while the game loads.
    const Want want[] = {{0, K::Close}, {2, K::Down},  {2, K::Up},    {3, K::KeyDown}, {3, K::KeyUp},
                         {3, K::KeyDown}, {4, K::KeyUp}, {5, K::Move},  {6, K::Wheel},   {6, K::Wheel},
                         {7, K::Down},  {7, K::Up},    {9, K::Close}};
    ASSERT_EQ(ev.size(), std::size(want));
    for (size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i].frame, want[i].frame) << i;
        EXPECT_EQ(ev[i].kind, want[i].kind) << i;
    }
    // ev[1] is the Down half of "2 click left 10 20", so it carries both the button and the
    // position.
    EXPECT_EQ(ev[1].button, SDL_BUTTON_LEFT);
    EXPECT_FLOAT_EQ(ev[1].x, 10.0f);
    EXPECT_EQ(ev[3].keycode, SDLK_RETURN);
    EXPECT_EQ(ev[3].scancode, SDL_SCANCODE_RETURN);
    EXPECT_EQ(ev[5].keycode, SDLK_LCTRL);
    // "left ctrl" in lower case must give the same key as "Left Ctrl".
    EXPECT_EQ(ev[6].keycode, SDLK_LCTRL) << "names in any case";
    EXPECT_FLOAT_EQ(ev[7].y, 384.5f);
    EXPECT_EQ(ev[8].notches, -2);
    EXPECT_TRUE(ev[8].hasPosition);
    // "6 wheel 1" gives only a notch count, so that event has no position.
    EXPECT_FALSE(ev[9].hasPosition);
    EXPECT_EQ(ev[10].button, SDL_BUTTON_RIGHT);
    EXPECT_EQ(ev[11].button, SDL_BUTTON_MIDDLE);

    const struct
    {
        const char* text;
        const char* error;
    } bad[] = {
        {"move 1 2\n", "line 1: a frame number"},
        {"-1 move 1 2\n", "line 1: a frame number"},
        {"0 screenshot a.png\n", "line 1: screenshot needs a frame from 1"},
        {"0 look a.png\n", "line 1: look needs a frame from 1"},
        {"1 move 1\n", "line 1: move needs"},
        {"\n1 move 1 y\n", "line 2: move needs"},
        {"1 click up 1 2\n", "line 1: click needs left"},
        {"1 key NoSuchKey\n", "line 1: unknown key"},
        {"1 key\n", "line 1: unknown key"},
        {"1 wheel 0\n", "line 1: wheel needs"},
        {"1 wheel 1.5\n", "line 1: wheel needs"},
        {"1 close now\n", "line 1: close takes"},
        {"1 jump\n", "line 1: unknown event \"jump\""},
    };
    for (const auto& b : bad) {
        // The output is given a leftover event first, so the check below proves that a failed
        // parse leaves the vector empty.
        ev.assign(1, GxInputScriptEvent());
        EXPECT_FALSE(GxParseInputScript(b.text, ev, error)) << b.text;
        // rfind with start 0 only matches at position 0, so this checks that the error begins with
        // the expected text.
        EXPECT_EQ(error.rfind(b.error, 0), 0u) << error;
        EXPECT_TRUE(ev.empty());
    }
}

TEST(CoreHarness, ScreenshotEventsNameAFileAndAreTakenAfterTheirFrameNotPushed)
{
    std::vector<GxInputScriptEvent> ev;
    std::string error;
    // The path is the rest of the line with its inner blank kept, while the trailing comment and
    // the blanks before it are dropped. The move on frame 1 sorts first, so the screenshot is
    // ev[1].
    ASSERT_TRUE(GxParseInputScript("3 screenshot shots/my title.png  # comment\n1 move 1 2\n", ev, error)) << error;
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[1].kind, GxInputScriptEvent::Kind::Screenshot);
    EXPECT_EQ(ev[1].frame, 3u);
    EXPECT_EQ(ev[1].path, "shots/my title.png") << "the rest of the line, blanks kept";
    EXPECT_FALSE(GxParseInputScript("1 screenshot\n", ev, error));
    EXPECT_EQ(error.rfind("line 1: screenshot needs", 0), 0u) << error;

    TempGame game;
    WriteFile(game.root / "input.txt", "2 screenshot a.png\n2 screenshot b.png\n4 screenshot c.png\n2 move 5 5\n");
    GxHarnessOptions options;
    options.inputScriptPath = (game.root / "input.txt").string();
    GxHarness harness(options, nullptr);
    ASSERT_TRUE(harness.Load(error)) << error;
    // Screenshots are not input events, so of the four script lines only the move is counted.
    EXPECT_EQ(harness.GetEventCount(), 1u) << "only the move is input";
    // Two screenshots on one frame are both kept, in file order.
    EXPECT_EQ(harness.ScreenshotsAfter(2), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(harness.ScreenshotsAfter(4), (std::vector<std::string>{"c.png"}));
    EXPECT_TRUE(harness.ScreenshotsAfter(3).empty());
    EXPECT_TRUE(harness.CapturesFrame(2)) << "a screenshot's frame is drawn";

    // A look is a screenshot whose frame is left as the program leaves it.
    WriteFile(game.root / "looks.txt", "5 look d.png\n6 look e.png\n6 screenshot f.png\n");
    options.inputScriptPath = (game.root / "looks.txt").string();
    GxHarness looks(options, nullptr);
    ASSERT_TRUE(looks.Load(error)) << error;
    EXPECT_EQ(looks.ScreenshotsAfter(5), (std::vector<std::string>{"d.png"}));
    // A look on its own does not make its frame drawn; frame 6 is drawn only because f.png is a
    // screenshot.
    EXPECT_FALSE(looks.CapturesFrame(5));
    EXPECT_EQ(looks.ScreenshotsAfter(6), (std::vector<std::string>{"e.png", "f.png"}));
    EXPECT_TRUE(looks.CapturesFrame(6)) << "drawn for the screenshot beside the look";
    EXPECT_FALSE(GxParseInputScript("1 look\n", ev, error));
    EXPECT_EQ(error.rfind("line 1: look needs", 0), 0u) << error;
}

// The progress file: one line of a fixed width, rewritten in place at every step, with the frame
// begun last; a link at its name is refused.
TEST(CoreHarness, ProgressIsOneLineRewrittenAtEveryStep)
{
    TempGame game("");
    GxHarnessOptions options;
    options.progressPath = (game.root / "progress").string();
    std::string error, line;
    {
        GxHarness harness(options, nullptr);
        ASSERT_TRUE(harness.Load(error)) << error;
        ASSERT_TRUE(ReadFile(game.root / "progress", line));
        // Load writes the first line itself, so "start" already counts as step 1 at frame 0.
        EXPECT_EQ(line.rfind("0 frame, 1 steps, at start ", 0), 0u) << line;
        const size_t width = line.size();
        EXPECT_EQ(line.back(), '\n');
        // Counting steps: start is 1, GxLoadGlobalGameData is 2 and Present is 3, so BeginFrame
        // sets the frame without adding a step.
        harness.NoteStep("GxLoadGlobalGameData");
        harness.BeginFrame(12, 0);
        harness.NoteStep("Present");
        ASSERT_TRUE(ReadFile(game.root / "progress", line));
        EXPECT_EQ(line.rfind("12 frame, 3 steps, at Present ", 0), 0u) << line;
        // The line is padded to a fixed width, so a later, shorter step name still overwrites
        // every byte of the earlier line.
        EXPECT_EQ(line.size(), width) << "a shorter step leaves nothing of the longer one before it";
    }

    const std::filesystem::path target = game.root / "elsewhere";
    WriteFile(target, "kept");
    // A symbolic link stands at the progress path; Load must refuse it, name the path in its
    // error, and leave the link's target unwritten.
    std::filesystem::create_symlink(target, game.root / "link");
    options.progressPath = (game.root / "link").string();
    GxHarness linked(options, nullptr);
    EXPECT_FALSE(linked.Load(error));
    EXPECT_NE(error.find(options.progressPath), std::string::npos) << error;
    ASSERT_TRUE(ReadFile(target, line));
    EXPECT_EQ(line, "kept");
}

TEST(CoreHarness, ScreenshotIsAnRgbPngOfThePicture)
{
    TempGame g("");
    // The refusals below log: keep their lines in the temporary folder.
    const std::u16string savedLog = GxGetLogPath(GxLogFile::Error);
    // The error log is pointed into the temporary folder and restored at the end, so the refusals
    // below log there.
    GxSetErrorLogPath(GxUtf8ToWide((g.root / "error.log").string()));
    const std::string path = (g.root / "shot.png").string();
    // Each pixel gives red, green and blue from bits 16-23, 8-15 and 0-7, and its top byte is
    // dropped: 0x80405060 becomes 40 50 60 and 0x00FFFFFF becomes FF FF FF.
    std::vector<uint32_t> pixels = {0xFF102030, 0x80405060, 0x00FFFFFF, 0xFF000000, 0xFFFF0000, 0xFF00FF00};
    ASSERT_TRUE(GxWritePngRgb(path, 3, 2, pixels));

    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
    EXPECT_EQ(img.width, 3u);
    EXPECT_EQ(img.height, 2u);
    // The file must hold no alpha channel at all.
    EXPECT_EQ(img.format & PNG_FORMAT_FLAG_ALPHA, 0u);
    // RGB is asked for on reading, so the buffer is 3 × 2 pixels × 3 bytes = 18 bytes.
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr));
    const std::vector<uint8_t> want = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xFF, 0xFF, 0xFF,
                                       0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00};
    EXPECT_EQ(rgb, want);

    // 4 × 2 needs 8 pixels but only 6 are given, so the write is refused.
    EXPECT_FALSE(GxWritePngRgb(path, 4, 2, pixels)) << "size and pixels disagree";
    // A directory that does not exist makes the write fail.
    EXPECT_FALSE(GxWritePngRgb((g.root / "no" / "such" / "x.png").string(), 3, 2, pixels));
    std::string log;
    // The refusals must have written the error log.
    EXPECT_TRUE(ReadFile(g.root / "error.log", log));
    GxSetErrorLogPath(savedLog);
}

}  // namespace
