// Saved games played by the program headless with input scripts. A save in a copy of the game
// whose main play screen lacks a window its UI asks for fails and keeps the old save. Saves
// from an older copy of the game: a slot and a quick save made at the fifth line of the demo's
// story, then loaded after a comment line was put above the story's first label (or, for saves of
// the version before the program's identity, after the script was cut short before that line, or
// renamed); the loads are refused, the slot's with its dialog, and the story goes on from where it
// stood.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"

using namespace coretest;
using namespace gxdemo;

namespace {

namespace fs = std::filesystem;


// The text area of the message window.
int TextDiff(const Shot& a, const Shot& b)
{
    return Changed(a, b, kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight);
}

std::vector<std::string> ScriptLines(const fs::path& file)
{
    std::string text;
    ReadFile(file, text);
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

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
    EXPECT_GT(f.Bright(kDialogOkX - 58, kDialogButtonY - 18, kDialogOkX + 58, kDialogButtonY + 18), 10) << "OK";
    EXPECT_EQ(f.Bright(kDialogYesX - 58, kDialogButtonY - 18, kDialogYesX - 2, kDialogButtonY + 18), 0) << "no yes";
}

// How the story changed after the save. One comment line above its first label keeps every saved
// position a place in the scripts, but no longer the statement it was: only the identity of the
// program the save records tells the two apart. Saves of the version before that identity
// (made here by taking it out) keep the check of their positions alone, which finds a script cut
// short before the saved line or renamed.
enum class Change { CommentAbove, CutShort, Renamed };

class StaleSaveE2E : public ::testing::TestWithParam<Change>
{
};

// A save as the version before the program's identity wrote it: the version 100, no identity.
std::string WithoutIdentity(const std::string& save)
{
    std::string old = save.substr(0, 16) + std::string("\0\0\0\x64", 4);
    if (save.size() > 29 && save[20] == '\x08') old += save.substr(29);
    return old;
}

TEST_P(StaleSaveE2E, IsRefusedWithTheDialogAndTheStoryGoesOnAfterASlotAndAQuickLoad)
{
    DemoCopy demo;
    auto shot = [&](const char* name) { return demo.root / (std::string(name) + ".png"); };

    // The save in slot 1 and the quick save, with the story as shipped.
    Input in;
    const int end = SaveToSlot1AndQuickSave(in, PlayToTheFifthLine(in));
    RunResult r = demo.Play(in, end);
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path slot = demo.SaveFolder() / "gamedata001.gd", quick = demo.SaveFolder() / "gamedata_quick.gd";
    std::string saved, quickSaved;
    ASSERT_TRUE(ReadFile(slot, saved));
    ASSERT_TRUE(ReadFile(quick, quickSaved));
    if (GetParam() != Change::CommentAbove) {
        saved = WithoutIdentity(saved);
        quickSaved = WithoutIdentity(quickSaved);
        WriteFile(slot, saved);
        WriteFile(quick, quickSaved);
    }

    // The next copy of the game: one comment line above "*MAIN"; or its first line as before,
    // then a new second line and the end (the script cut short well before the saved line); or
    // the whole story under another script name.
    const fs::path scripts = demo.game / "scripts";
    const std::vector<std::string> lines = ScriptLines(scripts / "main.txt");
    ASSERT_GT(lines.size(), 30u);
    ASSERT_EQ(lines[6], "*MAIN");
    ASSERT_EQ(lines[12].rfind("ルコ「ようこそ", 0), 0u) << lines[12];
    std::string reason = "the saved position (script \"main.txt\", line ";
    if (GetParam() == Change::CommentAbove) {
        std::string commented;
        for (size_t i = 0; i < lines.size(); ++i) commented += (i == 6 ? "// A note.\n" : "") + lines[i] + "\n";
        WriteFile(scripts / "main.txt", commented);
        reason = "the save was made with other scripts (package ";
    } else if (GetParam() == Change::CutShort) {
        std::string shorter;
        for (size_t i = 0; i < 13; ++i) shorter += lines[i] + "\n";
        shorter += "ルコ「お話は、ここで短くなりました。」\njumptotitle()\n";
        WriteFile(scripts / "main.txt", shorter);
    } else {
        fs::rename(scripts / "main.txt", scripts / "story.txt");
    }
    std::string errors;
    ASSERT_TRUE(GxWriteGamePackage(demo.game.string(), errors)) << errors;

    // The first line, once it stands whole (at once where the first run read it under the same
    // script name, else by frame 200): the load screen from the message window, slot 1, yes;
    // the refusal's OK and back to the story, which goes on at a click. Then the quick load,
    // refused too (once the line stands whole), and the story goes on again.
    in = Input();
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart)).Shot(230, shot("before"));
    in.Click(235, MesButtonX(kMesLoad), kMesButtonY);
    in.Click(275, PlateCenterX(0), PlateCenterY(0)).Click(305, kDialogYesX, kDialogButtonY).Shot(325, shot("refused"));
    in.Click(330, kDialogOkX, kDialogButtonY).Click(345, 512, 384, "right").Shot(390, shot("goes_on"));
    in.Click(395, 512, 100).Shot(430, shot("next"));
    in.Shot(560, shot("typed")).Click(562, MesButtonX(kMesQLoad), kMesButtonY).Shot(650, shot("quick"));
    in.Click(655, 512, 100).Click(660, 512, 100).Shot(700, shot("after_quick"));
    r = demo.Play(in, 705);
    ASSERT_EQ(r.status, 0) << r.err;

    // The log says why, once for each load, and names nothing else.
    int refusals = 0, quickRefusals = 0, reasons = 0;
    for (const std::string& line : demo.ErrorLog()) {
        refusals += line.find("SeqLoad::LoadFromSlot/ロードに失敗しました(") != std::string::npos;
        quickRefusals += line.find("SeqQuickLoad::LoadQuickSave/ロードに失敗しました(") != std::string::npos;
        reasons += line.find(reason) != std::string::npos;
        EXPECT_TRUE(line.find("LoadGameData") != std::string::npos || line.find("LoadFromSlot") != std::string::npos ||
                    line.find("LoadQuickSave") != std::string::npos)
            << line;
    }
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(quickRefusals, 1);
    EXPECT_EQ(reasons, 2);
    std::string after;
    ASSERT_TRUE(ReadFile(slot, after));
    EXPECT_TRUE(after == saved) << "the refused save was changed";
    ASSERT_TRUE(ReadFile(quick, after));
    EXPECT_TRUE(after == quickSaved) << "the refused quick save was changed";

    Shot before, refused, goesOn, next, typed, quickShot, afterQuick;
    ASSERT_TRUE(ReadShot(shot("before"), before)) << r.err;
    ASSERT_TRUE(ReadShot(shot("refused"), refused)) << r.err;
    ASSERT_TRUE(ReadShot(shot("goes_on"), goesOn)) << r.err;
    ASSERT_TRUE(ReadShot(shot("next"), next)) << r.err;
    ASSERT_TRUE(ReadShot(shot("typed"), typed)) << r.err;
    ASSERT_TRUE(ReadShot(shot("quick"), quickShot)) << r.err;
    ASSERT_TRUE(ReadShot(shot("after_quick"), afterQuick)) << r.err;
    EXPECT_GT(before.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the first line";
    // The refusal: the dialog's text and its lone OK button, over the load screen.
    EXPECT_EQ(Hex(refused.At(20, 400)), "204020") << "the load screen";
    EXPECT_GT(refused.Bright(kDialogTextLeft, kDialogTextTop, kDialogTextLeft + kDialogTextWidth, kDialogTextTop + 30),
              40);
    EXPECT_GT(refused.Bright(kDialogOkX - 58, kDialogButtonY - 18, kDialogOkX + 58, kDialogButtonY + 18), 10) << "OK";
    EXPECT_EQ(refused.Bright(kDialogYesX - 58, kDialogButtonY - 18, kDialogYesX - 2, kDialogButtonY + 18), 0)
        << "no yes";
    // The story as it was, and on; after the refused quick load likewise.
    EXPECT_LT(TextDiff(before, goesOn), 10) << "the refused load changed the line";
    EXPECT_LT(Changed(before, goesOn, 512 - kStandWidth / 2, 168, 512 + kStandWidth / 2, 540), 10)
        << "the refused load changed the stand";
    EXPECT_GT(TextDiff(goesOn, next), 1000) << "the story goes on";
    EXPECT_LT(TextDiff(typed, quickShot), 10) << "the refused quick load changed the line";
    EXPECT_LT(Changed(typed, quickShot, 512 - kStandWidth / 2, 168, 512 + kStandWidth / 2, 540), 10)
        << "the refused quick load changed the stand";
    EXPECT_GT(TextDiff(quickShot, afterQuick), 1000) << "the story goes on after the quick load";
}

INSTANTIATE_TEST_SUITE_P(, StaleSaveE2E, ::testing::Values(Change::CommentAbove, Change::CutShort, Change::Renamed),
                         [](const ::testing::TestParamInfo<Change>& i) {
                             return i.param == Change::CommentAbove ? std::string("CommentLineAboveMain")
                                    : i.param == Change::CutShort   ? std::string("OlderSaveScriptCutShort")
                                                                    : std::string("OlderSaveScriptRenamed");
                         });

}  // namespace
