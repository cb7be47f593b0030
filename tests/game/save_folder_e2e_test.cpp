// The program's save folder as the engine's own: it changes only the files it made there. A run
// killed mid-save leaves temporary files its record names, which the next start removes; a
// folder the player already has, named as the save folder, keeps every file of another program
// byte for byte (the folder refused with one message, or used beside them); a folder a version
// of the engine before the record made still loads its saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/os/GxPosixMadeFiles.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/graphics/graphics_test_support.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"

using namespace coretest;

namespace {

namespace fs = std::filesystem;

TEST(SaveFolderE2E, StartUpRemovesTheWritersLeftoversAndKeepsTheSaves)
{
    DemoCopy demo;
    const fs::path save = demo.SaveFolder();
    const char* leftovers[] = {"gamedata001.gd.tmpK3x9Qa", "gamedata_quick.gd.tmpZZ0011", "thumb001.png.tmpabcXYZ",
                               "thumb001.png.part", "userconf.dat.tmp9f8e7d", "permanent.dat.tmpQwErTy"};
    const char* kept[] = {"gamedata001.gd", "gamedata_quick.gd", "thumb001.png", "gamedata001.gd.tmp"};
    // Under the writers' names, but not the engine's: its record does not name them.
    const char* others[] = {"notes.txt.tmpABCDEF", "gamedata003.gd.tmpAbC123", "thumb004.png.part", "mine.txt"};
    for (const char* f : leftovers) WriteFile(save / f, "half");
    for (const char* f : kept) WriteFile(save / f, std::string("whole ") + f);
    for (const char* f : others) WriteFile(save / f, std::string("another's ") + f);
    std::vector<std::string> made(std::begin(leftovers), std::end(leftovers));
    made.insert(made.end(), std::begin(kept), std::end(kept));
    RecordAsMade(save, made);

    RunResult r = demo.Run({"GX_EXIT_AFTER_FRAMES=2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* f : leftovers) EXPECT_FALSE(fs::exists(save / f)) << f;
    for (const char* f : kept) {
        std::string text;
        EXPECT_TRUE(ReadFile(save / f, text)) << f;
        EXPECT_EQ(text, std::string("whole ") + f);
    }
    for (const char* f : others) {
        std::string text;
        EXPECT_TRUE(ReadFile(save / f, text)) << f;
        EXPECT_EQ(text, std::string("another's ") + f);
    }

    const std::string log = Utf8(gxtest::ReadLog(save / "debug.log"));
    EXPECT_NE(log.find("RemoveLeftoverTempFiles(" + save.string() + "/: 6 removed)"), std::string::npos) << log;
}

// The bytes of a literal that holds zeros, counted by the compiler.
template <size_t N>
std::string Bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

const std::string kPicture = Bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR another program's picture");

struct PlantedCase
{
    const char* label;
    std::map<std::string, std::string> files;  // another program's, by name
    std::vector<std::string> links;            // another program's links, each to an outside file
    // The file the refusal names; null: the folder is used. A file of the engine's form with no
    // file tagged as the engine's beside it (a picture, a UTF-16 log) tells nothing of who wrote
    // it: the folder is used and the file left as another's.
    const char* refusedFor;
};

std::map<std::string, std::string> AllOfThem();

const PlantedCase kPlanted[] = {
    {"Thumbnail", {{"thumb001.png", kPicture}}, {}, nullptr},
    {"SavedGame", {{"gamedata001.gd", Bytes("SAVE\x01\x02 another game's slot 1")}}, {}, "gamedata001.gd"},
    {"QuickSave", {{"gamedata_quick.gd", "quick notes\n"}}, {}, "gamedata_quick.gd"},
    {"ThumbnailPart", {{"thumb004.png.part", kPicture}}, {}, nullptr},
    // With CleanErrorLog=1 (every row): the log would be emptied at the start were it taken.
    {"ErrorLogInUtf16", {{"error.log", Utf16Log("2026-12-13 12:00:00 photo-sync: scanned 12\n")}}, {}, nullptr},
    {"DeviceLog", {{"device.log", Utf16Log("camera: connected\n")}}, {}, nullptr},
    {"Options", {{"userconf.dat", "[view]\nthumbnails=large\n"}}, {}, "userconf.dat"},
    {"KeptData", {{"permanent.dat", "albums kept across runs\n"}}, {}, "permanent.dat"},
    {"TemporaryNames",
     {{"gamedata003.gd.tmpAbC123", "half of another's save"},
      {"permanent.dat.tmpXyZ789", "half of another's data"},
      {"thumb004.png.part.tmpQwE123", "half a picture"}},
     {},
     nullptr},
    {"OtherNames", {{"holiday.jpg", Bytes("\xFF\xD8\xFF\xE0 photo")}, {"notes.txt", "mine\n"}}, {}, nullptr},
    {"Links", {}, {"gamedata001.gd", "thumb001.png", "error.log", "userconf.dat"}, nullptr},
    {"AllOfThem", AllOfThem(), {}, "gamedata001.gd"},
};

std::map<std::string, std::string> AllOfThem()
{
    std::map<std::string, std::string> all = {
        {"thumb001.png", kPicture},
        {"gamedata001.gd", "another game's slot 1"},
        {"gamedata_quick.gd", "quick notes\n"},
        {"thumb004.png.part", kPicture},
        {"gamedata003.gd.tmpAbC123", "half of another's save"},
        {"permanent.dat.tmpXyZ789", "half of another's data"},
        {"error.log", Utf16Log("2026-12-13 12:00:00 photo-sync: scanned 12\n")},
        {"device.log", Utf16Log("camera: connected\n")},
        {"userconf.dat", "[view]\nthumbnails=large\n"},
        {"permanent.dat", "albums kept across runs\n"},
        {"holiday.jpg", Bytes("\xFF\xD8\xFF\xE0 photo")},
    };
    return all;
}

class PlantedE2E : public ::testing::TestWithParam<PlantedCase>
{
};

// The player names a folder of theirs as the save folder ("APP_SAVEDIR=Photos"), with "CleanErrorLog=1"
// in the developer's settings, and plays to a save in slot 1 and a quick save. Every file and
// link of another program in the folder is as it was after the run, and after a second start;
// the folder was refused with one message naming the file (nothing added to it), or used beside
// them (the saves made).
TEST_P(PlantedE2E, EveryFileOfAnotherProgramIsKeptByteForByte)
{
    const PlantedCase& c = GetParam();
    DemoCopy demo;
    SetSysconf(demo, "APP_SAVEDIR", "Photos");
    WriteFile(demo.game / "setting.ini", "CleanErrorLog=1\n");
    const fs::path photos = demo.docs / "Photos";
    const fs::path outside = demo.root / "outside";
    fs::create_directories(photos);
    fs::create_directories(outside);
    for (const auto& [name, bytes] : c.files) WriteFile(photos / name, bytes);
    for (const std::string& name : c.links) {
        WriteFile(outside / name, "outside " + name);
        fs::create_symlink(outside / name, photos / name);
    }
    const std::map<std::string, std::string> before = FolderContents(photos);
    const std::map<std::string, std::string> outsideBefore = FolderContents(outside);

    Input in;
    const int at = PlayToTheFifthLine(in);
    const RunResult r = demo.Play(in, SaveToSlot1AndQuickSave(in, at) + 5);
    std::map<std::string, std::string> after = FolderContents(photos);
    EXPECT_EQ(FolderContents(outside), outsideBefore) << "a file was written through a link";
    EXPECT_FALSE(fs::exists(demo.game / "error.log"));

    if (c.refusedFor) {
        EXPECT_EQ(after, before) << "a file of the folder was written, or one was added";
        const std::string path = (photos / c.refusedFor).string();
        EXPECT_EQ(Count(r.err, "このゲームのものではないファイル[" + std::string(c.refusedFor) + "]"), 1u) << r.err;
        EXPECT_EQ(Count(r.err, "Error/GxCore ChooseSaveFolder the save folder holds a file the engine did not make(" +
                                   path + ")"),
                  1u)
            << r.err;
        return;
    }

    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& [name, bytes] : before) EXPECT_EQ(after[name], bytes) << name;
    if (c.links.empty()) {
        for (const char* saved : {"gamedata001.gd", "thumb001.png", "gamedata_quick.gd", "userconf.dat", "permanent.dat"})
            EXPECT_TRUE(fs::is_regular_file(photos / saved)) << saved;
    }
    std::vector<std::string> names;
    ASSERT_EQ(GxMadeFilesRead(photos.string(), names), GxMadeFilesRecord::Own);
    for (const std::string& name : names) EXPECT_EQ(before.count(name), 0u) << name << " is recorded as the engine's";

    // The next start removes what the engine left, and nothing of another's.
    const RunResult again = demo.Play(ToTheStory(), 60);
    ASSERT_EQ(again.status, 0) << again.err;
    after = FolderContents(photos);
    for (const auto& [name, bytes] : before) EXPECT_EQ(after[name], bytes) << name;
    EXPECT_EQ(FolderContents(outside), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(Folders, PlantedE2E, ::testing::ValuesIn(kPlanted),
                         [](const auto& info) { return std::string(info.param.label); });

// Another program's log put in the engine's own save folder after the engine made it, with
// "CleanErrorLog=1": it is neither emptied at the start nor written; the refusal is said once on
// stderr, and the game's error lines go there instead of being lost.
TEST(SaveFolderE2E, AnotherProgramsLogInTheEnginesFolderIsNotWritten)
{
    DemoCopy demo;
    const fs::path save = demo.SaveFolder();
    LogALineAtEachStart(demo);
    ASSERT_EQ(demo.Run({"GX_EXIT_AFTER_FRAMES=2"}).status, 0);
    // The engine's folder, with no error log of its own yet.
    ASSERT_TRUE(fs::is_regular_file(save / std::string(kGxMadeFilesRecordName)));
    ASSERT_FALSE(fs::exists(save / "error.log"));
    const std::string theirs = Utf16Log("2026-12-13 12:00:00 photo-sync: scanned 12\n");
    WriteFile(save / "error.log", theirs);
    WriteFile(demo.game / "setting.ini", "CleanErrorLog=1\n");

    const RunResult r = demo.Play(ToTheStory(), 80);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string now;
    ASSERT_TRUE(ReadFile(save / "error.log", now));
    EXPECT_EQ(now, theirs);
    EXPECT_EQ(Count(r.err, "Error/GxLog Open refused to write a file the engine did not make(" +
                               (save / "error.log").string() + ")"),
              1u)
        << r.err;
    EXPECT_EQ(Count(r.err, "a line of the story"), 1u) << r.err;
}

// What a version of the engine before the record left: the same files without the record (made
// here by a run of this one, its record then removed), beside a player's photo. The next run
// takes the saves, options and kept data as its own by their tags, and the thumbnails beside
// those saves: slot 1 loads as it was saved, the photo is untouched. The logs tell nothing by their content: they are not taken back, keep
// their earlier lines as they were, and the story's line goes to stderr.
TEST(SaveFolderE2E, AFolderAnEarlierVersionMadeStillLoadsItsSaves)
{
    DemoCopy demo;
    const fs::path save = demo.SaveFolder();
    LogALineAtEachStart(demo);
    Input first;
    const int at = PlayToTheFifthLine(first);
    first.Shot(at, demo.root / "saved.png");
    RunResult r = demo.Play(first, SaveToSlot1AndQuickSave(first, at) + 5);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::remove(save / std::string(kGxMadeFilesRecordName)));
    const std::string photo = Bytes("\xFF\xD8\xFF\xE0 the player's photo");
    WriteFile(save / "holiday.jpg", photo);
    const std::map<std::string, std::string> earlier = FolderContents(save);
    for (const char* made : {"gamedata001.gd", "thumb001.png", "gamedata_quick.gd", "userconf.dat", "permanent.dat"})
        ASSERT_EQ(earlier.count(made), 1u) << made;

    Input again = LoadSlot1();
    again.Shot(200, demo.root / "loaded.png");
    r = demo.Play(again, 205);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("このゲームのものではないファイル"), std::string::npos) << r.err;
    Shot saved, loaded;
    ASSERT_TRUE(ReadShot(demo.root / "saved.png", saved));
    ASSERT_TRUE(ReadShot(demo.root / "loaded.png", loaded));
    using namespace gxdemo;
    EXPECT_GT(saved.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 200);
    EXPECT_LT(Changed(saved, loaded, kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50)
        << "slot 1 did not load as it was saved";

    // Its tagged files are the engine's again, and the picture beside the save of its slot with
    // it (the record names a thumbnail with its save); the photo and the logs are not.
    std::vector<std::string> names;
    ASSERT_EQ(GxMadeFilesRead(save.string(), names), GxMadeFilesRecord::Own);
    const std::set<std::string> recorded(names.begin(), names.end());
    for (const char* own : {"gamedata001.gd", "thumb001.png", "gamedata_quick.gd", "userconf.dat", "permanent.dat"})
        EXPECT_EQ(recorded.count(own), 1u) << own;
    for (const char* told : {"holiday.jpg", "error.log", "debug.log"})
        EXPECT_EQ(recorded.count(told), 0u) << told;
    std::string now;
    ASSERT_TRUE(ReadFile(save / "holiday.jpg", now));
    EXPECT_EQ(now, photo);
    ASSERT_EQ(earlier.count("error.log"), 1u);
    // The story from its start says its line again, on stderr: the log is left as it was.
    r = demo.Play(ToTheStory(), 80);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(ReadFile(save / "error.log", now));
    EXPECT_EQ(now, earlier.at("error.log"));
    EXPECT_EQ(Count(r.err, "a line of the story"), 1u) << r.err;
}

}  // namespace
