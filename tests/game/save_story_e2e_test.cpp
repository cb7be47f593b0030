// Saves across a story change, played by the program headless: a copy of the demo saved in three
// slots (an early line, a later one, a line of a called label) and a quick save (in the called
// label), then per row a change to the story repacked with gxpack, and the loads that must pass
// or be refused. A save stands on its scripts' code up to the line of each block of its stack:
// changes below every such line keep it, changes above one refuse it, with the marked plate and
// the words of a changed story.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/game/save_e2e_util.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;
using namespace savee2e;

namespace {

namespace fs = std::filesystem;

// The demo's story with a called label (where the quick save and slot 3 stand), called after the
// line that leads to the town: ahead of the story with a declaration above everything, or after
// the story.
enum class Aside { Ahead, After };
std::string StoryWithACall(const fs::path& main, Aside where)
{
    const std::string aside = "*ASIDE\nルコ「ちょっと寄り道をします。」\nreturn()\n";
    std::string story;
    for (const std::string& line : ScriptLines(main)) {
        story += line + "\n";
        if (line == "ルコ「では、場所を変えてみましょう。」") story += "call(\"ASIDE\")\n";
    }
    return where == Aside::Ahead ? "GLOBAL visits = 0\n" + aside + story : story + aside;
}

// From a line standing at `at`: the save screen, the plate, yes, back to the story.
void SaveToSlot(Input& in, int at, int plate)
{
    in.Click(at + 5, MesButtonX(kMesSave), kMesButtonY);
    in.Click(at + 50, PlateCenterX(plate), PlateCenterY(plate)).Click(at + 80, kDialogYesX, kDialogButtonY);
    in.Click(at + 100, 512, 384, "right");
}

// Saves in slots 1 to 3 (shots "saved0" to "saved2"): the fifth line (a message command), the
// spoken line after the shake, the called label's spoken line. The story stands again at 780.
template <typename ShotPath>
void SaveAtThreeLines(Input& in, ShotPath shot)
{
    const int fifth = PlayToTheFifthLine(in);
    in.Shot(fifth, shot("saved0"));
    SaveToSlot(in, fifth, 0);
    in.Click(400, 512, 100).Shot(480, shot("saved1"));
    SaveToSlot(in, 480, 1);
    in.Click(630, 512, 100).Click(660, 512, 100).Shot(680, shot("saved2"));
    SaveToSlot(in, 680, 2);
}

// From a line standing at `at`: slot k from the load screen, then yes to its question, or for a
// plate marked changed no question (its refusal comes at the click); the answer's shot at
// at + 90; a refusal's dialog OK and back to the story; the story's shot at at + 150.
template <typename ShotPath>
void LoadSlot(Input& in, int at, int k, bool loads, ShotPath shot)
{
    in.Click(at, MesButtonX(kMesLoad), kMesButtonY).Shot(at + 37, shot("plates" + std::to_string(k)));
    in.Click(at + 40, PlateCenterX(k), PlateCenterY(k));
    if (loads) in.Click(at + 70, kDialogYesX, kDialogButtonY);
    in.Shot(at + 90, shot("answer" + std::to_string(k)));
    if (!loads) in.Click(at + 95, kDialogOkX, kDialogButtonY).Click(at + 110, 512, 384, "right");
    in.Shot(at + 150, shot("back" + std::to_string(k)));
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct StoryCase
{
    const char* name;
    // The next story from the saved one; side, the other script's text, when it changes.
    std::string (*change)(const std::string& story);
    const char* side;
    bool loads[4];  // slots 1 to 3, then the quick save
};

std::string Same(const std::string& story) { return story; }

const StoryCase kCases[] = {
    {"CommentAtTheEnd", [](const std::string& s) { return s + "// A note at the end.\n"; }, nullptr,
     {true, true, true, true}},
    {"LastMessageChanged",
     [](const std::string& s) {
         return Replaced(s, "デモはここまでです。", "デモはここでおしまいです。");
     },
     nullptr, {true, true, true, true}},
    // The shake lies between the first save's line and the second's; the called label's saves
    // stand on the call below it too.
    {"LineBetweenTwoSavesChanged", [](const std::string& s) { return Replaced(s, "shake(800, 12, 0)", "shake(800, 6, 0)"); },
     nullptr, {true, false, false, false}},
    {"LineAboveAllSavesChanged", [](const std::string& s) { return Replaced(s, "GLOBAL visits = 0", "GLOBAL visits = 1"); },
     nullptr, {false, false, false, false}},
    // Jumps find their labels by name when they run: a target moved below the saves keeps them.
    {"LabelMovedBelowTheSaves",
     [](const std::string& s) {
         const std::string ending = "*ENDING\n";
         const size_t at = s.find(ending);
         const std::string block = s.substr(at);
         return Replaced(s.substr(0, at), "*BMAP_EAST\n", block + "*BMAP_EAST\n");
     },
     nullptr, {true, true, true, true}},
    {"AnotherScriptChanged", Same, "*SIDE\nルコ「寄り道は、少し長くなりました。」\njumptotitle()\n", {true, true, true, true}},
};

class SaveStoryE2E : public ::testing::TestWithParam<StoryCase>
{
};

TEST_P(SaveStoryE2E, ASaveLoadsExactlyWhenTheCodeItStandsOnIsUnchanged)
{
    const StoryCase& c = GetParam();
    DemoCopy demo;
    auto shot = [&](const std::string& name) { return demo.root / (name + ".png"); };
    const fs::path scripts = demo.game / "scripts";
    const std::string story = StoryWithACall(scripts / "main.txt", Aside::Ahead);
    WriteFile(scripts / "main.txt", story);
    WriteFile(scripts / "side.txt", "*SIDE\nルコ「ここは寄り道です。」\njumptotitle()\n");
    ASSERT_EQ(RunGxpack(demo.game), 0);

    // The three slots, and the quick save in the called label.
    Input in;
    SaveAtThreeLines(in, shot);
    in.Click(830, MesButtonX(kMesQSave), kMesButtonY);
    RunResult r = demo.Play(in, 850);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(demo.ErrorLog().empty()) << demo.ErrorLog()[0];
    const char* files[] = {"gamedata001.gd", "gamedata002.gd", "gamedata003.gd", "gamedata_quick.gd"};
    std::string saved[4];
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(ReadFile(demo.SaveFolder() / files[i], saved[i])) << files[i];
    Shot savedShot[3];
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ReadShot(shot("saved" + std::to_string(i)), savedShot[i]));
    EXPECT_GT(TextDiff(savedShot[0], savedShot[1]), 1000) << "three different lines";
    EXPECT_GT(TextDiff(savedShot[1], savedShot[2]), 1000) << "three different lines";

    // The next copy of the story.
    WriteFile(scripts / "main.txt", c.change(story));
    if (c.side) WriteFile(scripts / "side.txt", c.side);
    ASSERT_EQ(RunGxpack(demo.game), 0);

    // A new game; from its first line each slot in turn from the load screen, then the quick
    // load. A load kept shows its line; a refusal its dialog, then OK and back to the story.
    in = Input();
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    int t = 235;
    for (int k = 0; k < 3; ++k) {
        LoadSlot(in, t, k, c.loads[k], shot);
        t += 160;
    }
    in.Click(t, MesButtonX(kMesQLoad), kMesButtonY).Shot(t + 13, shot("quick"));
    if (!c.loads[3]) in.Click(t + 18, kDialogOkX, kDialogButtonY);
    in.Shot(t + 120, shot("after_quick"));  // the load's fade-in is over
    r = demo.Play(in, t + 125);
    ASSERT_EQ(r.status, 0) << r.err;

    int refused = 0, expected = 0;
    for (int i = 0; i < 4; ++i) expected += !c.loads[i];
    for (const std::string& line : demo.ErrorLog())
        refused += line.find("has changed since the save up to its line") != std::string::npos;
    EXPECT_EQ(refused, expected);
    for (int i = 0; i < 4; ++i) {
        std::string after;
        ASSERT_TRUE(ReadFile(demo.SaveFolder() / files[i], after));
        EXPECT_TRUE(after == saved[i]) << files[i] << " was changed";
    }

    Shot plates;
    ASSERT_TRUE(ReadShot(shot("plates0"), plates)) << r.err;
    EXPECT_EQ(Hex(plates.At(20, 400)), "204020") << "the load screen";
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        Shot answer, back;
        ASSERT_TRUE(ReadShot(shot("answer" + std::to_string(k)), answer));
        ASSERT_TRUE(ReadShot(shot("back" + std::to_string(k)), back));
        // Marked exactly when refused, before it is pressed.
        if (c.loads[k]) {
            EXPECT_EQ(PlateMark(plates, k), 0) << "the plate shows its (empty) title";
            EXPECT_NE(Hex(answer.At(20, 400)), "204020") << "back in the story";
            EXPECT_LT(TextDiff(savedShot[k], back), 10) << "the saved line";
        } else {
            EXPECT_GT(PlateMark(plates, k), 100) << "the plate is marked";
            EXPECT_EQ(Hex(answer.At(20, 400)), "204020") << "the load screen";
            EXPECT_GT(DialogLowerLines(answer), 40) << "the story-changed words";
            EXPECT_GT(DialogOk(answer), 10) << "OK";
            EXPECT_EQ(DialogYes(answer), 0) << "no yes";
        }
    }
    Shot quick, afterQuick;
    ASSERT_TRUE(ReadShot(shot("quick"), quick));
    ASSERT_TRUE(ReadShot(shot("after_quick"), afterQuick));
    if (c.loads[3]) {
        EXPECT_EQ(DialogOk(quick), 0) << "no dialog";
        EXPECT_LT(TextDiff(savedShot[2], afterQuick), 10) << "the quick save's line";
    } else {
        EXPECT_GT(DialogLowerLines(quick), 40) << "the story-changed words over the line";
        EXPECT_GT(DialogOk(quick), 10) << "OK";
    }
}

INSTANTIATE_TEST_SUITE_P(, SaveStoryE2E, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StoryCase>& i) { return std::string(i.param.name); });

// A save stands on the line the player sees waiting, whatever kind of line it is: a message
// command, a spoken line, a spoken line inside a called label (whose caller stands on its call).
// The called label lies after the story, so that a line changed inside it lies below every
// other save.

struct WaitLineCase
{
    const char* name;
    std::string (*change)(const std::string& story);
    bool loads[3];    // the saves at the message command, the spoken line, the called label's line
    int nextChanged;  // the save whose next line the change is, or -1
};

const WaitLineCase kWaitLineCases[] = {
    {"NextLineAfterAMessageCommand",
     [](const std::string& s) { return Replaced(s, "shake(800, 12, 0)\n", "msg(\"揺れの代わりに、この一行が入りました。\")\n"); },
     {true, false, false}, 0},
    {"NextLineAfterASpokenLine",
     [](const std::string& s) { return Replaced(s, "call(\"ASIDE\")\n", "ルコ「ここに一行が入りました。」\ncall(\"ASIDE\")\n"); },
     {true, true, false}, 1},
    {"NextLineInsideTheCalledLabel",
     [](const std::string& s) {
         return Replaced(s, "寄り道をします。」\nreturn()\n", "寄り道をします。」\nルコ「寄り道に一行が入りました。」\nreturn()\n");
     },
     {true, true, true}, 2},
    {"TheSavedMessageCommand", [](const std::string& s) { return Replaced(s, "msg(\"長い文は", "msg(\"長い文が"); },
     {false, false, false}, -1},
    // A saved line changed is the next line of the save before it.
    {"TheSavedSpokenLine", [](const std::string& s) { return Replaced(s, "では、場所を変えてみましょう。", "さあ、次は夕暮れの町へ行きましょう。"); },
     {true, false, false}, 0},
    {"TheSavedLineInsideTheCalledLabel",
     [](const std::string& s) { return Replaced(s, "ちょっと寄り道をします。", "少し寄り道をします。"); }, {true, true, false}, 1},
};

class SaveWaitLineE2E : public ::testing::TestWithParam<WaitLineCase>
{
};

TEST_P(SaveWaitLineE2E, ASaveStandsOnTheWaitingLineAndLoadsIntoTheChangedNextLine)
{
    const WaitLineCase& c = GetParam();
    DemoCopy demo;
    auto shot = [&](const std::string& name) { return demo.root / (name + ".png"); };
    const fs::path scripts = demo.game / "scripts";
    const std::string story = StoryWithACall(scripts / "main.txt", Aside::After);
    WriteFile(scripts / "main.txt", story);
    ASSERT_EQ(RunGxpack(demo.game), 0);

    // The fifth line, a message command (slot 1); the spoken line after the shake (slot 2); the
    // called label's spoken line (slot 3); then the line after it, as the story was.
    Input in;
    SaveAtThreeLines(in, shot);
    in.Click(840, 512, 100).Shot(1060, shot("oldnext2"));
    RunResult r = demo.Play(in, 1065);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(demo.ErrorLog().empty()) << demo.ErrorLog()[0];
    Shot savedShot[3], oldNext2;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ReadShot(shot("saved" + std::to_string(i)), savedShot[i]));
    ASSERT_TRUE(ReadShot(shot("oldnext2"), oldNext2));
    EXPECT_GT(TextDiff(savedShot[0], savedShot[1]), 1000) << "three different lines";
    EXPECT_GT(TextDiff(savedShot[1], savedShot[2]), 1000) << "three different lines";
    EXPECT_GT(TextDiff(savedShot[2], oldNext2), 1000) << "the story went on";

    WriteFile(scripts / "main.txt", c.change(story));
    ASSERT_EQ(RunGxpack(demo.game), 0);

    // Each slot from the load screen; a load kept shows its line, then a click its next line; a
    // refusal its dialog, then OK and back to the story.
    in = Input();
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    int t = 235;
    for (int k = 0; k < 3; ++k) {
        LoadSlot(in, t, k, c.loads[k], shot);
        if (c.loads[k]) in.Click(t + 155, 512, 100).Shot(t + 240, shot("next" + std::to_string(k)));
        t += 250;
    }
    r = demo.Play(in, t);
    ASSERT_EQ(r.status, 0) << r.err;
    int refused = 0, expected = 0;
    for (int i = 0; i < 3; ++i) expected += !c.loads[i];
    for (const std::string& line : demo.ErrorLog())
        refused += line.find("has changed since the save up to its line") != std::string::npos;
    EXPECT_EQ(refused, expected);

    const Shot* oldNext[3] = {&savedShot[1], &savedShot[2], &oldNext2};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        Shot answer, back;
        ASSERT_TRUE(ReadShot(shot("answer" + std::to_string(k)), answer));
        ASSERT_TRUE(ReadShot(shot("back" + std::to_string(k)), back));
        if (!c.loads[k]) {
            EXPECT_EQ(Hex(answer.At(20, 400)), "204020") << "the load screen";
            EXPECT_GT(DialogLowerLines(answer), 40) << "the story-changed words";
            EXPECT_GT(DialogOk(answer), 10) << "OK";
            continue;
        }
        EXPECT_NE(Hex(answer.At(20, 400)), "204020") << "back in the story";
        // A line read before is drawn in another colour, which moves a few edge pixels across
        // the ink's threshold; another line moves thousands.
        EXPECT_LT(TextInkDiff(savedShot[k], back), 300) << "the saved line";
        Shot next;
        ASSERT_TRUE(ReadShot(shot("next" + std::to_string(k)), next));
        EXPECT_GT(TextInkDiff(back, next), 1000) << "the story goes on";
        if (c.nextChanged == k) {
            EXPECT_GT(TextInkDiff(*oldNext[k], next), 1000) << "the changed next line, not the old one";
        } else {
            EXPECT_LT(TextInkDiff(*oldNext[k], next), 300) << "the next line as it was";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, SaveWaitLineE2E, ::testing::ValuesIn(kWaitLineCases),
                         [](const ::testing::TestParamInfo<WaitLineCase>& i) { return std::string(i.param.name); });

// A save made while a text block's page waits stands on the block the player sees, up to its
// "endtext": the line after it may change and the save loads on the page it was made at (the
// block's second), then the changed line follows; a line of the block changed refuses it, the
// block's end line named as the one it stood on.

const char* const kTextBlockStory = R"(*MAIN
fin(0)
bg("sky", 0)
text("ルコ")
> テキストブロックの一ページ目です。
> %pめくると、二ページ目が続きます。
endtext
msg("ブロックのあとに続く一行です。")
msg("おしまいです。")
jumptotitle()
)";

struct TextBlockCase
{
    const char* name;
    const char* from;
    const char* to;
    bool loads;
};

const TextBlockCase kTextBlockCases[] = {
    {"LineAfterEndTextChanged", "ブロックのあとに続く一行です。", "ブロックのあとの行を直しました。", true},
    {"LineInsideTheBlockChanged", "二ページ目が続きます。", "二ページ目を直しました。", false},
};

class SaveTextBlockE2E : public ::testing::TestWithParam<TextBlockCase>
{
};

TEST_P(SaveTextBlockE2E, ASaveAtATextBlocksPageStandsOnTheBlockUpToItsEnd)
{
    const TextBlockCase& c = GetParam();
    DemoCopy demo;
    auto shot = [&](const std::string& name) { return demo.root / (name + ".png"); };
    ASSERT_TRUE(UseStory(demo, kTextBlockStory));

    // The block's first page, then its second (which follows by itself) shown whole by a click
    // and saved in slot 1; then the line after the block as the story was.
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart)).Shot(130, shot("page1"));
    in.Click(150, 512, 100).Shot(175, shot("saved"));
    SaveToSlot(in, 175, 0);
    in.Click(305, 512, 100).Click(320, 512, 100).Shot(365, shot("oldnext"));
    RunResult r = demo.Play(in, 370);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(demo.ErrorLog().empty()) << demo.ErrorLog()[0];
    Shot page1, saved, oldNext;
    ASSERT_TRUE(ReadShot(shot("page1"), page1));
    ASSERT_TRUE(ReadShot(shot("saved"), saved));
    ASSERT_TRUE(ReadShot(shot("oldnext"), oldNext));
    EXPECT_GT(saved.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the page";
    EXPECT_GT(TextInkDiff(page1, saved), 1000) << "the second page";
    EXPECT_GT(TextInkDiff(saved, oldNext), 1000) << "the story went on";

    std::string story = kTextBlockStory;
    story.replace(story.find(c.from), std::string(c.from).size(), c.to);
    ASSERT_TRUE(UseStory(demo, story));

    // Slot 1 from the title's load screen (a refused plate asks nothing: no yes to click); the
    // page it stood on, then a click to the next line.
    if (c.loads) {
        in = LoadSlot1();
    } else {
        in = Input();
        in.SkipOpening().Click(50, TitleButtonX(kLoad), TitleButtonY(kLoad)).Click(95, PlateCenterX(0), PlateCenterY(0));
    }
    in.Shot(150, shot("answer")).Shot(200, shot("back")).Click(210, 512, 100).Click(225, 512, 100).Shot(270, shot("next"));
    r = demo.Play(in, 275);
    ASSERT_EQ(r.status, 0) << r.err;
    int refused = 0;
    for (const std::string& line : demo.ErrorLog()) {
        refused += line.find("has changed since the save up to its line") != std::string::npos;
        // Line 7 (counted from 1) holds "endtext": the save stood on the block up to there.
        if (!c.loads) {
            EXPECT_NE(line.find("has changed since the save up to its line 7 "), std::string::npos) << line;
        }
    }
    EXPECT_EQ(refused, c.loads ? 0 : 1);

    Shot answer, back, next;
    ASSERT_TRUE(ReadShot(shot("answer"), answer));
    ASSERT_TRUE(ReadShot(shot("back"), back));
    ASSERT_TRUE(ReadShot(shot("next"), next));
    if (!c.loads) {
        EXPECT_EQ(Hex(answer.At(20, 400)), "204020") << "the load screen";
        EXPECT_GT(DialogLowerLines(answer), 40) << "the story-changed words";
        EXPECT_GT(DialogOk(answer), 10) << "OK";
        return;
    }
    EXPECT_NE(Hex(back.At(20, 400)), "204020") << "back in the story";
    EXPECT_LT(TextInkDiff(saved, back), 300) << "the block's second page";
    EXPECT_GT(TextInkDiff(back, next), 1000) << "the story goes on";
    EXPECT_GT(TextInkDiff(oldNext, next), 1000) << "the changed line after endtext, not the old one";
}

INSTANTIATE_TEST_SUITE_P(, SaveTextBlockE2E, ::testing::ValuesIn(kTextBlockCases),
                         [](const ::testing::TestParamInfo<TextBlockCase>& i) { return std::string(i.param.name); });

}  // namespace

// A stack as deep as the bound allows, each block on its own line: the save records every block's
// code, the save and load screens' plate and the load check them, each from the script's line
// records taken once, so the frame that saves charges work in proportion to the script and stays
// within the frame's budget. The load puts the story back on its line.
TEST(SaveDeepStackE2E, ADeepStackIsSavedCheckedAndLoadedInWorkLinearInTheScript)
{
    // The same play of the demo as shipped: the work its screens charge without a deep stack.
    auto play = [](const DemoCopy& game, const fs::path& deepShot, const fs::path& platesShot, const fs::path& loadedShot) {
        Input in;
        in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart)).Shot(300, deepShot);
        SaveToSlot(in, 300, 0);
        in.Click(430, MesButtonX(kMesLoad), kMesButtonY).Shot(470, platesShot);
        in.Click(475, PlateCenterX(0), PlateCenterY(0)).Click(505, kDialogYesX, kDialogButtonY).Shot(640, loadedShot);
        return PlayMeasured(game, in, 645);
    };
    DemoCopy plain;
    const MeasuredRun untouched = play(plain, plain.root / "a.png", plain.root / "b.png", plain.root / "c.png");
    ASSERT_EQ(untouched.run.status, 0) << untouched.run.err;
    const FrameReportLine p = ReadFrameReport(untouched.run.err);

    DemoCopy demo;
    auto shot = [&](const std::string& name) { return demo.root / (name + ".png"); };
    constexpr int kCalls = static_cast<int>(kGxBoundScriptCallDepth) - 10;
    std::string story = "*MAIN\nfin(0)\ncall(\"D1\")\n";
    for (int i = 1; i < kCalls; ++i) story += "*D" + std::to_string(i) + "\ncall(\"D" + std::to_string(i + 1) + "\")\n";
    story += "*D" + std::to_string(kCalls) + "\nルコ「深いところで待っています。」\njumptotitle()\n";
    ASSERT_TRUE(UseStory(demo, story));

    const MeasuredRun m = play(demo, shot("deep"), shot("plates"), shot("loaded"));
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    const FrameReportLine f = ReadFrameReport(m.run.err);
    printf("untouched demo: %s\ndeep stack: %s\n", untouched.run.err.substr(untouched.run.err.find("frames: ")).c_str(),
           m.run.err.substr(m.run.err.find("frames: ")).c_str());
    EXPECT_EQ(demo.ErrorLog(), std::vector<std::string>());

    // The save: version 104, one record for each block (the label MAIN's and each call's).
    std::string saved;
    ASSERT_TRUE(ReadFile(demo.SaveFolder() / "gamedata001.gd", saved));
    ASSERT_GT(saved.size(), 25u);
    EXPECT_EQ(saved.substr(16, 4), std::string("\0\0\0\x68", 4));
    EXPECT_EQ(saved[20], '\x20') << "the list of blocks";
    const uint32_t blocks = uint32_t(uint8_t(saved[21])) << 24 | uint32_t(uint8_t(saved[22])) << 16 |
                            uint32_t(uint8_t(saved[23])) << 8 | uint32_t(uint8_t(saved[24]));
    EXPECT_EQ(blocks, uint32_t(kCalls + 1));
    // The records of ten thousand blocks, taken and checked from the line records, add less than
    // a frame's budget to the most work a frame of the same play charges (walking the script
    // for each block would charge thousands of budgets).
    ASSERT_GT(f.workBudget, 0) << m.run.err;
    ASSERT_GT(p.mostWork, 0) << untouched.run.err;
    EXPECT_LE(f.mostWork, p.mostWork + f.workBudget);

    Shot deep, plates, loaded;
    ASSERT_TRUE(ReadShot(shot("deep"), deep));
    ASSERT_TRUE(ReadShot(shot("plates"), plates));
    ASSERT_TRUE(ReadShot(shot("loaded"), loaded));
    EXPECT_GT(deep.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the line";
    EXPECT_EQ(Hex(plates.At(20, 400)), "204020") << "the load screen";
    EXPECT_EQ(PlateMark(plates, 0), 0) << "the plate is not marked changed";
    EXPECT_EQ(DialogOk(loaded), 0) << "no dialog";
    EXPECT_LT(TextInkDiff(deep, loaded), 300) << "the saved line after the quick load";
}
