// tools/check-layers.py, run on small trees of its own: an include that runs up the folder order
// fails the check and is named; includes that run down or stay level pass. On built libraries: a
// lower library's use of a higher one's type info fails it as a linker reading them in order would.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/gxpack_run.h"

namespace {

namespace fs = std::filesystem;

using CheckResult = ToolRun;

// Runs the check with the arguments; its output and exit status.
CheckResult RunScript(const std::string& arguments)
{
    return RunCaptured("python3 '" + std::string(GX_SOURCE_DIR) + "/tools/check-layers.py' " + arguments);
}

// Runs the check over a scratch tree holding the given files (path, content).
CheckResult RunCheck(const std::vector<std::pair<std::string, std::string>>& files)
{
    char tmpl[] = "/tmp/gxlayercheck_XXXXXX";
    if (!mkdtemp(tmpl)) return {};
    const fs::path root = tmpl;
    for (const auto& [path, content] : files) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << content;
    }
    const CheckResult result = RunScript("--root '" + root.string() + "'");
    fs::remove_all(root);
    return result;
}

TEST(LayerCheck, AnUpwardIncludeFailsAndIsNamed)
{
    const CheckResult r = RunCheck({
        {"game/GxSettings.h", "#pragma once\n"},
        {"ui/GxWidget.cpp", "#include \"ui/GxWidget.h\"\n#include \"game/GxSettings.h\"\n"},
        {"ui/GxWidget.h", "#pragma once\n"},
        // A folder's sub-folders are parts of it: app/ is the wiring at the top, all of it.
        {"app/task/GxTask.cpp", "#include \"app/GxCore.h\"\n"},
        {"app/GxCore.h", "#pragma once\n"},
        {"app/GxCore.cpp", "#include \"app/GxCore.h\"\n"},
        {"graphics/GxDraw.cpp", "#include \"app/GxCore.cpp\"\n"},
        {"task/GxTaskBase.cpp", "#include \"app/GxCore.h\"\n"},
    });
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("ui/GxWidget.cpp:2: includes game/GxSettings.h (ui -> game)"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("graphics/GxDraw.cpp:1: includes app/GxCore.cpp (graphics -> wiring)"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("task/GxTaskBase.cpp:1: includes app/GxCore.h (task -> wiring)"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("app/task/GxTask.cpp"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("3 upward includes"), std::string::npos) << r.output;
}

TEST(LayerCheck, IncludesDownOrLevelPass)
{
    const CheckResult r = RunCheck({
        {"platform/GxFile.h", "#pragma once\n"},
        {"core/GxLog.h", "#pragma once\n#include \"platform/GxFile.h\"\n"},
        // The foundation's two folders may include each other.
        {"platform/GxFile.cpp", "#include \"platform/GxFile.h\"\n#include \"core/GxLog.h\"\n"},
        {"ui/GxWidget.h", "#pragma once\n#include \"core/GxLog.h\"\n"},
        {"game/GxSettings.cpp", "#include \"ui/GxWidget.h\"\n#include <string>\n#include \"missing/Gone.h\"\n"},
        {"seq/SeqTitle.cpp", "#include \"game/GxSettings.h\"\n#include \"GxLocal.h\"\n"},
        {"game/GxSettings.h", "#pragma once\n"},
        {"seq/GxLocal.h", "#pragma once\n"},
    });
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "") << r.output;
}

// The one door: outside it, a call that opens, renames, removes or looks at a file by itself
// fails the check and is named, in every form and every kind of source file: a call of the global
// one (::open), a stream opened after it was made, a system call by number, the large-file and
// "at" forms, the libraries' own file opening, a call split over lines. The door's own files,
// calls on descriptors and members, what strings, raw strings and comments say, and the
// algorithm std::remove pass.
TEST(LayerCheck, AFileOpenedOutsideTheDoorFailsAndIsNamed)
{
    const CheckResult r = RunCheck({
        {"platform/os/GxPosixDoor.cpp", "int f() { return open(\"x\", 0); }\n"},
        {"media/GxInput.cpp", "void k() {\n  FILE* f = std::fopen(\"key.ini\", \"rb\");\n}\n"},
        {"game/GxSave.cpp", "#include <filesystem>\nvoid s() { std::ofstream o(\"x\"); }\nvoid r() { rename(\"a\", \"b\"); }\n"},
        {"media/GxGlobal.cpp", "int a() { return ::open(\"x\", 0); }\n"},
        {"media/GxHeader.hpp", "inline FILE* b() { return ::fopen(\"x\", \"r\"); }\n"},
        {"media/GxStream.cc", "void c(const char* p) { std::ifstream f; f.open(p); }\n"},
        {"media/GxSys.inc", "long d() { return syscall(SYS_open, \"x\", 0); }\n"},
        {"media/GxLarge.ipp", "int e() { return creat64(\"x\", 0644); }\n"},
        {"media/GxFifo.c", "int g(int d) { return mkfifoat(d, \"x\", 0644); }\n"},
        {"media/GxAvio.cpp", "int h(AVIOContext** c) { return avio_open(c, \"x\", 1); }\n"},
        {"media/GxSdl.cpp", "SDL_Surface* i() {\n  return SDL_LoadBMP(\"x.bmp\");\n}\nvoid* j(size_t* n) { return SDL_LoadFile(\"x\", n); }\n"},
        {"media/GxSplit.cpp", "FILE* k() {\n  return fopen\n      (\"split\", \"rb\");\n}\nint l() { return unlink(\n  \"x\"); }\n"},
        {"seq/SeqFine.cpp", "// fopen(\"x\") is not called\nvoid f() { log(\"open(x)\"); v.erase(std::remove(v.begin(), "
                            "v.end(), 1), v.end()); m.open(1); FILE* g = fdopen(fd, \"wb\"); }\n"
                            "/* open(\"x\");\n   unlink(\"y\"); */ int n = 1'000; auto t = R\"(remove(\"z\"))\";\n"
                            "void q() { p->open(2); Foo::open(3); my_open(4); reopen(5); struct stat st; v.erase(std::remove(\n"
                            "  w.begin(), w.end(), 2), w.end()); }\n"},
    });
    EXPECT_EQ(r.status, 1) << r.output;
    for (const char* where : {"media/GxInput.cpp:2:", "game/GxSave.cpp:1:", "game/GxSave.cpp:2:", "game/GxSave.cpp:3:",
                              "media/GxGlobal.cpp:1:", "media/GxHeader.hpp:1:", "media/GxStream.cc:1:", "media/GxSys.inc:1:",
                              "media/GxLarge.ipp:1:", "media/GxFifo.c:1:", "media/GxAvio.cpp:1:", "media/GxSdl.cpp:2:",
                              "media/GxSdl.cpp:4:", "media/GxSplit.cpp:2:", "media/GxSplit.cpp:5:"}) {
        EXPECT_NE(r.output.find(std::string(where) + " opens a file outside the door"), std::string::npos)
            << where << "\n" << r.output;
    }
    EXPECT_EQ(r.output.find("platform/os/GxPosixDoor.cpp"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("seq/SeqFine.cpp"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("15 calls open a file outside the door"), std::string::npos) << r.output;
}

// Builds a folder library for every engine folder from the given sources (a folder, or the path
// of an engine file whose object it is; C++ text; an empty library for the others) and runs the
// symbol check over them.
CheckResult RunSymbolCheck(const std::vector<std::pair<std::string, std::string>>& sources)
{
    char tmpl[] = "/tmp/gxlayersyms_XXXXXX";
    if (!mkdtemp(tmpl)) return {};
    const fs::path root = tmpl;
    std::string script = "set -e; cd '" + root.string() + "'; echo 'int gx_empty_unit;' > empty.cpp; "
                         "c++ -c empty.cpp -o empty.o; ";
    int n = 0;
    for (const char* lib : {"platform", "core", "graphics", "task", "moa", "media", "layer", "ui", "screen", "game",
                            "seq", "app"}) {
        std::string objects = "empty.o";
        for (const auto& [where, text] : sources) {
            const std::string folder = where.substr(0, where.find('/'));
            if (folder != lib) continue;
            // An engine file's object is named as the build names it ("GxFile.cpp.o").
            const std::string source = "unit" + std::to_string(n++) + ".cpp";
            const std::string object =
                where.find('/') == std::string::npos ? source + ".o" : fs::path(where).filename().string() + ".o";
            std::ofstream(root / source) << text;
            script += "c++ -std=c++20 -c " + source + " -o " + object + "; ";
            objects += " " + object;
        }
        script += "ar rc libgx_" + std::string(lib) + ".a " + objects + "; ";
    }
    CheckResult result;
    if (std::system(("bash -c \"" + script + "\"").c_str()) == 0) result = RunScript("--symbols '" + root.string() + "'");
    fs::remove_all(root);
    return result;
}

// What the linker sees: an object that uses a function taking a path fails the check and is
// named, whatever spelled the call (a using-declaration, a call through parentheses, a stream of
// a using-directive, std::filesystem, a system call, a library's own file opening); the door's
// objects and the listed exceptions (the harness's screenshot opens its file) pass, and an
// exception covers only its own function.
TEST(LayerCheck, AnObjectUsingAFileFunctionOutsideTheDoorFails)
{
    const char* const streams =
        "#include <fstream>\n#include <string>\nusing namespace std;\n"
        "int Size(const string& p) { ifstream f(p); return f ? 1 : 0; }\n";
    const CheckResult r = RunSymbolCheck({
        {"platform/os/GxPosixDoor.cpp", "#include <fcntl.h>\nint f() { return open(\"x\", 0); }\n"},
        {"platform/harness/GxHeadless.cpp",
         "#include <fcntl.h>\n#include <cstdio>\nint f() { return open(\"x\", 0); }\n"
         "FILE* g() { return fopen(\"y\", \"r\"); }\n"},
        {"media/GxParen.cpp", "#include <cstdio>\nusing std::fopen;\nFILE* f() { return (fopen)(\"x\", \"r\"); }\n"},
        {"media/GxStreams.cpp", streams},
        {"game/GxPaths.cpp", "#include <filesystem>\nbool Has(const char* p) { return std::filesystem::exists(p); }\n"},
        {"seq/SeqCall.cpp", "#include <unistd.h>\n#include <sys/syscall.h>\nlong f() { return syscall(SYS_open, \"x\", 0); }\n"},
        {"ui/GxLibs.cpp", "extern \"C\" void* SDL_LoadFile(const char*, unsigned long*);\n"
                          "extern \"C\" int avio_open(void**, const char*, int);\n"
                          "void* f() { return SDL_LoadFile(\"x\", nullptr); }\nint g() { return avio_open(nullptr, \"x\", 1); }\n"},
        {"core/GxFine.cpp", "#include <unistd.h>\n#include <cstdio>\nint f(int fd) { FILE* g = fdopen(fd, \"r\"); "
                            "return g ? 0 : close(fd); }\n"},
    });
    EXPECT_EQ(r.status, 1) << r.output;
    for (const char* line : {"libgx_platform.a(GxHeadless.cpp.o): opens a file outside the door: fopen "
                             "(platform/harness/GxHeadless.cpp)",
                             "libgx_media.a(GxParen.cpp.o): opens a file outside the door: fopen",
                             "libgx_media.a(GxStreams.cpp.o): opens a file outside the door: a file stream",
                             "libgx_game.a(GxPaths.cpp.o): opens a file outside the door: std::filesystem",
                             "libgx_seq.a(SeqCall.cpp.o): opens a file outside the door: syscall",
                             "libgx_ui.a(GxLibs.cpp.o): opens a file outside the door: SDL_LoadFile",
                             "libgx_ui.a(GxLibs.cpp.o): opens a file outside the door: avio_open"}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    }
    EXPECT_EQ(r.output.find("GxPosixDoor.cpp.o"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("GxFine"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("GxHeadless.cpp.o): opens a file outside the door: open"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("7 uses of a function that opens a file outside the door"), std::string::npos)
        << r.output;
}

// The engine's own tree passes both checks: its text, and (once built) what its objects use.
TEST(LayerCheck, TheEnginePasses)
{
    const CheckResult text = RunScript("");
    EXPECT_EQ(text.status, 0) << text.output;
    if (!fs::is_regular_file(fs::path(GX_BINARY_DIR) / "libgx_app.a")) GTEST_SKIP() << "the libraries are not built";
    const CheckResult symbols = RunScript("--symbols '" + std::string(GX_BINARY_DIR) + "'");
    EXPECT_EQ(symbols.status, 0) << symbols.output;
}

// The classes of the two sides: the services interface low, the application object at the top.
constexpr const char* kCoreClasses =
    "struct GxServices { virtual ~GxServices(); };\n"
    "struct GxApplication : GxServices { ~GxApplication() override; };\n";

TEST(LayerCheck, ALowerLibraryUsingAHigherOnesTypeInfoFails)
{
    const CheckResult r = RunSymbolCheck({
        {"task", std::string(kCoreClasses) + "GxServices::~GxServices() {}\n"
                                             "bool IsApplication(GxServices* s) { return dynamic_cast<GxApplication*>(s); }\n"},
        {"app", std::string(kCoreClasses) + "GxApplication::~GxApplication() {}\n"},
    });
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("uses typeinfo for GxApplication of libgx_app.a (task -> wiring)"), std::string::npos)
        << r.output;
}

TEST(LayerCheck, AHigherLibraryUsingALowerOnesTypeInfoAndVtablePasses)
{
    const CheckResult r = RunSymbolCheck({
        {"task", std::string(kCoreClasses) + "GxServices::~GxServices() {}\n"},
        {"app", std::string(kCoreClasses) + "GxApplication::~GxApplication() {}\n"
                                            "GxServices* Make() { return new GxApplication; }\n"
                                            "bool IsApplication(GxServices* s) { return dynamic_cast<GxApplication*>(s); }\n"},
    });
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "") << r.output;
}

}  // namespace
