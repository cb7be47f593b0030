// What the package writer lets through as a warning, play gets past as the warning says; and a
// story that stops with nothing left to run (a return() after a jump, exit(), the script's end)
// stops on a script error, with its banner and its line in the error log.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"
#include "tests/tools/gxpack_run.h"

using namespace coretest;
using namespace gxdemo;

namespace package_checks_e2e {

namespace fs = std::filesystem;

// A story of its own in place of the demo's: the labels the demo's tables name (the battle map's
// buttons, the replayed scene) stand in a script beside it, as gxpack wants every one declared.
void WriteStory(const DemoCopy& demo, const std::string& story)
{
    WriteFile(demo.game / "scripts/main.txt", story);
    WriteFile(demo.game / "scripts/tables.txt", TableLabelsScript(story));
}

TEST(PackageChecksE2E, EveryWarnedLinePlaysOnAsTheWarningSays)
{
    DemoCopy demo;
    // Music, a sound, a voice, a background and an event picture that are not there, two lines
    // meant as commands that play shows as dialogue, a spoken line with an ASCII speaker (a
    // statement), bare words where play goes on with an empty text and a number where a background
    // is looked up; then the town, a last line and a wait no input ends (the story is not over
    // when the shot is taken).
    WriteStory(demo,
              "*MAIN\n"
              "fin(0)\n"
              "bgm(\"demo_thme\")\n"
              "se(\"chme\")\n"
              "vo(\"ruko_hallo\")\n"
              "bg(\"skyy\", 0)\n"
              "ev(\"ev_dmeo\", 0)\n"
              "ルコ.alpha(128)\n"
              "\u3000wa.click()\n"
              "Ruko「こんにちは」\n"
              "bgm(demo_theme)\n"
              "jumpif(1, OTHER, \"\")\n"
              "bg(3, 0)\n"
              "bg(\"town\", 0)\n"
              "msg(\"おわり\")\n"
              "wa.time(600000, 0, 0)\n"
              "jumptotitle()\n");
    const ToolRun said = RunPack(demo.game);
    ASSERT_EQ(said.status, 0) << said.output;
    EXPECT_EQ(Count(said.output, ": warning: "), 11u) << said.output;
    EXPECT_EQ(Count(said.output, ": error: "), 0u) << said.output;
    for (const char* line : {":3: warning: bgm: no music \"demo_thme\"", ":4: warning: se: no sound effect \"chme\"",
                             ":5: warning: vo: no voice \"ruko_hallo\"", ":6: warning: bg: no background picture \"skyy\"",
                             ":7: warning: ev: no event picture \"ev_dmeo\"", ":8: warning: this line starts with the character ルコ",
                             ":9: warning: this line starts with blanks and the command wa.click",
                             ":10: warning: this line starts with the ASCII word Ruko", ":11: warning: bgm: demo_theme is a bare word",
                             ":12: warning: jumpif: OTHER is a bare word", ":13: warning: bg: a number, 3, where a background"})
        EXPECT_NE(said.output.find(line), std::string::npos) << line << "\n" << said.output;

    // The two dialogue lines wait for a click each; the story then reaches the town.
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    for (int f = 110; f < 260; f += 30) in.Click(f, 512, 100);
    in.Shot(105, demo.root / "dialogue.png").Shot(300, demo.root / "town.png");
    const RunResult r = demo.Play(in, 305);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& line : demo.ErrorLog())
        EXPECT_EQ(line.rfind("err:", 0), std::string::npos) << "nothing stopped the story: " << line;
    Shot shot;
    ASSERT_TRUE(ReadShot(demo.root / "town.png", shot));
    const uint32_t sky = shot.At(20, 100);
    EXPECT_GT(sky >> 16 & 0xFF, 60u) << "the town at dusk stands, past every warned line: " << Hex(sky);
    EXPECT_LT(sky >> 8 & 0xFF, 110u) << "the town at dusk, not the blue sky: " << Hex(sky);
    EXPECT_GT(shot.Bright(70, 595, 160, 625), 50) << "its last line stands in the window";
    // The line meant as a layer operation is shown as dialogue, as the warning said.
    Shot dialogue;
    ASSERT_TRUE(ReadShot(demo.root / "dialogue.png", dialogue));
    EXPECT_GT(dialogue.Bright(70, 595, 230, 625), 50);
    // The event picture that is not there: its layer shows the missing-picture mark.
    const uint32_t mark = dialogue.At(30, 30);
    EXPECT_TRUE((mark >> 16 & 0xFF) > 200 && (mark >> 8 & 0xFF) < 60 && (mark & 0xFF) > 200) << Hex(mark);
}

// The ways a story stops with nothing left to run, while the main play screen waits for it: each is
// a script error at its line (one line in the error log, the banner over the story). gxpack warns
// of a jump that leads to a return() where it may run with no call active (here it runs both inside
// a call and without one), and refuses exit() and the script's end that only the story reaches
// (play stops there every time): those are played from a package made without its checks.
TEST(PackageChecksE2E, AStoryThatStopsWithNothingToRunStopsOnAScriptErrorAtItsLine)
{
    const struct
    {
        const char* name;
        const char* story;
        std::string warning;  // what gxpack says, each line after its file's name
        std::string error;    // the error log's line, its start
        int status = 0;       // gxpack's
    } cases[] = {
        {"a return() after a jump",
         "*MAIN\nfin(0)\nbg(\"town\", 0)\ncall(\"HOP\")\njump(\"HOP\")\n*HOP\njump(\"SIDE\")\n*SIDE\nx = 1\nreturn()\n",
         "main.txt:7: warning: jump: the block at *SIDE ends in return() (line 10), which has no call to return to when "
         "this jump runs with no call active: play then stops the story there (call(\"SIDE\") returns); gxpack cannot "
         "tell whether it does: this jump also runs inside a call\n",
         "err:[Script=\"main.txt\"/line=10] 戻り先のないreturnです"},
        {"exit()", "*MAIN\nfin(0)\nbg(\"town\", 0)\nIF (1) { exit() }\n",
         "main.txt:4: error: exit() ends the script with nothing left to run: play stops the story here, with the error "
         "banner (end a story with jumptotitle(); a replayed scene may end so)\n"
         // The IF may be passed over, and the script ends there.
         "main.txt:4: error: the story runs past the script's last line here, with nothing left to run: play stops the "
         "story here, with the error banner (end a story with jumptotitle() or a jump)\n",
         "err:[Script=\"main.txt\"/line=4] exitでスクリプトが終わり", 1},
        {"the script's end", "*MAIN\nfin(0)\nbg(\"town\", 0)\nx = 1\n",
         "main.txt:4: error: the story runs past the script's last line here, with nothing left to run: play stops the "
         "story here, with the error banner (end a story with jumptotitle() or a jump)\n",
         "err:[Script=\"main.txt\"/line=4] スクリプトの終わりに達し", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemoCopy demo;
        WriteStory(demo, c.story);
        const ToolRun said = RunPack(demo.game);
        ASSERT_EQ(said.status, c.status) << said.output;
        std::string output = said.output;
        const std::string folder = (demo.game / "scripts").string() + "/";
        for (size_t at; (at = output.find(folder)) != std::string::npos;) output.erase(at, folder.size());
        EXPECT_EQ(output, c.warning);
        if (c.status != 0) ReplaceDemoStoryUnchecked(demo, c.story);

        const fs::path shot = demo.root / "stopped.png";
        const MeasuredRun m = PlayStartShotAndQuit(demo, shot, 110, 120, 150, 400);
        ASSERT_EQ(m.run.status, 0) << m.run.err;
        EXPECT_GT(m.frames, 150) << "the loop went on after the error and the quit dialog ended the program";
        const std::vector<std::string> errors = demo.ErrorLog();
        ASSERT_EQ(errors.size(), 1u) << m.run.err;
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
        // The error banner lies over the top left of the stopped story.
        Shot s;
        ASSERT_TRUE(ReadShot(shot, s)) << m.run.err;
        EXPECT_GT(s.Bright(0, 0, 400, 40), 200);
    }
}

// A copy of the demo with a story of its own, which neither opens the battle map nor marks a
// replayed scene, packs with a warning for each label of the demo's tables it leaves out and plays:
// its sky shows under its first message. The same story without fin() packs with a warning naming
// that line, and plays on a black screen, as the warning says.
TEST(PackageChecksE2E, AStoryOfItsOwnPacksAndPlaysAndWithoutFinItIsDark)
{
    for (const bool fadesIn : {true, false}) {
        SCOPED_TRACE(fadesIn ? "with fin()" : "without fin()");
        DemoCopy demo;
        // The demo's tables, and no script that declares their labels.
        WriteFile(demo.game / "scripts/main.txt", std::string("*MAIN\n") + (fadesIn ? "fin(0)\n" : "") +
                                                      "bg(\"sky\", 0)\nmsg(\"はじまり\")\nwa.time(600000, 0, 0)\njumptotitle()\n");
        const ToolRun said = RunPack(demo.game);
        ASSERT_EQ(said.status, 0) << said.output;
        EXPECT_EQ(Count(said.output, ": error: "), 0u) << said.output;
        for (const char* label : {"\"REPLAY1\"", "\"BMAP_EAST\"", "\"BMAP_WEST\""})
            EXPECT_NE(said.output.find(label), std::string::npos) << label << "\n" << said.output;
        const std::string dark = "main.txt:3: warning: msg shows text before any fin() on the story's way from *MAIN";
        EXPECT_EQ(said.output.find(dark) != std::string::npos, !fadesIn) << said.output;
        EXPECT_EQ(Count(said.output, ": warning: "), fadesIn ? 3u : 4u) << said.output;

        Input in;
        in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
        in.Shot(160, demo.root / "first.png");
        const RunResult r = demo.Play(in, 165);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& line : demo.ErrorLog())
            EXPECT_EQ(line.rfind("err:", 0), std::string::npos) << "nothing stopped the story: " << line;
        Shot shot;
        ASSERT_TRUE(ReadShot(demo.root / "first.png", shot));
        const uint32_t sky = shot.At(20, 100);
        if (fadesIn) EXPECT_GT(sky & 0xFF, 150u) << "the sky stands: " << Hex(sky);
        else EXPECT_LT(sky & 0xFF, 20u) << "the screen is still faded out: " << Hex(sky);
    }
}

}  // namespace package_checks_e2e
