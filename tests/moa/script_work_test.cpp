// A frame's script work: value operations charge the units and elements they touch, a frame's
// run stops at its budget (each statement counted at least as a cheap one) and goes on in the
// next with the result an unbounded run gives, and a quit asked while a statement runs abandons
// it, also in the middle of a long search.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/GxString.h"
#include "moa/GxMoaRun.h"
#include "moa/GxMoaWorker.h"
#include "platform/os/GxTermination.h"
#include "tests/moa/moa_run_test_util.h"
#include "tests/support/GxMoaPackageBuilder.h"

// A namespace of its own: the unity build batches this file with others.
namespace script_work_test {

namespace {

GxMoaVariable Text(size_t n, char16_t c = u'x')
{
    GxMoaVariable v;
    v.SetString(std::u16string(n, c));
    return v;
}

GxMoaVariable Int(int64_t i)
{
    GxMoaVariable v;
    v.SetInt64(i);
    return v;
}

GxMoaVariable Array(int32_t n)
{
    GxMoaVariable v;
    v.MakeArray(n);
    return v;
}

uint64_t WorkOf(const std::function<void()>& operation)
{
    const uint64_t before = GxMoaGetWork();
    operation();
    return GxMoaGetWork() - before;
}

}  // namespace

TEST(ScriptWork, ValueOperationsChargeWhatTheyCopyCompareJoinOrScan)
{
    const GxMoaVariable a = Text(1000), b = Text(1000), c = Text(999), n = Int(7), arr = Array(100);
    GxMoaVariable blanks;
    blanks.SetString(std::u16string(500, u' ') + u"42");
    GxMoaVariable out;
    const struct
    {
        const char* what;
        std::function<void()> operation;
        uint64_t least, most;
    } cases[] = {
        {"a text copied", [&] { out = a; }, 1000, 1100},
        {"two texts joined", [&] { out = GxMoaConcat(a, c); }, 1999, 2100},
        {"a text appended to", [&] { out = Text(10); out.ConcatAssign(a); }, 1010, 2100},
        {"equal texts compared", [&] { (void)(a == b); }, 1000, 1000},
        {"texts of different lengths compared for equality", [&] { (void)(a == c); }, 0, 0},
        {"texts ordered", [&] { (void)(a < c); }, 999, 999},
        {"a text read as a number", [&] { (void)blanks.GetInt64(); }, 502, 502},
        {"an array copied", [&] { out = arr; }, 800, 800},
        {"integers added", [&] { (void)(n + n); }, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const uint64_t work = WorkOf(k.operation);
        EXPECT_GE(work, k.least);
        EXPECT_LE(work, k.most);
    }
}

namespace {

class ScriptWorkRun : public ::testing::Test
{
protected:
    void Load(CaptureMoa& program, GxMoaWorker& worker, const std::string& source)
    {
        GxMoaPackageBuilder b;
        ASSERT_TRUE(b.AddScript(u"MAIN", source)) << b.GetErrors();
        ASSERT_TRUE(b.LoadInto(program));
        program.InitExternVariables();
        worker.CreateScriptEntities();
        ASSERT_TRUE(worker.StartAtLabel(u"MAIN", nullptr));
    }
    static const GxMoaVariable& Global(GxMoaWorker& worker, const char16_t* name)
    {
        return worker.GetVariableTable().FindVariable(name)->m_Value;
    }
    void TearDown() override { GxClearTerminationRequest(); }

    MarkBuiltins builtins;
};

// Texts of 64 Ki units copied, joined and compared 200 times: some 200 Ki units a statement, so
// a frame runs some fifty statements instead of ten thousand.
const char* const kCostly = R"(
GLOBAL s = "xxxxxxxxxxxxxxxx"
GLOBAL t = ""
GLOBAL n = 0
GLOBAL same = 0
*MAIN
*G
s := s
IF (strlen(s) < 65536) {
jump("G")
}
*L
t = s : n
same = same + (t == s : n)
n = n + 1
IF (n < 200) {
jump("L")
}
)";

// Runs the worker to its end frame by frame: the statements of each frame.
std::vector<int32_t> RunInFrames(GxMoaWorker& worker, GxMoaBuiltin* builtins, std::vector<uint64_t>* spent = nullptr)
{
    std::vector<int32_t> frames;
    bool going = true;
    while (going && frames.size() < 100000) {
        GxMoaFrameBudget budget;
        while (going && budget.Open()) going = budget.Step([&] { return worker.Run(builtins); });
        frames.push_back(budget.Statements());
        if (spent) spent->push_back(budget.Spent());
    }
    return frames;
}

}  // namespace

TEST_F(ScriptWorkRun, CostlyStatementsEndTheFrameEarlyAndGoOnToTheUnboundedResult)
{
    CaptureMoa bounded, free;
    GxMoaWorker inFrames{&bounded}, atOnce{&free};
    Load(bounded, inFrames, kCostly);
    Load(free, atOnce, kCostly);
    const int unbounded = RunAll(atOnce, &builtins, 1000000);

    std::vector<uint64_t> spent;
    const std::vector<int32_t> frames = RunInFrames(inFrames, &builtins, &spent);
    int64_t statements = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        statements += frames[i];
        // A frame ends within one statement of its budget (the last frame ends with the script).
        if (i + 1 < frames.size()) {
            EXPECT_GE(spent[i], kGxBoundScriptWorkPerFrame) << "frame " << i;
        }
        EXPECT_LT(spent[i], kGxBoundScriptWorkPerFrame + 300 * 1024) << "frame " << i;
        EXPECT_LT(frames[i], kGxBoundStatementsPerFrame / 100) << "frame " << i;
    }
    EXPECT_GT(frames.size(), 10u);
    // Every statement ran once, the last Run call being the one that found the end.
    EXPECT_EQ(statements, unbounded + 1);
    EXPECT_TRUE(bounded.errors.empty());
    for (const char16_t* name : {u"s", u"t", u"n", u"same"}) {
        SCOPED_TRACE(GxWideToUtf8(name));
        EXPECT_TRUE(Global(inFrames, name) == Global(atOnce, name));
    }
    EXPECT_EQ(Global(inFrames, u"n").GetInt(), 200);
    EXPECT_EQ(Global(inFrames, u"same").GetInt(), 200);
}

TEST_F(ScriptWorkRun, CheapStatementsRunToTheStatementFloor)
{
    CaptureMoa program;
    GxMoaWorker worker{&program};
    Load(program, worker, "GLOBAL n = 0\n*MAIN\n*L\nn = n + 1\njump(\"L\")\n");
    for (int frame = 1; frame <= 3; ++frame) {
        GxMoaFrameBudget budget;
        bool going = true;
        while (going && budget.Open()) going = budget.Step([&] { return worker.Run(&builtins); });
        ASSERT_TRUE(going);
        EXPECT_EQ(budget.Statements(), kGxBoundStatementsPerFrame);
        EXPECT_EQ(budget.Spent(), kGxBoundScriptWorkPerFrame);
        EXPECT_EQ(Global(worker, u"n").GetInt(), frame * kGxBoundStatementsPerFrame / 2);
    }
}

// A search of 4 Mi "a" for 2 Mi "a" and a "b" looks at some 8 Mi units, many checks' worth: the
// quit stops its statement within a check, unreported, and leaves the variable as it was (the
// search alone stopping is the core's test). A copy of
// a text of a million units is abandoned the same way; the script runs again afterwards.
TEST_F(ScriptWorkRun, AQuitAbandonsALongSearchAndACopyWithoutAReport)
{
    CaptureMoa program;
    GxMoaWorker worker{&program};
    Load(program, worker, R"(
GLOBAL s = ""
GLOBAL p = ""
GLOBAL r = -2
GLOBAL t = ""
GLOBAL big = ""
*MAIN
r = strfind(s, p, 0)
t = big
t = big
)");
    worker.GetVariableTable().FindVariable(u"s")->m_Value = Text(1 << 22, u'a');
    worker.GetVariableTable().FindVariable(u"p")->m_Value.SetString(std::u16string(1 << 21, u'a') + u"b");
    worker.GetVariableTable().FindVariable(u"big")->m_Value = Text(1 << 20);

    GxRequestTermination();
    EXPECT_FALSE(worker.Run(&builtins)) << "the search was not abandoned";
    EXPECT_TRUE(program.IsErrorStop());
    EXPECT_TRUE(program.errors.empty()) << GxWideToUtf8(program.errors[0].text);
    EXPECT_EQ(Global(worker, u"r").GetInt(), -2);

    // A copy that a quit overtakes is dropped as a refused one.
    program.ResetRunState();
    EXPECT_FALSE(worker.Run(&builtins));
    EXPECT_EQ(Global(worker, u"t").GetStringLength(), 0);
    EXPECT_TRUE(program.errors.empty());

    // Outside a statement a quit cuts nothing: what the program saves at its quit is copied whole.
    GxMoaVariable kept;
    kept = Global(worker, u"big");
    EXPECT_EQ(kept.GetStringLength(), 1 << 20);

    GxClearTerminationRequest();
    program.ResetRunState();
    EXPECT_TRUE(worker.Run(&builtins));
    EXPECT_EQ(Global(worker, u"t").GetStringLength(), 1 << 20);
}

TEST(ScriptWork, TheChargedSearchFindsWhatAPlainSearchFinds)
{
    const std::u16string piece(5000, u'a');
    const struct
    {
        std::u16string text, search;
        int64_t start;
    } cases[] = {
        {u"abcabc", u"bc", 0}, {u"abcabc", u"bc", 2}, {u"abcabc", u"", 3}, {u"abcabc", u"", 9},
        {u"abc", u"abcd", 0},  {u"abcabc", u"c", -5}, {u"abcabc", u"x", 0},
        // Longer than a compared piece, differing in its second piece or not at all.
        {piece + u"b" + piece + u"c", piece + u"c", 0},
        {piece + piece, piece + u"a", 0},
        {piece, piece + u"a", 0},
    };
    CaptureMoa program;
    GxMoaWorker worker{&program};
    GxMoaPackageBuilder b;
    ASSERT_TRUE(b.AddScript(u"MAIN", "GLOBAL s = \"\"\nGLOBAL p = \"\"\nGLOBAL i = 0\nGLOBAL r = 0\n*MAIN\nr = strfind(s, p, i)\n"));
    ASSERT_TRUE(b.LoadInto(program));
    program.InitExternVariables();
    worker.CreateScriptEntities();
    MarkBuiltins builtins;
    for (const auto& c : cases) {
        ASSERT_TRUE(worker.StartAtLabel(u"MAIN", nullptr));
        GxMoaVariableTable& globals = worker.GetVariableTable();
        globals.FindVariable(u"s")->m_Value.SetString(c.text);
        globals.FindVariable(u"p")->m_Value.SetString(c.search);
        globals.FindVariable(u"i")->m_Value.SetInt64(c.start);
        worker.Run(&builtins);
        const size_t from = static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(c.start, 0), c.text.size()));
        const size_t at = c.text.find(c.search, from);
        EXPECT_EQ(globals.FindVariable(u"r")->m_Value.GetInt64(), at == std::u16string::npos ? -1 : int64_t(at))
            << c.text.size() << " " << c.search.size() << " " << c.start;
    }
    EXPECT_TRUE(program.errors.empty());
}

}  // namespace script_work_test
