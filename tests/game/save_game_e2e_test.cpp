// Saved games played by the program headless with input scripts. A save in a copy of the game
// whose main play screen lacks a window its UI asks for fails and keeps the old save. Saves
// from an older copy of the game: a slot and a quick save made at the fifth line of the demo's
// story, then loaded after the story changed; each loads or is refused as the code it stands on
// says, a refusal with its dialog and its words, and the story stays on the line it stood on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/game/save_e2e_util.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"

using namespace coretest;
using namespace gxdemo;
using namespace savee2e;

namespace {

namespace fs = std::filesystem;

// A copy of the game whose UI names a module it does not have for the name window: the main
// play screen is made without the window its UI asks for, and a save would be short of the
// window's record. The save fails with its dialog, and the slot's old save and thumbnail stay.
TEST(SaveGameE2E, ASaveWithoutAWindowTheGameHasFailsAndKeepsTheOldSave)
{
    DemoCopy demo;
    auto shot = [&](const char* name) { return demo.root / (std::string(name) + ".png"); };
    auto saveAt = [](Input& in, int at) {
        in.Click(at, MesButtonX(kMesSave), kMesButtonY);
        in.Click(at + 45, PlateCenterX(0), PlateCenterY(0)).Click(at + 75, kDialogYesX, kDialogButtonY);
    };
    // The first line stands whole by frame 200 at the latest.
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    saveAt(in, 230);
    RunResult r = demo.Play(in, 320);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string game, thumb;
    ASSERT_TRUE(ReadFile(demo.SaveFolder() / "gamedata001.gd", game));
    ASSERT_TRUE(ReadFile(demo.SaveFolder() / "thumb001.png", thumb));

    const fs::path layout = demo.game / "data" / "db_uilayout.txt";
    std::string table;
    ASSERT_TRUE(ReadFile(layout, table));
    const size_t module = table.find("\ttip_namewindow\t$NAMEWIN:SeqRukoMain\t");
    ASSERT_NE(module, std::string::npos);
    table.replace(module + 1, std::string("tip_namewindow").size(), "no_such_window");
    WriteFile(layout, table);

    in = Input();
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    saveAt(in, 230);
    in.Shot(325, shot("failed"));
    r = demo.Play(in, 330);
    ASSERT_EQ(r.status, 0) << r.err;
    int missing = 0, failed = 0;
    for (const std::string& line : demo.ErrorLog()) {
        missing += line.find("WriteMessageWindows: no task $NAMEWIN:SeqRukoMain") != std::string::npos;
        failed += line.find("GxUserData SaveGameData Failed(") != std::string::npos;
    }
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(failed, 1);
    std::string gameAfter, thumbAfter;
    ASSERT_TRUE(ReadFile(demo.SaveFolder() / "gamedata001.gd", gameAfter));
    ASSERT_TRUE(ReadFile(demo.SaveFolder() / "thumb001.png", thumbAfter));
    EXPECT_TRUE(gameAfter == game) << "the old save was replaced";
    EXPECT_TRUE(thumbAfter == thumb) << "the old thumbnail was replaced";
    for (const auto& e : fs::directory_iterator(demo.SaveFolder()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

    // The failure: the dialog's text and its lone OK button, over the save screen.
    Shot f;
    ASSERT_TRUE(ReadShot(shot("failed"), f)) << r.err;
    EXPECT_EQ(Hex(f.At(20, 400)), "402020") << "the save screen";
    EXPECT_GT(f.Bright(kDialogTextLeft, kDialogTextTop, kDialogTextLeft + kDialogTextWidth, kDialogTextTop + 30), 40);
    EXPECT_GT(DialogOk(f), 10) << "OK";
    EXPECT_EQ(DialogYes(f), 0) << "no yes";
}

// How the story changed after the save. A save records the code its position stands on, up to
// the saved line, and is refused only when that changed: a comment appended to the saved script,
// or a change to another script, keeps it; a comment line above the story's first label keeps every saved
// position a place in the script, but no longer the statement it was, and refuses it. Saves of
// the version before identities (made here by taking the list out) keep the check of their
// positions alone, which finds a script cut short before the saved line or renamed.
enum class Change { CommentAppended, OtherScript, CommentAbove, OldCutShort, OldRenamed };

struct StaleCase
{
    const char* name;
    Change change;
    bool loads;
    bool marked;  // the load screen marks the plate before it is pressed
};

class StaleSaveE2E : public ::testing::TestWithParam<StaleCase>
{
};

// A binary save as the version before script identities wrote it: the version 100, no list.
std::string WithoutIdentities(const std::string& save)
{
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(save[at])) << 24 | uint32_t(uint8_t(save[at + 1])) << 16 |
               uint32_t(uint8_t(save[at + 2])) << 8 | uint32_t(uint8_t(save[at + 3]));
    };
    size_t at = 20;
    if (save.size() < at + 5 || save[at] != '\x20') return save;
    const uint32_t count = be32(at + 1);
    at += 5;
    // Each block: its script's name, its line (S32), the code's CRC-32 and size (U32).
    for (uint32_t i = 0; i < count && at + 5 <= save.size(); ++i) at += 5 + be32(at + 1) + 1 + 15;
    if (at >= save.size() || save[at] != '\x21') return save;
    return save.substr(0, 16) + std::string("\0\0\0\x64", 4) + save.substr(at + 1);
}

TEST_P(StaleSaveE2E, LoadsOrIsRefusedWithItsWordsAndTheStoryStaysOnItsLine)
{
    const StaleCase& c = GetParam();
    DemoCopy demo;
    auto shot = [&](const char* name) { return demo.root / (std::string(name) + ".png"); };
    const fs::path scripts = demo.game / "scripts";
    std::string errors;
    // A second script, which the story never enters.
    WriteFile(scripts / "side.txt", "*SIDE\nルコ「ここは寄り道です。」\njumptotitle()\n");
    ASSERT_TRUE(GxWriteGamePackage(demo.game.string(), errors)) << errors;

    // The save in slot 1 and the quick save, with the story as shipped, at its fifth line.
    Input in;
    const int fifth = PlayToTheFifthLine(in);
    in.Shot(fifth, shot("fifth"));
    const int end = SaveToSlot1AndQuickSave(in, fifth);
    RunResult r = demo.Play(in, end);
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path slot = demo.SaveFolder() / "gamedata001.gd", quick = demo.SaveFolder() / "gamedata_quick.gd";
    std::string saved, quickSaved;
    ASSERT_TRUE(ReadFile(slot, saved));
    ASSERT_TRUE(ReadFile(quick, quickSaved));
    ASSERT_EQ(saved.substr(16, 4), std::string("\0\0\0\x68", 4)) << "version 104";
    if (c.change == Change::OldCutShort || c.change == Change::OldRenamed) {
        saved = WithoutIdentities(saved);
        quickSaved = WithoutIdentities(quickSaved);
        ASSERT_EQ(saved.substr(16, 4), std::string("\0\0\0\x64", 4));
        WriteFile(slot, saved);
        WriteFile(quick, quickSaved);
    }

    // The next copy of the game.
    const std::vector<std::string> lines = ScriptLines(scripts / "main.txt");
    ASSERT_GT(lines.size(), 30u);
    ASSERT_EQ(lines[6], "*MAIN");
    ASSERT_EQ(lines[12].rfind("ルコ「ようこそ", 0), 0u) << lines[12];
    std::string story;
    for (const std::string& line : lines) story += line + "\n";
    std::string reason;
    switch (c.change) {
    case Change::CommentAppended: WriteFile(scripts / "main.txt", story + "// A note at the end.\n"); break;
    case Change::OtherScript:
        WriteFile(scripts / "side.txt", "*SIDE\nルコ「寄り道は、少し長くなりました。」\n> そして。\njumptotitle()\n");
        break;
    case Change::CommentAbove: {
        std::string commented;
        for (size_t i = 0; i < lines.size(); ++i) commented += (i == 6 ? "// A note.\n" : "") + lines[i] + "\n";
        WriteFile(scripts / "main.txt", commented);
        reason = "the script \"main.txt\" has changed since the save up to its line ";
        break;
    }
    case Change::OldCutShort: {
        std::string shorter;
        for (size_t i = 0; i < 13; ++i) shorter += lines[i] + "\n";
        shorter += "ルコ「お話は、ここで短くなりました。」\njumptotitle()\n";
        WriteFile(scripts / "main.txt", shorter);
        reason = "the saved position (script \"main.txt\", line ";
        break;
    }
    case Change::OldRenamed:
        fs::rename(scripts / "main.txt", scripts / "story.txt");
        reason = "the saved position (script \"main.txt\", line ";
        break;
    }
    ASSERT_TRUE(GxWriteGamePackage(demo.game.string(), errors)) << errors;

    // The first line, once it stands whole (by frame 230): the load screen from the message
    // window, slot 1, yes (a marked plate asks nothing: it is refused at the click). Refused: the dialog, its OK and back to the story, which stands as it
    // was and goes on at a click. Loaded: the story at the saved line, then on a line. Then
    // Qロード from the line that stands: refused, the dialog over that line, which stays after its
    // OK; loaded, the saved line again.
    in = Input();
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart)).Shot(230, shot("before"));
    in.Click(235, MesButtonX(kMesLoad), kMesButtonY).Shot(272, shot("plates"));
    in.Click(275, PlateCenterX(0), PlateCenterY(0));
    if (!c.marked) in.Click(305, kDialogYesX, kDialogButtonY);
    in.Shot(325, shot("answer"));
    if (!c.loads) in.Click(330, kDialogOkX, kDialogButtonY).Click(345, 512, 384, "right");
    in.Shot(390, shot("back")).Click(395, 512, 100).Click(400, 512, 100).Shot(560, shot("typed"));
    in.Click(562, MesButtonX(kMesQLoad), kMesButtonY).Shot(575, shot("quick"));
    if (!c.loads) in.Click(580, kDialogOkX, kDialogButtonY);
    in.Shot(650, shot("after_quick")).Click(655, 512, 100).Click(660, 512, 100).Shot(700, shot("on"));
    r = demo.Play(in, 705);
    ASSERT_EQ(r.status, 0) << r.err;

    // The log says why, once for each load, and names nothing else; a load that is kept says
    // nothing. A marked plate's file is checked at its click, as the quick load's is, without
    // a load.
    int refusals = 0, plateChecks = 0, quickRefusals = 0, reasons = 0;
    for (const std::string& line : demo.ErrorLog()) {
        refusals += line.find("GxUserData LoadGameData Failed(") != std::string::npos;
        const bool check = line.find("GxUserData CheckGameDataFile(") != std::string::npos;
        plateChecks += check && line.find("gamedata001.gd") != std::string::npos;
        quickRefusals += check && line.find("gamedata_quick.gd") != std::string::npos;
        reasons += !reason.empty() && line.find(reason) != std::string::npos;
        EXPECT_FALSE(c.loads) << line;
        EXPECT_TRUE(line.find("LoadGameData") != std::string::npos || line.find("LoadFromSlot") != std::string::npos ||
                    line.find("CheckGameDataFile") != std::string::npos)
            << line;
    }
    EXPECT_EQ(refusals, c.loads || c.marked ? 0 : 1);
    EXPECT_EQ(plateChecks, !c.loads && c.marked ? 1 : 0);
    EXPECT_EQ(quickRefusals, c.loads ? 0 : 1);
    EXPECT_EQ(reasons, c.loads ? 0 : 2);
    std::string after;
    ASSERT_TRUE(ReadFile(slot, after));
    EXPECT_TRUE(after == saved) << "the save was changed";
    ASSERT_TRUE(ReadFile(quick, after));
    EXPECT_TRUE(after == quickSaved) << "the quick save was changed";

    Shot fifthShot, before, plates, answer, back, typed, quickShot, afterQuick, on;
    ASSERT_TRUE(ReadShot(shot("fifth"), fifthShot)) << r.err;
    for (auto [name, s] : {std::pair{"before", &before}, {"plates", &plates}, {"answer", &answer}, {"back", &back},
                           {"typed", &typed}, {"quick", &quickShot}, {"after_quick", &afterQuick}, {"on", &on}})
        ASSERT_TRUE(ReadShot(shot(name), *s)) << name << r.err;
    const int standLeft = 512 - kStandWidth / 2, standRight = 512 + kStandWidth / 2;
    EXPECT_GT(before.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the first line";
    // The plate, before it is pressed: marked when its identities tell (an older save cannot).
    EXPECT_EQ(Hex(plates.At(20, 400)), "204020") << "the load screen";
    if (c.marked) {
        EXPECT_GT(PlateMark(plates), 100) << "the plate is marked";
    } else {
        EXPECT_EQ(PlateMark(plates), 0) << "the plate shows its (empty) title";
    }

    if (c.loads) {
        // The saved line: the speaker at her new place, as when it was saved; the quick load
        // brings it back after the story went on.
        EXPECT_NE(Hex(answer.At(20, 400)), "204020") << "back in the story";
        EXPECT_LT(Changed(fifthShot, back, standLeft, 168, standRight, 540), 10) << "the saved stand";
        EXPECT_GT(Changed(before, back, standLeft, 168, standRight, 540), 1000) << "not the first line";
        EXPECT_GT(TextDiff(back, typed), 1000) << "the story goes on";
        EXPECT_LT(Changed(fifthShot, afterQuick, standLeft, 168, standRight, 540), 10) << "the quick save's stand";
        EXPECT_GT(TextDiff(typed, afterQuick), 1000) << "the quick load's line";
        EXPECT_EQ(DialogOk(quickShot), 0) << "no dialog";
        return;
    }
    // The refusal: the dialog's text in the story's words (three lines) and its lone OK button,
    // over the load screen.
    EXPECT_EQ(Hex(answer.At(20, 400)), "204020") << "the load screen";
    EXPECT_GT(DialogLowerLines(answer), 40) << "the story-changed words";
    EXPECT_GT(DialogOk(answer), 10) << "OK";
    EXPECT_EQ(DialogYes(answer), 0) << "no yes";
    // The story as it was, and on.
    EXPECT_LT(TextDiff(before, back), 10) << "the refused load changed the line";
    EXPECT_LT(Changed(before, back, standLeft, 168, standRight, 540), 10) << "the refused load changed the stand";
    EXPECT_GT(TextDiff(back, typed), 1000) << "the story goes on";
    // The refused quick load: the same dialog over the line, which stays after OK, then goes on.
    EXPECT_GT(DialogLowerLines(quickShot), 40) << "the story-changed words";
    EXPECT_GT(DialogOk(quickShot), 10) << "OK";
    EXPECT_LT(TextDiff(typed, afterQuick), 10) << "the refused quick load changed the line";
    EXPECT_LT(Changed(typed, afterQuick, standLeft, 168, standRight, 540), 10) << "the refused quick load moved the stand";
    EXPECT_EQ(DialogOk(afterQuick), DialogOk(typed)) << "the dialog closed";
    EXPECT_GT(TextDiff(afterQuick, on), 1000) << "the story goes on after the quick load";
}

INSTANTIATE_TEST_SUITE_P(, StaleSaveE2E,
                         ::testing::Values(StaleCase{"CommentAppendedToTheSavedScript", Change::CommentAppended, true, false},
                                           StaleCase{"AnotherScriptChanged", Change::OtherScript, true, false},
                                           StaleCase{"CommentAboveTheSavedLine", Change::CommentAbove, false, true},
                                           StaleCase{"OlderSaveScriptCutShort", Change::OldCutShort, false, false},
                                           StaleCase{"OlderSaveScriptRenamed", Change::OldRenamed, false, false}),
                         [](const ::testing::TestParamInfo<StaleCase>& i) { return std::string(i.param.name); });

}  // namespace
