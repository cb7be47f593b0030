// The record of the files the engine made in its save folder: every write, rename and removal
// through the door in a watched folder changes only what the record names, or a name that is
// not there (recorded first); the record reads back after every kind of end a run may have
// (cut short, damaged, naming files that are gone, a link in its place).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/os/GxPosixMadeFiles.h"
#include "platform/os/GxPosixSafeWrite.h"

namespace made_files_test {

namespace fs = std::filesystem;

std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::set<std::string> Names(const std::vector<std::string>& v) { return std::set<std::string>(v.begin(), v.end()); }

// The whole file written as the atomic writer does: a temporary file beside it, renamed over it.
bool Replace(const fs::path& target, const std::string& bytes)
{
    std::string temp;
    const int fd = GxPosixCreateTempBeside(target.string(), temp);
    if (fd < 0) return false;
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (written && GxPosixRename(temp, target.string())) return true;
    const int saved = errno;
    GxPosixRemove(temp);
    errno = saved;
    return false;
}

bool Append(const fs::path& target, const std::string& bytes)
{
    const int fd = GxPosixOpenWrite(target.string(), GxPosixWriteMode::Append);
    if (fd < 0) return false;
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return written;
}

class MadeFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/gx_madefiles_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Dir = tmpl;
        m_Save = m_Dir / "save";
        fs::create_directories(m_Save);
    }
    void TearDown() override
    {
        GxMadeFilesStop();
        GxPosixSetFsync(nullptr);
        fs::remove_all(m_Dir);
    }

    GxMadeFilesRecord ReadRecord(std::vector<std::string>& names) const
    {
        return GxMadeFilesRead(m_Save.string(), names);
    }
    // The names on disk, as the next start reads them.
    std::set<std::string> Recorded() const
    {
        std::vector<std::string> names;
        EXPECT_EQ(ReadRecord(names), GxMadeFilesRecord::Own);
        return Names(names);
    }
    // What the folder holds besides the record: name -> bytes.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(m_Save)) {
            const std::string name = e.path().filename().string();
            if (name != kGxMadeFilesRecordName) files[name] = e.is_symlink() ? "-> link" : Read(e.path());
        }
        return files;
    }
    fs::path Record() const { return m_Save / std::string(kGxMadeFilesRecordName); }

    fs::path m_Dir;
    fs::path m_Save;
};

// Another program's files stand in the folder when it is taken: each kind of change the engine
// makes (append, replace by rename, remove, move aside, empty in place) is refused on every one
// of them, by content or name, and they keep their bytes; the engine's own names are made and
// changed freely, and the record on disk says which they are.
TEST_F(MadeFilesTest, OnlyWhatTheRecordNamesIsChanged)
{
    const std::map<std::string, std::string> others = {
        {"error.log", std::string("\xFF\xFEx\0\r\0\n\0", 8)},
        {"gamedata001.gd", "another game's save"},
        {"thumb001.png", "\x89PNG\r\n\x1A\n a photo"},
        {"gamedata003.gd.tmpAbC123", "half of another's"},
    };
    for (const auto& [name, bytes] : others) Write(m_Save / name, bytes);
    ASSERT_EQ(GxMadeFilesWatch(m_Save.string(), {}), 0);
    EXPECT_TRUE(Recorded().empty());

    for (const auto& [name, bytes] : others) {
        SCOPED_TRACE(name);
        const fs::path file = m_Save / name;
        errno = 0;
        EXPECT_FALSE(Append(file, "more"));
        EXPECT_EQ(errno, EPERM);
        EXPECT_TRUE(GxMadeFilesLastRefused());
        EXPECT_LT(GxPosixOpenWrite(file.string(), GxPosixWriteMode::Replace), 0);
        EXPECT_FALSE(Replace(file, "replaced"));
        EXPECT_FALSE(GxPosixRemove(file.string()));
        EXPECT_EQ(errno, EPERM);
        EXPECT_FALSE(GxPosixRename(file.string(), (m_Save / "aside").string()));
        EXPECT_LT(GxPosixOpenWrite(file.string(), GxPosixWriteMode::CreateNew), 0);
        EXPECT_EQ(errno, EEXIST);
    }
    // No temporary file was left, nothing was added, nothing changed.
    EXPECT_EQ(Files(), others);
    EXPECT_TRUE(Recorded().empty());

    // The engine's own: made, appended to, replaced, moved aside, removed.
    ASSERT_TRUE(Append(m_Save / "debug.log", "one"));
    ASSERT_TRUE(Append(m_Save / "debug.log", "two"));
    ASSERT_TRUE(Replace(m_Save / "gamedata002.gd", "first"));
    ASSERT_TRUE(Replace(m_Save / "gamedata002.gd", "second"));
    ASSERT_TRUE(Replace(m_Save / "permanent.dat", "kept"));
    ASSERT_TRUE(GxPosixRename((m_Save / "permanent.dat").string(), (m_Save / "permanent.dat.bak").string()));
    ASSERT_TRUE(Replace(m_Save / "userconf.dat", "options"));
    ASSERT_TRUE(GxPosixRemove((m_Save / "userconf.dat").string()));
    EXPECT_FALSE(GxMadeFilesLastRefused());
    EXPECT_EQ(Read(m_Save / "debug.log"), "onetwo");
    EXPECT_EQ(Read(m_Save / "gamedata002.gd"), "second");
    EXPECT_EQ(Recorded(), (std::set<std::string>{"debug.log", "gamedata002.gd", "permanent.dat.bak"}));
    EXPECT_EQ(Names(GxMadeFilesNames()), Recorded());
    for (const auto& [name, bytes] : others) EXPECT_EQ(Read(m_Save / name), bytes) << name;

    // The record itself is nobody's to write through the door.
    EXPECT_LT(GxPosixOpenWrite(Record().string(), GxPosixWriteMode::Append), 0);
    EXPECT_FALSE(GxPosixRemove(Record().string()));
    EXPECT_TRUE(GxMadeFilesLastRefused());
    // A folder below the save folder is not the record's: its writers make only new files.
    fs::create_directories(m_Save / "dump");
    Write(m_Save / "dump" / "x.txt", "old");
    EXPECT_TRUE(Append(m_Save / "dump" / "x.txt", "+"));
    EXPECT_FALSE(Recorded().count("x.txt"));
}

// The start of a later run: what the record names is the engine's again, and another program's
// file is still not, even one that appeared under a name the record named once.
TEST_F(MadeFilesTest, TheRecordReadsBackAtTheNextStart)
{
    ASSERT_EQ(GxMadeFilesWatch(m_Save.string(), {}), 0);
    ASSERT_TRUE(Replace(m_Save / "gamedata001.gd", "mine"));
    ASSERT_TRUE(Replace(m_Save / "gamedata002.gd", "mine too"));
    ASSERT_TRUE(Append(m_Save / "error.log", "line"));
    GxMadeFilesStop();

    std::vector<std::string> names;
    ASSERT_EQ(ReadRecord(names), GxMadeFilesRecord::Own);
    EXPECT_EQ(Names(names), (std::set<std::string>{"error.log", "gamedata001.gd", "gamedata002.gd"}));
    // Between the runs the player removed a save and another program wrote a file of its name.
    fs::remove(m_Save / "gamedata002.gd");
    ASSERT_EQ(GxMadeFilesWatch(m_Save.string(), names), 0);
    EXPECT_EQ(Recorded(), (std::set<std::string>{"error.log", "gamedata001.gd"})) << "a name whose file is gone";
    Write(m_Save / "gamedata002.gd", "another's");
    EXPECT_FALSE(Replace(m_Save / "gamedata002.gd", "mine again"));
    EXPECT_EQ(Read(m_Save / "gamedata002.gd"), "another's");
    EXPECT_TRUE(Replace(m_Save / "gamedata001.gd", "mine again"));
    EXPECT_TRUE(Append(m_Save / "error.log", "+"));
    EXPECT_EQ(Read(m_Save / "error.log"), "line+");
}

// What a run may leave of the record: the next start reads each, and the record after the
// watch reads whole again with what it should name.
TEST_F(MadeFilesTest, ARecordCutShortDamagedOrNotTheEnginesReadsAsWhatItIs)
{
    std::vector<std::string> names;
    EXPECT_EQ(ReadRecord(names), GxMadeFilesRecord::Missing);
    ASSERT_EQ(GxMadeFilesWatch(m_Save.string(), {}), 0);
    ASSERT_TRUE(Replace(m_Save / "gamedata001.gd", "mine"));
    GxMadeFilesStop();
    const std::string whole = Read(Record());
    const std::string head = whole.substr(0, whole.find('\n') + 1);
    ASSERT_FALSE(head.empty());

    struct Case
    {
        const char* label;
        std::string bytes;
        GxMadeFilesRecord read;
        std::set<std::string> names;  // what an Own one names
    };
    const Case cases[] = {
        // Killed while it was first made, at any byte of its head.
        {"empty", "", GxMadeFilesRecord::Damaged, {}},
        {"cut in its head", head.substr(0, head.size() / 2), GxMadeFilesRecord::Damaged, {}},
        // Killed while a line was appended: the half line was never acted on.
        {"last line cut", head + "+gamedata001.gd\n+thumb0", GxMadeFilesRecord::Own, {"gamedata001.gd"}},
        {"struck", head + "+a.gd\n+b.gd\n-a.gd\n", GxMadeFilesRecord::Own, {"b.gd"}},
        {"a line it never writes", head + "+a.gd\nrm -rf\n", GxMadeFilesRecord::Damaged, {}},
        {"a name with a folder", head + "+../a.gd\n", GxMadeFilesRecord::Damaged, {}},
        {"past its bound", head + std::string(2u << 20, '#'), GxMadeFilesRecord::Damaged, {}},
        {"another program's", "files I like\n", GxMadeFilesRecord::Foreign, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Write(Record(), c.bytes);
        EXPECT_EQ(ReadRecord(names), c.read);
        if (c.read == GxMadeFilesRecord::Own) {
            EXPECT_EQ(Names(names), c.names);
        }
        if (c.read == GxMadeFilesRecord::Foreign) {
            EXPECT_EQ(GxMadeFilesWatch(m_Save.string(), {"gamedata001.gd"}), EEXIST);
            EXPECT_FALSE(GxMadeFilesWatching());
            EXPECT_EQ(Read(Record()), c.bytes) << "another program's file at the record's name was written";
            continue;
        }
        // The caller names what it found to be the engine's (a damaged record names nothing).
        ASSERT_EQ(GxMadeFilesWatch(m_Save.string(), {"gamedata001.gd"}), 0);
        EXPECT_EQ(Recorded(), (std::set<std::string>{"gamedata001.gd"}));
        EXPECT_EQ(Read(Record()).compare(0, head.size(), head), 0);
        // Appended after a cut line, a line stands whole.
        ASSERT_TRUE(Replace(m_Save / "gamedata002.gd", "x"));
        EXPECT_EQ(Recorded(), (std::set<std::string>{"gamedata001.gd", "gamedata002.gd"}));
        ASSERT_TRUE(GxPosixRemove((m_Save / "gamedata002.gd").string()));
        GxMadeFilesStop();
    }
    // Only the save and the record: nothing of the record's own rewrites is left.
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"gamedata001.gd", "mine"}}));
}

// A link or a folder in place of the record is not the record: the folder is not watched, and
// neither the link nor what it leads to is touched.
TEST_F(MadeFilesTest, ALinkInPlaceOfTheRecordIsNotFollowedOrReplaced)
{
    Write(m_Dir / "outside", "outside bytes");
    fs::create_symlink(m_Dir / "outside", Record());
    std::vector<std::string> names;
    EXPECT_EQ(ReadRecord(names), GxMadeFilesRecord::Foreign);
    EXPECT_EQ(GxMadeFilesWatch(m_Save.string(), {}), EEXIST);
    EXPECT_TRUE(fs::is_symlink(Record()));
    EXPECT_EQ(Read(m_Dir / "outside"), "outside bytes");
    // A link to nothing, and a folder.
    fs::remove(Record());
    fs::create_symlink(m_Dir / "nothing", Record());
    EXPECT_EQ(ReadRecord(names), GxMadeFilesRecord::Foreign);
    EXPECT_FALSE(fs::exists(m_Dir / "nothing"));
    fs::remove(Record());
    fs::create_directories(Record());
    EXPECT_EQ(ReadRecord(names), GxMadeFilesRecord::Foreign);
    EXPECT_EQ(GxMadeFilesWatch(m_Save.string(), {}), EEXIST);
    EXPECT_TRUE(fs::is_directory(Record()));
}

// Killed while the record was rewritten: the next start removes the rewrite's temporary file,
// which the record named; one it does not name is another's and stays.
TEST_F(MadeFilesTest, TheRecordsOwnLeftoverGoesAndAnothersStays)
{
    ASSERT_EQ(GxMadeFilesWatch(m_Save.string(), {}), 0);
    GxMadeFilesStop();
    const std::string left = std::string(kGxMadeFilesRecordName) + ".tmpK1ll3d";
    const std::string others = std::string(kGxMadeFilesRecordName) + ".tmpN0tM1n";
    Write(m_Save / left, "half a record");
    Write(m_Save / others, "another's");
    std::ofstream(Record(), std::ios::app) << "+" << left << "\n";
    std::vector<std::string> names;
    ASSERT_EQ(ReadRecord(names), GxMadeFilesRecord::Own);
    ASSERT_EQ(GxMadeFilesWatch(m_Save.string(), names), 0);
    EXPECT_FALSE(fs::exists(m_Save / left));
    EXPECT_EQ(Read(m_Save / others), "another's");
    EXPECT_TRUE(Recorded().empty());
}

// A run that saves for hours appends two lines a write: the record is rewritten as it grows, and
// reads back with what stands.
TEST_F(MadeFilesTest, TheRecordStaysSmallThroughManyWrites)
{
    // Each write is synced; what is measured here is the size, not the disk.
    GxPosixSetFsync([](int) { return 0; });
    ASSERT_EQ(GxMadeFilesWatch(m_Save.string(), {}), 0);
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(Replace(m_Save / "permanent.dat", std::to_string(i))) << i;
    EXPECT_LT(fs::file_size(Record()), 80u * 1024);
    EXPECT_EQ(Recorded(), (std::set<std::string>{"permanent.dat"}));
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"permanent.dat", "1999"}}));
}

// The save folder removed while the game runs: the next write makes it again, and the new
// folder, the engine's, has its record naming what is made in it.
TEST_F(MadeFilesTest, AFolderMadeAgainHasARecordOfItsOwn)
{
    Write(m_Save / "holiday.jpg", "a photo");
    ASSERT_EQ(GxMadeFilesWatch(m_Save.string(), {}), 0);
    ASSERT_TRUE(Replace(m_Save / "gamedata001.gd", "mine"));
    fs::remove_all(m_Save);
    const fs::path again = m_Save / "gamedata002.gd";
    std::string temp;
    int fd = GxPosixCreateTempBeside(again.string(), temp);
    ASSERT_LT(fd, 0);
    ASSERT_EQ(errno, ENOENT);
    ASSERT_TRUE(GxPosixCreateParentFolders(again.string()));
    ASSERT_TRUE(Replace(again, "mine, anew"));
    EXPECT_EQ(Recorded(), (std::set<std::string>{"gamedata002.gd"}));
    // A file another program put in the new folder is its own.
    Write(m_Save / "gamedata003.gd", "another's");
    EXPECT_FALSE(Replace(m_Save / "gamedata003.gd", "mine"));
    EXPECT_EQ(Read(m_Save / "gamedata003.gd"), "another's");
}

// A record that cannot be written (the disk refuses its sync): the folder is watched all the
// same; the files the record names are written, and nothing new is made, since it could not be
// recorded. A record that cannot be rewritten at the start is appended to as it stands.
TEST_F(MadeFilesTest, ARecordThatCannotBeWrittenLetsNothingNewBeMade)
{
    Write(m_Save / "userconf.dat", "options");
    GxPosixSetFsync([](int) {
        errno = EIO;
        return -1;
    });
    EXPECT_EQ(GxMadeFilesWatch(m_Save.string(), {"userconf.dat"}), EIO);
    EXPECT_TRUE(GxMadeFilesWatching());
    GxPosixSetFsync(nullptr);
    EXPECT_TRUE(Append(m_Save / "userconf.dat", "+")) << "a file it names";
    errno = 0;
    EXPECT_LT(GxPosixOpenWrite((m_Save / "error.log").string(), GxPosixWriteMode::Append), 0);
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(GxMadeFilesLastRefused());
    EXPECT_FALSE(fs::exists(m_Save / "error.log"));
    GxMadeFilesStop();

    // Written whole now, read at a start whose rewrite the disk refuses.
    ASSERT_EQ(GxMadeFilesWatch(m_Save.string(), {"userconf.dat"}), 0);
    GxMadeFilesStop();
    std::vector<std::string> names;
    ASSERT_EQ(ReadRecord(names), GxMadeFilesRecord::Own);
    GxPosixSetFsync([](int) {
        errno = EIO;
        return -1;
    });
    EXPECT_EQ(GxMadeFilesWatch(m_Save.string(), names), 0);
    EXPECT_LT(GxPosixOpenWrite((m_Save / "error.log").string(), GxPosixWriteMode::Append), 0);
    EXPECT_EQ(errno, EIO);
    GxPosixSetFsync(nullptr);
    EXPECT_TRUE(Append(m_Save / "error.log", "line")) << "recorded in the record as it stood";
    EXPECT_EQ(Recorded(), (std::set<std::string>{"error.log", "userconf.dat"}));
    EXPECT_EQ(Files().size(), 2u) << "nothing of a rewrite was left";
}

}  // namespace made_files_test
