// A save folder taken at the start: with its record, or without one when every regular file in it
// under the engine's names is the engine's (by tag, or by form beside a tagged one), else refused
// naming the first that is not; what it takes is recorded, nothing else. Files of the engine's form
// with no tagged one beside them tell nothing: the folder is used and they are not recorded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/GxString.h"
#include "core/GxAtomicFile.h"
#include "game/GxSaveFolder.h"
#include "platform/os/GxPosixMadeFiles.h"
#include "tests/app/core_test_util.h"

namespace save_folder_test {

namespace fs = std::filesystem;

const std::string kSave = "BGD" + std::string(13, '\0') + std::string("\x64\0\0\0", 4) + "state";
const std::string kTextSave = "TGD 100\nm_SaveTime\t2026/12/13\n";
const std::string kOptions = "BCD" + std::string(13, '\0') + std::string("\x64\0\0\0", 4);
const std::string kKept = "TPD 100\n";
const std::string kPicture = std::string("\x89PNG\r\n\x1A\n", 8) + "IHDR";
// A PNG's head as a picture writer makes it: its header chunk's length, then its name.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x80\0\0\0\x60", 24);
const std::string kLog = std::string("\xFF\xFEx\0\r\0\n\0", 8);

// Every entry of the folder with its bytes (a link as its target).
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string bytes;
        if (e.is_symlink()) bytes = "-> " + fs::read_symlink(e.path()).string();
        else coretest::ReadFile(e.path(), bytes);
        files[e.path().filename().string()] = bytes;
    }
    return files;
}

struct TakeCase
{
    const char* label;
    std::map<std::string, std::string> files;
    std::vector<std::string> links;   // to a file outside
    const char* refusedFor;           // null: taken
    std::set<std::string> recorded;   // what the record names once it is taken
};

const TakeCase kCases[] = {
    {"Empty", {}, {}, nullptr, {}},
    {"OtherNamesOnly", {{"holiday.jpg", "photo"}, {"gamedata003.gd.tmpAbC123", "half"}}, {}, nullptr, {}},
    {"SaveByItsTag", {{"gamedata001.gd", kSave}, {"qs.gd", kTextSave}}, {}, nullptr, {"gamedata001.gd", "qs.gd"}},
    {"ASaveOfAnother", {{"gamedata001.gd", "another's"}}, {}, "gamedata001.gd", {}},
    {"ALogAloneIsLeftAsAnothers", {{"error.log", kLog}}, {}, nullptr, {}},
    {"APictureAloneIsLeftAsAnothers", {{"thumb001.png", kPicture}}, {}, nullptr, {}},
    {"AnEmptyFileAloneIsLeftAsAnothers", {{"userconf.dat", ""}}, {}, nullptr, {}},
    // Only the tagged are taken back: a log, a picture or a part tells nothing of who wrote it.
    {"LogsAndPicturesBesideOptions",
     {{"error.log", kLog},
      {"DEVICE.LOG", kLog},
      {"THUMB001.PNG", kPicture},
      {"thumb002.png.part", kPicture},
      {"vardump.txt", kLog},
      {"permanent.dat.bak", "whatever did not read"},
      {"permanent.dat", kKept},
      {"userconf.dat", kOptions}},
     {},
     nullptr,
     {"permanent.dat", "userconf.dat"}},
    {"APhotoUnderAThumbnailsNameBesideASave", {{"thumb001.png", "JFIF photo"}, {"gamedata001.gd", kSave}}, {},
     "thumb001.png", {}},
    {"ALogOfAnotherForm", {{"debug.log", "\xEF\xBB\xBFUTF-8 log\n"}, {"gamedata001.gd", kSave}}, {}, "debug.log", {}},
    {"LinksAtTheNames", {}, {"error.log", "gamedata001.gd"}, nullptr, {}},
    // The text form's header is a version's line: another program's notes that only begin with
    // the tag's letters are not a save.
    {"TextThatOnlyBeginsWithTheTag", {{"gamedata007.gd", "TGD notes\nbuy milk\n"}}, {}, "gamedata007.gd", {}},
    // Kept data moved aside by an earlier run bears the kept data's header: the engine's.
    {"KeptDataMovedAside", {{"permanent.dat.bak", kKept + "cut"}, {"permanent.dat", kKept}}, {}, nullptr,
     {"permanent.dat", "permanent.dat.bak"}},
    // A thumbnail is taken with the save of its slot that stood there; one alone is not.
    {"AThumbnailWithTheSaveOfItsSlot",
     {{"gamedata001.gd", kSave}, {"thumb001.png", kPng}, {"thumb002.png", kPng}},
     {},
     nullptr,
     {"gamedata001.gd", "thumb001.png"}},
};

class TakeSaveFolder : public ::testing::TestWithParam<TakeCase>
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/gx_savefolder_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Dir = tmpl;
        m_Save = m_Dir / "Photos";
        fs::create_directories(m_Save);
    }
    void TearDown() override
    {
        GxMadeFilesStop();
        fs::remove_all(m_Dir);
    }
    GxSaveFolderTaken Take() const { return GxTakeSaveFolder(GxUtf8ToWide(m_Save.string() + "/"), u"qs.gd"); }

    fs::path m_Dir, m_Save;
};

TEST_P(TakeSaveFolder, TakesOnlyAFolderWhoseFilesUnderTheEnginesNamesAreItsOwn)
{
    const TakeCase& c = GetParam();
    for (const auto& [name, bytes] : c.files) coretest::WriteFile(m_Save / name, bytes);
    for (const std::string& name : c.links) {
        coretest::WriteFile(m_Dir / ("outside " + name), "outside");
        fs::create_symlink(m_Dir / ("outside " + name), m_Save / name);
    }
    const std::map<std::string, std::string> before = Contents(m_Save);
    const GxSaveFolderTaken taken = Take();
    if (c.refusedFor) {
        EXPECT_EQ(coretest::Utf8(taken.foreign), (m_Save / c.refusedFor).string());
        EXPECT_FALSE(GxMadeFilesWatching());
        EXPECT_EQ(Contents(m_Save), before) << "nothing written, not even the record";
        return;
    }
    EXPECT_TRUE(taken.foreign.empty()) << coretest::Utf8(taken.foreign);
    EXPECT_EQ(taken.recordError, 0);
    EXPECT_TRUE(GxMadeFilesWatching());
    std::vector<std::string> names;
    ASSERT_EQ(GxMadeFilesRead(m_Save.string(), names), GxMadeFilesRecord::Own);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.recorded);
    std::map<std::string, std::string> after = Contents(m_Save);
    after.erase(std::string(kGxMadeFilesRecordName));
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Folders, TakeSaveFolder, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The record decides for what tells nothing by its content: a folder with its record is taken as
// it says (another's file beside it is not judged); a record changed by another hand keeps its
// whole lines; something else at the record's name does not refuse the folder, and is left as it
// is.
TEST_F(TakeSaveFolder, TheRecordDecidesWhereThereIsOne)
{
    coretest::WriteFile(m_Save / "gamedata001.gd", kSave);
    ASSERT_TRUE(Take().foreign.empty());
    GxMadeFilesStop();
    coretest::WriteFile(m_Save / "thumb001.png", "another's picture");
    GxSaveFolderTaken taken = Take();
    EXPECT_TRUE(taken.foreign.empty());
    EXPECT_FALSE(taken.recordDamaged);
    std::vector<std::string> names;
    ASSERT_EQ(GxMadeFilesRead(m_Save.string(), names), GxMadeFilesRecord::Own);
    EXPECT_EQ(names, std::vector<std::string>{"gamedata001.gd"});
    GxMadeFilesStop();

    const fs::path record = m_Save / std::string(kGxMadeFilesRecordName);
    std::string whole;
    ASSERT_TRUE(coretest::ReadFile(record, whole));
    coretest::WriteFile(record, whole + "not a line of the engine's\n+../thumb001.png\n");
    taken = Take();
    EXPECT_TRUE(taken.foreign.empty()) << coretest::Utf8(taken.foreign);
    EXPECT_TRUE(taken.recordDamaged);
    ASSERT_EQ(GxMadeFilesRead(m_Save.string(), names), GxMadeFilesRecord::Own);
    EXPECT_EQ(names, std::vector<std::string>{"gamedata001.gd"});
    GxMadeFilesStop();

    fs::remove(record);
    coretest::WriteFile(m_Dir / "outside", "outside");
    fs::create_symlink(m_Dir / "outside", record);
    taken = Take();
    EXPECT_TRUE(taken.foreign.empty());
    EXPECT_TRUE(taken.recordUnreadable);
    EXPECT_TRUE(GxMadeFilesWatching());
    EXPECT_TRUE(fs::is_symlink(record));
    std::string outside;
    ASSERT_TRUE(coretest::ReadFile(m_Dir / "outside", outside));
    EXPECT_EQ(outside, "outside");
}

// Saves, options and kept data the record does not name (copied in after the start) are the
// engine's by their tags and are written over; an untagged one under a save's name, a log and a
// picture are not.
TEST_F(TakeSaveFolder, AFileTheRecordDoesNotNameIsWrittenOnlyWhenItReadsAsTheEngines)
{
    ASSERT_TRUE(Take().foreign.empty());
    const std::map<std::string, std::string> copied = {
        {"gamedata002.gd", kSave}, {"qs.gd", kTextSave}, {"userconf.dat", kOptions}, {"permanent.dat", kKept}};
    const std::map<std::string, std::string> theirs = {
        {"gamedata003.gd", "another's"}, {"error.log", kLog}, {"thumb002.png", kPicture}, {"gamedata004.gd", ""}};
    for (const auto& [name, bytes] : copied) coretest::WriteFile(m_Save / name, bytes);
    for (const auto& [name, bytes] : theirs) coretest::WriteFile(m_Save / name, bytes);
    for (const auto& [name, bytes] : copied) {
        const std::u16string path = GxUtf8ToWide((m_Save / name).string());
        EXPECT_TRUE(GxAtomicWriteFile(path, "new", 3)) << name;
    }
    for (const auto& [name, bytes] : theirs) {
        const std::u16string path = GxUtf8ToWide((m_Save / name).string());
        EXPECT_FALSE(GxAtomicWriteFile(path, "new", 3)) << name;
        std::string now;
        ASSERT_TRUE(coretest::ReadFile(m_Save / name, now));
        EXPECT_EQ(now, bytes) << name;
    }
    std::vector<std::string> names;
    ASSERT_EQ(GxMadeFilesRead(m_Save.string(), names), GxMadeFilesRecord::Own);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"gamedata002.gd", "qs.gd", "userconf.dat", "permanent.dat"}));
}

// What a killed run left goes at the next start where the record names it, and only there.
TEST_F(TakeSaveFolder, LeftoversGoOnlyWhereTheRecordNamesThem)
{
    coretest::WriteFile(m_Save / "gamedata001.gd", kSave);
    ASSERT_TRUE(Take().foreign.empty());
    GxMadeFilesStop();
    const char* left[] = {"gamedata001.gd.tmpAAAAAA", "thumb001.png.part", ".gxengine-files.tmpCCCCCC"};
    const char* others[] = {"gamedata002.gd.tmpBBBBBB", "thumb002.png.part", "notes.txt"};
    for (const char* f : left) coretest::WriteFile(m_Save / f, "half");
    for (const char* f : others) coretest::WriteFile(m_Save / f, "another's");
    coretest::RecordAsMade(m_Save, {left[0], left[1]});
    std::vector<std::string> names;
    ASSERT_EQ(GxMadeFilesRead(m_Save.string(), names), GxMadeFilesRecord::Own);
    ASSERT_TRUE(Take().foreign.empty());
    GxRemoveLeftoverTempFiles(GxUtf8ToWide(m_Save.string() + "/"));
    for (const char* f : {left[0], left[1]}) EXPECT_FALSE(fs::exists(m_Save / f)) << f;
    // The record's own rewrite leftover is its alone to remove, and only when it named it.
    EXPECT_TRUE(fs::exists(m_Save / left[2]));
    for (const char* f : others) EXPECT_TRUE(fs::exists(m_Save / f)) << f;
    ASSERT_EQ(GxMadeFilesRead(m_Save.string(), names), GxMadeFilesRecord::Own);
    EXPECT_EQ(names, std::vector<std::string>{"gamedata001.gd"});
}

}  // namespace save_folder_test
