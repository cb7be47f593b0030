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

namespace {

namespace fs = std::filesystem;

struct CheckResult
{
    int status = -1;
    std::string output;
};

// Runs the check with the arguments; its output and exit status.
CheckResult RunScript(const std::string& arguments)
{
    const std::string command =
        "python3 '" + std::string(GX_SOURCE_DIR) + "/tools/check-layers.py' " + arguments + " 2>&1";
    CheckResult result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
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

// The one door: outside it, a call that opens, renames or removes a file by itself fails the check
// and is named; the door's own files, calls on descriptors, what strings and comments say, and the
// algorithm std::remove pass.
TEST(LayerCheck, AFileOpenedOutsideTheDoorFailsAndIsNamed)
{
    const CheckResult r = RunCheck({
        {"platform/os/GxPosixDoor.cpp", "int f() { return open(\"x\", 0); }\n"},
        {"media/GxInput.cpp", "void k() {\n  FILE* f = std::fopen(\"key.ini\", \"rb\");\n}\n"},
        {"game/GxSave.cpp", "#include <filesystem>\nvoid s() { std::ofstream o(\"x\"); }\nvoid r() { rename(\"a\", \"b\"); }\n"},
        {"seq/SeqFine.cpp", "// fopen(\"x\") is not called\nvoid f() { log(\"open(x)\"); v.erase(std::remove(v.begin(), "
                            "v.end(), 1), v.end()); m.open(1); FILE* g = fdopen(fd, \"wb\"); }\n"},
    });
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("media/GxInput.cpp:2: opens a file outside the door"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("game/GxSave.cpp:1: opens a file outside the door"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("game/GxSave.cpp:2: opens a file outside the door"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("game/GxSave.cpp:3: opens a file outside the door"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("platform/os/GxPosixDoor.cpp"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("seq/SeqFine.cpp"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("4 calls open a file outside the door"), std::string::npos) << r.output;
}

// Builds a folder library for every engine folder from the given sources (folder, C++ text; an
// empty library for the others) and runs the symbol check over them.
CheckResult RunSymbolCheck(const std::vector<std::pair<std::string, std::string>>& sources)
{
    char tmpl[] = "/tmp/gxlayersyms_XXXXXX";
    if (!mkdtemp(tmpl)) return {};
    const fs::path root = tmpl;
    std::string script = "set -e; cd '" + root.string() + "'; echo 'int gx_empty_unit;' > empty.cpp; "
                         "c++ -c empty.cpp -o empty.o; ";
    for (const char* lib : {"platform", "core", "graphics", "task", "moa", "media", "layer", "ui", "screen", "game",
                            "seq", "app"}) {
        std::string objects = "empty.o";
        int n = 0;
        for (const auto& [folder, text] : sources) {
            if (folder != lib) continue;
            const std::string name = folder + std::to_string(n++);
            std::ofstream(root / (name + ".cpp")) << text;
            script += "c++ -c " + name + ".cpp -o " + name + ".o; ";
            objects += " " + name + ".o";
        }
        script += "ar rc libgx_" + std::string(lib) + ".a " + objects + "; ";
    }
    CheckResult result;
    if (std::system(("bash -c \"" + script + "\"").c_str()) == 0) result = RunScript("--symbols '" + root.string() + "'");
    fs::remove_all(root);
    return result;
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
