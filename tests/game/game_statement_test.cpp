// The main worker's statement step as the main play screen drives it: one statement per call,
// text lines shown on the screen with the speaker's name split off, and layer operations
// (name.suffix(args)) turned into the character commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "task/GxTaskManage.h"
#include "core/GxString.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserData.h"
#include "game/GxUserDataPerman.h"
#include "moa/GxMoaScriptHost.h"
#include "tests/support/GxHideScreen.h"
#include "tests/game/game_core_fixture.h"
#include "tests/support/GxMoaPackageBuilder.h"
#include "tests/support/GxMoaRecordingBuiltins.h"
#include "tests/support/GxRecordingMainScreen.h"

namespace {

// Converts the UTF-16 fields of the back log to UTF-8, so that they compare with the narrow
// literals of the case tables.
std::string U8(std::u16string_view s) { return GxWideToUtf8(std::u16string(s)); }

using gxtest::RecordingMainScreen;

// Indices given to the builtins below. kColor is checked against the index a layer operation
// records, and kWa is the one Load sets to fail.
constexpr int32_t kLcg = 500, kColor = 501, kWa = 502, kMark = 510;

// Layer operations are expected to call "sp." plus their lower-cased suffix, so only lcg, color
// and wa can be reached that way; the failure cases expect ruko.jump to be reported as unusable.
// mark is a plain builtin that the tests use to see which statement ran.
void AddGameBuiltins(GxMoaPackageBuilder& b)
{
    b.AddBuiltin(u"sp.lcg", kLcg);
    b.AddBuiltin(u"sp.color", kColor);
    b.AddBuiltin(u"sp.wa", kWa);
    b.AddBuiltin(u"mark", kMark);
}

class GameStatementTest : public ::testing::Test
{
protected:
    // Each test gets a freshly started core whose game folder holds one picture under cg/name,
    // with the recording screen standing in for the program's main screen.
    void SetUp() override
    {
        app.emplace([](const std::filesystem::path& game) {
            std::filesystem::create_directories(game / "cg" / "name");
            // The mode 2 rows expect "ruko" and "RUKO" to be passed to the screen as names and
            // "kuro" not to be; only this file differs between those names.
            coretest::WriteFile(game / "cg" / "name" / "ruko.png", "not decoded: only its presence counts");
        });
        // Hidden first, so that the recording screen made next is the one the statement step draws
        // on.
        gxtest::HideProgramMainScreen(app->core->GetTaskManage());
        screen = new RecordingMainScreen(app->core->GetTaskManage()->GetRootTask());
        // These point into the started core and stay valid as long as app holds it.
        data = app->core->GetUserData();
        perman = app->core->GetUserDataPerman();
    }
    void TearDown() override
    {
        // The worker is built with program.get(), so it is destroyed first, while the program it
        // refers to still exists.
        worker.reset();
        program.reset();
    }

    // A fresh program holding the script MAIN, and the game's worker on the started core at the
    // label MAIN. edit may change the built program before it is loaded.
    template <class Edit>
    void Load(const std::string& source, Edit edit)
    {
        // Reset before program is replaced, for the same reason as in TearDown.
        worker.reset();
        program = std::make_unique<GxMoaRecordingMoa>();
        worker = std::make_unique<GxMoaWorkerEx>(program.get(), app->core.get());
        // A fresh recorder empties the calls and trace of the previous case, and marking kWa as
        // failing makes ruko.wa() end in the function-failure report.
        builtins = GxMoaRecordingBuiltins();
        builtins.m_Fail.insert(kWa);
        GxMoaPackageBuilder b;
        AddGameBuiltins(b);
        ASSERT_TRUE(b.AddScript(u"MAIN", source)) << b.GetErrors();
        // Runs after the source is compiled but before LoadInto, so token edits made here are part
        // of the loaded program.
        edit(*b.FindScript(u"MAIN"));
        ASSERT_TRUE(b.LoadInto(*program));
        // Order matters here: the extern variables are set up, then the worker's entities, and
        // only then does execution start at the label MAIN.
        program->InitExternVariables();
        worker->CreateScriptEntities();
        ASSERT_TRUE(worker->StartAtLabel(u"MAIN", nullptr));
    }
    void Load(const std::string& source)
    {
        Load(source, [](GxMoaScript&) {});
    }
    // One call runs one statement. It answers false at the end of the script and once an error has
    // stopped it.
    bool Step() { return worker->Run(&builtins); }
    // Runs until the step answers false; the number of calls, at most limit.
    int RunAll(int limit = 100)
    {
        // A script ending after three statements gives true, true, true, false and so returns 4. A
        // return equal to limit means it never stopped, which is why tests check RunAll() < 100.
        int n = 0;
        while (n < limit) {
            ++n;
            if (!Step()) break;
        }
        return n;
    }
    // Gives -1 when the execution stack is empty; otherwise the top frame's line. Lines count from
    // 0 at the source's first line, so the line after "*MAIN" is 1.
    int32_t Line() const { return worker->GetExecStack().empty() ? -1 : worker->GetExecStack().back().m_Pos.m_Line; }

    std::optional<gametest::StartedCore> app;
    RecordingMainScreen* screen = nullptr;  // owned by the task tree
    GxUserData* data = nullptr;
    GxUserDataPerman* perman = nullptr;
    std::unique_ptr<GxMoaRecordingMoa> program;
    std::unique_ptr<GxMoaWorkerEx> worker;
    GxMoaRecordingBuiltins builtins;
};

TEST_F(GameStatementTest, LabelsAndCommandStartsPassInTheSameCallAndATextLineIsOneStatement)
{
    // Source lines: 0 *MAIN, 1 *@inner, 2 the text, 3 *@next, 4 mark(1).
    Load("*MAIN\n*@inner\n> hello\n*@next\nmark(1)\n", [](GxMoaScript& s) {
        // A command start before the statement, as the compiler leaves one.
        auto& tokens = s.m_Lines[5].m_Tokens;
        tokens.insert(tokens.begin(), GxMoaToken(MOATOKEN_COMMANDSTART));
    });
    // A single call gets past both labels and shows the text, then stops before mark(1).
    EXPECT_TRUE(Step());
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"ClearName", "SetMessage hello read=0 kinsoku=0 nonewline=0"}));
    EXPECT_TRUE(builtins.m_Calls.empty()) << "the text line alone is the statement";

    EXPECT_TRUE(Step());
    EXPECT_EQ(builtins.m_Trace, "mark(1)\n");
    // The second step added nothing to the screen: mark(1) was the only thing it ran.
    EXPECT_EQ(screen->calls.size(), 2u);

    EXPECT_FALSE(Step()) << "the end of the script";
    EXPECT_FALSE(worker->IsRunning());
    EXPECT_TRUE(program->m_Reports.empty());
}

// Every kind of statement rests on its own line once it has run, past its end: a save made while
// it waits stands on that line, and the developer console shows it. Blank lines and comments
// after it are walked over by the next step. Rows: the line, the script's text from line 1.
TEST_F(GameStatementTest, EveryStatementRestsOnItsOwnLineAndTheNextStepWalksOn)
{
    const struct
    {
        const char* name;
        const char* line;
    } cases[] = {
        {"a text line", "> hello"},
        {"a spoken line", "ルコ「こんにちは」"},
        {"a builtin", "mark(1)"},
        {"a command word", "ruko.Color(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Load because Load leaves the user data alone; mode 1 makes the spoken row
        // split off its speaker.
        data->m_NameIdentifyMode = 1;
        Load(std::string("*MAIN\n") + c.line + "\n\n// a note\nmark(2)\n");
        ASSERT_TRUE(Step());
        EXPECT_EQ(Line(), 1) << "rests on its own line";
        const GxMoaScript& main = *program->FindScript(u"MAIN");
        // The position is the line's token count, one past its last token, so resuming runs
        // nothing more of that line.
        EXPECT_EQ(worker->GetExecStack().back().m_Pos.m_Pos, main.GetTokenCount(1)) << "past its end";
        EXPECT_TRUE(Step());
        ASSERT_FALSE(builtins.m_Calls.empty());
        EXPECT_EQ(builtins.m_Calls.back().name, u"mark");
        // "mark(2)\n" is 8 characters. Only the tail is checked because the builtin and
        // command-word rows have already written to the trace.
        EXPECT_EQ(builtins.m_Trace.substr(builtins.m_Trace.size() - 8), "mark(2)\n") << builtins.m_Trace;
        EXPECT_EQ(Line(), 4);
        EXPECT_TRUE(program->m_Reports.empty()) << (program->m_Reports.empty() ? "" : program->m_Reports[0]);
    }
}

TEST_F(GameStatementTest, LayerOperationsRunTheCharacterCommandWithTheNameFirst)
{
    const struct
    {
        const char* line;
        const char* trace;
    } cases[] = {
        {"ruko(1, \"smile\")", "sp.lcg(\"ruko\", 1, \"smile\")\n"},
        {"ruko()", "sp.lcg(\"ruko\")\n"},
        {"ruko.Color(0xFF8000, 200)", "sp.color(\"ruko\", 16744448, 200)\n"},
        {"ruko.COLOR(1 + 2 * 3)", "sp.color(\"ruko\", 7)\n"},
        {"a.b.Color(, 5)", "sp.color(\"a\", NULL, 5)\n"},
        {"ruko.color(mark(4))", "mark(4)\nsp.color(\"ruko\", NULL)\n"},
        // Whatever follows ")" on the line is not run.
        {"ruko.color(1) mark(99) ruko.color(2)", "sp.color(\"ruko\", 1)\n"},
    };
    for (const auto& c : cases) {
        Load(std::string("*MAIN\n") + c.line + "\nmark(2)\n");
        EXPECT_TRUE(Step()) << c.line;
        // From the rows: the name always goes first, an empty argument becomes NULL, 0xFF8000 is
        // passed as 16744448, 1 + 2 * 3 as 7, and "a.b" uses only "a".
        EXPECT_EQ(builtins.m_Trace, c.trace) << c.line;
        // The block rests on the command's line, past its end (nothing more of it runs).
        EXPECT_EQ(Line(), 1) << c.line << ": the position stays on the command's line";
        EXPECT_EQ(worker->GetExecStack().back().m_Pos.m_Pos, program->FindScript(u"MAIN")->GetTokenCount(1)) << c.line;
        EXPECT_TRUE(Step()) << c.line;
        EXPECT_EQ(builtins.m_Calls.back().name, u"mark") << c.line;
        EXPECT_TRUE(program->m_Reports.empty()) << c.line << ": " << (program->m_Reports.empty() ? "" : program->m_Reports[0]);
    }
    // The builtin's index comes from its definition, the word is lower case.
    Load("*MAIN\nruko.Color(1)\n");
    EXPECT_TRUE(Step());
    ASSERT_EQ(builtins.m_Calls.size(), 1u);
    EXPECT_EQ(builtins.m_Calls[0].index, kColor);
    EXPECT_EQ(builtins.m_Calls[0].name, u"sp.color");
}

TEST_F(GameStatementTest, LayerOperationFailuresStopTheScriptAndReportOnce)
{
    const struct
    {
        const char* line;
        const char* report;  // the start of the one error line
        size_t calls;
    } cases[] = {
        {"ruko.jump(1)", "E MAIN 1: レイヤー操作に使用できない命令です[sp.jump]", 0},
        {"ruko.wa()", "E MAIN 1: 関数実行時にエラーが発生したので停止します", 1},
        {"ruko.color 1", "E MAIN 1: Phase_Skip", 0},
        {"ruko.color(1", "E MAIN 1: Phase_Element", 0},
        {"ruko.color(1, ]", "E MAIN 1: Phase_Skip", 0},
    };
    for (const auto& c : cases) {
        Load(std::string("*MAIN\n") + c.line + "\nmark(2)\n");
        // Each failure answers false at once. Only the wa row reaches a builtin call, which is why
        // its calls count is 1.
        EXPECT_FALSE(Step()) << c.line;
        EXPECT_EQ(builtins.m_Calls.size(), c.calls) << c.line;
        ASSERT_EQ(program->m_Reports.size(), 1u) << c.line;
        // rfind(prefix, 0) == 0 checks that the report starts with the expected text.
        EXPECT_EQ(program->m_Reports[0].rfind(c.report, 0), 0u) << c.line << ": " << program->m_Reports[0];
        EXPECT_TRUE(program->IsErrorStop()) << c.line;
        // Stepping a stopped script again must neither report a second time nor call any builtin.
        EXPECT_FALSE(Step()) << c.line;
        EXPECT_EQ(program->m_Reports.size(), 1u) << c.line << ": a stopped script reports nothing more";
        EXPECT_EQ(builtins.m_Calls.size(), c.calls) << c.line;
    }
}

TEST_F(GameStatementTest, TokensThatStartNoStatementAndLoopsAreReported)
{
    const struct
    {
        const char* line;
        bool first;          // the answer of the call that meets it
        const char* report;  // the whole error line
    } cases[] = {
        {"WHILE (1) {\nmark(1)\n}", true, "E MAIN 1: 未実装の制御構造です[WHILE]"},
        {"BREAK", true, "E MAIN 1: 未実装の制御構造です[BREAK]"},
        {"123", false, "E MAIN 1: 処理できないトークンです[整数値[123]]"},
        {"\"text\"", false, "E MAIN 1: 処理できないトークンです[文字列 String:text]"},
    };
    for (const auto& c : cases) {
        Load(std::string("*MAIN\n") + c.line + "\nmark(2)\n");
        // The control-structure rows report but still answer true; the bare literal rows answer
        // false at once. Either way the next step answers false.
        EXPECT_EQ(Step(), c.first) << c.line;
        ASSERT_EQ(program->m_Reports.size(), 1u) << c.line;
        EXPECT_EQ(program->m_Reports[0], c.report) << c.line;
        EXPECT_FALSE(Step()) << c.line;
        // mark(2) on the following line is never reached in any row.
        EXPECT_TRUE(builtins.m_Calls.empty()) << c.line;
    }
}

TEST_F(GameStatementTest, IfAndElseChainsChooseTheLinesToShow)
{
    // x is 2, so only the ELSE IF branch runs: its text and its layer operation, then the line
    // after the chain.
    Load(R"(
GLOBAL INGAME x = 2
*MAIN
IF (x == 1) {
    > one
} ELSE IF (x == 2) {
    > two
    ruko.color(2)
} ELSE {
    > other
}
> after
)");
    // A count below the limit shows the script ran to its end.
    EXPECT_LT(RunAll(), 100);
    EXPECT_EQ(screen->calls,
              (std::vector<std::string>{"ClearName", "SetMessage two read=0 kinsoku=0 nonewline=0", "ClearName",
                                        "SetMessage after read=0 kinsoku=0 nonewline=0"}));
    EXPECT_EQ(builtins.m_Trace, "sp.color(\"ruko\", 2)\n");
    EXPECT_TRUE(program->m_Reports.empty());
}

TEST_F(GameStatementTest, NameModesSplitTheSpeakerAtTheFirstSeparator)
{
    const struct
    {
        int32_t mode;
        const char* text;
        std::vector<std::string> screen;
        const char* logName;  // the back log keeps the speaker apart from the speech
        const char* logMessage;
    } cases[] = {
        {0, "ruko「やあ」", {"ClearName", "SetMessage ruko「やあ」 read=0 kinsoku=0 nonewline=0"}, "", "ruko「やあ」"},
        {0, "地の文", {"ClearName", "SetMessage 地の文 read=0 kinsoku=0 nonewline=0"}, "", "地の文"},
        {1, "ルコ「やあ」", {"SetName [ルコ] 1", "SetMessage 「やあ」 read=0 kinsoku=0 nonewline=0"}, "ルコ", "「やあ」"},
        {1, "ルコ（小声）「やあ」", {"SetName [ルコ] 1", "SetMessage （小声）「やあ」 read=0 kinsoku=0 nonewline=0"}, "ルコ", "（小声）「やあ」"},
        {1, "「名無し」", {"SetName [] 1", "SetMessage 「名無し」 read=0 kinsoku=0 nonewline=0"}, "", "「名無し」"},
        {1, "地の文", {"ClearName", "SetMessage 地の文 read=0 kinsoku=0 nonewline=0"}, "", "地の文"},
        {2, "ruko「やあ」", {"SetName [ruko] 2", "SetMessage 「やあ」 read=0 kinsoku=0 nonewline=0"}, "ruko", "「やあ」"},
        {2, "RUKO「やあ」", {"SetName [RUKO] 2", "SetMessage 「やあ」 read=0 kinsoku=0 nonewline=0"}, "RUKO", "「やあ」"},
        {2, "kuro「やあ」", {"SetName [] 2", "SetMessage 「やあ」 read=0 kinsoku=0 nonewline=0"}, "kuro", "「やあ」"},
        {2, "地の文", {"ClearName", "SetMessage 地の文 read=0 kinsoku=0 nonewline=0"}, "", "地の文"},
        {3, "kuro「やあ」", {"SetName [kuro] 3", "SetMessage 「やあ」 read=0 kinsoku=0 nonewline=0"}, "kuro", "「やあ」"},
        {3, "地の文", {"ClearName", "SetMessage 地の文 read=0 kinsoku=0 nonewline=0"}, "", "地の文"},
        {4, "ruko「やあ」", {}, "", "ruko「やあ」"},
        {-1, "ruko「やあ」", {}, "", "ruko「やあ」"},
        {4, "地の文", {"ClearName", "SetMessage 地の文 read=0 kinsoku=0 nonewline=0"}, "", "地の文"},
    };
    for (const auto& c : cases) {
        Load(std::string("*MAIN\n> ") + c.text + "\nmark(1)\n");
        // Mode 0 never splits. Mode 1 splits even with an empty speaker. Mode 2 keeps "kuro" in
        // the log but passes an empty name to the screen. Modes 4 and -1 give the screen nothing
        // for a spoken line but still show narration.
        data->m_NameIdentifyMode = c.mode;
        data->m_MessageLog.clear();
        // Cleared because every row marks the same line as read; without this, later rows would
        // show read=1.
        perman->m_ReadedMessageFlags.clear();
        screen->calls.clear();
        EXPECT_TRUE(Step()) << c.mode << " " << c.text;
        EXPECT_EQ(screen->calls, c.screen) << c.mode << " " << c.text;
        // Logged and recorded as read whatever the screen was given.
        ASSERT_EQ(data->m_MessageLog.size(), 1u) << c.mode << " " << c.text;
        EXPECT_EQ(U8(data->m_MessageLog.back().m_Message), c.logMessage) << c.mode << " " << c.text;
        EXPECT_EQ(U8(data->m_MessageLog.back().m_Name), c.logName) << c.mode << " " << c.text;
        EXPECT_TRUE(perman->GetReadedMessageFlag(u"MAIN", 2)) << c.mode << " " << c.text;
        EXPECT_TRUE(builtins.m_Calls.empty());
        EXPECT_TRUE(program->m_Reports.empty());
    }

    // The separators are the settings' own.
    // Moved in: assigning the literal trips a false -Wrestrict of GCC 12's string code at -O2.
    app->core->GetSystemConfig()->m_NameSeparators = std::u16string(u"：");
    // A spoken line written without "> " is split too.
    Load("*MAIN\nルコ：「やあ」\n");
    data->m_NameIdentifyMode = 1;
    perman->m_ReadedMessageFlags.clear();
    screen->calls.clear();
    EXPECT_TRUE(Step());
    // The name ends before the separator, and the message keeps the separator.
    EXPECT_EQ(screen->calls,
              (std::vector<std::string>{"SetName [ルコ] 1", "SetMessage ：「やあ」 read=0 kinsoku=0 nonewline=0"}));
}

TEST_F(GameStatementTest, ReadFlagKinsokuAndBackLogFollowTheGameState)
{
    Load("*MAIN\n> first\n\n> second\n");
    data->m_NameIdentifyMode = 0;
    data->m_IgnoreKinsoku = true;
    perman->m_ReadedMessageFlags.clear();
    perman->SetReadedMessageFlag(u"MAIN", 4);   // "second" (line 3) was read in an earlier play
    data->m_MessageLog.clear();
    EXPECT_TRUE(Step());
    EXPECT_TRUE(Step());
    EXPECT_EQ(screen->calls,
              (std::vector<std::string>{"ClearName", "SetMessage first read=0 kinsoku=1 nonewline=0", "ClearName",
                                        "SetMessage second read=1 kinsoku=1 nonewline=0"}));
    EXPECT_TRUE(perman->GetReadedMessageFlag(u"MAIN", 2));
    // Flag 3 belongs to the blank line, which shows nothing and is never marked.
    EXPECT_FALSE(perman->GetReadedMessageFlag(u"MAIN", 3));
    ASSERT_EQ(data->m_MessageLog.size(), 2u);
    EXPECT_EQ(data->m_MessageLog[0].m_Message, u"first");
    EXPECT_TRUE(data->m_MessageLog[0].m_IgnoreKinsoku);
    EXPECT_FALSE(data->m_MessageLog[0].m_DisenableAutoNewline);

    // Seen again: now read.
    screen->calls.clear();
    // Restarted without reloading, so the flag 2 that the first step set now shows as read=1.
    ASSERT_TRUE(worker->StartAtLabel(u"MAIN", nullptr));
    EXPECT_TRUE(Step());
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"ClearName", "SetMessage first read=1 kinsoku=1 nonewline=0"}));
}

TEST_F(GameStatementTest, AScriptEndTokenInsideALineIsSteppedPast)
{
    // RunAll below must run to the end, calling sp.color once and showing "shown", with the END
    // tokens neither ending the script early nor stopping it.
    Load("*MAIN\nruko.color(1)\n> shown\n", [](GxMoaScript& s) {
        // Damaged lines: an end token before a statement and one alone on a line.
        auto& tokens = s.m_Lines[2].m_Tokens;
        tokens.insert(tokens.begin(), GxMoaToken(MOATOKEN_END));
        s.m_Lines[1].m_Tokens.insert(s.m_Lines[1].m_Tokens.begin(), GxMoaToken(MOATOKEN_END));
    });
    EXPECT_LT(RunAll(), 100);
    EXPECT_EQ(builtins.m_Trace, "sp.color(\"ruko\", 1)\n");
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"ClearName", "SetMessage shown read=0 kinsoku=0 nonewline=0"}));
    EXPECT_FALSE(worker->IsRunning());

    // A position resting on no token at all.
    Load("*MAIN\n> again\n");
    // Line -3, position 9 points at no token; the run must still end without a report.
    worker->GetExecStack().back().m_Pos.m_Line = -3;
    worker->GetExecStack().back().m_Pos.m_Pos = 9;
    EXPECT_LT(RunAll(), 100);
    EXPECT_FALSE(worker->IsRunning());
    EXPECT_TRUE(program->m_Reports.empty());
}

TEST_F(GameStatementTest, WithoutTheMainScreenTextLinesAreStillLoggedAndRead)
{
    // After the delete no main screen is found, as the next assertion checks; the step must then
    // manage without one.
    delete screen;
    screen = nullptr;
    ASSERT_EQ(GxFindMainScreen(app->core.get()), nullptr);
    Load("*MAIN\n> ruko「やあ」\nmark(1)\n");
    data->m_MessageLog.clear();
    EXPECT_TRUE(Step());
    ASSERT_EQ(data->m_MessageLog.size(), 1u);
    EXPECT_TRUE(perman->GetReadedMessageFlag(u"MAIN", 2));
    EXPECT_TRUE(Step());
    // The step after an unshown text line still goes on to mark(1).
    EXPECT_EQ(builtins.m_Trace, "mark(1)\n");
}

}  // namespace

// The start-up's own script host: the package it loads runs text lines onto the screen through
// the program's worker and command set.
TEST(GameStatementWiring, TheStartedScriptHostShowsTextLinesOnTheMainScreen)
{
    // The package is written into the game folder before the core starts, so the start-up's own
    // host loads it and sets the globals checked below.
    gametest::StartedCore app([](const std::filesystem::path& game) {
        GxMoaPackageBuilder b;
        ASSERT_TRUE(b.AddScript(u"MAIN", "*start\nルコ「ようこそ」\n")) << b.GetErrors();
        std::filesystem::create_directories(game / "bincode");
        b.WriteFile((game / "bincode" / "moacode.mwb").string());
    });
    gxtest::HideProgramMainScreen(app.core->GetTaskManage());
    auto* screen = new RecordingMainScreen(app.core->GetTaskManage()->GetRootTask());
    // Both globals must exist: the worker runs the script and the builtin set is handed to each
    // Run.
    ASSERT_NE(g_MoaWorkerEx, nullptr);
    ASSERT_NE(g_MoaBuiltinEx, nullptr);
    app.core->GetUserData()->m_NameIdentifyMode = 1;
    // The label is "start" here, not MAIN; the script's name MAIN is still what the read flag is
    // keyed by.
    ASSERT_TRUE(g_MoaWorkerEx->StartAtLabel(u"start", nullptr));
    EXPECT_TRUE(g_MoaWorkerEx->Run(g_MoaBuiltinEx));
    EXPECT_EQ(screen->calls,
              (std::vector<std::string>{"SetName [ルコ] 1", "SetMessage 「ようこそ」 read=0 kinsoku=0 nonewline=0"}));
    EXPECT_EQ(app.core->GetUserData()->m_MessageLog.back().m_Name, u"ルコ");
    EXPECT_EQ(app.core->GetUserData()->m_MessageLog.back().m_Message, u"「ようこそ」");
    EXPECT_TRUE(app.core->GetUserDataPerman()->GetReadedMessageFlag(u"MAIN", 2));
    // The script has no line after the spoken one, so the next Run answers false, and the check
    // after it shows this is a plain end rather than an error stop.
    EXPECT_FALSE(g_MoaWorkerEx->Run(g_MoaBuiltinEx));
    EXPECT_FALSE(g_MoaEx->IsErrorStop());
}
