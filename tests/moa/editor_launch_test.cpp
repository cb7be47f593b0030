/*
 * Tests how the engine builds and starts a text editor or the script compiler: placeholder
 * expansion, per-editor argument forms, command-line splitting, editor discovery, and the
 * GX_DEVELOPER consent check that every launcher passes through. The discovery tests share a
 * fixture that points HOME, the XDG folders and PATH into a stub folder, so only programs and
 * files a test puts there can be found. Programs started there are stubs whose runs are read back
 * with TakeRuns after GxWaitStartedProcesses. Every variable a test changes is named to an
 * EnvGuard. Refusal warnings are remembered until GxForgetDeveloperProgramRefusals is called.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "moa/GxMoaCompilerLaunch.h"
#include "moa/GxMoaDeveloperConsent.h"
#include "moa/GxMoaEditorLaunch.h"
#include "platform/os/GxProcess.h"
#include "tests/support/GxPackWriter.h"
#include "tests/support/GxContentFixture.h"
#include "tests/support/GxSpawnStub.h"

namespace {

using gxtest::EnvGuard;
using gxtest::StubFolder;
using gxtest::StubRun;

// %file takes the path, %line the line number, and %pos is 0 in every case shown. Text inside the
// inserted path is not scanned again for placeholders.
TEST(EditorLaunchTest, ExpandsPlaceholdersOnceEach)
{
    EXPECT_EQ(GxExpandTextEditorCommand(u"ed %file", u"a/b.txt", 5), u"ed a/b.txt");
    // Traced: both %line become 12, %file becomes x and %pos becomes 0, which gives "ed -l12
    // x:12:0".
    EXPECT_EQ(GxExpandTextEditorCommand(u"ed -l%line %file:%line:%pos", u"x", 12), u"ed -l12 x:12:0");
    // The path is inserted last and never expanded again.
    EXPECT_EQ(GxExpandTextEditorCommand(u"%file", u"%line%pos", 3), u"%line%pos");
}

// The executable name is lower-cased and matched whole. SAKURA.EXE gets the sakura form, but
// mysakura.exe and vim.exe only get the quoted path. gvim.exe, gvim, vim, kate and code each get
// their own line flag.
TEST(EditorLaunchTest, ArgumentsByLowerCasedExactName)
{
    const struct
    {
        const char16_t* exe;
        const char16_t* text;
        std::vector<std::u16string> list;
    } cases[] = {
        {u"SAKURA.EXE", u"-Y=7 -X=0 -- \"s c.txt\"", {u"-Y=7", u"-X=0", u"--", u"s c.txt"}},
        {u"mysakura.exe", u"\"s c.txt\"", {u"s c.txt"}},
        {u"hidemaru.exe", u"\"s c.txt\" /jx7,0", {u"s c.txt", u"/jx7,0"}},
        {u"gvim.exe", u"--remote-tab-silent +7 \"s c.txt\"", {u"--remote-tab-silent", u"+7", u"s c.txt"}},
        {u"gvim", u"+7 \"s c.txt\"", {u"+7", u"s c.txt"}},
        {u"vim", u"+7 \"s c.txt\"", {u"+7", u"s c.txt"}},
        {u"kate", u"--line 7 \"s c.txt\"", {u"--line", u"7", u"s c.txt"}},
        {u"code", u"--goto \"s c.txt:7\"", {u"--goto", u"s c.txt:7"}},
        {u"vim.exe", u"\"s c.txt\"", {u"s c.txt"}},
    };
    for (const auto& c : cases) {
        // The joined text quotes the path with a blank, while the list holds it as one element;
        // for code the line joins the path as "s c.txt:7".
        EXPECT_EQ(GxBuildEditorArguments(u"s c.txt", c.exe, 7), c.text);
        EXPECT_EQ(GxBuildEditorArgumentList(u"s c.txt", c.exe, 7), c.list);
    }
}

// Blanks and tabs separate arguments and quotes group them. Backslashes are literal unless a quote
// follows. Inside quotes, a doubled quote gives one literal quote.
TEST(EditorLaunchTest, SplitsByWindowsRules)
{
    const struct
    {
        const char16_t* in;
        std::vector<std::u16string> out;
    } cases[] = {
        {u"  a  b\tc ", {u"a", u"b", u"c"}},
        {u"\"a b\" c", {u"a b", u"c"}},
        {u"a\\\\b \\\"x \"\"", {u"a\\\\b", u"\"x", u""}},
        {u"\"a\"\"b\"", {u"a\"b"}},
        {u"x\\\\\"y z\"", {u"x\\y z"}},
        {u"", {}},
    };
    // Traced for x\\"y z": the two backslashes before the quote become one, and the quote opens "y
    // z". The result is the one argument x\y z. An empty line gives no arguments at all.
    for (const auto& c : cases) EXPECT_EQ(GxSplitCommandLine(c.in), c.out);
}

// The environment the editor is looked up in: nothing set, a scratch XDG tree, no xdg-open; the
// person who started the engine allows developer programs.
class EditorDiscoveryTest : public ::testing::Test
{
protected:
    // VISUAL and EDITOR are cleared so that discovery goes past them. GX_DEVELOPER=1 lets the
    // launchers run. PATH holds only the stub bin folder, so xdg-open is absent until a test
    // installs it.
    void SetUp() override
    {
        for (const char* v : {"VISUAL", "EDITOR"}) unsetenv(v);
        setenv("GX_DEVELOPER", "1", 1);
        const std::string x = m_Stubs.Path();
        setenv("HOME", (x + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (x + "/config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (x + "/etc").c_str(), 1);
        setenv("XDG_DATA_HOME", (x + "/data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (x + "/share").c_str(), 1);
        setenv("PATH", (x + "/bin").c_str(), 1);
    }
    // Parent folders are made first, so a nested path such as share/applications/x.desktop can be
    // written in one call.
    void WriteText(const std::string& relative, const std::string& text)
    {
        const std::filesystem::path p = std::filesystem::path(m_Stubs.Path()) / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

    // GX_T_EDDIR is listed because the discovery test sets it for variable expansion inside EDITOR
    // and VISUAL.
    EnvGuard m_Env{{"VISUAL", "EDITOR", "HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                    "PATH", "GX_T_EDDIR", "GX_DEVELOPER"}};
    StubFolder m_Stubs;
};

TEST_F(EditorDiscoveryTest, OrderVisualEditorXdgThenXdgOpen)
{
    // With nothing set and an empty stub tree, no editor is found, and the result is empty.
    EXPECT_EQ(GxFindTextEditorPath(), u"");
    const std::string xdgOpen = m_Stubs.Install("xdg-open", "bin");
    // xdg-open found on PATH is the last fallback.
    EXPECT_EQ(GxFindTextEditorPath(), GxUtf8ToWide(xdgOpen));

    // The system list names a missing desktop file first, then one the data folder holds.
    WriteText("etc/mimeapps.list", "[Added Associations]\ntext/plain=wrong.desktop\n"
                                   "[Default Applications]\ntext/plain=gone.desktop;my ed.desktop;\n");
    WriteText("share/applications/my ed.desktop", "[Desktop Entry]\nName=Ed\nExec=\"/opt/my ed/ed\" %F\n");
    // gone.desktop has no file, so the next entry is used. The quoted first word of Exec is the
    // path, and %F is dropped. wrong.desktop, listed under Added Associations, is not chosen.
    EXPECT_EQ(GxFindTextEditorPath(), u"/opt/my ed/ed");
    // The user's list comes first.
    WriteText("config/mimeapps.list", "[Default Applications]\ntext/plain=user.desktop\n");
    WriteText("data/applications/user.desktop", "[Desktop Entry]\nExec=gedit %U\n");
    // The user's config list is read before the system one. The bare name gedit is returned as
    // written, not looked up on PATH.
    EXPECT_EQ(GxFindTextEditorPath(), u"gedit");

    setenv("GX_T_EDDIR", "/usr/local", 1);
    setenv("EDITOR", "${GX_T_EDDIR}/bin/nano -w", 1);
    // ${GX_T_EDDIR} is expanded, and the -w argument is dropped from the path.
    EXPECT_EQ(GxFindTextEditorPath(), u"/usr/local/bin/nano");
    setenv("VISUAL", "\"%GX_T_EDDIR%/my vim\" -f", 1);
    // VISUAL wins over EDITOR. The %VAR% form is expanded too, and the quotes keep "my vim" whole.
    EXPECT_EQ(GxFindTextEditorPath(), u"/usr/local/my vim");
}

TEST_F(EditorDiscoveryTest, OpensTheRealPathAsOneArgumentAndLeavesNoChild)
{
    GxTestGameFolder game;
    // The file on disk has mixed case, while the call at 505 uses lower case.
    ASSERT_TRUE(game.Write("Scripts/It's a \"test\".TXT", "x"));
    const std::string vim = m_Stubs.Install("vim", "bin");
    setenv("VISUAL", vim.c_str(), 1);
    // An engine descriptor left without close-on-exec must not reach the editor.
    const int leak = open("/dev/null", O_RDONLY);
    // The lookup ignores case, and the editor gets the on-disk spelling as one argument after
    // "+41".
    ASSERT_TRUE(GxOpenInTextEditor(u"scripts/it's a \"test\".txt", 41));
    GxWaitStartedProcesses();
    close(leak);
    errno = 0;
    // Once started processes are waited for, no child is left, so waitpid on any child returns -1
    // at once.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    const std::vector<StubRun> runs = m_Stubs.TakeRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, vim);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"+41", "Scripts/It's a \"test\".TXT"}));
    // Only the standard descriptors reach the editor, not the descriptor left open at 504.
    EXPECT_EQ(runs[0].fds, (std::vector<int>{0, 1, 2}));
}

TEST_F(EditorDiscoveryTest, RefusesPackedMissingFilesAndNoEditor)
{
    GxTestGameFolder game;
    GxTestResetFileLayer();
    GxPackWriter pack;
    pack.AddMember(u"scripts/packed.txt", std::string_view("x"));
    ASSERT_TRUE(pack.Write("game.pak"));
    ASSERT_TRUE(GxFileOpenPack(u"game.pak"));
    ASSERT_TRUE(game.Write("scripts/loose.txt", "x"));
    setenv("VISUAL", m_Stubs.Install("vim", "bin").c_str(), 1);
    // Per this assertion, GxFileExists reports 2 for a file found only as a pack member.
    EXPECT_EQ(GxFileExists(u"scripts/packed.txt"), 2);
    // A packed file has no loose file to open, and a missing one has none either; both are
    // refused.
    EXPECT_FALSE(GxOpenInTextEditor(u"scripts/packed.txt", 1));
    EXPECT_FALSE(GxOpenInTextEditor(u"scripts/none.txt", 1));
    unsetenv("VISUAL");
    // No editor anywhere: nothing is started.
    EXPECT_FALSE(GxOpenInTextEditor(u"scripts/loose.txt", 1));
    GxWaitStartedProcesses();
    EXPECT_TRUE(m_Stubs.TakeRuns().empty());
    GxTestResetFileLayer();
}

TEST_F(EditorDiscoveryTest, CommandTemplatesSplitBeforeTheyExpand)
{
    const std::string ed = m_Stubs.Install("my ed", "bin");
    // The template is split first. Both %file slots therefore stay single arguments, even though
    // the inserted path holds blanks and quotes.
    const std::u16string tmpl = u"\"" + GxUtf8ToWide(ed) + u"\" -n%line \"%file\" %file:%pos";
    ASSERT_TRUE(GxExecuteTextEditorCommand(tmpl, u"a \"b\" c.txt", 9));
    // One at a time, so the report keeps their order.
    GxWaitStartedProcesses();
    ASSERT_TRUE(GxExecuteCommandLine(u"\"" + GxUtf8ToWide(ed) + u"\" plain \"two words\""));
    // An empty command line is refused, as is a quoted program that does not exist.
    EXPECT_FALSE(GxExecuteCommandLine(u""));
    EXPECT_FALSE(GxExecuteCommandLine(u"\"" + GxUtf8ToWide(m_Stubs.Path()) + u"/no such\""));
    GxWaitStartedProcesses();
    const std::vector<StubRun> runs = m_Stubs.TakeRuns();
    ASSERT_EQ(runs.size(), 2u);
    // -n%line gives -n9, and %file:%pos gives the path followed by ":0".
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"-n9", "a \"b\" c.txt", "a \"b\" c.txt:0"}));
    EXPECT_EQ(runs[1].args, (std::vector<std::string>{"plain", "two words"}));
}

TEST(CompilerLaunchTest, CompilerSeesOnlyStandardDescriptors)
{
    EnvGuard env{{"GX_DEVELOPER"}};
    setenv("GX_DEVELOPER", "1", 1);
    StubFolder stubs;
    GxSetScriptCompilerCommand(stubs.Install("moacgui.exe"));
    const int leak = open("/dev/null", O_RDONLY);
    // 0 is the stub's exit code, reported as success.
    EXPECT_EQ(GxLaunchScriptCompiler(), 0u);
    close(leak);
    GxSetScriptCompilerCommand("");
    const std::vector<StubRun> runs = stubs.TakeRuns();
    ASSERT_EQ(runs.size(), 1u);
    // The compiler gets four arguments, of which "-a" is the third.
    ASSERT_EQ(runs[0].args.size(), 4u);
    EXPECT_EQ(runs[0].args[2], "-a");
    // As with the editor, a descriptor opened without close-on-exec is not inherited.
    EXPECT_EQ(runs[0].fds, (std::vector<int>{0, 1, 2}));
}

// A game's settings start no program unless the person who started the engine said so with
// GX_DEVELOPER=1: every launcher refuses, names its setting in one warning line the first time
// (a player pressing F11 again adds none), and starts nothing; with the variable each one runs.
TEST_F(EditorDiscoveryTest, EveryLauncherStartsAProgramOnlyWithThePlayersConsent)
{
    GxTestGameFolder game;
    ASSERT_TRUE(game.Write("scripts/main.txt", "x"));
    const std::string ed = m_Stubs.Install("ed", "bin");
    setenv("VISUAL", ed.c_str(), 1);
    GxSetScriptCompilerCommand(ed);
    const std::u16string edCommand = u"\"" + GxUtf8ToWide(ed) + u"\" %file";
    // Each entry pairs the setting name expected in the warning with a call to one launcher.
    const struct
    {
        const char* setting;
        std::function<bool()> launch;
    } launchers[] = {
        {"TextEditorCommand", [&] { return GxExecuteTextEditorCommand(edCommand, u"scripts/main.txt", 3); }},
        {"DebugModeFlag: the text editor on F11", [&] { return GxOpenInTextEditor(u"scripts/main.txt", 3); }},
        {"AutoCompile", [&] { return GxLaunchScriptCompiler() == 0; }},
        {"command line", [&] { return GxExecuteCommandLine(edCommand); }},
    };
    // Only "1" is consent; any other value, or none, is not.
    for (const char* value : {static_cast<const char*>(nullptr), "0", "", "yes", "true", " 1", "1 "}) {
        SCOPED_TRACE(value ? std::string("GX_DEVELOPER=\"") + value + "\"" : std::string("GX_DEVELOPER unset"));
        if (value) setenv("GX_DEVELOPER", value, 1);
        else unsetenv("GX_DEVELOPER");
        // Forgetting past refusals lets each value log afresh, so every launcher's first refusal
        // writes its line again.
        GxForgetDeveloperProgramRefusals();
        for (const auto& l : launchers) {
            SCOPED_TRACE(l.setting);
            GxContentLogCapture log;
            EXPECT_FALSE(l.launch());
            EXPECT_FALSE(l.launch()) << "a second try is refused too";
            GxWaitStartedProcesses();
            EXPECT_TRUE(m_Stubs.TakeRuns().empty()) << "nothing started";
            // Each launcher is called twice but warns once.
            ASSERT_EQ(log.Lines().size(), 1u) << "one line, however often it is asked";
            EXPECT_EQ(log.Lines()[0], std::string("Warning/GxMayStartDeveloperProgram Ignored(") + l.setting +
                                        "): a game's settings start no program unless GX_DEVELOPER=1 is set where "
                                        "the engine is started\n");
        }
    }

    // With exactly "1", each launcher starts the stub once and logs nothing.
    setenv("GX_DEVELOPER", "1", 1);
    for (const auto& l : launchers) {
        SCOPED_TRACE(l.setting);
        GxContentLogCapture log;
        EXPECT_TRUE(l.launch());
        GxWaitStartedProcesses();
        const std::vector<StubRun> runs = m_Stubs.TakeRuns();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].program, ed);
        EXPECT_TRUE(log.Lines().empty());
    }
    // Clearing the compiler command and the refusal memory keeps these from reaching later tests.
    GxSetScriptCompilerCommand("");
    GxForgetDeveloperProgramRefusals();
}

}  // namespace
