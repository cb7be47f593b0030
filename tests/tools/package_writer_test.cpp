// The package writer: the game's script package from a folder of scripts, with every command
// word at an index of its band, loaded and called the way the program does.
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

namespace {

using namespace packtest;

TEST(GamePackage, EveryCommandWordReachesItsBandsHandlerThroughTheProgramsCommandSet)
{
    gametest::StartedCore app([](const fs::path& game) {
        WriteText(game / "scripts/main.txt", "*MAIN\n> hello\njumptotitle()\n");
        std::string errors;
        ASSERT_TRUE(GxWriteGamePackage(game.string(), errors)) << errors;
    });
    ASSERT_NE(g_MoaEx, nullptr);
    ASSERT_NE(g_MoaBuiltinEx, nullptr);
    ASSERT_NE(g_MoaWorkerEx, nullptr);

    size_t count = 0;
    const GxGameCommandWord* words = GxGetGameCommandWords(&count);
    ASSERT_GT(count, 0u);
    const int32_t outside = GxEndTextBuiltinIndex();
    for (size_t i = 0; i < count; ++i) {
        const std::u16string word = words[i].word;
        SCOPED_TRACE(GxWideToUtf8(word));
        const GxMoaBuiltinDefinition* d = g_MoaEx->FindBuiltinDefine(word);
        ASSERT_NE(d, nullptr) << "the loaded package names the word";
        EXPECT_GE(d->m_BuiltinIndex, words[i].first);
        EXPECT_LE(d->m_BuiltinIndex, words[i].last);

        // A handler either answers or reports through the worker; a call that reaches none does
        // neither.
        GxMoaVariable args, result;
        args.MakeArray(0);
        const uint32_t errorsBefore = g_MoaEx->GetErrorCount();
        const bool ok = g_MoaBuiltinEx->CallBuiltin(word, d->m_BuiltinIndex, args, *g_MoaWorkerEx, nullptr,
                                                    g_MoaWorkerEx->GetExecStack(), result);
        EXPECT_TRUE(ok || g_MoaEx->GetErrorCount() > errorsBefore) << "no handler ran";

        GxMoaVariable args2, result2;
        args2.MakeArray(0);
        const uint32_t before2 = g_MoaEx->GetErrorCount();
        EXPECT_FALSE(g_MoaBuiltinEx->CallBuiltin(word, outside, args2, *g_MoaWorkerEx, nullptr,
                                                 g_MoaWorkerEx->GetExecStack(), result2));
        EXPECT_EQ(g_MoaEx->GetErrorCount(), before2) << "outside every band no handler runs";
    }
    const GxMoaBuiltinDefinition* endtext = g_MoaEx->FindBuiltinDefine(u"endtext");
    ASSERT_NE(endtext, nullptr);
    EXPECT_EQ(endtext->m_BuiltinIndex, outside);
    for (size_t i = 0; i < count; ++i)
        EXPECT_FALSE(outside >= words[i].first && outside <= words[i].last) << "endtext lies in no band";
    // The generic builtins keep the builder's names.
    const GxMoaBuiltinDefinition* jump = g_MoaEx->FindBuiltinDefine(u"jump");
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->m_BuiltinIndex, 64);
}

TEST_F(PackageFolder, ScriptsAreNamedByTheirPathBelowScripts)
{
    WriteText(m_Dir / "scripts/main.txt", "\xEF\xBB\xBF*MAIN\njump(\"EV\")\n");
    WriteText(m_Dir / "scripts/ev/a.txt", "*EV\nルコ「はい」\nwa.click()\njumptotitle()\n");
    std::string errors;
    ASSERT_TRUE(GxWriteGamePackage(m_Dir.string(), errors)) << errors;

    std::ifstream in(Package(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GxMoa loaded;
    GxContentBinaryReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(loaded.ReadProgram(reader)) << "the package reads whole";
    ASSERT_NE(loaded.FindScript(u"main.txt"), nullptr);
    ASSERT_NE(loaded.FindScript(u"ev/a.txt"), nullptr) << "sub-folders keep their path";
    // The signature is not part of the first line: the label is found at line 0.
    const GxMoaLabelDefinition* label = loaded.FindLabelDefine(u"MAIN");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->m_Pos.m_Line, 0);
    EXPECT_NE(loaded.FindBuiltinDefine(u"wa.click"), nullptr);
}

TEST_F(PackageFolder, ABadScriptOrNoScriptWritesNothing)
{
    std::string errors;
    EXPECT_FALSE(GxWriteGamePackage(m_Dir.string(), errors));
    EXPECT_NE(errors.find("no script"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(Package()));

    WriteText(m_Dir / "scripts/good.txt", "*MAIN\n> fine\n");
    WriteText(m_Dir / "scripts/bad.txt", "IF (x == 1) {\n> unclosed\n");
    errors.clear();
    EXPECT_FALSE(GxWriteGamePackage(m_Dir.string(), errors));
    EXPECT_NE(errors.find((m_Dir / "scripts/bad.txt").string() + ":1: error: "), std::string::npos)
        << "the file and its line as an editor counts: " << errors;
    EXPECT_FALSE(fs::exists(Package()));
}

TEST_F(PackageFolder, TheToolWritesThePackageAndSaysWhyWhenItCannot)
{
    const std::string tool = std::string(GX_BINARY_DIR) + "/tools/gxpack";
    const auto run = [&](const std::string& args) {
        const int status = std::system(("\"" + tool + "\" " + args + " 2>/dev/null").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run(""), 2) << "usage";
    EXPECT_EQ(run("'" + m_Dir.string() + "'"), 1) << "no scripts";
    EXPECT_FALSE(fs::exists(Package()));
    WriteText(m_Dir / "scripts/main.txt", "*MAIN\nfin(0)\n> hello\njumptotitle()\n");
    ASSERT_EQ(run("'" + m_Dir.string() + "'"), 0);
    EXPECT_GT(fs::file_size(Package()), 0u);
}

// Mistakes that play would meet only on reaching their line are refused before a package is
// written, each named by its file and line (from 1) on one line of its own.
TEST_F(PackageFolder, AMistakeThatPlayWouldMeetLateIsAnErrorWithItsFileAndLine)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> scripts;  // path below scripts/, text
        std::string file;                                          // the one named
        int line;
        std::string says;
    };
    const std::string head = "*MAIN\nfin(0)\n";
    const std::vector<Case> cases = {
        {"a call's \")\" left out", {{"main.txt", head + "bg(\"sky\", 0\n> hello\n"}}, "main.txt", 3, "\"(\" without \")\""},
        {"a \")\" too many", {{"main.txt", head + "> hello\nx = (1 + 2))\n"}}, "main.txt", 4, "\")\" without \"(\""},
        {"an index's \"]\" left out", {{"main.txt", head + "a[1 = 2\n"}}, "main.txt", 3, "\"[\" without \"]\""},
        {"brackets crossed", {{"main.txt", head + "bg(a[1)]\n"}}, "main.txt", 3, "\")\" where \"]\" is due"},
        {"a jump to no label", {{"main.txt", head + "jump(\"NOLABEL\")\n"}}, "main.txt", 3, "jump: no label \"NOLABEL\""},
        {"a jump that writes the label's \"*\"", {{"main.txt", head + "jump(\"*MAIN\")\n"}}, "main.txt", 3,
         "jump: no label \"*MAIN\" (a label is named without its \"*\")"},
        {"a label's case differs", {{"main.txt", head + "call(\"main\")\n"}}, "main.txt", 3, "call: no label \"main\""},
        {"a conditional jump's second label",
         {{"main.txt", head + "jumpif(getlastselect() == 1, \"MAIN\", \"ELSEWHERE\")\n"}}, "main.txt", 3, "jumpif: no label \"ELSEWHERE\""},
        {"a conditional call's first label", {{"main.txt", head + "callif(1, \"GONE\", \"\")\n"}}, "main.txt", 3,
         "callif: no label \"GONE\""},
        {"a jump with an empty label", {{"main.txt", head + "jump(\"\")\n"}}, "main.txt", 3, "jump: no label \"\""},
        {"a local label of another script",
         {{"a.txt", "*MAIN\ncall(\"@sub\")\n"}, {"b.txt", "*B\n*@sub\nreturn(0)\n"}}, "a.txt", 2,
         "call: no label \"@sub\" in a.txt: b.txt declares *@sub"},
        {"a choice's label",
         {{"main.txt", head + "sel.go(\"MAIN\", \"LATER\")\nsel(\"a\", \"b\")\n"}}, "main.txt", 3, "sel.go: no label \"LATER\""},
        {"a choice's call", {{"main.txt", head + "sel.gosub(\"SUB\")\n"}}, "main.txt", 3, "sel.gosub: no label \"SUB\""},
        {"a mistake in a branch that play may never take",
         {{"main.txt", head + "IF (getlastselect() == 1) {\n    jump(\"NOLABEL\")\n}\n"}}, "main.txt", 4, "no label \"NOLABEL\""},
        {"the builder's own refusal, counted the same way", {{"main.txt", head + "IF (x == 1) {\n> open\n"}}, "main.txt", 3,
         "\"{\" is never closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(m_Dir / "scripts", ec);
        // Each story ends where play ends it without a stop: the mistake is the one line told.
        for (const auto& [path, text] : c.scripts) WriteText(m_Dir / "scripts" / path, text + "jumptotitle()\n");
        const ToolRun r = RunPack(m_Dir);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(r.output.rfind((m_Dir / "scripts" / c.file).string() + ":" + std::to_string(c.line) + ": error: ", 0), 0u)
            << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(CountLines(r.output), 1u) << "one line for one mistake: " << r.output;
        EXPECT_FALSE(fs::exists(Package())) << "nothing is written";
    }

    // A package that was there stays as it was.
    WriteText(Package(), "old package");
    WriteText(m_Dir / "scripts/main.txt", head + "jump(\"NOLABEL\")\nbg(\"sky\"\n");
    const ToolRun r = RunPack(m_Dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(CountLines(r.output), 2u) << "every mistake of the run is told: " << r.output;
    EXPECT_TRUE(ReadBytes(Package()) == "old package") << "the package that was there is kept";
}

// Scripts that play runs without a fault pack without a word; in a folder without a character
// table a word at a statement's start that names no command is a warning, and the package is
// written all the same.
TEST_F(PackageFolder, GoodScriptsPackSilentlyAndAWordThatNamesNoCommandIsAWarning)
{
    WriteText(m_Dir / "data/db_rukochar.txt", "1\truko\t1\tstand/\t\t\t0\t\n");
    WriteText(m_Dir / "cg/bg/sky.png", "a picture's name is all the writer looks at");
    const std::vector<std::pair<const char*, std::string>> good = {
        {"labels here, in a later file, local, or empty where that does nothing",
         "*MAIN\nfin(0)\ncall(\"@sub\")\njumpif(getlastselect(), \"MAIN\", \"\")\ncallif(0, \"\", \"@sub\")\njump(\"LATER\")\n"
         "*@sub\nreturn(0)\n"},
        {"labels that are not written out are not guessed at",
         "*MAIN\nname = \"NOWHERE\"\ncall(\"NO\" : \"WHERE\")\njump(name)\n"},
        {"brackets inside strings and text lines", "*MAIN\nfin(0)\nmsg(\")(]\")\n> a ( without its pair\nルコ「（笑」\njumptotitle()\n"},
        {"a choice with an item left out", "*MAIN\nfin(0)\nsel.go(\"MAIN\", \"\", \"LATER\")\nsel(\"a\", \"b\", \"c\")\njumptotitle()\n"},
        {"layer operations and nested calls",
         "*MAIN\nruko.color(255, int(a[2]), (1 + 2) * 3)\nbg(\"sky\", rand(0, 1))\njumptotitle()\n"},
    };
    for (const auto& [what, text] : good) {
        SCOPED_TRACE(what);
        std::error_code ec;
        fs::remove_all(m_Dir / "scripts", ec);
        fs::remove(Package(), ec);
        WriteText(m_Dir / "scripts/main.txt", text);
        WriteText(m_Dir / "scripts/z_later.txt", "*LATER\n> later\njumptotitle()\n");
        const ToolRun r = RunPack(m_Dir);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        EXPECT_TRUE(fs::exists(Package()));
    }

    std::error_code ec;
    fs::remove_all(m_Dir / "scripts", ec);
    fs::remove_all(m_Dir / "data", ec);
    fs::remove(Package(), ec);
    WriteText(m_Dir / "scripts/main.txt", "*MAIN\nfin(0)\nbgg(\"sky\", 0)\nBG(\"sky\")\n> hello\njumptotitle()\n");
    const ToolRun r = RunPack(m_Dir);
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string file = (m_Dir / "scripts/main.txt").string();
    EXPECT_EQ(r.output, (m_Dir / "data/db_rukochar.txt").string() +
                            ": warning: the character table is missing: the characters and pictures of layer commands "
                            "are not checked, and a word that names no command is only a warning\n" +
                            file + ":3: warning: bgg names no command: the line runs as sp.lcg(\"bgg\", ...), a character's picture\n" +
                            file + ":4: warning: BG names no command: the line runs as sp.lcg(\"BG\", ...), a character's picture\n");
    EXPECT_TRUE(fs::exists(Package())) << "a warning writes the package";
}

// A word at a statement's start that names no command runs as a layer operation, "sp" + the part
// after the last dot on the layer named before the first dot (sp.lcg without a dot), and a layer
// is a character of the game's table; a sprite command's character and sp.lcg's picture, written
// as strings, are what play looks for too. Whatever play would stop on is an error with its file
// and line, exit status 1 and the package that was there kept byte for byte; a character's real
// operation or picture (found as the program finds files: without regard to case, in the packs
// too) and what is computed at run time pack silently.
TEST_F(DemoPackage, EveryLayerCommandThatWouldStopTheStoryIsAnError)
{
    const std::string kept = ReadBytes(Demo() / "bincode/moacode.mwb");
    const std::string noCharacter = "names no command and no character: play stops the story here (the line runs as ";
    const std::string noPicture = "(cg/stand/ruko/nomral, with or without a picture's extension, is neither in the game folder "
                                  "nor in its packs): play stops the story here";
    const struct
    {
        int line;
        const char* text;
        std::string error;  // after "<file>:<line>: error: "; empty: packs silently
        int at = 0;         // the line named, when not the changed one
    } cases[] = {
        {16, "msgg(\"≪台詞／せりふ≫は一字ずつ現れます。\")",
         "msgg " + noCharacter + "sp.lcg(\"msgg\", ...), and data/db_rukochar.txt has no character \"msgg\")"},
        {10, "bgg(\"sky\", 0)", "bgg " + noCharacter + "sp.lcg(\"bgg\", ...), and data/db_rukochar.txt has no character \"bgg\")"},
        {10, "BG(\"sky\")", "BG " + noCharacter + "sp.lcg(\"BG\", ...), and data/db_rukochar.txt has no character \"BG\")"},
        {10, "bg.alpha(128)",
         "bg.alpha " + noCharacter + "sp.alpha(\"bg\", ...), and data/db_rukochar.txt has no character \"bg\")"},
        {10, "ev.lcg(\"x\")", "ev.lcg " + noCharacter + "sp.lcg(\"ev\", ...), and data/db_rukochar.txt has no character \"ev\")"},
        {16, "rukoo.alpha(128)",
         "rukoo.alpha " + noCharacter + "sp.alpha(\"rukoo\", ...), and data/db_rukochar.txt has no character \"rukoo\")"},
        {11, "sp.lcg(\"ルコー\", \"normal\", \"M\", \"B\")",
         "sp.lcg: no character \"ルコー\" in data/db_rukochar.txt: play stops the story here"},
        {16, "sp.color(\"Ruko\", 0xFF0000)", "sp.color: no character \"Ruko\" in data/db_rukochar.txt: play stops the story here"},
        {16, "sp.alpha(\"\", 128)",
         "sp.alpha: argument 1 is missing: play stops the story here (sp.alpha:レイヤー名がありません)"},
        {16, "x = sp.wa(\"*\")", "sp.wa: no character \"*\" in data/db_rukochar.txt: play stops the story here"},
        {11, "sp.lcg(\"ルコ\", \"nomral\", \"M\", \"B\")", "sp.lcg: ルコ has no picture \"nomral\" " + noPicture},
        {16, "ruko(\"nomral\")", "ruko: ruko has no picture \"nomral\" " + noPicture},
        {11, "stand(\"ルコ\", \"M\", \"B\")\n> normal\n\"nomral\"\nendstand",
         "stand: ルコ has no picture \"nomral\" " + noPicture, 13},
        {11, "stand(\"ルコ\")\n\"normal\"\nwa.click()\nendstand",
         "`stand` on line 11 holds the command wa.click before its `endstand` on line 14, and a stand block holds only its "
         "parts, each a quoted text: play stops the story there",
         13},
        {11, "stand(\"ルコー\")\nendstand", "stand: no character \"ルコー\" in data/db_rukochar.txt: play stops the story here"},
        {16, "sp.lgc(\"ルコ\", \"normal\", \"M\", \"B\")",
         "sp.lgc names no command: play stops the story here (no layer operation sp.lgc)"},
        {16, "wa.clik()", "wa.clik names no command: play stops the story here (no layer operation sp.clik)"},
        {16, "bg.lod(\"sky\")", "bg.lod names no command: play stops the story here (no layer operation sp.lod)"},
        {16, "bgm.stp()", "bgm.stp names no command: play stops the story here (no layer operation sp.stp)"},
        {16, "sel.goo(\"MAIN\")", "sel.goo names no command: play stops the story here (no layer operation sp.goo)"},
        {16, "ruko.jump(1)", "ruko.jump names no command: play stops the story here (no layer operation sp.jump)"},
        // What play gets past.
        {16, "ruko.alpha(128)", ""},
        {16, "ruko.ALPHA(128)", ""},  // the game lower-cases the operation
        {16, "ruko.color(255, 255, 255)", ""},
        {16, "ruko(\"smile\", \"L\")", ""},
        {16, "ruko()", ""},  // no picture: the stand fades out
        {20, "sp.lcg(\"ルコ\", \"normal\", 160, \"B\", \"\", 400, 600)", ""},
        {20, "sp.lcg(\"ルコ\", \"SMILE\", 160, \"B\")", ""},
        {20, "sp.lcg(\"ルコ\", \"smile.png\")", ""},
        {20, "sp.lcg(\"ルコ\", \"packed\")", ""},
        {20, "sp.lcg(\"ルコ\", \"listed\")", ""},
        {20, "sp.lcg(\"ルコ\", \"\")", ""},
        {20, "sp.lcg(\"ルコ\", \"nom\" : \"ral\")", ""},  // computed at run time: not looked at
        {20, "sp.lcg(getgamedatatitle(), \"nomral\")", ""},
        {11, "stand(\"ルコ\", \"M\", \"B\")\n> normal\n\"SMILE\" \"packed\"\nendstand", ""},
        {11, "stand(\"ルコ\", \"M\", \"B\")\nendstand", ""},  // no part: the stand fades out
        {16, "sp.clearall(\"x\")", ""},
        {16, "wa.click()", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteText(Package(), kept);
        ChangeLine(c.line, c.text);
        const ToolRun r = RunPack(m_Game);
        if (c.error.empty()) {
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(r.output, "");
            EXPECT_TRUE(ReadBytes(Package()) != kept) << "the package is written";
        } else {
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_EQ(r.output, Story() + ":" + std::to_string(c.at ? c.at : c.line) + ": error: " + c.error + "\n");
            EXPECT_TRUE(ReadBytes(Package()) == kept) << "the package that was there is kept";
        }
    }

    // Every line that stops the story is told in one run.
    WriteMain("*MAIN\nsp.lgc(\"a\")\nbgg(\"sky\")\nwa.clik()\nruko(\"smile\")\n");
    const ToolRun r = RunPack(m_Game);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, Story() + ":2: error: sp.lgc names no command: play stops the story here (no layer operation sp.lgc)\n" +
                            Story() + ":3: error: bgg " + noCharacter +
                            "sp.lcg(\"bgg\", ...), and data/db_rukochar.txt has no character \"bgg\")\n" + Story() +
                            ":4: error: wa.clik names no command: play stops the story here (no layer operation sp.clik)\n");
}

// A missing character table is said once, where a line first needs it; the characters and
// pictures are not checked then, and a word that names no command is only a warning: exit status
// 0 and the package written (play finds no voice folder either: a warning). A dotted word whose
// operation no layer has still stops the story.
TEST_F(DemoPackage, WithoutItsCharacterTableTheWordsAreWarningsSaidOnce)
{
    const std::string table = (m_Game / "data/db_rukochar.txt").string();
    fs::remove(table);
    ChangeLine(16, "msgg(\"x\")");
    const std::string story = ReadBytes(m_Game / "scripts/main.txt");
    WriteMain(story + "bg.alpha(128)\nsp.lcg(\"ルコー\", \"nomral\")\n");
    const ToolRun r = RunPack(m_Game);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, table +
                            ": warning: the character table is missing: the characters and pictures of layer commands are "
                            "not checked, and a word that names no command is only a warning\n" +
                            Story() + ":14: warning: vo: no voice \"ruko_hello\" (ruko_hello): play goes on without it\n" +
                            Story() + ":16: warning: msgg names no command: the line runs as sp.lcg(\"msgg\", ...), "
                                      "a character's picture\n" +
                            Story() + ":67: warning: bg.alpha names no command: the line runs as sp.alpha(\"bg\", "
                                      "...), an operation on the layer \"bg\"\n");
    EXPECT_TRUE(ReadBytes(Package()) != ReadBytes(Demo() / "bincode/moacode.mwb")) << "the package is written";

    WriteMain(story + "wa.clik()\n");
    const ToolRun stops = RunPack(m_Game);
    EXPECT_EQ(stops.status, 1) << stops.output;
    EXPECT_NE(stops.output.find(Story() + ":67: error: wa.clik names no command"), std::string::npos) << stops.output;
}

// The character table is read as play reads it: a row whose ID lies outside the table is left out
// with the rows after it in the file (a warning naming it) and the rows before it are checked; a
// cell that is no number reads as 0 (a warning with its line and column); a table play refuses
// as a whole fails the build, naming the file, and keeps the package that was there.
TEST_F(DemoPackage, TheTablesAreReadAsPlayReadsThem)
{
    const std::string kept = ReadBytes(Package());
    const fs::path table = m_Game / "data/db_rukochar.txt";
    const std::string bom = "\xEF\xBB\xBF";
    const std::string ruko = "1\tルコ\t1\tcg/stand/ruko/\t\tvoices/ruko/\t0\t\n";

    // Row 80 after ルコ: ルコ is checked, "ruko" (after it) is not there for play.
    WriteText(table, bom + ruko + "80\tx\t1\t\t\t\t0\t\n2\truko\t1\tcg/stand/ruko/\t\t*\t0\t\n");
    ChangeLine(16, "sp.lcg(\"ルコ\", \"nomral\")");
    ToolRun r = RunPack(m_Game);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output, m_Game.string() +
                            ": warning: play's table reader says DBRukoChar/ID out of range[data/db_rukochar.txt/80]: play "
                            "leaves that row out, with the rows after it in the file\n" +
                            Story() + ":16: error: sp.lcg: ルコ has no picture \"nomral\" (cg/stand/ruko/nomral, with or "
                                      "without a picture's extension, is neither in the game folder nor in its packs): play "
                                      "stops the story here\n");
    ChangeLine(16, "ruko.alpha(128)");
    r = RunPack(m_Game);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(Story() + ":16: error: ruko.alpha names no command and no character"), std::string::npos)
        << r.output;
    EXPECT_EQ(ReadBytes(Package()), kept);

    // A cell that is no number: a warning with its line and column, and the rest is checked.
    WriteText(table, bom + "1\tルコ\tone\tcg/stand/ruko/\t\tvoices/ruko/\t0\t\n");
    ChangeLine(16, "wa.click()");
    r = RunPack(m_Game);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, m_Game.string() +
                            ": warning: play's table reader says DBRukoChar/not a number[data/db_rukochar.txt/line 1/ID "
                            "1/SubLayerNum]: \"one\" reads as 0: play reads what it names as empty or 0\n");

    // A table play refuses whole (text it does not decode): an error naming the file.
    WriteText(table, ruko);
    WriteText(m_Game / "data/db_rpmode.txt", "\xFE\xFF\x00\x31");
    WriteText(Package(), kept);
    r = RunPack(m_Game);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(m_Game.string() + ": error: play's table reader says Error/GxLoadTextFile UTF-16BE text is not "
                                              "supported(data/db_rpmode.txt): play cannot read the table\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(ReadBytes(Package()), kept) << "the package that was there is kept";
}

// Label handling grows with the labels, not with their square: 200,000 labels, each jumping to
// the next, pack (within the test's time limit) into a package that finds every one.
TEST_F(PackageFolder, TwoHundredThousandLabelsPack)
{
    constexpr int kLabels = 200000;
    std::string text = "*MAIN\nfin(0)\njump(\"L1\")\n";
    for (int i = 1; i <= kLabels; ++i)
        text += "*L" + std::to_string(i) + "\n> " + std::to_string(i) + "\njump(\"L" + std::to_string(i % kLabels + 1) + "\")\n";
    text += "jump(\"L0\")\n";  // the one label that is missing
    WriteText(m_Dir / "scripts/main.txt", text);
    ToolRun r = RunPack(m_Dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, (m_Dir / "scripts/main.txt").string() + ":" + std::to_string(3 * kLabels + 4) +
                            ": error: jump: no label \"L0\" in any script (no script has a line *L0)\n");

    text.resize(text.size() - std::string("jump(\"L0\")\n").size());
    WriteText(m_Dir / "scripts/main.txt", text);
    r = RunPack(m_Dir);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    const std::string bytes = ReadBytes(Package());
    GxMoa loaded;
    GxContentBinaryReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(loaded.ReadProgram(reader));
    EXPECT_EQ(loaded.m_pLabelDefine.size(), static_cast<size_t>(kLabels) + 1);
    for (int i : {1, kLabels / 2, kLabels}) {
        const GxMoaLabelDefinition* label = loaded.FindLabelDefine(u"L" + GxUtf8ToWide(std::to_string(i)));
        ASSERT_NE(label, nullptr) << i;
        EXPECT_EQ(label->m_Pos.m_Line, 3 * i) << i;
    }
}

// The demo's scripts pack without a word (its characters and pictures checked) into the very
// bytes committed.
TEST_F(PackageFolder, TheDemosPackageIsWhatTheToolMakesOfItsScripts)
{
    const fs::path demo = fs::path(GX_SOURCE_DIR) / "demo";
    fs::copy(demo, m_Dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove(Package());
    const ToolRun r = RunPack(m_Dir);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(ReadBytes(Package()) == ReadBytes(demo / "bincode/moacode.mwb")) << "the package differs from the committed one";
}

}  // namespace
