// The author's mistakes: each told by gxpack in words, at its file and line, with the verdict
// play gives it (an error where play stops, a warning where it goes on without a word).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxContentReader.h"
#include "core/GxString.h"
#include "game/GxGameCommand.h"
#include "moa/GxMoaEx.h"
#include "moa/GxMoaScriptHost.h"
#include "moa/GxMoaWorker.h"
#include "tests/game/game_core_fixture.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"
#include "tests/support/GxMoaPackageBuilder.h"
#include "tests/support/GxPackWriter.h"
#include "tests/tools/gxpack_run.h"
#include "tests/tools/package_folder.h"

using namespace packtest;

// The author's table: one line of the demo changed per row, with the verdict the tool gives. What
// play stops on is an error with its file, line and play's own words, exit status 1 and the
// package that was there kept byte for byte; what play goes on without is a warning naming the
// file, and the package is written. The switches of "setting.ini" that make a missing file stop
// play make it an error here too.
TEST_F(DemoPackage, EveryLineThatStopsPlayIsAnErrorAndEveryLinePlayGetsPastAWarning)
{
    // The demo's package as SetUp left it. Each case writes it back before packing, so "kept"
    // means the tool left these bytes alone, and "written" means the file now holds different
    // bytes.
    const std::string kept = ReadBytes(Package());
    // The shared tail of every error that play stops on; where the tool gives play's own message,
    // rows append it in brackets after this.
    const std::string stops = ": play stops the story here";
    std::string pastThePartBound = "*MAIN\nstand(\"ルコ\")\n";
    // i runs from 0 through kGxBoundStandParts inclusive, so the block holds one quoted part more
    // than the bound allows.
    for (size_t i = 0; i <= kGxBoundStandParts; ++i) pastThePartBound += "\"normal\"\n";
    pastThePartBound += "endstand\njumptotitle()\n";
    // Each row replaces one line of the demo's story through ChangeLine, then names the verdict
    // and the first line of the report the tool must give for it.
    const struct
    {
        // The line of the demo's main.txt, counted from 1, that text replaces. Text may hold "\n",
        // so one row can put several lines in place of one, and every later line moves down.
        int line;
        const char* text;
        // Sets both the expected exit status (1 for an error, 0 otherwise) and whether the package
        // must be kept or rewritten.
        bool error;
        std::string said;  // the first line of the report, after "<file>:<line>: error: " or "warning: "
        // No row here sets it, so every expectation names the changed line itself.
        int at = 0;        // the line named, when not the changed one
    } cases[] = {
        // Arguments a command stops without.
        {10, "bg()", true, "bg: argument 1 is missing" + stops + " (bg:画像ファイルを指定してください)"},
        {10, "bg(\"\", 0)", true, "bg: argument 1 is missing" + stops + " (bg:画像ファイルを指定してください)"},
        {11, "sp.lcg()", true, "sp.lcg: argument 1 is missing" + stops + " (sp.lcg:レイヤー名がありません)"},
        {43, "rp.set()", true, "rp.set: argument 1 is missing" + stops + " (rp.set:ラベル名を指定してください)"},
        // Names play stops on.
        {33, "mv(\"dmeo\", 0, 1024, 768, 1)", true,
         "mv: no movie \"dmeo\" (movies/dmeo)" + stops + " (mv:動画ファイルが見つかりません[movies/dmeo])"},
        {24, "bg(\"town\", 1500, \"msak\")", true,
         "bg: no transition mask \"msak\" (cg/tr/msak)" + stops + " (bg:トランジション画像ファイルが見つかりません)"},
        {43, "rp.set(\"REPLAY01\")", true,
         "rp.set: no replay label \"REPLAY01\" (REPLAY01)" + stops + " (rp.set:ラベル名[REPLAY01]はリプレイモード定義と一致しません)"},
        {43, "cg.setgroup(\"ev_dmeo\")", true,
         "cg.setgroup: no gallery picture \"ev_dmeo\" (ev_dmeo)" + stops + " (cg.setgroup:定義されていない画像名です)"},
        // Blocks, told where they open.
        {13, "text(\"ルコ\")\n> こんにちは", true,
         "`text` on line 13 has no `endtext`: play stops the story there, as the block runs into the command vo on line 15, "
         "which no block may hold"},
        {67, "text(\"ルコ\")\n> おわり", true, "`text` on line 67 has no `endtext`: play shows every line to the end of the script as its text"},
        // Statements play's compiler refuses, and the control words play does not run.
        {16, "n = rnad(3)", true,
         "rnad names no command, function or variable: the statement does not compile as play reads it "
         "(式として認識できないトークンです)" + stops},
        {16, "IF (getlastselct() == 1) {\n}", true,
         "getlastselct names no command, function or variable: the condition does not compile as play reads it "
         "(式として認識できないトークンです)" + stops},
        {16, "n = 1 +", true,
         "a term is missing before the end of the line: the statement does not compile as play reads it "
         "(右側に項が存在しないか不正な式です)" + stops},
        {16, "WHILE (n < 3) {\n}", true, "WHILE is a control word play does not run (未実装の制御構造です[WHILE])" + stops},
        {16, "msg(\"a\"))", true, "\")\" without \"(\""},
        // Names play goes on without.
        {10, "bg(\"skyy\", 0)", false, "bg: no background picture \"skyy\" (cg/bg/skyy): play goes on, with the missing-picture mark in its place"},
        {32, "ev(\"ev_dmeo\", 1000)", false, "ev: no event picture \"ev_dmeo\" (cg/ev/ev_dmeo): play goes on, with the missing-picture mark in its place"},
        {9, "bgm(\"demo_thme\")", false, "bgm: no music \"demo_thme\" (bgms/demo_thme): play goes on without it"},
        {18, "se(\"chme\")", false, "se: no sound effect \"chme\" (sounds/se/chme): play goes on without it"},
        {15, "vo(\"ruko_hallo\")", false, "vo: no voice \"ruko_hallo\" (ruko_hallo): play goes on without it"},
        // Lines meant as commands that play shows as dialogue.
        {16, "ルコ.alpha(128)", false,
         "this line starts with the character ルコ and \".\": play shows it to the player as dialogue (a line that starts "
         "with a character that is not ASCII is text; write the operation as sp.alpha(\"ルコ\", ...))"},
        {16, "ルコ(\"smile\", \"M\", \"B\")", false,
         "this line starts with the character ルコ and \"(\": play shows it to the player as dialogue (a line that starts "
         "with a character that is not ASCII is text; write the operation as sp.lcg(\"ルコ\", ...))"},
        {16, "\u3000wa.click()", false,
         "this line starts with blanks and the command wa.click: play shows it to the player as dialogue (a command's "
         "line starts with its word; a full-width blank makes the line text)"},
        // A jump where a call was meant, in the story's own flow: play stops there every time.
        {29, "jump(\"@side\")\n*@side\nmsg(\"x\")\nreturn()", true,
         "jump: the block at *@side ends in return() (line 32) on every way, and this jump runs only with no call active: "
         "return() has no call to return to, and play stops the story there (call(\"@side\") returns)"},
        // What play gets past without a word.
        {16, "IF (getlastselect() == 1) {\nn = rand(1, 3)\n} ELSE IF (n > 2) {\n> ok\n} ELSE {\n}", false, ""},
        {13, "text(\"ルコ\", \"ruko_hello\")\n> こんにちは\n\"二行目\"\nendtext", false, ""},
        {29, "call(\"@side\")\n*@side\nmsg(\"x\")\nreturn()", false, ""},
        {33, "mv(\"demo\", 0, 1024, 768, 1)", false, ""},
        {33, "mv(\"\")", false, ""},
        {9, "bgm(\"\")", false, ""},  // no name: the music stops
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Without this write, an error row that follows a warned one would find the previous row's
        // written package still in place. It would then differ from kept and fail, though the tool
        // never touched the file.
        WriteText(Package(), kept);
        // ChangeLine starts from the demo's own script each time, so earlier rows' changes never
        // pile up: only this row's line differs from the demo.
        ChangeLine(c.line, c.text);
        const ToolRun r = RunPack(m_Game);
        // Takes the output up to and including the first newline. With no newline, find gives npos
        // and npos + 1 wraps to 0, so first is empty and no expected line can match it.
        const std::string first = r.output.substr(0, r.output.find('\n') + 1);
        // An empty said stands for a line play runs as written. The tool must then exit 0 and
        // print nothing at all, not even a finding elsewhere in the demo.
        if (c.said.empty()) {
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(r.output, "");
        } else {
            EXPECT_EQ(r.status, c.error ? 1 : 0) << r.output;
            // Only the first line is compared, so further findings a row causes do not matter.
            // Example: row 10 with "bg()" must print "<game>/scripts/main.txt:10: error: bg:
            // argument 1 is missing: play stops the story here (...)" and a newline.
            EXPECT_EQ(first, Story() + ":" + std::to_string(c.at ? c.at : c.line) + (c.error ? ": error: " : ": warning: ") +
                                 c.said + "\n");
        }
        // An error must leave the file byte for byte. A warning or silence must replace it, seen
        // as bytes that differ from the demo's package.
        if (c.error) EXPECT_EQ(ReadBytes(Package()), kept) << "the package that was there is kept";
        else EXPECT_TRUE(ReadBytes(Package()) != kept) << "the package is written";
    }

    // With the developer's switch on, play stops on a missing background: an error here too.
    std::ofstream(m_Game / "setting.ini", std::ios::binary | std::ios::app) << "ErrorStopNotFound_BG=1\n";
    // The switch appended to setting.ini stays in the folder for the rest of the test. The package
    // is reset as in the loop, so the error can be shown to keep it.
    WriteText(Package(), kept);
    ChangeLine(10, "bg(\"skyy\", 0)");
    const ToolRun r = RunPack(m_Game);
    EXPECT_EQ(r.status, 1) << r.output;
    // The whole output is compared, so this must be the only finding. Its bracketed words differ
    // from the ones play gives for a missing argument 1.
    EXPECT_EQ(r.output, Story() + ":10: error: bg: no background picture \"skyy\" (cg/bg/skyy)" + stops +
                            " (bg:画像ファイルが見つかりません)\n");
    EXPECT_EQ(ReadBytes(Package()), kept);
}

// A literal choice is laid out in the choice button as play lays it out, at the size of the
// button's font in the folder's settings: one whose lines reach below the button (a second line
// of a long text or of its own line break) is a warning with the width it needs on one line, and
// the package is written; one that fits, and a computed one, pack silently.
TEST_F(DemoPackage, AChoiceWiderThanItsButtonIsAWarningWithTheWidthItNeeds)
{
    // The fragment naming the choice button's module and its width of 568 pixels, shared by both
    // warnings below.
    const std::string button = "(module btn_select0 of the UI module table) holds 568";
    std::u16string long25, fit24;
    // Cycles through ten kana: i % 10 gives the ten in order twice, then the first five, 25
    // full-width characters in all.
    for (int i = 0; i < 25; ++i) long25 += u"あいうえおかきくけこ"[i % 10];
    // The first 24 of them. The expected numbers give 23 pixels per full-width character at size
    // 23: 25 × 23 = 575 passes the button's 568, while 24 × 23 = 552 fits and packs silently.
    fit24 = long25.substr(0, 24);
    // Two rows are too wide: the 25-character text, and a text that "|" breaks in two, whose 138
    // pixels are 6 × 23 for its longer part. Then one text that fits, and one whose first item is
    // an expression rather than a single literal, which is not measured.
    const struct
    {
        std::string sel;
        std::string said;  // after "<file>:29: warning: "; empty: silent
    } cases[] = {
        {"sel(\"" + GxWideToUtf8(long25) + "\", \"花の野原を抜けて急ぐ\")",
         "the choice \"" + GxWideToUtf8(long25) + "\" needs 575 pixels on one line at size 23 (font 2), but the choice "
         "button " + button + ": it takes 2 lines, and what passes the button's 40 pixels shows outside it or under "
         "what stands below; shorten it"},
        {"sel(\"思い出の|絵を見に行く\", \"花の野原を抜けて急ぐ\")",
         "the choice \"思い出の|絵を見に行く\" needs 138 pixels on one line at size 23 (font 2), but the choice button " +
             button + ": it takes 2 lines, and what passes the button's 40 pixels shows outside it or under what "
             "stands below; shorten it"},
        {"sel(\"" + GxWideToUtf8(fit24) + "\", \"花の野原を抜けて急ぐ\")", ""},
        {"sel(\"思い出の\" : \"" + GxWideToUtf8(long25) + "\", \"花の野原を抜けて急ぐ\")", ""},  // computed
    };
    // Every case exits 0: a choice too wide is only a warning, and the package is still written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sel);
        ChangeLine(29, c.sel);
        const ToolRun r = RunPack(m_Game);
        EXPECT_EQ(r.status, 0) << r.output;
        // The whole output is compared, so a silent case must print nothing, and a warned case
        // only its one line.
        EXPECT_EQ(r.output, c.said.empty() ? std::string() : Story() + ":29: warning: " + c.said + "\n");
    }
    // A caption of the layout table told at its line there: the title's first button (200 wide, a
    // 48-pixel button whose text starts 12 down) with nine full-width characters.
    ChangeLine(29, cases[2].sel);
    // The choice was put back to the one that fits just above, so the lengthened caption below is
    // the only finding. The first occurrence of the title's first caption is replaced, and its
    // finding names that table line, 2.
    const fs::path layout = m_Game / "data/db_uilayout.txt";
    std::string table = ReadBytes(layout);
    const size_t at = table.find("はじめから");
    ASSERT_NE(at, std::string::npos);
    // The new caption has 11 full-width characters: 11 × 23 = 253 pixels, past the button's 200.
    table.replace(at, std::string("はじめから").size(), "はじめから読みはじめる");
    WriteText(layout, table);
    // Not const, because the two font-size runs below reuse it.
    ToolRun r = RunPack(m_Game);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, layout.string() + ":2: warning: the caption \"はじめから読みはじめる\" needs 253 pixels on one "
                        "line at size 23 (font 2), but the text button btn_title_start (module btn_title of the UI "
                        "module table) holds 200: it takes 2 lines, and what passes the button's 48 pixels shows "
                        "outside it or under what stands below; shorten it\n");

    // At a smaller size in the settings the long choice fits, and so does the caption.
    const std::string settings = ReadBytes(m_Game / "system/sysconf.ini");
    // Each variant writes the settings afresh from the copy taken above. Appending instead would
    // leave both FONTSIZE_2 lines in the file.
    WriteText(m_Game / "system/sysconf.ini", settings + "FONTSIZE_2=18\n");
    // At size 18, the long choice needs 25 × 18 = 450 of its 568 pixels. The lengthened caption,
    // still in the table, needs 11 × 18 = 198 of 200, and 12 + 18 = 30 of the 48 down, so nothing
    // is told.
    ChangeLine(29, cases[0].sel);
    r = RunPack(m_Game);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");

    // At a larger size a caption of the demo fits the button's 200 pixels on one line, and its line
    // passes the button's height: told as that.
    WriteText(m_Game / "system/sysconf.ini", settings + "FONTSIZE_2=40\n");
    // Restores the demo's own captions. At size 40, "音楽鑑賞" needs 4 × 40 = 160 of 200 across, but
    // its line reaches 12 + 40 = 52 down, past 48. The check uses find, so findings for other
    // captions may come with it.
    WriteText(layout, ReadBytes(Demo() / "data/db_uilayout.txt"));
    r = RunPack(m_Game);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(layout.string() + ":6: warning: the caption \"音楽鑑賞\" fits the width of the text button "
                            "btn_title_music (module btn_title of the UI module table) on one line, but at size 40 (font 2), "
                            "starting 12 pixels down, its line reaches 52 pixels down, past the button's height of 48: what "
                            "passes it shows outside the button or under what stands below; give the font a smaller size "
                            "(FONTSIZE_2 in system/sysconf.ini) or the module more height\n"),
              std::string::npos)
        << r.output;
}

// A script of every kind of line the tool knows packs without a word.
TEST_F(DemoPackage, EveryKindOfLinePacksWithoutAWord)
{
    // WriteMain adds a script declaring the table labels this story leaves out, so those labels
    // draw no finding here. The ruko.alpha and ruko(...) lines use the ASCII-named character that
    // SetUp appends to db_rukochar.txt.
    WriteMain(
              "// a comment, then an empty line\n"
              "\n"
              "GLOBAL PERMAN seen = 0\n"
              "STATIC INGAME count[3] = 0\n"
              "*MAIN\n"
              "fin(0)\n"
              "bg(\"sky\", 0, \"\", 0, 0)\n"
              "bgm(\"demo_theme\", 1000)\n"
              "sp.lcg(\"ルコ\", \"normal\", \"M\", \"B\")\n"
              "ruko.alpha(128)\n"
              "ruko(\"smile\", \"L\")\n"
              "ルコ「こんにちは」\n"
              "> a line of text\n"
              "text(\"ルコ\", \"ruko_hello\")\n"
              "> 一行目\n"
              "\"二行目\"\n"
              "endtext\n"
              "stand(\"ルコ\", \"M\", \"B\")\n"
              "\"normal\"\n"
              "endstand\n"
              "count[1] = count[0] + 1\n"
              "seen += 1\n"
              "IF (seen > 1 && getlastselect() == 0) {\n"
              "    msg(\"again\")\n"
              "} ELSE IF (seen == 1) {\n"
              "    msgn(\"ルコ\", \"first\")\n"
              "} ELSE {\n"
              "    wa.time(100)\n"
              "}\n"
              "call(\"@sub\")\n"
              "se(\"chime\")\n"
              "vo(\"ruko_hello\")\n"
              "ev(\"ev_demo\", 0)\n"
              "mv(\"demo\", 0)\n"
              "mv.wa()\n"
              "rp.set(\"REPLAY1\")\n"
              "cg.setgroup(\"ev_demo\")\n"
              "sel.go(\"MAIN\", \"@end\")\n"
              "sel(\"a\", \"b\")\n"
              "*@end\n"
              "jumptotitle()\n"
              "*@sub\n"
              "x = ARRAY(1, 2.5, \"three\")\n"
              "return()\n");
    // Exit 0 and an empty output together: a single warning on any of these lines fails the test.
    const ToolRun r = RunPack(m_Game);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
}

// A script that packs past the bound play loads packages to is refused with the bound and the
// size, and the package that was there is kept.
TEST_F(PackageFolder, APackagePastPlaysBoundIsRefusedAndTheOldOneKept)
{
    // A placeholder at the package path, so the refusal can be seen to leave it as it was.
    WriteText(Package(), "old package");
    // Each line holds a string of a million characters: 140 of them pack to some 140 MiB.
    std::string text = "*MAIN\n";
    // 1 << 20 = 1,048,576 characters: one MiB of 'x'.
    const std::string big(1 << 20, 'x');
    // 140 such strings are 140 MiB before anything else is packed. That is past 128 MiB = 128 ×
    // 1,048,576 = 134,217,728 bytes.
    for (int i = 0; i < 140; ++i) text += "s = \"" + big + "\"\n";
    WriteText(m_Dir / "scripts/main.txt", text);
    const ToolRun r = RunPack(m_Dir);
    EXPECT_EQ(r.status, 1);
    // The exact size is not pinned: this expectation stops at "would be ", and the next starts at
    // " bytes". On failure, only the first 400 characters are printed, since the output could be
    // long.
    EXPECT_NE(r.output.find(Package().string() + ": error: the package would be "), std::string::npos) << r.output.substr(0, 400);
    EXPECT_NE(r.output.find(" bytes, past play's bound of 128 MiB (134217728 bytes): play would not load it\n"),
              std::string::npos)
        << r.output.substr(0, 400);
    // The placeholder's bytes must be unchanged after the refusal.
    EXPECT_TRUE(ReadBytes(Package()) == "old package") << "the package that was there is kept";
}

// The author's mistakes of a story, each told in words on its line with the exit status its verdict
// gives: an error where play stops the story every time the line runs, a warning where play gets
// past it or gxpack cannot tell, and nothing where play runs it as written. No message carries the
// engine's debug names of tokens.
TEST_F(DemoPackage, EachMistakeIsToldInWordsWithItsVerdict)
{
    // Read once; each row writes it back before packing, as in the first test.
    const std::string kept = ReadBytes(Package());
    const std::string stops = ": play stops the story here";
    std::string pastThePartBound = "*MAIN\nstand(\"ルコ\")\n";
    // The loop runs kGxBoundStandParts + 1 times, one part past the bound. The matching row
    // expects that count and the bound itself in its message.
    for (size_t i = 0; i <= kGxBoundStandParts; ++i) pastThePartBound += "\"normal\"\n";
    pastThePartBound += "endstand\njumptotitle()\n";
    // Each row gives a whole story, optionally a second script, the exit status and every line of
    // the report, not just the first.
    const struct
    {
        const char* what;
        std::string main;  // scripts/main.txt
        // Empty means no ev.txt is written. The UTF-16 row's literal holds NUL bytes and is built
        // with an explicit length of 10, so it is not cut at its first NUL.
        std::string ev;    // scripts/ev.txt, when there is one
        int status;
        // Compared whole once every "<game>/scripts/" prefix is removed, so the order and count of
        // findings are fixed as well.
        std::string said;  // every line of the report, after "<game folder>/scripts/"
    } cases[] = {
        // Blocks.
        {"a stand part written as a bare word", "*MAIN\nstand(\"ルコ\")\nnormal\nendstand\njumptotitle()\n", "", 1,
         "main.txt:3: error: `stand` on line 2: its part normal is a bare word, and a part must be a quoted text "
         "(\"normal\"): play stops the story there\n"},
        {"a stand part written as a number", "*MAIN\nstand(\"ルコ\")\n1\nendstand\njumptotitle()\n", "", 1,
         "main.txt:3: error: `stand` on line 2: its part 1 is a number, and a part must be a quoted text (\"1\"): play "
         "stops the story there\n"},
        {"a stand block without its end, before a spoken line",
         "*MAIN\nstand(\"ルコ\")\n\"normal\"\nルコ「次の台詞」\nmsg(\"x\")\njumptotitle()\n", "", 1,
         "main.txt:2: error: `stand` on line 2 has no `endstand`: play stops the story there, as the block runs into the "
         "command msg on line 5, which no block may hold\n"},
        {"a command inside a text block", "*MAIN\nfin(0)\ntext(\"ルコ\")\n> a\nmsg(\"x\")\nendtext\njumptotitle()\n", "", 1,
         "main.txt:5: error: `text` on line 3 holds the command msg before its `endtext` on line 6, and a text block holds "
         "only text lines and quoted texts: play stops the story there\n"},
        {"a text block's line written as a bare word", "*MAIN\nfin(0)\ntext(\"ルコ\")\nhello\nendtext\njumptotitle()\n", "", 1,
         "main.txt:4: error: `text` on line 3: its line hello is a bare word, and a line of the block must be a text line "
         "(> hello) or a quoted text (\"hello\"): play stops the story there\n"},
        {"a stand block past the part bound", pastThePartBound, "", 1,
         "main.txt:2: error: stand: the block holds " + std::to_string(kGxBoundStandParts + 1) +
             " parts, past play's bound of " + std::to_string(kGxBoundStandParts) + " parts a stand" + stops + "\n"},
        // Labels.
        {"a local label of another script", "*MAIN\ncall(\"@end2\")\njumptotitle()\n", "*EV\njumptotitle()\n*@end2\nreturn()\n",
         1,
         "main.txt:2: error: call: no label \"@end2\" in main.txt: ev.txt declares *@end2, and a label whose name starts "
         "with \"@\" is reached only from its own script (declare it without the \"@\", as *end2, to reach it from "
         "main.txt)\n"},
        {"a label in another case", "*MAIN\njump(\"Ending\")\n*ENDING\njumptotitle()\n", "", 1,
         "main.txt:2: error: jump: no label \"Ending\" in any script (did you mean \"ENDING\"? a label's case counts)\n"},
        {"a local label in another case", "*MAIN\ncall(\"@Sub\")\njumptotitle()\n*@sub\nreturn()\n", "", 1,
         "main.txt:2: error: call: no label \"@Sub\" in main.txt (did you mean \"@sub\"? a label's case counts)\n"},
        // A jump into a block that ends in return().
        {"a jump from the story into a block that returns", "*MAIN\nfin(0)\njump(\"SIDE\")\n*SIDE\nmsg(\"x\")\nreturn()\n", "", 1,
         "main.txt:3: error: jump: the block at *SIDE ends in return() (line 6) on every way, and this jump runs only with "
         "no call active: return() has no call to return to, and play stops the story there (call(\"SIDE\") returns)\n"},
        {"a choice from the story into a block that returns",
         "*MAIN\nfin(0)\nsel.go(\"SIDE\", \"SIDE\")\nsel(\"a\", \"b\")\njumptotitle()\n*SIDE\nreturn()\n", "", 1,
         "main.txt:3: error: sel.go: the block at *SIDE ends in return() (line 7) on every way, and this sel.go runs only "
         "with no call active: return() has no call to return to, and play stops the story there (sel.gosub(\"SIDE\") "
         "returns)\n"},
        {"a called label that jumps on and returns",
         "*MAIN\nfin(0)\ncall(\"HOP\")\njumptotitle()\n*HOP\njump(\"SIDE\")\n*SIDE\nmsg(\"x\")\nreturn()\n", "", 0, ""},
        {"a jump that runs inside a call and without one",
         "*MAIN\nfin(0)\ncall(\"HOP\")\njump(\"HOP\")\n*HOP\njump(\"SIDE\")\n*SIDE\nmsg(\"x\")\nreturn()\n", "", 0,
         "main.txt:6: warning: jump: the block at *SIDE ends in return() (line 9), which has no call to return to when this "
         "jump runs with no call active: play then stops the story there (call(\"SIDE\") returns); gxpack cannot tell "
         "whether it does: this jump also runs inside a call\n"},
        {"a block that returns on some of its ways",
         "*MAIN\njump(\"SIDE\")\n*SIDE\nIF (getlastselect() == 1) {\njumptotitle()\n}\nreturn()\n", "", 0,
         "main.txt:2: warning: jump: the block at *SIDE may end in return() (line 7), which has no call to return to when "
         "this jump runs with no call active: play then stops the story there (call(\"SIDE\") returns); gxpack cannot tell "
         "whether it does: only some ways on from *SIDE reach return()\n"},
        {"a replayed scene that jumps into a block that returns, and one that ends in exit()",
         "*MAIN\njumptotitle()\n*REPLAY1\njump(\"SIDE\")\n*SIDE\nIF (getlastselect() == 1) {\nexit()\n}\nreturn()\n", "", 0,
         ""},
        // Numbers where names are looked up.
        {"a number where a character is looked up", "*MAIN\nsp.lcg(1, \"smile\", \"M\", \"B\")\njumptotitle()\n", "", 1,
         "main.txt:2: error: sp.lcg: a number, 1, where a character is looked up: no character \"1\" in "
         "data/db_rukochar.txt" + stops + "\n"},
        {"a number where a picture is looked up", "*MAIN\nsp.lcg(\"ルコ\", 2)\njumptotitle()\n", "", 1,
         "main.txt:2: error: sp.lcg: a number, 2, where a picture is looked up: ルコ has no picture \"2\" (cg/stand/ruko/2, "
         "with or without a picture's extension, is neither in the game folder nor in its packs)" + stops + "\n"},
        {"a number where a background is looked up", "*MAIN\nbg(3, 0)\njumptotitle()\n", "", 0,
         "main.txt:2: warning: bg: a number, 3, where a background picture is looked up: no background picture \"3\" "
         "(cg/bg/3): play goes on, with the missing-picture mark in its place\n"},
        // Bare words where a label, a choice or a name is looked up.
        {"a bare word as a jump's label", "*MAIN\njump(ENDING)\n*ENDING\njumptotitle()\n", "", 1,
         "main.txt:2: error: jump: ENDING is a bare word, a variable no line assigns (did you mean \"ENDING\"?): it reads "
         "as an empty text, which names no label" + stops + "\n"},
        {"bare words as a choice's labels",
         "*MAIN\nfin(0)\nsel.go(CHOICE_LONG, CHOICE_SHORT)\nsel(\"a\", \"b\")\njumptotitle()\n*CHOICE_LONG\njumptotitle()\n"
         "*CHOICE_SHORT\njumptotitle()\n",
         "", 0,
         "main.txt:3: warning: sel.go: CHOICE_LONG and CHOICE_SHORT are bare words, variables no line assigns (did you "
         "mean \"CHOICE_LONG\" and \"CHOICE_SHORT\"?): they read as empty texts, and a choice without a label goes on "
         "after sel(): every choice goes the same way\n"},
        {"a bare word as a conditional jump's label", "*MAIN\njumpif(1, OTHER, \"\")\njumptotitle()\n", "", 0,
         "main.txt:2: warning: jumpif: OTHER is a bare word, a variable no line assigns: it reads as an empty text, and an "
         "empty label does nothing: play goes on past the line\n"},
        {"a bare word as a character", "*MAIN\nsp.lcg(ruko, \"smile\")\njumptotitle()\n", "", 1,
         "main.txt:2: error: sp.lcg: ruko is a bare word, a variable no line assigns (did you mean \"ruko\"?): it reads as "
         "an empty text, as if argument 1 were left out" + stops + " (sp.lcg:レイヤー名がありません)\n"},
        {"a bare word as music", "*MAIN\nbgm(demo_theme)\njumptotitle()\n", "", 0,
         "main.txt:2: warning: bgm: demo_theme is a bare word, a variable no line assigns (did you mean \"demo_theme\"?): it "
         "reads as an empty text, as if argument 1 were left out: play goes on\n"},
        {"variables a line assigns", "*MAIN\nnext = \"ENDING\"\nEXTERN INGAME who = \"ルコ\"\njump(next)\n*ENDING\n"
         "sp.lcg(who, \"smile\")\njumptotitle()\n", "", 0, ""},
        // Lines meant as spoken ones.
        {"an ASCII speaker", "*MAIN\nRuko「こんにちは」\njumptotitle()\n", "", 0,
         "main.txt:2: warning: this line starts with the ASCII word Ruko and \"「\": play reads it as a statement, not as a "
         "spoken line, and never shows it (a spoken line starts with a character that is not ASCII, or with \">\": write "
         "> Ruko「...」)\n"},
        {"an ASCII speaker whose line does not compile", "*MAIN\nRuko「Hi, there」\njumptotitle()\n", "", 1,
         "main.txt:2: error: this line starts with the ASCII word Ruko and \"「\": play reads it as a statement, not as a "
         "spoken line, and stops the story on it (a spoken line starts with a character that is not ASCII, or with \">\": "
         "write > Ruko「...」)\n"},
        // Where the story stops with nothing left to run.
        {"exit() on the story's way", "*MAIN\nfin(0)\nmsg(\"x\")\nexit()\n", "", 1,
         "main.txt:4: error: exit() ends the script with nothing left to run: play stops the story here, with the error "
         "banner (end a story with jumptotitle(); a replayed scene may end so)\n"},
        {"exit() in a block the story calls", "*MAIN\ncall(\"SUB\")\njumptotitle()\n*SUB\nexit()\n", "", 1,
         "main.txt:5: error: exit() ends the script with nothing left to run: play stops the story here, with the error "
         "banner (end a story with jumptotitle(); a replayed scene may end so)\n"},
        {"exit() that a replayed scene reaches too", "*MAIN\nfin(0)\njump(\"REPLAY1\")\n*REPLAY1\nmsg(\"x\")\nexit()\n", "", 0,
         "main.txt:6: warning: exit() ends the script with nothing left to run: play stops the story here, with the error "
         "banner (end a story with jumptotitle(); a replayed scene may end so); gxpack cannot tell whether it does: a "
         "replayed scene reaches it too, and goes back to the replay room there\n"},
        {"a last block that falls off the script's end", "*MAIN\nfin(0)\nmsg(\"x\")\n", "", 1,
         "main.txt:3: error: the story runs past the script's last line here, with nothing left to run: play stops the "
         "story here, with the error banner (end a story with jumptotitle() or a jump)\n"},
        {"a replayed scene's end the story reaches too", "*MAIN\nfin(0)\njump(\"REPLAY1\")\n*REPLAY1\nmsg(\"x\")\n", "", 0,
         "main.txt:5: warning: the story runs past the script's last line here, with nothing left to run: play stops the "
         "story here, with the error banner (end a story with jumptotitle() or a jump); gxpack cannot tell whether it "
         "does: a replayed scene reaches it too, and goes back to the replay room there\n"},
        // Jumps and calls without a label.
        {"a jump without a label", "*MAIN\njump()\n", "", 1,
         "main.txt:2: error: jump() names no label: play looks for an empty one and stops the story here "
         "(飛び先のラベルが見つかりません[]); give the label as jump(\"LABEL\")\n"},
        {"a call without a label", "*MAIN\ncall()\njumptotitle()\n", "", 1,
         "main.txt:2: error: call() names no label: play looks for an empty one and stops the story here "
         "(飛び先のラベルが見つかりません[]); give the label as call(\"LABEL\")\n"},
        // Near spellings, and a label no script declares.
        {"a label spelt nearly so", "*MAIN\njump(\"ENDIGN\")\n*ENDING\njumptotitle()\n", "", 1,
         "main.txt:2: error: jump: no label \"ENDIGN\" in any script (did you mean \"ENDING\"?)\n"},
        {"a label nowhere near", "*MAIN\njump(\"FINALE\")\n*ENDING\njumptotitle()\n", "", 1,
         "main.txt:2: error: jump: no label \"FINALE\" in any script (no script has a line *FINALE)\n"},
        // Lines that drop their text.
        {"narration that starts with an ASCII letter", "*MAIN\nTシャツを着たルコが立っていた。\njumptotitle()\n", "", 0,
         "main.txt:2: warning: this line starts with \"T\", an ASCII character, and runs into Japanese text: play reads it "
         "as a statement, not as text, and never shows it (begin it with \"> \" to show it as text, > Tシャツを着たルコが立っ...)\n"},
        {"narration that starts with an ASCII word", "*MAIN\nOK、行こう。\njumptotitle()\n", "", 0,
         "main.txt:2: warning: this line starts with \"O\", an ASCII character, and runs into Japanese text: play reads it "
         "as a statement, not as text, and never shows it (begin it with \"> \" to show it as text, > OK、行こう。)\n"},
        {"narration that starts with a number", "*MAIN\n3日後、朝が来た。\njumptotitle()\n", "", 1,
         "main.txt:2: error: a number runs into a name: 3日 (the line starts with \"3\", an ASCII character, so play reads "
         "it as a statement, not as text: begin it with \"> \" to show it as text, > 3日後、朝が来た。)\n"},
        {"narration that starts with dots", "*MAIN\n...と、言った。\njumptotitle()\n", "", 1,
         "main.txt:2: error: unexpected character '.' (the line starts with \".\", an ASCII character, so play reads it as "
         "a statement, not as text: begin it with \"> \" to show it as text, > ...と、言った。)\n"},
        {"narration in ASCII brackets", "*MAIN\n(心の声)\njumptotitle()\n", "", 1,
         "main.txt:2: error: a statement cannot start with \"(\" (処理できないトークンです): play stops the story here (the "
         "line starts with \"(\", an ASCII character, so play reads it as a statement, not as text: begin it with \"> \" "
         "to show it as text, > (心の声))\n"},
        {"a full-width bracket", "*MAIN\nmsg（\"x\"）\njumptotitle()\n", "", 1,
         "main.txt:2: error: the expression does not end where the text \"x\" stands: the statement does not compile as "
         "play reads it (式に間違いがあります): play stops the story here (\"（\" is a full-width bracket, which play does "
         "not read as \"(\": write the ASCII one)\n"},
        {"a text in curly quotes", "*MAIN\nfin(0)\nmsg(“こんにちは”)\njumptotitle()\n", "", 0,
         "main.txt:3: warning: the text in curly quotes, “こんにちは”, reads as an empty text: play goes on with nothing "
         "where the text was meant (“ ” and ‘ ’ are curly quotes, which play does not read as quotes: it reads what they "
         "hold as the name of a variable no line assigns, an empty text; write straight quotes, \"...\")\n"},
        {"a condition's variable no line assigns",
         "*MAIN\nfin(0)\ncount = 1\nIF (coutn == 1) {\n> one\n}\njumptotitle()\n", "", 0,
         "main.txt:4: warning: the condition reads coutn, a variable no line assigns (did you mean \"count\"?): it reads as "
         "empty (0) whenever play tests it, so the condition never depends on what the story did: play goes on with that\n"},
        {"a condition's declared variable", "*MAIN\nfin(0)\nSTATIC INGAME flag\nIF (flag == 0) {\n> zero\n}\njumptotitle()\n",
         "", 0, ""},
        {"a choice without items", "*MAIN\nfin(0)\nsel.go(\"A\", \"B\")\nsel()\n*A\n*B\njumptotitle()\n", "", 0,
         "main.txt:4: warning: sel() gives no item a text: play shows no choice and goes on past the line, into whatever "
         "follows it, whatever sel.go named (give each item its text: sel(\"...\", \"...\"))\n"},
        {"a page turned before it is read", "*MAIN\nfin(0)\nmsg(\"一枚目%p二枚目\")\n> 三枚目%p四枚目\njumptotitle()\n", "", 0,
         "main.txt:3: warning: \"%p\" starts a new page at once, and the page before it is replaced before the player can "
         "read it (the back log keeps only the last page): write \"%c%p\", a click wait and then the new page\n"
         "main.txt:4: warning: \"%p\" starts a new page at once, and the page before it is replaced before the player can "
         "read it (the back log keeps only the last page): write \"%c%p\", a click wait and then the new page\n"},
        {"a page the reader turns", "*MAIN\nfin(0)\nmsg(\"一枚目%c%p二枚目\")\n> %p三枚目%c%p四枚目\njumptotitle()\n", "", 0, ""},
        // Every condition a statement holds, and the pages of a text block.
        {"a misspelt variable in ELSE IF",
         "*MAIN\nfin(0)\ncount = 1\nIF (count == 2) {\n> two\n} ELSE IF (coutn == 1) {\n> one\n}\njumptotitle()\n", "", 0,
         "main.txt:6: warning: the condition reads coutn, a variable no line assigns (did you mean \"count\"?): it reads as "
         "empty (0) whenever play tests it, so the condition never depends on what the story did: play goes on with that\n"},
        {"misspelt variables in jumpif and callif",
         "*MAIN\nfin(0)\ncount = 1\njumpif(coutn == 1, \"END\", \"\")\ncallif(count + cuont, \"\", \"@sub\")\n*END\n"
         "jumptotitle()\n*@sub\nreturn()\n",
         "", 0,
         "main.txt:4: warning: the condition reads coutn, a variable no line assigns (did you mean \"count\"?): it reads as "
         "empty (0) whenever play tests it, so the condition never depends on what the story did: play goes on with that\n"
         "main.txt:5: warning: the condition reads cuont, a variable no line assigns (did you mean \"count\"?): it reads as "
         "empty (0) whenever play tests it, so the condition never depends on what the story did: play goes on with that\n"},
        {"conditions whose variables a line assigns", "*MAIN\nfin(0)\ncount = 1\njumpif(count == 1, \"END\", \"\")\n"
         "IF (count == 2) {\n> two\n} ELSE IF (count == 1) {\n> one\n}\n*END\njumptotitle()\n", "", 0, ""},
        {"a text block's page turned on its next line",
         "*MAIN\nfin(0)\ntext(\"ルコ\")\n> 一枚目\n> %p二枚目\nendtext\njumptotitle()\n", "", 0,
         "main.txt:5: warning: \"%p\" starts a new page at once, and what the `text` block on line 3 shows before it, on the "
         "lines above, is replaced before the player can read it (the back log keeps only the last page): write \"%c%p\", "
         "a click wait and then the new page\n"},
        {"a text block's page the reader turns",
         "*MAIN\nfin(0)\ntext(\"ルコ\")\n> 一枚目%c\n\"%p二枚目\"\n> 三行目\nendtext\njumptotitle()\n", "", 0, ""},
        // What plays as written.
        {"a name that mixes ASCII and Japanese",
         "*MAIN\nfin(0)\nflag_ルコ = 1\nIF (flag_ルコ == 1) {\n> ok\n}\njumptotitle()\n", "", 0, ""},
        {"curly quotes between escaped straight quotes",
         "*MAIN\nfin(0)\nmsg(\"看板には\\\"“営業中”\\\"と書いてある。\")\njumptotitle()\n", "", 0, ""},
        {"a command word without its brackets", "*MAIN\nfin(0)\nmsg(\"x\")\njumptotitle\n", "", 0, ""},
        {"a command word without the brackets it needs", "*MAIN\nfin(0)\nbg\njumptotitle()\n", "", 1,
         "main.txt:3: error: bg is written without \"()\": play runs it as bg() with no arguments, and argument 1 is "
         "missing: play stops the story here (bg:画像ファイルを指定してください)\n"},
        {"a jump without its brackets", "*MAIN\nfin(0)\njump\n", "", 1,
         "main.txt:3: error: jump is written without \"()\": play runs it as jump() with no arguments, which names no "
         "label: play looks for an empty one and stops the story here (飛び先のラベルが見つかりません[]); give the label as "
         "jump(\"LABEL\")\n"},
        // Scripts in another encoding.
        {"a script saved as UTF-16", "*MAIN\njumptotitle()\n", std::string("\xFF\xFE*\0E\0V\0\n\0", 10), 1,
         "ev.txt:1: error: the file is UTF-16 text (it starts with UTF-16's byte-order mark), not UTF-8: save it as UTF-8; "
         "nothing else in it is checked\n"},
        // Play's compiler, in words.
        {"a misspelt function", "*MAIN\nn = rnad(3)\njumptotitle()\n", "", 1,
         "main.txt:2: error: rnad names no command, function or variable: the statement does not compile as play reads it "
         "(式として認識できないトークンです)" + stops + "\n"},
        {"two terms without an operator", "*MAIN\nfin(0)\nmsg(\"a\" \"b\")\njumptotitle()\n", "", 1,
         "main.txt:3: error: the expression does not end where the text \"b\" stands: the statement does not compile as "
         "play reads it (式に間違いがあります)" + stops + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // Without this, a row's ev.txt would stay for the rows after it and add its labels and
        // findings to theirs. The error_code keeps a missing file from throwing.
        fs::remove(m_Game / "scripts/ev.txt", ec);
        // WriteMain also replaces or removes tables.txt to suit this story.
        WriteMain(c.main);
        // WriteText writes in binary, so the UTF-16 row's bytes reach the file unchanged.
        if (!c.ev.empty()) WriteText(m_Game / "scripts/ev.txt", c.ev);
        // Restores the demo's package, so an error row can show that the tool left it untouched.
        WriteText(Package(), kept);
        const ToolRun r = RunPack(m_Game);
        // 1 marks an error row; 0 covers warned and silent rows alike.
        EXPECT_EQ(r.status, c.status) << r.output;
        std::string said = r.output;
        // Searches from the start each time and erases the prefix plus its "/". Every occurrence
        // goes, so a report naming both main.txt and ev.txt reads with bare file names.
        for (size_t at; (at = said.find((m_Game / "scripts").string() + "/")) != std::string::npos;)
            said.erase(at, (m_Game / "scripts").string().size() + 1);
        EXPECT_EQ(said, c.said);
        // Checked on the raw output: none of these internal token names may show up in any
        // message.
        for (const char* debug : {"String:", "Phase_", "組み込み関数名", "変数名", "不明文字列"})
            EXPECT_EQ(r.output.find(debug), std::string::npos) << "the engine's debug names: " << r.output;
        // The same kept-or-written rule as in the first test, keyed on the exit status.
        if (c.status == 1) EXPECT_EQ(ReadBytes(Package()), kept) << "the package that was there is kept";
        else EXPECT_TRUE(ReadBytes(Package()) != kept) << "the package is written";
    }
}

// Every label a data table names (found by the tables' label column: the battle map's buttons, the
// replayed scenes) is one some script declares: one that none does is an error naming the table's
// file and line, with a near spelling when there is one; the scripts are checked all the same.
TEST_F(DemoPackage, ALabelATableNamesThatNoScriptDeclaresIsAnErrorAtItsRow)
{
    const std::string kept = ReadBytes(Package());
    const fs::path bmap = m_Game / "data/db_uilayout_bmap.txt";
    const fs::path replay = m_Game / "data/db_rpmode.txt";
    std::string layout = ReadBytes(bmap);
    layout.replace(layout.find("BMAP_EAST"), 9, "BMAP_EASTT");
    WriteText(bmap, layout);
    std::string scenes = ReadBytes(replay);
    scenes += "2\t1\tth_scene1.png\tFLASHBACK\t\n";
    WriteText(replay, scenes);
    // A misspelt jump in the story, so the scripts are shown to be checked alongside the tables.
    ChangeLine(16, "jump(\"ENDIGN\")");
    const ToolRun r = RunPack(m_Game);
    // Status 1 comes from the two errors, though the replay row alone would be only a warning.
    EXPECT_EQ(r.status, 1) << r.output;
    // The whole output is compared: the replay table's finding comes first, then the battle map's,
    // then the story's.
    EXPECT_EQ(r.output,
              replay.string() + ":3: warning: the row of ID 2 names the label \"FLASHBACK\" in its Label column, and no "
              "script declares it: no script marks its scene (rp.set(\"FLASHBACK\")), so its plate in the replay room stays "
              "locked and no player can pick it (declare *FLASHBACK and mark the scene where the story passes it, or remove "
              "the row)\n" +
              bmap.string() + ":2: error: the row of ID 185 names the label \"BMAP_EASTT\" in its Label column, and no "
              "script declares it (did you mean \"BMAP_EAST\"?): when the player picks it, play stops the story with the "
              "error banner\n" +
              Story() + ":16: error: jump: no label \"ENDIGN\" in any script (did you mean \"ENDING\"?)\n");
    EXPECT_EQ(ReadBytes(Package()), kept) << "the package that was there is kept";

    // A row whose label is empty names none.
    layout.replace(layout.find("BMAP_EASTT"), 10, "");
    // "BMAP_EASTT" is 10 characters; replacing it with nothing leaves row 185 with an empty Label
    // column.
    WriteText(bmap, layout);
    WriteText(replay, ReadBytes(Demo() / "data/db_rpmode.txt"));
    ChangeLine(16, "msg(\"x\")");
    const ToolRun fixed = RunPack(m_Game);
    EXPECT_EQ(fixed.status, 0) << fixed.output;
    EXPECT_EQ(fixed.output, "");
}

// A script saved in CP932 is named, at its first line that is not UTF-8, and nothing else in it is
// told (its text would read as U+FFFD); its labels still count for the other scripts. A UTF-8
// script with a signature and a character beyond the basic plane is no such file.
TEST_F(DemoPackage, AScriptNotInUtf8IsNamedAtItsFirstLineThatIsNot)
{
    const std::string kept = ReadBytes(Package());
    // "ルコ" and 「こんにちは」 in CP932.
    const std::string ruko = "\x83\x8B\x83\x52";
    const std::string hello = "\x81\x75\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x76";
    // main.txt must draw no finding. Its jump to EV means the label check still needs ev.txt's
    // *EV, even though nothing else in ev.txt is checked.
    WriteMain("\xEF\xBB\xBF*MAIN\nfin(0)\n> \xF0\x90\x82\x80\njump(\"EV\")\n");
    WriteText(m_Game / "scripts/ev.txt", "*EV\n// a comment\nsp.lcg(\"" + ruko + "\", \"smile\")\n" + ruko + hello +
                                             "\nno_such_command()\njumptotitle()\n");
    const ToolRun r = RunPack(m_Game);
    // Exit 1 and the package kept, as for any error.
    EXPECT_EQ(r.status, 1) << r.output;
    // The output is that one line. Neither the unknown command nor a missing-label finding for the
    // jump to EV is reported.
    EXPECT_EQ(r.output, (m_Game / "scripts/ev.txt").string() +
                            ":3: error: the file is not UTF-8 text, and this is its first line that is not (an editor "
                            "may have saved it as CP932 or Shift_JIS): save it as UTF-8; nothing else in it is checked\n");
    EXPECT_EQ(ReadBytes(Package()), kept) << "the package that was there is kept";

    // Without a character named, the first text line is the one.
    WriteText(m_Game / "scripts/ev.txt", "*EV\n" + ruko + hello + "\njumptotitle()\n");
    const ToolRun text = RunPack(m_Game);
    EXPECT_EQ(text.status, 1) << text.output;
    // rfind at position 0 matches only at the very start, so the output must begin with this
    // finding.
    EXPECT_EQ(text.output.rfind((m_Game / "scripts/ev.txt").string() + ":2: error: the file is not UTF-8 text", 0), 0u)
        << text.output;
    // One newline in all, so the finding is the only line.
    EXPECT_EQ(CountLines(text.output), 1u) << text.output;
}

// Every label the engine starts the story at by its name, as a copy of the demo with a story of its
// own meets it: the title's MAIN and the settings' LABEL_NAME_EXTRA are errors when no script declares
// them; a table's label is an error only where a player can pick it (the battle map once a script
// opens it, a replayed scene once a script marks it) and else a warning saying what to do, so such a
// story packs. A near spelling is offered, never the label of another row of the same table.
TEST_F(DemoPackage, EveryLabelTheEngineStartsAtIsAnErrorWhereAPlayerCanReachIt)
{
    const std::string rp = (m_Game / "data/db_rpmode.txt").string();
    const std::string bmap = (m_Game / "data/db_uilayout_bmap.txt").string();
    // The middle shared by every table finding below.
    const std::string noRow = " in its Label column, and no script declares it";
    const std::string unmarked = rp + ":2: warning: the row of ID 1 names the label \"REPLAY1\"" + noRow +
                                 ": no script marks its scene (rp.set(\"REPLAY1\")), so its plate in the replay room stays "
                                 "locked and no player can pick it (declare *REPLAY1 and mark the scene where the story "
                                 "passes it, or remove the row)\n";
    // The warning for a battle-map row when no script opens the map: line is the table line, id
    // the row's ID.
    const auto unopened = [&](int line, int id, const std::string& label) {
        return bmap + ":" + std::to_string(line) + ": warning: the row of ID " + std::to_string(id) + " names the label \"" +
               label + "\"" + noRow + ": no script opens the battle map (bmap_jumptoselect()), so no player can pick its "
               "button (declare *" + label + " where a script opens the battle map, or remove the row; a game without a "
               "battle map needs neither data/db_uilayout_bmap.txt nor data/db_uimodule_bmap.txt)\n";
    };
    // The error form of a table row. guess is the bracketed hint, either a near spelling or "no
    // script has a line *X". scene picks the replay room's wording over the battle map's.
    const auto picked = [&](const std::string& file, int line, int id, const std::string& label, const std::string& guess,
                            bool scene) {
        return file + ":" + std::to_string(line) + ": error: the row of ID " + std::to_string(id) + " names the label \"" +
               label + "\"" + noRow + guess + (scene ? ": when the player picks its scene" : ": when the player picks it") +
               ", play stops the story with the error banner\n";
    };
    // Declares none of the tables' labels and ends on jumptotitle(), so only label findings can
    // appear.
    const std::string story = "*MAIN\nfin(0)\nbg(\"sky\", 0)\nmsg(\"はじまり\")\njumptotitle()\n";
    // The demo's settings, read once; each case rewrites the file from them.
    const std::string settings = ReadBytes(m_Game / "system/sysconf.ini");
    // In the two renamed-button rows, BMAP_WST is offered for BMAP_WEST. With BMAP_NORTH declared
    // instead, BMAP_EAST is not offered, though it differs from BMAP_WEST in only two letters,
    // because another row of the same table names it.
    const struct
    {
        const char* what;
        std::string main;
        // A comment line is written before it, so an appended LABEL_NAME_EXTRA sits on line
        // CountLines(settings) + 2.
        std::string settings;  // appended to system/sysconf.ini
        int status;
        std::string said;
    } cases[] = {
        {"a story of its own that neither opens the battle map nor marks a scene", story, "", 0,
         unmarked + unopened(2, 185, "BMAP_EAST") + unopened(3, 186, "BMAP_WEST")},
        {"a story that opens the battle map", "*MAIN\nfin(0)\nbmap_jumptoselect()\n", "", 1,
         unmarked + picked(bmap, 2, 185, "BMAP_EAST", " (no script has a line *BMAP_EAST)", false) +
             picked(bmap, 3, 186, "BMAP_WEST", " (no script has a line *BMAP_WEST)", false)},
        {"a story that marks the scene", "*MAIN\nfin(0)\nrp.set(\"REPLAY1\")\njumptotitle()\n", "", 1,
         picked(rp, 2, 1, "REPLAY1", " (no script has a line *REPLAY1)", true) + unopened(2, 185, "BMAP_EAST") +
             unopened(3, 186, "BMAP_WEST")},
        {"a story that marks every scene", "*MAIN\nfin(0)\nrp.setall()\njumptotitle()\n", "", 1,
         picked(rp, 2, 1, "REPLAY1", " (no script has a line *REPLAY1)", true) + unopened(2, 185, "BMAP_EAST") +
             unopened(3, 186, "BMAP_WEST")},
        {"a renamed button's label, beside the other button's",
         "*MAIN\nfin(0)\nbmap_jumptoselect()\n*BMAP_EAST\njumptotitle()\n*BMAP_WST\njumptotitle()\n*REPLAY1\njumptotitle()\n",
         "", 1, picked(bmap, 3, 186, "BMAP_WEST", " (did you mean \"BMAP_WST\"?)", false)},
        {"a renamed button's label, nearest the other button's",
         "*MAIN\nfin(0)\nbmap_jumptoselect()\n*BMAP_EAST\njumptotitle()\n*BMAP_NORTH\njumptotitle()\n*REPLAY1\njumptotitle()\n",
         "", 1, picked(bmap, 3, 186, "BMAP_WEST", " (no script has a line *BMAP_WEST)", false)},
        {"no MAIN", "*START\nfin(0)\njumptotitle()\n*REPLAY1\n*BMAP_EAST\n*BMAP_WEST\njumptotitle()\n", "", 1,
         (m_Game / "scripts").string() + ": error: no script declares the label MAIN (no script has a line *MAIN), where "
         "the title's first button starts a new game: play shows a black screen with the error banner there (begin the "
         "story with a line *MAIN)\n"},
        {"MAIN in another case", "*Main\nfin(0)\njumptotitle()\n*REPLAY1\n*BMAP_EAST\n*BMAP_WEST\njumptotitle()\n", "", 1,
         (m_Game / "scripts").string() + ": error: no script declares the label MAIN (did you mean \"Main\"? a label's case "
         "counts), where the title's first button starts a new game: play shows a black screen with the error banner "
         "there (begin the story with a line *MAIN)\n"},
        {"the settings' extra label", story + "*REPLAY1\n*BMAP_EAST\n*BMAP_WEST\njumptotitle()\n",
         "LABEL_NAME_EXTRA=EXTRA\n", 1,
         (m_Game / "system/sysconf.ini").string() + ":" + std::to_string(CountLines(settings) + 2) +
             ": error: LABEL_NAME_EXTRA names the label \"EXTRA\", where the title's extra button starts the story, and no "
             "script declares it (no script has a line *EXTRA): when the player picks it, play stops the story with the "
             "error banner (declare *EXTRA, or leave LABEL_NAME_EXTRA out)\n"},
        {"the settings' extra label declared", story + "*EXTRA\nfin(0)\njumptotitle()\n",
         "LABEL_NAME_EXTRA=EXTRA\n", 0, unmarked + unopened(2, 185, "BMAP_EAST") + unopened(3, 186, "BMAP_WEST")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten per case from the demo's settings, so one case's LABEL_NAME_EXTRA never
        // reaches the next. With settings of n lines ending in a newline, the separator is line n
        // + 1 and the appended line n + 2, the line its error names.
        WriteText(m_Game / "system/sysconf.ini", settings + "; a line of its own\n" + c.settings);
        // Written directly, not through WriteMain, so no script of table labels is added. Each
        // story alone decides which of the tables' labels are declared.
        WriteText(m_Game / "scripts/main.txt", c.main);
        const ToolRun r = RunPack(m_Game);
        // 1 where a player can reach an undeclared label (MAIN, the extra label, or a table row
        // once its map is opened or its scene marked); 0 where every finding is a warning.
        EXPECT_EQ(r.status, c.status) << r.output;
        // The whole output is compared, so the order of the table findings is fixed as well.
        EXPECT_EQ(r.output, c.said);
    }
}

// The first screen of a new game is faded out until fin(): a story that shows text or waits before
// any fin() on its way from MAIN is told at that line, and packs.
TEST_F(DemoPackage, AStoryThatShowsTextBeforeFinIsToldAtThatLine)
{
    // The middle shared by every fin() warning; each row puts the command's words before it and
    // the effect after it.
    const std::string dark = " before any fin() on the story's way from *MAIN: a new game starts faded out, and only fin() "
                             "fades the screen in, so the player ";
    const std::string begin = " (begin the story with fin(0) after *MAIN)\n";
    // Appended to each written story so it declares the tables' labels, leaving the fin() finding
    // as the only one.
    const std::string labels = "*REPLAY1\n*BMAP_EAST\n*BMAP_WEST\njumptotitle()\n";
    const struct
    {
        const char* what;
        std::string main;
        // Empty means the tool must print nothing.
        std::string said;  // after "<file>:"
    } cases[] = {
        {"the demo's story without its fin()", "", ""},
        {"a message first", "*MAIN\nbg(\"sky\", 0)\nmsg(\"はじまり\")\nfin(0)\njumptotitle()\n",
         "3: warning: msg shows text" + dark + "gets a black screen here" + begin},
        {"a spoken line after a jump", "*MAIN\njump(\"OPEN\")\n*OPEN\nルコ「こんにちは」\njumptotitle()\n",
         "4: warning: this text line shows" + dark + "gets a black screen here" + begin},
        {"a wait first", "*MAIN\nwa.time(500)\nfin(0)\njumptotitle()\n",
         "2: warning: wa.time waits" + dark + "waits on a black screen here" + begin},
        {"a choice on one way of an IF",
         "*MAIN\nIF (getlastselect() == 1) {\nfin(0)\n}\nsel.go(\"MAIN\", \"MAIN\")\nsel(\"a\", \"b\")\n",
         "6: warning: sel shows a choice" + dark + "gets a black screen here" + begin},
        {"fin() first", "*MAIN\nfin(0)\nmsg(\"はじまり\")\njumptotitle()\n", ""},
        {"fin() in a called block", "*MAIN\ncall(\"OPEN\")\nmsg(\"はじまり\")\njumptotitle()\n*OPEN\nfin(500)\nreturn()\n", ""},
        {"text after the story left MAIN's way", "*MAIN\nfin(0)\njumptotitle()\n*LATER\nmsg(\"x\")\njumptotitle()\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string story = c.main;
        // An empty main stands for the demo's own story with its fin(0) line blanked.
        if (story.empty()) {
            story = ReadBytes(Demo() / "scripts/main.txt");
            // Finding "\nfin(0)" locates the line's start; + 1 skips the newline before it.
            const size_t fin = story.find("\nfin(0)") + 1;
            story.erase(fin, story.find('\n', fin) - fin);
        } else {
            // Stories written here declare the tables' labels through the appended lines.
            story += labels;
        }
        WriteText(m_Game / "scripts/main.txt", story);
        const ToolRun r = RunPack(m_Game);
        // Every case exits 0: showing text or waiting in the dark is a warning, and the story
        // packs.
        EXPECT_EQ(r.status, 0) << r.output;
        // The expected report: the story's path, a colon, then the row's line number and words.
        const std::string said = c.said.empty() ? std::string() : Story() + ":" + c.said;
        if (c.main.empty()) {
            // The demo's first spoken line, on line 13, after the music, the background and a stand.
            EXPECT_EQ(r.output, Story() + ":13: warning: this text line shows" + dark + "gets a black screen here" + begin);
        } else {
            EXPECT_EQ(r.output, said);
        }
    }
}

// A line that does not read is told alone: the labels of its file still count, so the labels the
// demo's tables name, which the story declares, give no false finding; nor does a story saved as
// UTF-16.
TEST_F(DemoPackage, ALineThatDoesNotReadHidesNoLabelOfItsFile)
{
    const std::string kept = ReadBytes(Package());
    // Opens the battle map, declares and marks REPLAY1, declares both battle-map labels, and jumps
    // back to MAIN. Every table label is declared and reachable, so any label finding here would
    // be false.
    const std::string rest = "bmap_jumptoselect()\n*REPLAY1\nrp.set(\"REPLAY1\")\njumptotitle()\n*BMAP_EAST\n*BMAP_WEST\n"
                             "jump(\"MAIN\")\n";
    // %s and %t are this test's own placeholders, filled by told below, not printf directives.
    const std::string asText = " (the line starts with \"%s\", an ASCII character, so play reads it as a statement, not as "
                               "text: begin it with \"> \" to show it as text, > %t)\n";
    // Replaces the first %s with the line's first character and the first %t with the whole line.
    // Example: told("3", "3日後、町は静かだった。") ends with "> 3日後、町は静かだった。)" and a newline.
    const auto told = [&](const std::string& start, const std::string& text) {
        std::string s = asText;
        s.replace(s.find("%s"), 2, start);
        s.replace(s.find("%t"), 2, text);
        return s;
    };
    const struct
    {
        const char* what;
        std::string main;
        std::string said;  // after "<file>:"
    } cases[] = {
        {"narration that starts with a number", "*MAIN\nfin(0)\n3日後、町は静かだった。\n" + rest,
         "3: error: a number runs into a name: 3日" + told("3", "3日後、町は静かだった。")},
        {"narration that starts with dots", "*MAIN\nfin(0)\n...と、ルコは言った。\n" + rest,
         "3: error: unexpected character '.'" + told(".", "...と、ルコは言った。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written directly, since the story declares every table label itself.
        WriteText(m_Game / "scripts/main.txt", c.main);
        const ToolRun r = RunPack(m_Game);
        EXPECT_EQ(r.status, 1) << r.output;
        // The whole output is that one finding: the unreadable line hides none of its file's
        // labels, so no table or jump finding follows it.
        EXPECT_EQ(r.output, Story() + ":" + c.said);
        // An error, so the package that was there must be unchanged.
        EXPECT_EQ(ReadBytes(Package()), kept);
    }
    // The same story as UTF-16, with its byte-order mark.
    const std::u16string wide = GxUtf8ToWide("*MAIN\nfin(0)\n" + rest);
    // The little-endian byte-order mark.
    std::string bytes = "\xFF\xFE";
    // Each unit becomes two bytes, low byte first, matching the mark: '*' (0x2A) becomes 2A 00.
    for (char16_t ch : wide) bytes += {static_cast<char>(ch & 0xFF), static_cast<char>(ch >> 8)};
    WriteText(m_Game / "scripts/main.txt", bytes);
    const ToolRun r = RunPack(m_Game);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output, Story() + ":1: error: the file is UTF-16 text (it starts with UTF-16's byte-order mark), not UTF-8: "
                                  "save it as UTF-8; nothing else in it is checked\n");
}
