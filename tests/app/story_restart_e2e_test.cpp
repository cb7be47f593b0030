// A story stopped on a script error (a jump through a variable to a label no script declares,
// which the author's tool cannot follow) is played again by each way a story starts: the title
// reached through the settings and a new game, a slot loaded from the title or from the stopped
// story, the quick load, the scene replayed from the title's room (the story opened it). Each
// goes on past the line it starts at, with no error banner, and stops again on the same line
// with its error line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;

// A namespace of its own: the unity build batches this file with others.
namespace story_restart_e2e {

const char* const kStory =
    "GLOBAL INGAME dest = \"NOWHERE\"\n"
    "*MAIN\n"
    "rp.set(\"REPLAY1\")\n"
    "*REPLAY1\n"
    "fin(0)\n"
    "bg(\"sky\", 0)\n"
    "msg(\"一行目です。\")\n"
    "msg(\"二行目の文です。\")\n"
    "jump(dest)\n"
    "msg(\"ここには来ません。\")\n"
    "jumptotitle()\n";
// The error line the jump leaves, each time the story reaches it.
const std::vector<std::string> kErrors = {
    "err:[Script=\"main.txt\"/line=9] jump:飛び先のラベルが見つかりません[NOWHERE]",
    "err:[Script=\"main.txt\"/line=9] 関数実行時にエラーが発生したので停止します[builtin:jump]"};

// The error banner's corner: bright over the stopped story, dark on the title and the meadow.
int Banner(const Shot& s) { return s.Bright(0, 0, 400, 40); }
int TextInk(const Shot& s) { return s.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight); }

// A line of the story shows whole within 30 frames of its start (a line read before at once);
// a click on it goes on.
constexpr int kLineShown = 40;

// The title's start at 50 (the story runs from 75), the first line saved to slot 1 and
// quick-saved; the second line, and the click on it reaches the jump: the story stops. The shots
// "first", "second" and "stopped". Returns the frame from which the stopped story stands.
int PlayToTheStop(Input& in, const DemoCopy& demo)
{
    in = ToTheStory();
    in.Shot(75 + kLineShown, demo.root / "first.png");
    const int at = SaveToSlot1AndQuickSave(in, 75 + kLineShown);
    in.Click(at + 10, 512, 100).Shot(at + 10 + kLineShown, demo.root / "second.png");
    in.Click(at + 60, 512, 100).Shot(at + 100, demo.root / "stopped.png");
    return at + 110;
}

struct Way
{
    const char* name;
    // From the stopped story at `at`: the way that starts the story again, standing on the first
    // line by the frame returned. The title shot, when the way passes the title, at "title".
    int (*start)(Input& in, const DemoCopy& demo, int at);
    bool passesTitle;
};

// The settings' title button and yes: the title stands from the frame returned.
int ToTheTitle(Input& in, const DemoCopy& demo, int at)
{
    in.Click(at, MesButtonX(kMesConfig), kMesButtonY);
    in.Click(at + 50, 80 + 60, 700 + 20).Click(at + 85, kDialogYesX, kDialogButtonY);
    in.Shot(at + 170, demo.root / "title.png");
    return at + 175;
}

// On the load screen opened at `at`: slot 1 and yes; the loaded line stands from the frame
// returned.
int LoadSlot1At(Input& in, int at)
{
    in.Click(at + 45, PlateCenterX(0), PlateCenterY(0)).Click(at + 75, kDialogYesX, kDialogButtonY);
    return at + 140;
}

const Way kWays[] = {
    {"a new game from the title",
     [](Input& in, const DemoCopy& demo, int at) {
         at = ToTheTitle(in, demo, at);
         in.Click(at, TitleButtonX(kStart), TitleButtonY(kStart));
         return at + 25 + kLineShown;
     },
     true},
    {"slot 1 loaded from the title",
     [](Input& in, const DemoCopy& demo, int at) {
         at = ToTheTitle(in, demo, at);
         in.Click(at, TitleButtonX(kLoad), TitleButtonY(kLoad));
         return LoadSlot1At(in, at);
     },
     true},
    {"the scene replayed from the title's room",
     [](Input& in, const DemoCopy& demo, int at) {
         at = ToTheTitle(in, demo, at);
         in.Click(at, TitleButtonX(kReplay), TitleButtonY(kReplay));
         in.Click(at + 60, ReplayPlateX(0), ReplayPlateY(0));
         return at + 60 + 25 + kLineShown;
     },
     true},
    {"slot 1 loaded from the stopped story",
     [](Input& in, const DemoCopy&, int at) {
         in.Click(at, MesButtonX(kMesLoad), kMesButtonY);
         return LoadSlot1At(in, at);
     },
     false},
    {"the quick load from the stopped story",
     [](Input& in, const DemoCopy&, int at) {
         in.Click(at, MesButtonX(kMesQLoad), kMesButtonY);
         return at + 140;
     },
     false},
};

TEST(StoryRestartE2E, EveryWayAStoryStartsPlaysAgainAfterAnErrorStopAndStopsAgainOnTheSameLine)
{
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        DemoCopy demo;
        ReplaceDemoStory(demo, kStory);
        if (HasFatalFailure()) return;
        Input in;
        int at = PlayToTheStop(in, demo);
        at = way.start(in, demo, at);
        in.Shot(at, demo.root / "again.png");
        // The first line clicked on: the second shows; the click on it stops the story again.
        in.Click(at + 10, 512, 100).Shot(at + 10 + kLineShown, demo.root / "on.png");
        in.Click(at + 60, 512, 100).Shot(at + 100, demo.root / "stopped2.png");
        const RunResult r = demo.Play(in, at + 105);
        ASSERT_EQ(r.status, 0) << r.err;

        Shot first, second, stopped, again, on, stopped2;
        for (auto [name, s] : {std::pair{"first", &first}, {"second", &second}, {"stopped", &stopped},
                               {"again", &again}, {"on", &on}, {"stopped2", &stopped2}})
            ASSERT_TRUE(ReadShot(demo.root / (std::string(name) + ".png"), *s)) << name << "\n" << r.err;
        EXPECT_GT(Banner(stopped), 200) << "the first stop shows the banner";
        EXPECT_EQ(Banner(first), 0);
        if (way.passesTitle) {
            Shot title;
            ASSERT_TRUE(ReadShot(demo.root / "title.png", title));
            EXPECT_EQ(title.At(TitleButtonX(kStart), kTitleButtonTop - 20) & 0xFFFFFFu, kTitleColor & 0xFFFFFFu)
                << "back on the title";
            EXPECT_EQ(Banner(title), 0) << "the title shows no banner";
        }
        // The story stands again on its first line, which is its first line as first shown (the
        // colour of text read before aside), and no banner.
        EXPECT_EQ(Banner(again), 0);
        EXPECT_GT(TextInk(again), 200) << "the first line shows again";
        EXPECT_LT(Changed(first, again, kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight),
                  Changed(first, second, kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight))
            << "the first line, not another";
        // It goes on to the second line, and stops again on the jump with its own line.
        EXPECT_EQ(Banner(on), 0);
        EXPECT_GT(Changed(again, on, kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 200)
            << "the story goes on";
        EXPECT_GT(Banner(stopped2), 200) << "the second stop shows the banner";
        std::vector<std::string> twice = kErrors;
        twice.insert(twice.end(), kErrors.begin(), kErrors.end());
        EXPECT_EQ(demo.ErrorLog(), twice);
    }
}

}  // namespace story_restart_e2e
