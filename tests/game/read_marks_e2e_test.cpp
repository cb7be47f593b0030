// Read marks across a patch, played by the program headless: a first play reads the demo's first
// lines, then a line is inserted above some of them and the story repacked with gxpack. The marks
// of the lines above the insertion stay (drawn in the colour of text read before, passed by skip);
// the inserted line and the lines from it down are unread: drawn as new text, and skip stops there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/game/save_e2e_util.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;
using namespace savee2e;

namespace {

namespace fs = std::filesystem;

// Pixels of the message text in the demo's colour of text read before, and in its colour of new
// text (the cores of the glyphs; their edges blend with the window).
int InkOf(const Shot& s, uint32_t colour)
{
    int n = 0;
    for (uint32_t y = kTextTop; y < kTextTop + kTextHeight; ++y)
        for (uint32_t x = kTextLeft; x < kTextLeft + kTextWidth; ++x) n += s.At(x, y) == colour;
    return n;
}
int ReadInk(const Shot& s) { return InkOf(s, 0xAAEEFFu); }
int NewInk(const Shot& s) { return InkOf(s, 0xFFFFFFu); }

TEST(ReadMarksE2E, ALineInsertedAboveReadLinesIsUnreadAndStopsTheSkipWhileTheLinesAboveStayRead)
{
    DemoCopy demo;
    auto shot = [&](const std::string& name) { return demo.root / (name + ".png"); };
    const fs::path main = demo.game / "scripts" / "main.txt";

    // The first play reads the first lines up to the fifth, then ends (the marks are kept).
    Input in;
    const int fifth = PlayToTheFifthLine(in);
    in.Shot(78, shot("first"));
    RunResult r = demo.Play(in, fifth + 5);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(demo.SaveFolder() / "permanent.dat"));

    // The patch: a spoken line between the second line and the message commands after it.
    std::string story;
    for (const std::string& line : ScriptLines(main)) {
        story += line + "\n";
        if (line.rfind("ルコ「この声、聞こえますか？", 0) == 0) story += "ルコ「パッチで差し込まれた一行です。」\n";
    }
    ASSERT_NE(story.find("差し込まれた"), std::string::npos);
    WriteFile(main, story);
    ASSERT_EQ(RunGxpack(demo.game), 0);

    // The second play: the first line as it stands, then skip from its button.
    in = Input();
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart)).Shot(78, shot("again"));
    in.Click(80, MesButtonX(kMesSkip), kMesButtonY).Shot(230, shot("skipped")).Shot(290, shot("stays"));
    // Clicks end the skip and go on: the next line (the first message command, whose mark was
    // cleared with the lines below the insertion) is new text too.
    in.Click(295, 512, 100).Click(320, 512, 100).Shot(400, shot("below"));
    r = demo.Play(in, 405);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>{});

    Shot first, again, skipped, stays, below;
    for (auto [name, s] : {std::pair{"first", &first}, {"again", &again}, {"skipped", &skipped}, {"stays", &stays},
                           {"below", &below}})
        ASSERT_TRUE(ReadShot(shot(name), *s)) << name << r.err;
    // The first line: new text on the first play (being revealed), read text on the second.
    EXPECT_GT(NewInk(first), 50);
    EXPECT_EQ(ReadInk(first), 0);
    EXPECT_GT(ReadInk(again), 300) << "a line above the insertion stays read";
    EXPECT_EQ(NewInk(again), 0);
    // Skip passed the read second line and stopped at the inserted one: new text, and it stays.
    EXPECT_GT(TextInkDiff(again, skipped), 1000) << "skip did not move on";
    EXPECT_GT(NewInk(skipped), 300) << "the inserted line is drawn as new text";
    EXPECT_EQ(ReadInk(skipped), 0);
    EXPECT_LT(TextInkDiff(skipped, stays), 10) << "skip passed the inserted line";
    // The line below the insertion, read on the first play, is new text again.
    EXPECT_GT(TextInkDiff(stays, below), 1000) << "the story goes on";
    EXPECT_GT(NewInk(below), 300);
    EXPECT_EQ(ReadInk(below), 0);
}

}  // namespace
