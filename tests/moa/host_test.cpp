/*
 * Tests the script host's life: creating and destroying the global host objects, and loading
 * bincode/moacode.mwb from the current folder. It also covers the identity taken from the package
 * bytes, a headless run of a built package, and the compiler launcher's exit codes. HostTest makes
 * a scratch folder the current directory and points the error and debug logs into it. It also
 * registers itself as debug listener, so logged text is sorted into errors (level 1 or lower) or
 * debug. TearDown destroys the host, clears the compiler command, then restores the listener, log
 * paths and directory saved by SetUp.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/GxCrc32.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "moa/GxMoaCompilerLaunch.h"
#include "moa/GxMoaScriptHost.h"
#include "tests/moa/moa_run_test_util.h"
#include "tests/support/GxMoaPackageBuilder.h"
#include "tests/support/GxSpawnStub.h"

namespace {

// A scratch game folder as the current directory, with the logs inside it and their lines kept.
class HostTest : public ::testing::Test, public GxDebugListenerBase
{
protected:
    void SetUp() override
    {
        // A blank in the path; the process id keeps parallel test processes apart.
        m_Folder = std::filesystem::path(::testing::TempDir()) / ("moa host test " + std::to_string(getpid()));
        // This clears whatever an earlier process with the same id left behind, so each test
        // starts from an empty bincode folder.
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder / "bincode");
        m_OldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_Folder);
        // The former log paths are kept here so TearDown can put them back.
        m_ErrorPath = GxGetLogPath(GxLogFile::Error);
        m_DebugPath = GxGetLogPath(GxLogFile::Debug);
        GxSetErrorLogPath(GxUtf8ToWide((m_Folder / "error.log").string()));
        GxSetDebugLogPath(GxUtf8ToWide((m_Folder / "debug.log").string()));
        m_Previous = GxGetDebugListener();
        GxSetDebugListener(this);
    }
    void TearDown() override
    {
        GxDestroyScriptHost();
        GxSetScriptCompilerCommand("");
        GxSetDebugListener(m_Previous);
        GxSetErrorLogPath(m_ErrorPath);
        GxSetDebugLogPath(m_DebugPath);
        std::filesystem::current_path(m_OldDir);
        std::filesystem::remove_all(m_Folder);
    }
    void OnDebugOutput(const std::u16string& text, int level) override
    {
        // Levels 0 and 1 count as errors. errorlog output from a script arrives here, as the
        // headless run test shows.
        if (level <= 1) errors.push_back(text);
        else debug.push_back(text);
    }
    void WritePackage(const std::string& bytes)
    {
        // This is the fixed path the loader reads, relative to the scratch folder.
        std::ofstream out(m_Folder / "bincode" / "moacode.mwb", std::ios::binary);
        out << bytes;
    }
    // An executable stub compiler that records its arguments and exits with code.
    std::string WriteStub(int code)
    {
        const std::filesystem::path stub = m_Folder / "stubcc";
        // The shell stub writes each argument on its own line to args.txt, then exits with the
        // given code. chmod 0755 makes it runnable.
        std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" << (m_Folder / "args.txt").string()
                            << "\"\nexit " << code << "\n";
        chmod(stub.c_str(), 0755);
        return stub.string();
    }

    std::filesystem::path m_Folder;
    std::vector<std::u16string> errors;
    std::vector<std::u16string> debug;

private:
    std::filesystem::path m_OldDir;
    std::u16string m_ErrorPath, m_DebugPath;
    GxDebugListenerBase* m_Previous = nullptr;
};

}  // namespace

TEST_F(HostTest, CreateTwiceLeavesOneHostAndDestroyWithoutHostDoesNothing)
{
    GxDestroyScriptHost();
    EXPECT_EQ(g_MoaEx, nullptr);
    GxCreateScriptHost(nullptr);
    // A second create leaves exactly one host, whose worker and builtin objects are set.
    GxCreateScriptHost(nullptr);
    ASSERT_NE(g_MoaEx, nullptr);
    ASSERT_NE(g_MoaWorkerEx, nullptr);
    ASSERT_NE(g_MoaBuiltinEx, nullptr);
    // The worker belongs to the main host, is named MAIN_WORKER, and is not running after
    // creation.
    EXPECT_EQ(g_MoaWorkerEx->GetOwner(), g_MoaEx);
    EXPECT_EQ(g_MoaWorkerEx->m_Name, u"MAIN_WORKER");
    EXPECT_FALSE(g_MoaWorkerEx->IsRunning());
    GxDestroyScriptHost();
    EXPECT_EQ(g_MoaEx, nullptr);
    EXPECT_EQ(g_MoaWorkerEx, nullptr);
    EXPECT_EQ(g_MoaBuiltinEx, nullptr);
    // A second destroy with no host does nothing, and loading then fails.
    GxDestroyScriptHost();
    EXPECT_FALSE(GxLoadCompiledScript());   // no host
}

TEST_F(HostTest, PackageMissingEmptyOrDamaged)
{
    GxCreateScriptHost(nullptr);
    EXPECT_FALSE(GxLoadCompiledScript());
    ASSERT_FALSE(errors.empty());
    // A missing package logs an open error; an empty file fails too.
    EXPECT_NE(errors.back().find(u"File open error or not exist:"), std::u16string::npos);

    WritePackage("");
    EXPECT_FALSE(GxLoadCompiledScript());

    GxMoaPackageBuilder b;
    ASSERT_TRUE(b.AddScript(u"MAIN", "EXTERN INGAME e = 3\n*MAIN\nint(1)\n"));
    const std::string whole = b.WritePackage();
    // The whole package minus its last 7 bytes fails to load. It leaves no script entities and no
    // variables, and an unknown label cannot start.
    WritePackage(whole.substr(0, whole.size() - 7));
    EXPECT_FALSE(GxLoadCompiledScript());
    EXPECT_TRUE(g_MoaWorkerEx->GetScriptEntities().empty());
    EXPECT_EQ(g_MoaEx->GetVariableTable().GetCount(), 0);
    EXPECT_FALSE(g_MoaWorkerEx->StartAtLabel(u"NOWHERE", nullptr));
}

// The identity a save records is the package's as it was read: the same bytes give the same
// one, a comment line more another; a package refused before it is read keeps the program and its
// identity, one that does not read has none, and neither has a new host.
TEST_F(HostTest, TheProgramsIdentityIsTakenFromThePackageItIsReadFrom)
{
    GxCreateScriptHost(nullptr);
    // A fresh host has identity 0 until a package is read.
    EXPECT_EQ(GxGetCompiledScriptIdentity(), 0u);
    GxMoaPackageBuilder b;
    ASSERT_TRUE(b.AddScript(u"MAIN", "EXTERN INGAME e = 3\n*MAIN\n> one\n")) << b.GetErrors();
    const std::string package = b.WritePackage();
    WritePackage(package);
    ASSERT_TRUE(GxLoadCompiledScript());
    const uint64_t identity = GxGetCompiledScriptIdentity();
    // The identity is the CRC32 of the bytes in the high 32 bits and the byte count in the low 32.
    // For example, 100 bytes with CRC c give c<<32|100.
    EXPECT_EQ(identity, uint64_t{GxCalcCRC32(package.data(), package.size())} << 32 | package.size());
    // Loading the same bytes again gives the same identity.
    ASSERT_TRUE(GxLoadCompiledScript());
    EXPECT_EQ(GxGetCompiledScriptIdentity(), identity);

    GxMoaPackageBuilder commented;
    ASSERT_TRUE(commented.AddScript(u"MAIN", "EXTERN INGAME e = 3\n// a note\n*MAIN\n> one\n")) << commented.GetErrors();
    const std::string other = commented.WritePackage();
    ASSERT_NE(other, package);
    WritePackage(other);
    ASSERT_TRUE(GxLoadCompiledScript());
    const uint64_t changed = GxGetCompiledScriptIdentity();
    EXPECT_NE(changed, identity);
    EXPECT_NE(changed, 0u);

    const uint64_t bound = GxFileGetBound(GxFileKind::ScriptPackage).maxBytes;
    // A sparse file one byte past the bound is refused by the size check before it is read. The
    // loaded program and its identity stay as they were.
    std::filesystem::resize_file(m_Folder / "bincode" / "moacode.mwb", bound + 1);  // sparse
    errors.clear();
    EXPECT_FALSE(GxLoadCompiledScript());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(GxWideToUtf8(errors[0]), "Error/GxFileCheckSize Script package too large(" + std::to_string(bound + 1) +
                                           " bytes, at most " + std::to_string(bound) + "):bincode/moacode.mwb\n");
    EXPECT_EQ(GxGetCompiledScriptIdentity(), changed);
    EXPECT_NE(g_MoaWorkerEx->FindScriptEntity(u"MAIN"), nullptr);

    WritePackage(other.substr(0, other.size() - 7));
    // A truncated package fails to read and clears the identity to 0. Loading the first package
    // again restores the first identity.
    EXPECT_FALSE(GxLoadCompiledScript());
    EXPECT_EQ(GxGetCompiledScriptIdentity(), 0u);
    WritePackage(package);
    ASSERT_TRUE(GxLoadCompiledScript());
    EXPECT_EQ(GxGetCompiledScriptIdentity(), identity);
    // Creating a host again resets the identity to 0.
    GxCreateScriptHost(nullptr);
    EXPECT_EQ(GxGetCompiledScriptIdentity(), 0u);
}

TEST_F(HostTest, LoadedPackageRunsHeadlessFromMainToItsEnd)
{
    GxMoaPackageBuilder b;
    ASSERT_TRUE(b.AddScript(u"MAIN", R"(
EXTERN INGAME total = 0
GLOBAL INGAME n = 3
*MAIN
> start
total = n * 2
IF (strlen("abc") == 3) {
    call("@add", 10)
} ELSE {
    total = -1
}
total += result()
errorlog("total=" : total)
*@end
exit(total)
*@add
return(_ + 1)
)")) << b.GetErrors();
    b.WriteFile((m_Folder / "bincode" / "moacode.mwb").string());
    GxCreateScriptHost(nullptr);
    ASSERT_TRUE(GxLoadCompiledScript());
    ASSERT_NE(g_MoaWorkerEx->FindScriptEntity(u"MAIN"), nullptr);
    ASSERT_TRUE(g_MoaWorkerEx->StartAtLabel(u"MAIN", nullptr));
    int steps = 0;
    while (steps < 1000 && g_MoaWorkerEx->Run(g_MoaBuiltinEx)) ++steps;
    EXPECT_LT(steps, 1000);
    EXPECT_FALSE(g_MoaWorkerEx->IsRunning());
    EXPECT_FALSE(g_MoaEx->IsErrorStop());
    EXPECT_EQ(g_MoaEx->GetErrorCount(), 0u);
    // Traced: total = 3*2 = 6; strlen is 3, so @add runs with 10 and returns 11; total += 11 gives
    // 17, and exit(17) sets the result.
    EXPECT_EQ(g_MoaWorkerEx->GetResult().GetInt64(), 17);
    ASSERT_EQ(errors.size(), 1u);
    // The errorlog line is the only error-level output.
    EXPECT_EQ(errors[0], u"total=17\n");
    // The text line is the main play screen's message now (there is none here), not a trace.
    for (const std::u16string& line : debug) EXPECT_EQ(line.find(u"start"), std::u16string::npos);
}

TEST_F(HostTest, CompilerExitCodesAndStartFailure)
{
    gxtest::EnvGuard env{{"GX_DEVELOPER"}};
    setenv("GX_DEVELOPER", "1", 1);
    GxSetScriptCompilerCommand(WriteStub(0));
    EXPECT_EQ(GxLaunchScriptCompiler(), 0u);
    EXPECT_TRUE(errors.empty());
    std::ifstream in(m_Folder / "args.txt");
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    const std::string dir = GxWideToUtf8(GxGetCurrentDirectory());
    // The arguments are the scripts and bincode folders joined to the current directory, followed
    // by -a and -mc.
    EXPECT_EQ(args, (std::vector<std::string>{dir + "scripts", dir + "bincode", "-a", "-mc"}));

    GxSetScriptCompilerCommand(WriteStub(2));
    // Exit code 2 is returned as is and logs one error line.
    EXPECT_EQ(GxLaunchScriptCompiler(), 2u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], u"コンパイル時にエラーが発生したため古いスクリプトを実行しています\n");

    errors.clear();
    GxSetScriptCompilerCommand((m_Folder / "no-such-compiler").string());
    // A program that cannot start returns 1 with its own message. A name not found on PATH does
    // the same.
    EXPECT_EQ(GxLaunchScriptCompiler(), 1u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], u"スクリプトコンパイラの起動に失敗しました\n");

    errors.clear();
    GxSetScriptCompilerCommand("gx-no-such-compiler-in-path");
    EXPECT_EQ(GxLaunchScriptCompiler(), 1u);
    EXPECT_EQ(errors.size(), 1u);
    GxSetScriptCompilerCommand("");
    // An empty command falls back to moacgui.exe.
    EXPECT_EQ(GxGetScriptCompilerCommand(), "moacgui.exe");
}
