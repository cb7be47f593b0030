// The record of the files the engine made in its save folder: every write, rename and removal
// through the door in a watched folder changes only what the record names, or a name that is
// not there (recorded first); the record reads back after every kind of end a run may have
// (cut short, damaged, naming files that are gone, a link in its place).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    std::string crlfHead = head;
    crlfHead.insert(crlfHead.size() - 1, "\r");
    // Whole lines up to the bound, then one that passes it.
    std::string full = head;
    while (full.size() < (1u << 20) - 40) full += "+a.gd\n";
    full += "+last-within.gd\n";
    const size_t beforePast = full.size();
    full += std::string((1u << 20) + 10 - beforePast, 'x') + "\n+past.gd\n";

    struct Case
    {
        const char* label;
        std::string bytes;
        GxMadeFilesRecord read;
        std::set<std::string> names;  // what it names
    };
    const Case cases[] = {
        // Killed while it was first made, at any byte of its head.
        {"empty", "", GxMadeFilesRecord::Damaged, {}},
        {"cut in its head", head.substr(0, head.size() / 2), GxMadeFilesRecord::Damaged, {}},
        // Killed while a line was appended: the half line was never acted on.
        {"last line cut", head + "+gamedata001.gd\n+thumb0", GxMadeFilesRecord::Own, {"gamedata001.gd"}},
        {"struck", head + "+a.gd\n+b.gd\n-a.gd\n", GxMadeFilesRecord::Own, {"b.gd"}},
        // Changed by another hand: the whole good lines stay, the rest goes.
        {"a line it never writes", head + "+a.gd\nrm -rf\n+b.gd\n", GxMadeFilesRecord::Damaged, {"a.gd", "b.gd"}},
        {"a name with a folder", head + "+../a.gd\n+/etc/passwd\n+c.gd\n", GxMadeFilesRecord::Damaged, {"c.gd"}},
        {"CR LF and a signature", "\xEF\xBB\xBF" + crlfHead + "+a.gd\r\n+b.gd\r\n-a.gd\r\n", GxMadeFilesRecord::Damaged,
         {"b.gd"}},
        {"past its bound", full, GxMadeFilesRecord::Damaged, {"a.gd", "last-within.gd"}},
        {"another program's", "files I like\n", GxMadeFilesRecord::Unreadable, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Write(Record(), c.bytes);
        EXPECT_EQ(ReadRecord(names), c.read);
        EXPECT_EQ(Names(names), c.names);
        if (c.read == GxMadeFilesRecord::Unreadable) {
            // Watched for this run only: nothing is written at the record's name, another's file
            // stays another's, and a new one can be made.
            Write(m_Save / "theirs.gd", "theirs");
            EXPECT_EQ(GxMadeFilesWatch(m_Save.string(), {"gamedata001.gd"}), EEXIST);
            EXPECT_TRUE(GxMadeFilesWatching());
            EXPECT_FALSE(Replace(m_Save / "theirs.gd", "x"));
            EXPECT_TRUE(Replace(m_Save / "gamedata001.gd", "mine"));
            EXPECT_TRUE(Replace(m_Save / "gamedata002.gd", "x"));
            EXPECT_TRUE(Replace(m_Save / "gamedata002.gd", "y"));
            EXPECT_TRUE(GxPosixRemove((m_Save / "gamedata002.gd").string()));
            EXPECT_EQ(Read(Record()), c.bytes) << "the unreadable record was written";
            EXPECT_EQ(Read(m_Save / "theirs.gd"), "theirs");
            GxMadeFilesStop();
            fs::remove(m_Save / "theirs.gd");
            continue;
        }
        // The caller names what it found to be the engine's, beside what the record held whole.
        std::vector<std::string> given = names;
        given.push_back("gamedata001.gd");
        ASSERT_EQ(GxMadeFilesWatch(m_Save.string(), given), 0);
        EXPECT_EQ(Recorded(), (std::set<std::string>{"gamedata001.gd"})) << "names whose files are not there stay";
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

// A link or a folder in place of the record does not read: the folder is watched for this run
// only, and neither the link nor what it leads to is touched.
TEST_F(MadeFilesTest, ALinkInPlaceOfTheRecordIsNotFollowedOrReplaced)
{
    Write(m_Dir / "outside", "outside bytes");
    fs::create_symlink(m_Dir / "outside", Record());
    std::vector<std::string> names;
    EXPECT_EQ(ReadRecord(names), GxMadeFilesRecord::Unreadable);
    EXPECT_EQ(GxMadeFilesWatch(m_Save.string(), {}), EEXIST);
    ASSERT_TRUE(Replace(m_Save / "gamedata001.gd", "mine"));
    GxMadeFilesStop();
    EXPECT_TRUE(fs::is_symlink(Record()));
    EXPECT_EQ(Read(m_Dir / "outside"), "outside bytes");
    // A link to nothing, and a folder.
    fs::remove(Record());
    fs::create_symlink(m_Dir / "nothing", Record());
    EXPECT_EQ(ReadRecord(names), GxMadeFilesRecord::Unreadable);
    EXPECT_EQ(GxMadeFilesWatch(m_Save.string(), {}), EEXIST);
    GxMadeFilesStop();
    EXPECT_FALSE(fs::exists(m_Dir / "nothing"));
    fs::remove(Record());
    fs::create_directories(Record());
    EXPECT_EQ(ReadRecord(names), GxMadeFilesRecord::Unreadable);
    EXPECT_EQ(GxMadeFilesWatch(m_Save.string(), {}), EEXIST);
    EXPECT_TRUE(fs::is_directory(Record()));
}

// A file the record does not name is changed only when the judge takes it by its content: it is
// then recorded; another's stays as it was.
TEST_F(MadeFilesTest, AnUnnamedFileIsTheEnginesOnlyWhenItsContentSaysSo)
{
    ASSERT_EQ(GxMadeFilesWatch(m_Save.string(), {}), 0);
    Write(m_Save / "gamedata002.gd", "OURS copied in");
    Write(m_Save / "gamedata003.gd", "theirs");
    GxMadeFilesSetJudge([](int folderFd, std::string_view leaf, const std::function<bool(std::string_view)>&) {
        return GxMadeFilesReadHead(folderFd, leaf, 4) == "OURS";
    });
    EXPECT_TRUE(Replace(m_Save / "gamedata002.gd", "OURS saved over"));
    EXPECT_FALSE(Replace(m_Save / "gamedata003.gd", "OURS"));
    EXPECT_EQ(errno, EPERM);
    GxMadeFilesSetJudge(nullptr);
    EXPECT_EQ(Read(m_Save / "gamedata002.gd"), "OURS saved over");
    EXPECT_EQ(Read(m_Save / "gamedata003.gd"), "theirs");
    EXPECT_EQ(Recorded(), (std::set<std::string>{"gamedata002.gd"}));
}

// A second process of the engine on the same folder (two games sharing it): its start rewrites
// the record, and each goes on making files; neither drops a name of the other's, and each
// changes what the other made.
TEST_F(MadeFilesTest, TwoProcessesOnOneFolderKeepEachOthersNames)
{
    ASSERT_EQ(GxMadeFilesWatch(m_Save.string(), {}), 0);
    ASSERT_TRUE(Replace(m_Save / "first-a.gd", "1"));
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The second: it starts (a rewrite), makes its file, then waits while the first makes
        // another, and changes the first's files.
        char c = 0;
        std::vector<std::string> names;
        bool ok = GxMadeFilesRead(m_Save.string(), names) == GxMadeFilesRecord::Own &&
                  GxMadeFilesWatch(m_Save.string(), names) == 0 && Replace(m_Save / "second.gd", "2");
        ok = write(toParent[1], "s", 1) == 1 && ok;
        ok = read(toChild[0], &c, 1) == 1 && ok;
        ok = ok && Replace(m_Save / "first-b.gd", "2 over 1") && Replace(m_Save / "first-a.gd", "2 over 1");
        _exit(ok ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    // After the second's rewrite: the first's appends go to the record at its name.
    ASSERT_TRUE(Replace(m_Save / "first-b.gd", "1"));
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second could not change the first's files";
    // And the first changes the second's.
    EXPECT_TRUE(Replace(m_Save / "second.gd", "1 over 2"));
    EXPECT_EQ(Recorded(), (std::set<std::string>{"first-a.gd", "first-b.gd", "second.gd"}));
    GxMadeFilesStop();
    std::vector<std::string> names;
    ASSERT_EQ(ReadRecord(names), GxMadeFilesRecord::Own);
    ASSERT_EQ(GxMadeFilesWatch(m_Save.string(), names), 0);
    EXPECT_EQ(Recorded(), (std::set<std::string>{"first-a.gd", "first-b.gd", "second.gd"}));
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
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
