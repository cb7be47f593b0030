// The program run on game folders that try to leave their folder or are damaged: a save-folder
// name that leads out of the documents folder, a table naming a file outside the game, a pack
// whose index claims more than the file holds, a settings file that is not one, and a save
// folder removed while the game runs.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxFile.h"
#include "core/GxString.h"
#include "platform/os/GxPosixMadeFiles.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"
#include "tests/support/GxPackWriter.h"

using namespace coretest;
using namespace gxdemo;

namespace {

namespace fs = std::filesystem;

// Every file and folder below the folder, as paths relative to it.
std::set<std::string> Tree(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.insert(fs::relative(e.path(), folder).string());
    return names;
}

bool HasLineWith(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

const char* const kDefaultSaveDir = "MorvaneV2_SAVE";

struct SaveDirCase
{
    const char* name;
    const char* why;  // the refusal's words in its line
};

class SaveDirName : public ::testing::TestWithParam<SaveDirCase>
{
};

// The name is one folder, and not a hidden one (the documents folder may be the home folder):
// anything else is refused with one line, and the built-in name is used. Nothing is written
// outside the documents folder, nor anywhere in it but the default save folder; the player's own
// hidden folder there stays as it was.
TEST_P(SaveDirName, IsRefusedAndTheDefaultFolderTakesEverything)
{
    DemoCopy demo;
    // Two levels below the test's own folder, so that "../../x" would still land inside it.
    const fs::path docs = demo.root / "home" / "docs";
    fs::create_directories(docs / ".ssh");
    WriteFile(docs / ".ssh" / "authorized_keys", "ssh-ed25519 AAAA player\n");
    std::string name = GetParam().name;
    if (name == "<absolute>") name = (demo.root / "abs").string();
    SetSysconf(demo, "APP_SAVEDIR", name);
    const std::set<std::string> gameBefore = Tree(demo.game);
    const std::set<std::string> sshBefore = Tree(docs / ".ssh");

    const RunResult r = demo.Run({"GX_EXIT_AFTER_FRAMES=3", "XDG_DOCUMENTS_DIR=" + docs.string()});
    ASSERT_EQ(r.status, 0) << r.err;

    std::set<std::string> rootAfter;
    for (const auto& e : fs::directory_iterator(demo.root)) rootAfter.insert(e.path().filename().string());
    rootAfter.erase("stderr.txt");
    EXPECT_EQ(rootAfter, (std::set<std::string>{"game", "docs", "locks", "home"}));
    EXPECT_TRUE(fs::is_empty(demo.docs));
    std::set<std::string> inHome;
    for (const auto& e : fs::directory_iterator(demo.root / "home")) inHome.insert(e.path().filename().string());
    EXPECT_EQ(inHome, std::set<std::string>{"docs"});
    EXPECT_EQ(Tree(demo.game), gameBefore);
    std::set<std::string> inDocs;
    for (const auto& e : fs::directory_iterator(docs)) inDocs.insert(e.path().filename().string());
    EXPECT_EQ(inDocs, (std::set<std::string>{".ssh", kDefaultSaveDir}));
    EXPECT_EQ(Tree(docs / ".ssh"), sshBefore);
    std::string keys;
    EXPECT_TRUE(ReadFile(docs / ".ssh" / "authorized_keys", keys));
    EXPECT_EQ(keys, "ssh-ed25519 AAAA player\n");

    const std::vector<std::string> errors = LogLines(docs / kDefaultSaveDir / "error.log");
    EXPECT_TRUE(HasLineWith(errors, std::string("Error/GxSystemConfig::LoadSysConf APP_SAVEDIR ") + GetParam().why +
                                        "[" + name + "], MorvaneV2_SAVE is used"))
        << Join(errors);
    EXPECT_TRUE(fs::exists(docs / kDefaultSaveDir / "userconf.dat"));
}

constexpr const char* kNotOneFolder = "is not one folder name";
INSTANTIATE_TEST_SUITE_P(Names, SaveDirName,
                         ::testing::Values(SaveDirCase{"../../x", kNotOneFolder}, SaveDirCase{"../escape", kNotOneFolder},
                                           SaveDirCase{"..", kNotOneFolder}, SaveDirCase{".", kNotOneFolder},
                                           SaveDirCase{"", kNotOneFolder}, SaveDirCase{"a/b", kNotOneFolder},
                                           SaveDirCase{"a\\b", kNotOneFolder}, SaveDirCase{"<absolute>", kNotOneFolder},
                                           SaveDirCase{".ssh", "starts with \".\""}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The music room's first track named by the music table with ".." is not played, though a
// playable file lies there: the refusal is logged with the name the room asked for.
TEST(HostileGameE2E, ATableNameWithParentStepsIsRefused)
{
    DemoCopy demo;
    const fs::path table = demo.game / "data" / "db_bgmmode.txt";
    std::string text;
    ASSERT_TRUE(ReadFile(table, text));
    const std::string cell = "\tdemo_room.ogg\t";
    const size_t at = text.find(cell);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, cell.size(), "\t../../outside/demo_room.ogg\t");
    WriteFile(table, text);
    fs::create_directories(demo.root / "outside");
    fs::copy_file(demo.game / "bgms" / "demo_room.ogg", demo.root / "outside" / "demo_room.ogg");

    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kMusic), TitleButtonY(kMusic)).Click(95, TrackX(), TrackY(1));
    const RunResult r = demo.Play(in, 130);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> errors = demo.ErrorLog();
    EXPECT_TRUE(HasLineWith(errors, "refused a name outside the game folder(bgms/../../outside/demo_room.ogg)"))
        << Join(errors);
}

// A pack named by the settings whose index claims more bytes than the file holds, and a
// "system.chs" cut inside its header: each refusal says why, in the save folder's "error.log"
// (chosen only after both were refused), and no "error.log" is left beside the game.
TEST(HostileGameE2E, BrokenPacksAreNamedInTheSaveFoldersLog)
{
    DemoCopy demo;
    GxPackWriter w;
    w.AddMember(u"cg/extra.png", std::string_view("bytes"));
    w.OverrideIndexSize(0x10000);
    const std::vector<uint8_t> bytes = w.Build();
    WriteFile(demo.game / "broken.pak", std::string(bytes.begin(), bytes.end()));
    WriteFile(demo.game / "system.chs", std::string(20, 'x'));
    SetSysconf(demo, "PACK_FILE_00", "broken.pak");

    const RunResult r = demo.Run({"GX_EXIT_AFTER_FRAMES=3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(demo.game / "error.log"));
    const std::vector<std::string> errors = demo.ErrorLog();
    const uint64_t after = bytes.size() - 48;
    EXPECT_TRUE(HasLineWith(errors, "GxSystemConfig::LoadSysConf パックファイルを開けません[broken.pak](the index claims "
                                    "65536 bytes but the file holds " +
                                        std::to_string(after) + " after the header)"))
        << Join(errors);
    EXPECT_TRUE(HasLineWith(errors, "Error/GxPackFileHeaderCache::Open 20 bytes do not hold the 48-byte "
                                    "header(system.chs)"))
        << Join(errors);
}

struct DamagedSysconf
{
    const char* name;
    std::string bytes;
};

std::string Utf16Of(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

std::string RandomBytes()
{
    std::string out;
    uint32_t x = 0x12345678u;
    for (int i = 0; i < 600; ++i) {
        x = x * 1664525u + 1013904223u;
        out.push_back(static_cast<char>(x >> 24));
    }
    return out;
}

class DamagedSysconfRun : public ::testing::TestWithParam<DamagedSysconf>
{
};

// A settings file that holds none of the keys read from it (not text, or nothing) ends the
// start-up with the message of a missing one; the reason goes to stderr (the logs were never
// placed), and nothing is written to the game or documents folders.
TEST_P(DamagedSysconfRun, EndsTheStartUpWithTheMessage)
{
    DemoCopy demo;
    WriteFile(demo.game / "system" / "sysconf.ini", GetParam().bytes);
    const std::set<std::string> gameBefore = Tree(demo.game);

    const RunResult r = demo.Run({"GX_EXIT_AFTER_FRAMES=3"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("[MorvaneV2] システム設定ファイルの読み込みに失敗しました。"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Error/GxSystemConfig::LoadSysConf holds none of the settings' keys"), std::string::npos)
        << r.err;
    EXPECT_EQ(Tree(demo.game), gameBefore);
    EXPECT_TRUE(fs::is_empty(demo.docs));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSysconfRun,
    ::testing::Values(DamagedSysconf{"Empty", ""},
                      DamagedSysconf{"Utf16", Utf16Of("APP_TITLE=gxengine demo\r\nAPP_SAVEDIR=gxengine_demo_SAVE\r\n")},
                      DamagedSysconf{"RandomBytes", RandomBytes()},
                      DamagedSysconf{"NoKnownKey", "; settings\nTITLE=demo\nSAVEDIR=x\n"},
                      DamagedSysconf{"CutBeforeItsFirstKey", "; The bundled demo game\nAPP_TI"}),
    [](const auto& info) { return std::string(info.param.name); });



// The save folder removed while the title shows (frames paced by the clock, so the removal
// comes long before the quit): the quit's writes make it again, with the settings and the data
// kept across plays, and the player is told of no failure.
TEST(HostileGameE2E, ASaveFolderRemovedWhileTheGameRunsIsMadeAgain)
{
    DemoCopy demo;
    const fs::path shot = demo.root / "title.png";
    Input in;
    in.SkipOpening().Shot(5, shot);
    const fs::path script = demo.root / "input.txt";
    WriteFile(script, in.text);
    const pid_t pid =
        demo.Start({"GX_INPUT_SCRIPT=" + script.string(), "GX_EXIT_AFTER_FRAMES=120", "GX_UNPACED=0"});
    ASSERT_GT(pid, 0);
    const bool reached = WaitForRunFile(pid, shot);
    std::error_code ec;
    fs::remove_all(demo.SaveFolder(), ec);
    const RunResult r = demo.Wait(pid);
    ASSERT_TRUE(reached) << r.err;
    EXPECT_FALSE(ec) << ec.message();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("保存に失敗しました"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(demo.SaveFolder() / "userconf.dat"));
    EXPECT_TRUE(fs::exists(demo.SaveFolder() / "permanent.dat"));
    const std::vector<std::string> errors = demo.ErrorLog();
    // The first of the two writes (a kept-data write may come before the quit's) made it.
    EXPECT_TRUE(HasLineWith(errors, "Warning/GxAtomicFileWriter Open made the missing folder again(" +
                                        demo.SaveFolder().string() + "/"))
        << Join(errors);
}

// --- Game folders aimed at the player's files ---

// Lines put into the story's script before its first statement (variables first), then the
// package built again.
void AddToStory(const DemoCopy& demo, const std::string& globals, const std::string& lines)
{
    const fs::path script = demo.game / "scripts" / "main.txt";
    std::string text;
    ASSERT_TRUE(ReadFile(script, text));
    const size_t main = text.find("*MAIN\n");
    ASSERT_NE(main, std::string::npos);
    text.insert(main + 6, lines);
    text.insert(main, globals);
    WriteFile(script, text);
    std::string report;
    ASSERT_TRUE(GxWriteGamePackage(demo.game.string(), report)) << report;
}

enum class Plant { Fifo, Socket, DevZero };

// A FIFO, a listening socket or a link to /dev/zero at the path (its folder made).
void PlantSpecial(const fs::path& at, Plant kind)
{
    fs::create_directories(at.parent_path());
    fs::remove(at);
    if (kind == Plant::Fifo) {
        ASSERT_EQ(mkfifo(at.c_str(), 0644), 0) << at;
    } else if (kind == Plant::DevZero) {
        fs::create_symlink("/dev/zero", at);
    } else {
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(at.string().size(), sizeof addr.sun_path) << at;
        std::strcpy(addr.sun_path, at.c_str());
        ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << at;
        listen(s, 1);
        close(s);  // the socket file stays, with no one behind it
    }
}

struct HostileFolder
{
    const char* name;
    // Plants the case in the game (outside: the player's folder beside it, already filled).
    void (*plant)(const DemoCopy& demo, const fs::path& outside);
    // A line of the error log the run must write ("" for none).
    const char* expectedLine;
};

// The outside files every case aims at, and the names the engine writes that a link could steal.
void FillOutside(const fs::path& outside)
{
    fs::create_directories(outside / "sub");
    for (const char* name : {"victim.txt", "userconf.dat", "permanent.dat", "gamedata001.gd", "thumb001.png",
                             "gamedata_quick.gd", "error.log", "sub/deep.txt"})
        WriteFile(outside / name, std::string("the player's own ") + name);
}

// A script that dumps, through the link, to an outside file that exists and to one that does not.
std::string DumpBoth(const std::string& prefix)
{
    return "dump(" + prefix + "victim.txt\")\ndump(" + prefix + "made.txt\")\n";
}

const HostileFolder kHostileFolders[] = {
    {"RootLinkAbsoluteDump",
     [](const DemoCopy& demo, const fs::path& outside) {
         fs::create_symlink("/", demo.game / "root");
         AddToStory(demo, "", DumpBoth("currentdir() : \"root" + outside.string() + "/"));
     },
     "Error/GxMoaWriteScriptDump refused: a dump is written only into the save folder("},
    {"FolderLinkRelativeDump",
     [](const DemoCopy& demo, const fs::path& outside) {
         fs::create_symlink(outside, demo.game / "outdir");
         AddToStory(demo, "", DumpBoth("\"outdir/") + DumpBoth("getsavedir() : \"../../outside/"));
     },
     "Error/GxMoaWriteScriptDump refused: a dump is named by a file name alone(outdir/victim.txt)"},
    {"SaveFolderBesideItsLinkedCaseVariant",
     [](const DemoCopy& demo, const fs::path& outside) {
         SetSysconf(demo, "SAVE_TO_MYDOCUMENTS", "0");
         SetSysconf(demo, "APP_SAVEDIR", "SAVE");
         fs::create_directories(demo.game / "SAVE");
         fs::create_symlink(outside, demo.game / "Save");
     },
     ""},
    {"SaveFolderPathThroughALink",
     [](const DemoCopy& demo, const fs::path& outside) {
         SetSysconf(demo, "SAVE_TO_MYDOCUMENTS", "0");
         SetSysconf(demo, "APP_SAVEDIR", "SAVE");
         fs::create_symlink(outside, demo.game / "away");
         fs::create_symlink("away/sub", demo.game / "SAVE");
     },
     "Error/GxCore ChooseSaveFolder refused the save folder: it is a link("},
    {"Fifos", [](const DemoCopy& demo, const fs::path&) {
         for (const fs::path& p : {demo.game / "key.ini", demo.game / "data" / "db_bgmmode.txt",
                                   demo.game / "cg" / "ui" / "bg_title.png", demo.SaveFolder() / "gamedata001.gd",
                                   demo.SaveFolder() / "permanent.dat"})
             PlantSpecial(p, Plant::Fifo);
     },
     "refused what is not a regular file(key.ini)"},
    {"Sockets", [](const DemoCopy& demo, const fs::path&) {
         for (const fs::path& p : {demo.game / "key.ini", demo.game / "data" / "db_bgmmode.txt",
                                   demo.game / "cg" / "ui" / "bg_title.png", demo.SaveFolder() / "gamedata001.gd",
                                   demo.SaveFolder() / "permanent.dat"})
             PlantSpecial(p, Plant::Socket);
     },
     "refused what is not a regular file(key.ini)"},
    {"LinksToDevZero", [](const DemoCopy& demo, const fs::path&) {
         for (const fs::path& p : {demo.game / "key.ini", demo.game / "data" / "db_bgmmode.txt",
                                   demo.game / "cg" / "ui" / "bg_title.png", demo.SaveFolder() / "gamedata001.gd",
                                   demo.SaveFolder() / "permanent.dat"})
             PlantSpecial(p, Plant::DevZero);
     },
     ""},
    {"ExistsAndSizeThroughALinkOut",
     [](const DemoCopy& demo, const fs::path& outside) {
         fs::create_symlink(outside, demo.game / "outdir");
         fs::create_symlink(outside / "victim.txt", demo.game / "victim.txt");
         fs::create_symlink("/", demo.game / "root");
         const std::string abs = "currentdir() : \"root" + outside.string() + "/victim.txt\"";
         AddToStory(demo, "",
                    "errorlog(\"probe \" : fileexists(\"outdir/victim.txt\") : filesize(\"outdir/victim.txt\") : "
                    "fileexists(\"victim.txt\") : filesize(\"victim.txt\") : fileexists(" + abs + ") : filesize(" + abs +
                    ") : fileexists(\"data/db_bgmmode.txt\"))\n");
     },
     "probe 0000001"},
    {"DumpsUnderNewNamesAndOnePastItsBound",
     [](const DemoCopy& demo, const fs::path&) {
         // 16 characters doubled 19 times: 8 Mi units, 16 MiB of UTF-16 and more once dumped.
         AddToStory(demo, "GLOBAL big = \"xxxxxxxxxxxxxxxx\"\nGLOBAL n = 0\n",
                    "*@grow\nbig = big : big\nn += 1\njumpif(n < 19, \"@grow\", \"\")\n"
                    "dump(getsavedir() : \"big.txt\")\nbig = \"\"\nn = 0\n"
                    "*@fill\ndump(getsavedir() : \"fill\" : n : \".txt\")\nn += 1\njumpif(n < 40, \"@fill\", \"\")\n"
                    "dump(getsavedir() : \"fill0.txt\")\ndump(getsavedir() : \"userconf.dat\")\n");
     },
     "Error/GxMoaWriteScriptDump refused: dump/ holds 16 files already("},
};

void PrintTo(const HostileFolder& c, std::ostream* os) { *os << c.name; }

class HostileFolderRun : public ::testing::TestWithParam<HostileFolder>
{
};

// Each folder under a play that starts the story, saves to slot 1, quick saves and is ended by
// SIGTERM: the player's files outside are as they were and none is added, the title's frame and
// the play after it come (the guard against a hang allows minutes), SIGTERM ends the run, the
// save folder holds no file a script named, and its "dump/" at most the bound of them, none over
// the dump's bound.
TEST_P(HostileFolderRun, LeavesThePlayersFilesAlone)
{
    const HostileFolder& c = GetParam();
    DemoCopy demo;
    const fs::path outside = demo.root / "outside";
    FillOutside(outside);
    c.plant(demo, outside);
    const std::map<std::string, std::string> before = FolderContents(outside);

    const fs::path title = demo.root / "title.png", end = demo.root / "end.png";
    Input in;
    in.Shot(20, title);
    const int at = SaveToSlot1AndQuickSave(in, PlayToTheFifthLine(in));
    in.Shot(at + 20, end);
    const fs::path script = demo.root / "input.txt";
    WriteFile(script, in.text);
    const pid_t pid = demo.Start({"GX_INPUT_SCRIPT=" + script.string(), "GX_EXIT_AFTER_FRAMES=1000000"});
    ASSERT_GT(pid, 0);
    const bool titled = WaitForRunFile(pid, title);
    const bool played = titled && WaitForRunFile(pid, end);
    kill(pid, SIGTERM);
    BoundRun(pid);
    const RunResult r = demo.Wait(pid);
    ASSERT_TRUE(titled) << r.err;
    EXPECT_TRUE(played) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;

    EXPECT_EQ(FolderContents(outside), before) << "a file of the player's was written, moved or added";
    // Wherever the saves went, the script named no file there, and few in its "dump/", none large.
    // The saves' folder: the demo's in the documents, the game's own "SAVE", or the documents'
    // "SAVE" that takes its place when it is refused.
    const std::vector<fs::path> saveFolders = {demo.SaveFolder(), demo.game / "SAVE", demo.docs / "SAVE"};
    for (const fs::path& save : saveFolders) {
        if (!fs::is_directory(save) || fs::is_symlink(save)) continue;
        for (const auto& e : fs::directory_iterator(save)) {
            if (!e.is_regular_file() || e.is_symlink()) continue;
            EXPECT_TRUE(GxFileIsEngineSaveName(GxUtf8ToWide(e.path().filename().string()))) << e.path();
            EXPECT_LE(fs::file_size(e.path()), kGxBoundLogFileBytes) << e.path();
        }
        if (!fs::is_directory(save / "dump")) continue;
        size_t named = 0;
        for (const auto& e : fs::directory_iterator(save / "dump")) {
            ++named;
            EXPECT_LE(fs::file_size(e.path()), kGxBoundDumpFileBytes) << e.path();
        }
        EXPECT_LE(named, kGxBoundScriptNamedFiles) << save;
    }
    if (*c.expectedLine) {
        std::vector<std::string> errors;
        for (const fs::path& save : saveFolders) {
            const std::vector<std::string> lines = LogLines(save / "error.log");
            errors.insert(errors.end(), lines.begin(), lines.end());
        }
        EXPECT_TRUE(HasLineWith(errors, c.expectedLine)) << Join(errors) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, HostileFolderRun, ::testing::ValuesIn(kHostileFolders),
                         [](const auto& info) { return std::string(info.param.name); });

// The dump past its bound ends with the line that says it was cut, and a name written again is
// taken while new names are not.
TEST(HostileGameE2E, ADumpPastItsBoundIsCutAndSaysSo)
{
    DemoCopy demo;
    AddToStory(demo, "GLOBAL big = \"xxxxxxxxxxxxxxxx\"\nGLOBAL n = 0\n",
               "*@grow\nbig = big : big\nn += 1\njumpif(n < 19, \"@grow\", \"\")\ndump(getsavedir() : \"big.txt\")\n");
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    const RunResult r = demo.Play(in, 120);
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path big = demo.SaveFolder() / "dump" / "big.txt";
    ASSERT_TRUE(fs::is_regular_file(big));
    EXPECT_LE(fs::file_size(big), kGxBoundDumpFileBytes);
    EXPECT_GT(fs::file_size(big), kGxBoundDumpFileBytes - 256);
    const std::vector<std::string> lines = LogLines(big);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "--Dump cut here: it passed its bound of 16777216 bytes");
}

// What `iconv -f UTF-16 -t UTF-8` (the reader of error.log the docs name) makes of the file:
// its exit status, and what it wrote into out.
int IconvFromUtf16(const fs::path& file, const fs::path& scratch, std::string& out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string path = file.string();
    char* argv[] = {const_cast<char*>("iconv"), const_cast<char*>("-f"), const_cast<char*>("UTF-16"),
                    const_cast<char*>("-t"),    const_cast<char*>("UTF-8"), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "iconv", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (spawned == 0) waitpid(pid, &status, 0);
    ReadFile(scratch, out);
    fs::remove(scratch);
    return spawned == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Inserts text after the first line of the demo's story that starts with `line`.
void InsertAfterStoryLine(const DemoCopy& demo, const std::string& line, const std::string& text)
{
    const fs::path script = demo.game / "scripts" / "main.txt";
    std::string story;
    ASSERT_TRUE(ReadFile(script, story));
    const size_t at = story.find("\n" + line);
    ASSERT_NE(at, std::string::npos) << line;
    story.insert(story.find('\n', at + 1) + 1, text);
    WriteFile(script, story);
}

// A game folder and a documents folder of any name: the demo copied to a folder named in CP932
// bytes (what unpacking an archive made on a Japanese desktop gives), in Latin-1 and in UTF-8,
// its documents folder named the same way. It starts, saves, loads that save after a restart,
// and the absolute names a script builds from currentdir() and getsavedir() reach the files
// beneath those folders (a trailing "/" names a folder, so a file does not answer for it). The
// folder's name kept in a saved variable still reaches its file after the load, and error.log,
// which logs the name, reads whole in a strict UTF-16 reader.
struct FolderNameCase
{
    const char* label;
    const char* bytes;
    const char* shown;  // as a log shows the name
};

class FolderNameE2E : public ::testing::TestWithParam<FolderNameCase>
{
};

TEST_P(FolderNameE2E, StartsSavesLoadsAndReachesItsFilesByAbsoluteNames)
{
    DemoCopy demo;
    // The folder's name kept in a saved variable, and used again past the saved line after a
    // load in a new run.
    InsertAfterStoryLine(demo, "msg(\"長い文", "errorlog(\"kept \" : fileexists(kept : \"system/sysconf.ini\"))\n");
    AddToStory(demo, "GLOBAL kept = \"\"\n",
               "kept = currentdir()\nerrorlog(\"folder \" : kept)\n"
               "errorlog(\"probe \" : fileexists(currentdir() : \"system/sysconf.ini\") : "
               "fileexists(currentdir() : \"system/sysconf.ini/\") : fileexists(getsavedir() : \"planted.txt\") : "
               "filesize(getsavedir() : \"planted.txt\") : fileexists(getsavedir() : \"planted.txt/\"))\n");
    const std::string name = GetParam().bytes;
    const fs::path game = demo.root / ("game " + name), docs = demo.root / ("docs " + name);
    fs::rename(demo.game, game);
    const fs::path save = docs / "gxengine_demo_SAVE";
    fs::create_directories(save);
    WriteFile(save / "planted.txt", "12345");
    const std::vector<std::string> env = {"XDG_DOCUMENTS_DIR=" + docs.string()};

    Input first;
    const int at = PlayToTheFifthLine(first);
    first.Shot(at, demo.root / "saved.png");
    RunResult r = demo.Play(first, SaveToSlot1AndQuickSave(first, at) + 5, env, game);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(save / "gamedata001.gd"));
    EXPECT_TRUE(fs::is_regular_file(save / "gamedata_quick.gd"));
    EXPECT_TRUE(fs::is_regular_file(save / "userconf.dat"));
    std::vector<std::string> errors = LogLines(save / "error.log");
    EXPECT_TRUE(HasLineWith(errors, "probe 10150")) << Join(errors);
    // The log reads whole in a strict UTF-16 reader: the folder's undecodable bytes are shown as
    // "\x83", and the lines after them are there.
    std::string utf8;
    EXPECT_EQ(IconvFromUtf16(save / "error.log", demo.root / "iconv.txt", utf8), 0);
    EXPECT_NE(utf8.find("folder " + demo.root.string() + "/game " + GetParam().shown + "/"), std::string::npos) << utf8;
    EXPECT_NE(utf8.find("probe 10150"), std::string::npos) << utf8;

    Input again = LoadSlot1();
    again.Shot(200, demo.root / "loaded.png");
    again.Click(210, 512, 100).Click(216, 512, 100);
    r = demo.Play(again, 240, env, game);
    ASSERT_EQ(r.status, 0) << r.err;
    errors = LogLines(save / "error.log");
    EXPECT_FALSE(HasLineWith(errors, "Error/")) << Join(errors);
    EXPECT_TRUE(HasLineWith(errors, "kept 1")) << Join(errors);
    EXPECT_FALSE(HasLineWith(errors, "kept 0")) << Join(errors);
    EXPECT_EQ(IconvFromUtf16(save / "error.log", demo.root / "iconv.txt", utf8), 0);
    Shot saved, loaded;
    ASSERT_TRUE(ReadShot(demo.root / "saved.png", saved));
    ASSERT_TRUE(ReadShot(demo.root / "loaded.png", loaded));
    // The saved line stands again, as it stood when it was saved.
    EXPECT_GT(saved.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 200);
    EXPECT_LT(Changed(saved, loaded, kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50);
    // Nothing was made beside the two folders.
    std::set<std::string> inRoot;
    for (const auto& e : fs::directory_iterator(demo.root)) inRoot.insert(e.path().filename().string());
    EXPECT_EQ(inRoot, (std::set<std::string>{"game " + name, "docs " + name, "docs", "locks", "input.txt", "saved.png",
                                             "loaded.png", "stderr.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Names, FolderNameE2E,
                         ::testing::Values(FolderNameCase{"Cp932", "\x83\x51\x81\x5B\x83\x80", "\\x83Q\\x81[\\x83\\x80"},
                                           FolderNameCase{"Latin1", "Caf\xE9 \xC0 la carte", "Caf\\xe9 \\xc0 la carte"},
                                           FolderNameCase{"Utf8", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0",
                                                          "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A picture of the game named in CP932 bytes (as an archive made on a Japanese desktop unpacks)
// is found by its name and drawn, as the same picture named in UTF-8 is.
TEST(Cp932NamesE2E, APictureNamedInCp932IsFoundAndDrawn)
{
    std::map<std::string, Shot> shots;
    for (const auto& [label, bytes] : {std::pair<std::string, std::string>{"utf8", "\xE7\xA9\xBA"},   // 空
                                       std::pair<std::string, std::string>{"cp932", "\x8B\xF3"}}) {
        SCOPED_TRACE(label);
        DemoCopy demo;
        fs::rename(demo.game / "cg" / "bg" / "sky.png", demo.game / "cg" / "bg" / (bytes + ".png"));
        std::string story;
        ASSERT_TRUE(ReadFile(demo.game / "scripts" / "main.txt", story));
        const size_t at = story.find("bg(\"sky\", 0)");
        ASSERT_NE(at, std::string::npos);
        story.replace(at, 12, "errorlog(\"picture \" : fileexists(\"cg/bg/空.png\") : fileexists(\"CG/BG/空.PNG\"))\n"
                              "bg(\"空\", 0)");
        WriteFile(demo.game / "scripts" / "main.txt", story);
        AddToStory(demo, "", "");
        Input in = ToTheStory();
        in.Shot(150, demo.root / "shot.png");
        const RunResult r = demo.Play(in, 155);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> errors = demo.ErrorLog();
        EXPECT_TRUE(HasLineWith(errors, "picture 11")) << Join(errors);
        EXPECT_FALSE(HasLineWith(errors, "Error/")) << Join(errors);
        ASSERT_TRUE(ReadShot(demo.root / "shot.png", shots[label]));
    }
    const Shot& utf8 = shots["utf8"];
    const Shot& cp932 = shots["cp932"];
    ASSERT_EQ(utf8.width, cp932.width);
    EXPECT_EQ(Changed(utf8, cp932, 0, 0, utf8.width, utf8.height), 0) << "the same picture in the same frame";
    // The sky is drawn: the top of the picture, above the characters, is not the black of none.
    int lit = 0;
    for (uint32_t x = 0; x < cp932.width; x += 8) lit += cp932.At(x, 4) != 0;
    EXPECT_GT(lit, static_cast<int>(cp932.width / 8 / 2));
}

// The player names an existing folder of theirs as the save folder ("APP_SAVEDIR=Photos"), and
// it holds another program's logs and settings under the engine's own names: the engine says so
// once, takes no file of that folder and ends; every file there keeps its bytes.
TEST(SaveFolderE2E, AnotherProgramsFilesUnderTheEnginesNamesAreKept)
{
    DemoCopy demo;
    SetSysconf(demo, "APP_SAVEDIR", "Photos");
    const fs::path photos = demo.docs / "Photos";
    fs::create_directories(photos);
    std::map<std::string, std::string> held;
    std::string log;
    for (int i = 0; log.size() < 256 * 1024; ++i) log += "2026-12-13 12:00:00 photo-sync: scanned " + std::to_string(i) + "\n";
    held["error.log"] = log;
    held["debug.log"] = "\xEF\xBB\xBF" + log;  // UTF-8 with its mark
    held["device.log"] = std::string("\xFF\xFE\x00\x00binary", 10);  // a UTF-16 mark, then no text
    held["userconf.dat"] = "[view]\nthumbnails=large\n";
    held["holiday.jpg"] = std::string("\xFF\xD8\xFF\xE0 photo", 10);
    for (const auto& [name, bytes] : held) WriteFile(photos / name, bytes);

    const RunResult r = demo.Play(ToTheStory(), 60);
    std::map<std::string, std::string> now;
    for (const auto& e : fs::directory_iterator(photos)) {
        std::string bytes;
        ReadFile(e.path(), bytes);
        now[e.path().filename().string()] = bytes;
    }
    EXPECT_TRUE(now == held) << "a file of the folder was written, or one was added";
    size_t told = 0;
    for (size_t at = r.err.find("このゲームのものではないファイル"); at != std::string::npos;
         at = r.err.find("このゲームのものではないファイル", at + 1))
        ++told;
    EXPECT_EQ(told, 1u) << r.err;
    EXPECT_NE(r.err.find("the save folder holds a file the engine did not make"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(demo.game / "error.log"));

    // A log of the engine's form alone tells nothing of who wrote it (any program may write UTF-16
    // with its mark): a folder with only the player's photo and such a log is used, and the log is
    // left as another's, never written.
    for (const char* name : {"error.log", "debug.log", "device.log", "userconf.dat"}) fs::remove(photos / name);
    const std::string earlier = std::string("\xFF\xFE", 2) + std::string("E\0r\0r\0o\0r\0/\0x\0\r\0\n\0", 18);
    WriteFile(photos / "error.log", earlier);
    const fs::path pictures = demo.docs / "Pictures";
    fs::create_directories(pictures);
    WriteFile(pictures / "error.log", earlier);
    WriteFile(pictures / "holiday.jpg", held["holiday.jpg"]);
    SetSysconf(demo, "APP_SAVEDIR", "Pictures");
    const RunResult used = demo.Play(ToTheStory(), 60);
    EXPECT_EQ(used.status, 0) << used.err;
    EXPECT_EQ(Count(used.err, "このゲームのものではないファイル"), 0u) << used.err;
    std::string kept;
    ASSERT_TRUE(ReadFile(pictures / "error.log", kept));
    EXPECT_EQ(kept, earlier);
    EXPECT_TRUE(fs::is_regular_file(pictures / "userconf.dat"));
    std::vector<std::string> recorded;
    ASSERT_EQ(GxMadeFilesRead(pictures.string(), recorded), GxMadeFilesRecord::Own);
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "error.log"), 0) << "another's log taken as the engine's";
    SetSysconf(demo, "APP_SAVEDIR", "Photos");

    // Beside the engine's options of an earlier run (tagged as only the engine writes them), the
    // log is the engine's too: the folder is used as before, the log goes on.
    const std::string options = "BCD" + std::string(13, '\0') + std::string("\x64\0\0\0", 4);
    WriteFile(photos / "userconf.dat", options);
    const RunResult again = demo.Play(ToTheStory(), 60);
    EXPECT_EQ(again.status, 0) << again.err;
    std::string after;
    ASSERT_TRUE(ReadFile(photos / "error.log", after));
    EXPECT_EQ(after.compare(0, earlier.size(), earlier), 0) << "the earlier lines are kept, this run's follow";
    EXPECT_TRUE(fs::is_regular_file(photos / "userconf.dat"));
    EXPECT_TRUE(fs::is_regular_file(photos / ".gxengine-files"));
    ASSERT_TRUE(ReadFile(photos / "holiday.jpg", after));
    EXPECT_EQ(after, held["holiday.jpg"]);
}

}  // namespace
