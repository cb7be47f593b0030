// What a script can grow is bounded: one text, one array, how deep arrays nest, and all values
// together. Going past a bound is a script error at the statement (or declaration) that asked
// for it, logged once as the game's instance logs it, and the program stops; the values keep
// what they held before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "moa/GxMoaEx.h"
#include "moa/GxMoaWorker.h"
#include "tests/moa/moa_run_test_util.h"
#include "tests/moa/moa_value_test_util.h"
#include "tests/support/GxMoaPackageBuilder.h"

// A namespace of its own: the unity build batches this file with others.
namespace value_bounds_test {

using moatest::LogCapture;

// Lines of full arrays after an empty line 0, so that the form of line i stands at line i + 1.
std::string FullArrays(int count, const char* form) { return "\n" + NumberedLines(count, form); }

struct Bound
{
    const char* name;
    std::string source;
    int line;             // the script line the error names (counted from 0)
    const char* message;  // the error's text up to its first "[" of numbers
    GxMoaValueBound bound;
    int64_t asked;        // what the refused statement asked for (0: not checked)
    const char* after;    // a statement whose value, read after the stop, shows what was kept
    int64_t kept;
};

const std::string kDoubling = R"(
GLOBAL s = "xxxxxxxxxxxxxxxx"
GLOBAL n = 0
*MAIN
*L
s := s
n = strlen(s)
jump("L")
)";

const std::string kJoining = R"(
GLOBAL s = "xxxxxxxxxxxxxxxx"
*MAIN
*L
s = s : s
jump("L")
)";

const std::string kNesting = R"(
GLOBAL a = 0
*MAIN
*L
a[0] = a
jump("L")
)";

std::string ArrayStatements()
{
    return "\n*MAIN\n" + NumberedLines(20, "a%02d[1048575] = 1");
}

// The error lines of a capture (a local variable that a statement creates is a warning).
std::vector<std::string> Errors(const LogCapture& log)
{
    std::vector<std::string> out;
    for (const std::string& l : log.lines)
        if (l.rfind("err:", 0) == 0) out.push_back(l);
    return out;
}

TEST(MoaValueBounds, EachBoundIsAScriptErrorAtItsStatement)
{
    const Bound bounds[] = {
        // Doubling by ":=": 16 units doubled 20 times is the longest text; the 21st asks twice
        // that. strlen read the last text that was made and never goes negative.
        {"text doubled in place", kDoubling, 5, "文字列が長すぎます[33554432文字/上限16777216文字][pc=", GxMoaValueBound::StringLength,
         int64_t(1) << 25, "r = strlen(s)", int64_t(1) << 24},
        {"text joined", kJoining, 4, "文字列が長すぎます[33554432文字/上限16777216文字][pc=", GxMoaValueBound::StringLength,
         int64_t(1) << 25, "r = strlen(s)", int64_t(1) << 24},
        {"array index past its bound", "\n*MAIN\nx = 1\na[1048576] = 1\n", 3,
         "配列の要素数が範囲外です[1048577/上限1048576][pc=", GxMoaValueBound::ArraySize, 1048577, "r = x", 1},
        {"array read past its bound", "\n*MAIN\nx = 1\ny = a[5]\nx = a[2000000]\n", 4,
         "配列の要素数が範囲外です[2000001/上限1048576][pc=", GxMoaValueBound::ArraySize, 2000001, "r = x", 1},
        {"arrays nested too deep", kNesting, 4, "配列の入れ子が深すぎます[1025段/上限1024段][pc=", GxMoaValueBound::ArrayDepth, 1025,
         "r = isarray(a)", 1},
        // Sixteen full arrays of 16 MiB each fill the 256 MiB; the sixteenth asks past it.
        {"full arrays past the total", ArrayStatements(), 17, "スクリプトの値の合計が上限を超えます[", GxMoaValueBound::Total, 0,
         "r = a14[1048575]", 1},
    };
    for (const Bound& b : bounds) {
        SCOPED_TRACE(b.name);
        const int64_t bytesBefore = GxMoaGetValueBytes();
        {
            LogCapture log;
            GxMoaEx program;
            GxMoaWorker worker(&program);
            MarkBuiltins builtins;
            GxMoaPackageBuilder pb;
            ASSERT_TRUE(pb.AddScript(u"MAIN", b.source + b.after + "\n")) << pb.GetErrors();
            ASSERT_TRUE(pb.LoadInto(program));
            program.InitExternVariables();
            worker.CreateScriptEntities();
            ASSERT_TRUE(worker.StartAtLabel(u"MAIN", nullptr));
            RunAll(worker, &builtins, 100000);

            EXPECT_TRUE(program.IsErrorStop());
            EXPECT_EQ(GxMoaGetLastValueRefusal().bound, b.bound);
            if (b.asked) {
                EXPECT_EQ(GxMoaGetLastValueRefusal().asked, b.asked);
            }
            // One error line: the script, the line as an editor counts it, the message.
            const std::vector<std::string> errors = Errors(log);
            ASSERT_EQ(errors.size(), 1u) << log.lines.size();
            const std::string head = "err:[Script=\"MAIN\"/line=" + std::to_string(b.line + 1) + "] " + b.message;
            EXPECT_EQ(errors[0].rfind(head, 0), 0u) << errors[0];
            // The worker stands on the statement that asked.
            ASSERT_FALSE(worker.GetExecStack().empty());
            EXPECT_EQ(worker.GetExecStack().back().m_Pos.m_Line, b.line);

            // What the variables kept, read by one more statement after the stop.
            program.ResetRunState();
            GxMoaExecStackElement& top = worker.GetExecStack().back();
            top.m_Pos.m_Line = static_cast<int32_t>(std::count(b.source.begin(), b.source.end(), '\n'));
            top.m_Pos.m_Pos = 0;
            ASSERT_TRUE(worker.Run(&builtins) || !program.IsErrorStop());
            EXPECT_FALSE(program.IsErrorStop());
            GxMoaVariableSet* r = top.m_Variables.FindVariable(u"r");
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->m_Value.GetInt64(), b.kept);
        }
        // Every byte the values were charged is given back once they are gone.
        EXPECT_EQ(GxMoaGetValueBytes(), bytesBefore);
    }
}

// Declared arrays are made when the package is loaded and again at each new game: past the
// total, the first declaration that does not fit is the script error, at its line, and the
// program is stopped before any statement runs.
TEST(MoaValueBounds, DeclarationsPastTheTotalStopTheProgram)
{
    const int64_t bytesBefore = GxMoaGetValueBytes();
    {
        LogCapture log;
        GxMoaEx program;
        GxMoaWorker worker(&program);
        GxMoaPackageBuilder pb;
        ASSERT_TRUE(pb.AddScript(u"MAIN", FullArrays(20, "GLOBAL a%02d[1048576]") + "*MAIN\nx = 1\n")) << pb.GetErrors();
        ASSERT_TRUE(pb.LoadInto(program));
        program.InitExternVariables();
        worker.CreateScriptEntities();
        EXPECT_TRUE(program.IsErrorStop());
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].rfind("err:[Script=\"MAIN\"/line=17] スクリプトの値の合計が上限を超えます[", 0), 0u) << log.lines[0];
        EXPECT_NE(log.lines[0].find("[$a15]"), std::string::npos) << log.lines[0];
        EXPECT_EQ(worker.GetVariableTable().FindVariable(u"a14")->m_Value.GetArraySize(), 1048576);
        EXPECT_TRUE(worker.GetVariableTable().FindVariable(u"a15")->m_Value.IsNull());
        EXPECT_LE(GxMoaGetValueBytes() - bytesBefore, kGxBoundScriptTotalBytes);

        // A new game's reset meets the same bound and says nothing more.
        worker.ResetVariables(MOASAVE_INGAME);
        EXPECT_EQ(log.lines.size(), 1u);
        EXPECT_LE(GxMoaGetValueBytes() - bytesBefore, kGxBoundScriptTotalBytes);
    }
    EXPECT_EQ(GxMoaGetValueBytes(), bytesBefore);
}

}  // namespace value_bounds_test
