// The program's writes on game folders that ship links: a save folder holding links named like
// every file the engine writes, a save folder that is itself a link, a save-folder name too long
// for a file system, and a script that logs without end. Nothing outside is ever written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/GxLog.h"
#include "tests/app/demo_run_util.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"

using namespace coretest;
using namespace gxdemo;

namespace write_links_e2e {

namespace fs = std::filesystem;

enum class Mode { Documents, GameFolder };

std::string ModeName(const ::testing::TestParamInfo<Mode>& info)
{
    return info.param == Mode::Documents ? "Documents" : "GameFolder";
}

// The save folder the mode puts the demo's saves in (a name of its settings).
fs::path SaveFolderOf(const DemoCopy& demo, Mode mode)
{
    return mode == Mode::Documents ? demo.SaveFolder() : demo.game / "gxengine_demo_SAVE";
}

void UseMode(const DemoCopy& demo, Mode mode)
{
    SetSysconf(demo, "SAVE_TO_MYDOCUMENTS", mode == Mode::Documents ? "1" : "0");
}

// The play: the story's first line, both variable dumps (F1, F2: developer mode), a save into
// slot 1 from the message window (thumbnail, save, options, permanent data), then the quit
// (options and permanent data again).
Input SaveAndDump()
{
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart)).Key(200, "F1").Key(202, "F2");
    in.Click(230, MesButtonX(kMesSave), kMesButtonY);
    in.Click(275, PlateCenterX(0), PlateCenterY(0)).Click(305, kDialogYesX, kDialogButtonY);
    return in;
}

class WriteLinksE2E : public ::testing::TestWithParam<Mode>
{
};

// Links named like every file the engine writes, each to its own outside file, put in place of
// the files a first play made (the save folder's record names them as the engine's), and two
// under temporary names that no run made. After a second play that logs, dumps and saves, every
// outside file is as it was; the data files are real files in the save folder again (a rename
// replaces the link), the logs and dumps, which are written in place, are refused with a line
// each, and the links the engine did not make stand as they were.
TEST_P(WriteLinksE2E, NoWriteFollowsALinkOutOfTheSaveFolder)
{
    DemoCopy demo;
    demo.UseDeveloperMode();
    UseMode(demo, GetParam());
    const fs::path save = SaveFolderOf(demo, GetParam());
    const fs::path outside = demo.root / "outside";
    fs::create_directories(outside);
    LogALineAtEachStart(demo);
    RunResult r = demo.Play(SaveAndDump(), 330);
    ASSERT_EQ(r.status, 0) << r.err;

    struct Planted
    {
        const char* name;
        bool made;      // a file of the first play's, which the record names
        bool replaced;  // a real file takes the link's place (written by a rename)
    };
    // The device log is removed at each start (the link goes, not what it leads to) and made anew.
    const Planted planted[] = {
        {"error.log", true, false},         {"debug.log", true, false},       {"device.log", true, true},
        {"vardump.txt", true, false},       {"vardump_extern.txt", true, false},
        {"userconf.dat", true, true},       {"permanent.dat", true, true},    {"gamedata001.gd", true, true},
        {"thumb001.png", true, true},       {"gamedata001.gd.tmpAAAAAA", false, false},
        {"thumb001.png.tmpBBBBBB", false, false},
    };
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.name);
        ASSERT_EQ(fs::is_regular_file(save / p.name), p.made);
        fs::remove(save / p.name);
        WriteFile(outside / p.name, std::string("outside file ") + p.name);
        fs::create_symlink(outside / p.name, save / p.name);
    }
    // A leftover of a killed run, whose removal at the start is a line of the debug log.
    WriteFile(save / "userconf.dat.tmpZZZZZZ", "half");
    RecordAsMade(save, {"userconf.dat.tmpZZZZZZ"});
    const std::map<std::string, std::string> before = FolderContents(outside);

    r = demo.Play(SaveAndDump(), 330);
    ASSERT_EQ(r.status, 0) << r.err;

    EXPECT_EQ(FolderContents(outside), before) << "an outside file was written";
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.name);
        const fs::path file = save / p.name;
        if (p.replaced) {
            EXPECT_FALSE(fs::is_symlink(file));
            EXPECT_TRUE(fs::is_regular_file(file));
            EXPECT_GT(fs::file_size(file), 0u);
        } else {
            EXPECT_TRUE(fs::is_symlink(file)) << "a link that is not the engine's was removed";
        }
    }
    EXPECT_FALSE(fs::exists(save / "thumb001.png.part")) << "the temporary picture is left";
    EXPECT_FALSE(fs::exists(save / "userconf.dat.tmpZZZZZZ")) << "the leftover is left";
    // Each log and dump refused once, on stderr: the error log, where the others would say it,
    // is a link too.
    for (const char* log : {"error.log", "debug.log"})
        EXPECT_EQ(Count(r.err, "Error/GxLog Open refused to write through a link(" + (save / log).string() + ")"), 1u)
            << log << "\n" << r.err;
    for (const char* dump : {"vardump.txt", "vardump_extern.txt"})
        EXPECT_EQ(Count(r.err, std::string("refused to write through a link(") + (save / dump).string() + ")"), 1u)
            << dump << "\n" << r.err;
    // Nothing of the engine's own beside them but what it replaced.
    for (const auto& e : fs::directory_iterator(save)) {
        const std::string name = e.path().filename().string();
        if (e.is_symlink()) continue;
        // The unreadable "permanent.dat" (the outside file read through the link) is kept as
        // ".bak" before the first save replaces it.
        EXPECT_TRUE(name == "userconf.dat" || name == "permanent.dat" || name == "permanent.dat.bak" ||
                    name == "gamedata001.gd" || name == "thumb001.png" || name == "device.log" ||
                    name == ".gxengine-files")
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, WriteLinksE2E, ::testing::Values(Mode::Documents, Mode::GameFolder), ModeName);

// The harness's screenshots (the input script's, and GX_SCREENSHOT's at the end) are named by
// the person running it, but a relative name lands in the game folder, which may ship a link of
// that name: it is not followed, and the picture is refused with a line, while a plain name is
// written.
TEST(WriteLinksE2E, AScreenshotIsNotWrittenThroughALinkTheGameShips)
{
    DemoCopy demo;
    const fs::path outside = demo.root / "outside";
    fs::create_directories(outside);
    WriteFile(outside / "victim.png", "the player's picture");
    fs::create_symlink(outside / "victim.png", demo.game / "shot.png");
    fs::create_symlink(outside / "victim.png", demo.game / "final.png");
    Input in;
    in.Shot(5, "shot.png").Shot(6, "plain.png");
    const RunResult r = demo.Play(in, 8, {"GX_SCREENSHOT=final.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string victim;
    EXPECT_TRUE(ReadFile(outside / "victim.png", victim));
    EXPECT_EQ(victim, "the player's picture");
    EXPECT_TRUE(fs::is_symlink(demo.game / "shot.png"));
    EXPECT_TRUE(fs::is_symlink(demo.game / "final.png"));
    EXPECT_GT(fs::file_size(demo.game / "plain.png"), 100u);
    const std::vector<std::string> errors = demo.ErrorLog();
    std::string all;
    for (const std::string& e : errors) all += e + "\n";
    for (const char* name : {"shot.png", "final.png"})
        EXPECT_EQ(Count(all + r.err, std::string("Error/GxHarness WriteScreenshot Failed(cannot open ") + name + ")"), 1u)
            << all << r.err;
}

// The save folder is itself a link. In the player's documents it is one the player made (the
// saves moved to another disk): followed once at the start, and the play's files go there, none
// beside the game. Beside the game it is one the game shipped: refused at the start with the message that says so and where the saves go instead
// (the documents folder), and nothing is written through it; a link under another case of its
// name is passed by, the folder made under its own spelling.
class SaveFolderLinkE2E : public ::testing::TestWithParam<std::tuple<Mode, bool>>
{
};

TEST_P(SaveFolderLinkE2E, IsFollowedOnlyWhenThePlayerMadeIt)
{
    const auto [mode, otherCase] = GetParam();
    DemoCopy demo;
    UseMode(demo, mode);
    const fs::path outside = demo.root / "outside";
    fs::create_directories(outside);
    WriteFile(outside / "mine.txt", "the player's own");
    fs::path link = SaveFolderOf(demo, mode);
    if (otherCase) link = link.parent_path() / "GXENGINE_DEMO_SAVE";
    fs::create_directories(link.parent_path());
    fs::create_symlink(outside, link);
    // A link the game could not have made, inside the folder the player's link leads to.
    fs::create_directories(demo.root / "elsewhere");
    fs::create_symlink(demo.root / "elsewhere", outside / "gamedata002.gd");
    const std::map<std::string, std::string> before = FolderContents(outside);
    const std::set<std::string> gameBefore = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(demo.game)) names.insert(e.path().filename().string());
        return names;
    }();

    const RunResult r = demo.Play(SaveAndDump(), 330);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_empty(demo.root / "elsewhere"));
    if (otherCase) {
        // The lookup never picks a link to write through: the folder is made under the settings'
        // own spelling, beside the link, and takes everything.
        EXPECT_EQ(FolderContents(outside), before);
        const fs::path made = SaveFolderOf(demo, mode);
        EXPECT_TRUE(fs::is_directory(made) && !fs::is_symlink(made));
        EXPECT_TRUE(fs::is_regular_file(made / "gamedata001.gd"));
        EXPECT_TRUE(fs::is_regular_file(made / "userconf.dat"));
        return;
    }
    // Nothing new beside the game.
    for (const auto& e : fs::directory_iterator(demo.game))
        EXPECT_TRUE(gameBefore.count(e.path().filename().string())) << e.path();
    if (mode == Mode::Documents) {
        // The player's link: the saves, the options and the logs are in the folder it leads to.
        EXPECT_EQ(FolderContents(outside).at("mine.txt"), "the player's own");
        for (const char* name : {"gamedata001.gd", "thumb001.png", "userconf.dat", "permanent.dat", "device.log"})
            EXPECT_TRUE(fs::is_regular_file(outside / name)) << name;
        EXPECT_TRUE(fs::is_symlink(outside / "gamedata002.gd"));
        EXPECT_EQ(r.err.find("リンクか"), std::string::npos) << r.err;
        return;
    }
    EXPECT_EQ(FolderContents(outside), before);
    // The message names the folder as the settings spell it, and where the saves go instead.
    const std::string shown = SaveFolderOf(demo, mode).string();
    const fs::path instead = demo.SaveFolder();
    EXPECT_NE(r.err.find("セーブフォルダの作成に失敗しました。\n[" + shown + "]はリンクか、フォルダの外を指しているため使用できません。"
                         "\nセーブデータは[" + instead.string() + "]に保存します。"),
              std::string::npos)
        << r.err;
    // The files in the documents folder, its log saying why.
    const std::vector<std::string> errors = LogLines(instead / "error.log");
    size_t refused = 0;
    for (const std::string& line : errors)
        refused += line == "Error/GxCore ChooseSaveFolder refused the save folder: it is a link(" + shown + ")";
    EXPECT_EQ(refused, 1u) << r.err;
    EXPECT_TRUE(fs::is_regular_file(instead / "gamedata001.gd"));
    EXPECT_TRUE(fs::is_regular_file(instead / "userconf.dat"));
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveFolderLinkE2E,
                         ::testing::Values(std::make_tuple(Mode::Documents, false), std::make_tuple(Mode::GameFolder, false),
                                           std::make_tuple(Mode::GameFolder, true)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Mode::Documents ? "Documents" : "GameFolder") +
                                    (std::get<1>(info.param) ? "OtherCase" : "");
                         });

// A save-folder name of 300 letters (no file system takes it) is logged and the built-in name
// used, in either mode: nothing falls back beside the game.
TEST_P(WriteLinksE2E, AnOverLongSaveFolderNameTakesTheDefault)
{
    DemoCopy demo;
    UseMode(demo, GetParam());
    const std::string longName(300, 'a');
    SetSysconf(demo, "APP_SAVEDIR", longName);
    const RunResult r = demo.Run({"GX_EXIT_AFTER_FRAMES=3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The default name (the one the built-in settings give) holds the logs and the options.
    const fs::path base = GetParam() == Mode::Documents ? demo.docs : demo.game;
    const fs::path folder = base / "MorvaneV2_SAVE";
    const std::vector<std::string> errors = LogLines(folder / "error.log");
    size_t said = 0;
    for (const std::string& line : errors)
        said += line == "Error/GxSystemConfig::LoadSysConf APP_SAVEDIR is longer than 255 bytes[" + longName +
                            "], MorvaneV2_SAVE is used";
    EXPECT_EQ(said, 1u) << r.err;
    EXPECT_TRUE(fs::is_regular_file(folder / "userconf.dat"));
    EXPECT_FALSE(fs::exists(demo.game / "error.log"));
    EXPECT_FALSE(fs::exists(demo.game / "userconf.dat"));
}

// The demo's story, first logging a 1 MiB string 40 times (80 MiB in UTF-16).
void AddErrorlogLoop(const DemoCopy& demo)
{
    const fs::path script = demo.game / "scripts" / "main.txt";
    std::string text;
    ASSERT_TRUE(ReadFile(script, text));
    const size_t main = text.find("*MAIN\n");
    ASSERT_NE(main, std::string::npos);
    // 16 characters doubled 16 times: 1 MiB; then 40 lines of it.
    text.insert(main + 6, "*@grow\nlogtext = logtext : logtext\nlogn += 1\njumpif(logn < 16, \"@grow\", \"\")\nlogn = 0\n"
                          "*@flood\nerrorlog(logtext)\nlogn += 1\njumpif(logn < 40, \"@flood\", \"\")\n");
    text.insert(main, "GLOBAL logtext = \"xxxxxxxxxxxxxxxx\"\nGLOBAL logn = 0\n");
    WriteFile(script, text);
    std::string report;
    ASSERT_TRUE(GxWriteGamePackage(demo.game.string(), report)) << report;
}

// A script that logs a 1 MiB string again and again: the error log stops at its bound with the
// line that says the rest was dropped, and the run ends as asked.
TEST(LogBoundE2E, AnErrorlogLoopLeavesTheLogAtItsBound)
{
    DemoCopy demo;
    ASSERT_NO_FATAL_FAILURE(AddErrorlogLoop(demo));

    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    const RunResult r = demo.Play(in, 120);
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path log = demo.SaveFolder() / "error.log";
    const uint64_t size = fs::file_size(log);
    EXPECT_LE(size, kGxBoundLogFileBytes);
    EXPECT_GT(size, kGxBoundLogFileBytes - 2 * (2u << 20)) << "fewer lines than fit were written";
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Warning/GxLog The log reached its bound of 16777216 bytes: further lines were dropped(error.log)");
    size_t flood = 0;
    for (const std::string& line : lines) flood += line.size() == (1u << 20);
    EXPECT_EQ(flood, 7u);
    std::string bytes;
    ASSERT_TRUE(ReadFile(log, bytes));
    EXPECT_EQ(bytes.compare(bytes.size() - 4, 4, std::string("\r\0\n\0", 4)), 0);
}

// The same loop with "error.log" a folder in the save folder: the log is refused once, and
// stderr, which takes its lines instead, takes no more than the file would have, ending with
// the same last line; the run ends as asked.
TEST(LogBoundE2E, AnErrorlogLoopWithTheErrorLogAFolderKeepsStderrWithinTheBound)
{
    DemoCopy demo;
    ASSERT_NO_FATAL_FAILURE(AddErrorlogLoop(demo));
    fs::create_directories(demo.SaveFolder() / "error.log");

    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    const RunResult r = demo.Play(in, 120);
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
    EXPECT_TRUE(fs::is_directory(demo.SaveFolder() / "error.log"));
    EXPECT_LE(r.err.size(), kGxBoundLogFileBytes);
    EXPECT_GT(r.err.size(), kGxBoundLogFileBytes - 2 * (1u << 20)) << "fewer lines than fit were written";
    size_t flood = 0, start = 0;
    std::string last;
    for (size_t end = r.err.find('\n'); end != std::string::npos; start = end + 1, end = r.err.find('\n', start)) {
        last = r.err.substr(start, end - start);
        flood += last.size() == (1u << 20);
    }
    EXPECT_EQ(flood, 15u);
    EXPECT_EQ(last, "Warning/GxLog The log reached its bound of 16777216 bytes: further lines were dropped(error.log)");
    std::printf("stderr: %zu bytes\n", r.err.size());
}

}  // namespace write_links_e2e
