// Where play's script errors point, played by the program itself: a story whose line 14 (counted
// from 1, as an editor counts) holds a statement play stops on. The error log's line names line
// 14 for each: a control word play does not run (the position skips to the next line, the report
// does not), an ELSE where no IF's body ends, and a text block that meets a command before its
// "endtext" (a statement that spans lines is named by the line that opens it). The package is
// built without the author's tool, which refuses these lines before play ever meets them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"
#include "tests/support/GxMoaPackageBuilder.h"

using namespace coretest;

// A namespace of its own: the unity build batches this file with others.
namespace script_error_line_e2e {

struct Stop
{
    const char* name;
    const char* lines;  // from line 14 on
    const char* error;  // the error log's line after "err:[Script="main.txt"/line=14] "
};

const Stop kStops[] = {
    {"While", "WHILE (n < 3) {\nn = n + 1\n}\n", "未実装の制御構造です[WHILE]"},
    {"For", "FOR (n) {\n}\n", "未実装の制御構造です[FOR]"},
    {"Do", "DO {\n}\n", "未実装の制御構造です[DO]"},
    {"Break", "BREAK\n", "未実装の制御構造です[BREAK]"},
    {"Continue", "CONTINUE\n", "未実装の制御構造です[CONTINUE]"},
    {"ElseWithoutIf", "ELSE {\nn = 2\n}\n", "不正なELSE文です"},
    {"TextBlockMeetingACommand", "text(\"ルコ\")\n> 一行目\nmsg(\"途中\")\nendtext\n",
     "text:ENDTEXTに到達する前に処理できないトークンがあります[組み込み関数名 String:msg]"},
};

TEST(ScriptErrorLineE2E, AnErrorNamesTheLineOfTheStatementThatStopped)
{
    for (const Stop& c : kStops) {
        SCOPED_TRACE(c.name);
        DemoCopy demo;
        std::string story = "GLOBAL INGAME n = 0\n*MAIN\nfin(0)\nbg(\"sky\", 0)\n";
        for (int line = 5; line < 14; ++line) story += "n = " + std::to_string(line) + "\n";
        story += std::string(c.lines) + "msg(\"ここには来ません。\")\njumptotitle()\n";
        WriteFile(demo.game / "scripts" / "main.txt", story);
        GxMoaPackageBuilder b;
        GxAddGameBuiltins(b);
        ASSERT_TRUE(b.AddScript(u"main.txt", story)) << b.GetErrors();
        ASSERT_TRUE(b.WriteFile((demo.game / "bincode" / "moacode.mwb").string()));

        // The title's start: the story runs from frame 75 and stops at once.
        const RunResult r = demo.Play(ToTheStory(), 110);
        ASSERT_EQ(r.status, 0) << r.err;
        // A command's error is followed by the executor's line that the command failed, at the
        // same place.
        const std::string at = "err:[Script=\"main.txt\"/line=14] ";
        const std::vector<std::string> errors = demo.ErrorLog();
        ASSERT_FALSE(errors.empty()) << r.err;
        EXPECT_EQ(errors[0], at + c.error);
        for (const std::string& e : errors) EXPECT_EQ(e.rfind(at, 0), 0u) << e;
        EXPECT_LE(errors.size(), 2u);
    }
}

}  // namespace script_error_line_e2e
