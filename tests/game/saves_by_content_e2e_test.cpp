// A save the player made can always be loaded and saved over, and a file another program made is
// never taken for the engine's, whatever the save folder's record says: saves copied in after the
// first start, saves a run left unrecorded, a record deleted, holding a ".." line, written with
// CR LF and a signature, or not readable at all, and a second game of the engine on the same
// folder at once. Beside the saves stand another program's picture, its ".part" and its UTF-16
// "error.log" ("CleanErrorLog=1"): after the play and after the next start they are byte for byte
// as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/os/GxPosixMadeFiles.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;

namespace {

namespace fs = std::filesystem;

const char* const kSaves[] = {"gamedata001.gd", "thumb001.png", "gamedata_quick.gd"};

// Another program's files, beside the saves.
std::map<std::string, std::string> Theirs()
{
    const std::string picture("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0 a photo", 32);
    return {
        {"thumb009.png", picture},
        {"thumb009.png.part", picture},
        {"error.log", Utf16Log("2026-12-13 12:00:00 photo-sync: scanned 12\n")},
    };
}

// Slot 1 and the quick save, as a play of this engine made them on another computer, with the
// screenshot of the line saved.
struct Saves
{
    std::unique_ptr<DemoCopy> demo;
    std::map<std::string, std::string> files;
    fs::path shot;
};

const Saves& MadeSaves()
{
    static Saves* saves = [] {
        auto* s = new Saves;
        s->demo = std::make_unique<DemoCopy>();
        Input in;
        const int at = PlayToTheFifthLine(in);
        s->shot = s->demo->root / "saved.png";
        in.Shot(at, s->shot);
        const RunResult r = s->demo->Play(in, SaveToSlot1AndQuickSave(in, at) + 5);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char* name : kSaves) {
            std::string bytes;
            EXPECT_TRUE(ReadFile(s->demo->SaveFolder() / name, bytes)) << name;
            s->files[name] = bytes;
        }
        return s;
    }();
    return *saves;
}

void CopySavesIn(const fs::path& save)
{
    for (const auto& [name, bytes] : MadeSaves().files) WriteFile(save / name, bytes);
}

fs::path RecordOf(const fs::path& save) { return save / std::string(kGxMadeFilesRecordName); }

struct FolderCase
{
    const char* label;
    // The save folder after the game's first start (its record made), made ready for the play.
    void (*prepare)(const DemoCopy& demo, const fs::path& save);
    bool secondGame = false;  // a second game of the engine plays on the same folder at once
    const char* said = nullptr;  // the one line the start says of the record
};

const FolderCase kFolders[] = {
    {"SavesCopiedInAfterTheFirstStart", [](const DemoCopy&, const fs::path& save) { CopySavesIn(save); }},
    // A run the record missed (an earlier copy of the game in the folder): the saves stand, the
    // record says they went.
    {"SavesTheRecordSaysWent",
     [](const DemoCopy&, const fs::path& save) {
         CopySavesIn(save);
         std::string record;
         ASSERT_TRUE(ReadFile(RecordOf(save), record));
         for (const char* name : kSaves) record += std::string("+") + name + "\n-" + name + "\n";
         WriteFile(RecordOf(save), record);
     }},
    {"RecordDeleted",
     [](const DemoCopy&, const fs::path& save) {
         CopySavesIn(save);
         ASSERT_TRUE(fs::remove(RecordOf(save)));
     }},
    {"RecordWithALineLeadingOut",
     [](const DemoCopy&, const fs::path& save) {
         CopySavesIn(save);
         std::string record;
         ASSERT_TRUE(ReadFile(RecordOf(save), record));
         WriteFile(RecordOf(save), record + "+../outside.txt\n+/etc/passwd\n+thumb009.png/\n");
     },
     false, "the record of the engine's files was cut short or changed by another hand("},
    {"RecordWithCrLfAndASignature",
     [](const DemoCopy&, const fs::path& save) {
         CopySavesIn(save);
         std::string record, crlf = "\xEF\xBB\xBF";
         ASSERT_TRUE(ReadFile(RecordOf(save), record));
         for (char c : record) {
             if (c == '\n') crlf += '\r';
             crlf += c;
         }
         WriteFile(RecordOf(save), crlf);
     },
     false, "the record of the engine's files was cut short or changed by another hand("},
    // A folder in its place: unreadable to any user, root too.
    {"RecordUnreadable",
     [](const DemoCopy&, const fs::path& save) {
         CopySavesIn(save);
         ASSERT_TRUE(fs::remove(RecordOf(save)));
         fs::create_directories(RecordOf(save) / "inside");
     },
     false, "the record of the engine's files does not read("},
    {"TwoGamesShareTheFolder", [](const DemoCopy&, const fs::path& save) { CopySavesIn(save); }, true},
};

class SavesByContentE2E : public ::testing::TestWithParam<FolderCase>
{
};

// From the title: slot 1 loaded (the saved line stands from frame 180), then saved over in slot 1
// and in the quick save from frame 200.
Input LoadAndSaveOver(const fs::path& loadedShot, int& frames)
{
    Input in = LoadSlot1();
    in.Shot(195, loadedShot);
    frames = SaveToSlot1AndQuickSave(in, 200) + 5;
    return in;
}

ino_t Inode(const fs::path& file)
{
    struct stat st{};
    return lstat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_P(SavesByContentE2E, EachSaveLoadsAndIsSavedOverAndAnotherProgramsFilesStay)
{
    const FolderCase& c = GetParam();
    ASSERT_FALSE(MadeSaves().files.empty());
    DemoCopy demo;
    WriteFile(demo.game / "setting.ini", "CleanErrorLog=1\n");
    const fs::path save = demo.SaveFolder();
    ASSERT_EQ(demo.Run({"GX_EXIT_AFTER_FRAMES=2"}).status, 0);
    ASSERT_TRUE(fs::is_regular_file(RecordOf(save)));
    const std::map<std::string, std::string> theirs = Theirs();
    for (const auto& [name, bytes] : theirs) {
        ASSERT_FALSE(fs::exists(save / name)) << name << " the engine made";
        WriteFile(save / name, bytes);
    }
    c.prepare(demo, save);
    if (HasFatalFailure()) return;
    std::map<std::string, ino_t> before;
    for (const char* name : kSaves) before[name] = Inode(save / name);

    // The second game: its own folder and title, the same documents; it plays to its fifth line
    // and saves in slot 2 while the first loads and saves.
    DemoCopy second;
    pid_t secondPid = -1;
    if (c.secondGame) {
        Input in;
        const int at = PlayToTheFifthLine(in);
        using namespace gxdemo;
        in.Click(at + 5, MesButtonX(kMesSave), kMesButtonY);
        in.Click(at + 50, PlateCenterX(1), PlateCenterY(1)).Click(at + 80, kDialogYesX, kDialogButtonY);
        WriteFile(second.root / "input.txt", in.text);
        secondPid = second.Start({"XDG_DOCUMENTS_DIR=" + demo.docs.string(),
                                  "GX_INPUT_SCRIPT=" + (second.root / "input.txt").string(),
                                  "GX_EXIT_AFTER_FRAMES=" + std::to_string(at + 120)});
        ASSERT_GT(secondPid, 0);
    }

    int frames = 0;
    const fs::path loadedShot = demo.root / "loaded.png";
    const Input play = LoadAndSaveOver(loadedShot, frames);
    const RunResult r = demo.Play(play, frames);
    if (c.secondGame) {
        const RunResult other = second.Wait(secondPid);
        EXPECT_EQ(other.status, 0) << other.err;
        EXPECT_EQ(other.err.find("SaveGameData Failed"), std::string::npos) << other.err;
        EXPECT_TRUE(fs::is_regular_file(save / "gamedata002.gd"));
    }
    ASSERT_EQ(r.status, 0) << r.err;
    // The error log is another's: the engine's lines go to stderr.
    EXPECT_EQ(r.err.find("SaveGameData Failed"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("このゲームのものではないファイル"), std::string::npos) << r.err;
    if (c.said) {
        EXPECT_EQ(Count(r.err, c.said), 1u) << r.err;
    }

    // Slot 1 loaded as it was saved.
    Shot saved, loaded;
    ASSERT_TRUE(ReadShot(MadeSaves().shot, saved));
    ASSERT_TRUE(ReadShot(loadedShot, loaded));
    using namespace gxdemo;
    EXPECT_GT(saved.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 200);
    EXPECT_LT(Changed(saved, loaded, kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50)
        << "slot 1 did not load as it was saved";
    // Saved over: each replaced by a new file.
    for (const char* name : kSaves) {
        EXPECT_TRUE(fs::is_regular_file(save / name)) << name;
        EXPECT_NE(Inode(save / name), before[name]) << name << " was not saved over";
    }
    for (const auto& [name, bytes] : theirs) {
        std::string now;
        EXPECT_TRUE(ReadFile(save / name, now)) << name;
        EXPECT_EQ(now, bytes) << name;
    }
    EXPECT_FALSE(fs::exists(demo.docs / "outside.txt"));

    // The next start (its leftovers removed, CleanErrorLog) takes nothing of another's.
    const RunResult again = demo.Run({"GX_EXIT_AFTER_FRAMES=2"});
    ASSERT_EQ(again.status, 0) << again.err;
    for (const auto& [name, bytes] : theirs) {
        std::string now;
        EXPECT_TRUE(ReadFile(save / name, now)) << name;
        EXPECT_EQ(now, bytes) << name;
    }
    std::vector<std::string> names;
    const GxMadeFilesRecord record = GxMadeFilesRead(save.string(), names);
    if (fs::is_directory(RecordOf(save))) {
        EXPECT_EQ(record, GxMadeFilesRecord::Unreadable);
        EXPECT_TRUE(fs::is_directory(RecordOf(save) / "inside")) << "the unreadable record was changed";
        return;
    }
    ASSERT_EQ(record, GxMadeFilesRecord::Own);
    const std::set<std::string> recorded(names.begin(), names.end());
    for (const auto& [name, bytes] : theirs) EXPECT_EQ(recorded.count(name), 0u) << name << " is recorded as the engine's";
    for (const char* name : kSaves) EXPECT_EQ(recorded.count(name), 1u) << name;
    if (c.secondGame) {
        // Neither game dropped the other's names.
        for (const char* name : {"gamedata002.gd", "thumb002.png", "userconf.dat", "permanent.dat"})
            EXPECT_EQ(recorded.count(name), 1u) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, SavesByContentE2E, ::testing::ValuesIn(kFolders),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
