// The one door to the file system: every form of name, read and written, against a game folder
// that holds links of every kind, a FIFO and case variants; once through openat2 and once through
// the walk that stands for it where it is missing, with the same results.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "core/GxString.h"
#include "platform/os/GxPosixDoor.h"
#include "platform/os/GxPosixFile.h"
#include "platform/os/GxPosixSafeWrite.h"

namespace door_test {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Every entry below the folder (links not followed) with its bytes or its link target.
std::map<std::string, std::string> Snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = fs::relative(it->path(), dir);
        if (it->is_symlink()) out[rel.string()] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) out[rel.string()] = ReadAll(it->path());
        else out[rel.string()] = "<other>";
    }
    return out;
}

class Door : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/gx_door_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Root = tmpl;
        m_Game = m_Root / "game";
        m_Outside = m_Root / "outside";
        fs::create_directories(m_Game / "sub");
        fs::create_directories(m_Game / "mixed");
        fs::create_directories(m_Outside);
        Put(m_Outside / "secret.txt", "secret");
        Put(m_Game / "file.txt", "in");
        Put(m_Game / "sub" / "inner.txt", "inner");
        Put(m_Game / "sub" / "abs.txt", "abs");
        Put(m_Game / "mixed" / "in.txt", "mixed");
        fs::create_symlink("sub/inner.txt", m_Game / "inlink");
        fs::create_symlink("sub", m_Game / "dirlink");
        fs::create_symlink("../outside/secret.txt", m_Game / "outlink");
        fs::create_symlink(m_Outside / "secret.txt", m_Game / "abslink");
        fs::create_symlink("../outside", m_Game / "outdir");
        fs::create_symlink("/", m_Game / "root");
        fs::create_symlink("missing.txt", m_Game / "dangling");
        fs::create_symlink("/dev/zero", m_Game / "zero");
        fs::create_symlink("../outside/secret.txt", m_Game / "caselink.txt");
        // A link that sorts before the real folder of the same name in another case.
        fs::create_symlink("../outside", m_Game / "MIXED");
        ASSERT_EQ(mkfifo((m_Game / "fifo").c_str(), 0644), 0);
        m_Cwd = fs::current_path();
        fs::current_path(m_Game);
        GxDoorConfine(m_Game.string());
        GxDoorForceWalk(GetParam());
        m_OutsideBefore = Snapshot(m_Outside);
    }
    void TearDown() override
    {
        GxDoorForceWalk(false);
        GxDoorEndConfinement();
        fs::current_path(m_Cwd);
        fs::remove_all(m_Root);
    }

    fs::path m_Root, m_Game, m_Outside, m_Cwd;
    std::map<std::string, std::string> m_OutsideBefore;
};

// Reads the whole file through the file layer's open, or "<none>".
std::string ReadThroughDoor(const std::string& name)
{
    GxPosixFileInfo info;
    bool exists = false;
    const int fd = GxPosixOpenRead(GxUtf8ToWide(name), &info, &exists);
    if (fd < 0) return "<none>";
    std::string bytes(static_cast<size_t>(info.size), '\0');
    bytes.resize(GxPosixReadAt(fd, bytes.data(), static_cast<uint32_t>(bytes.size()), 0));
    GxPosixClose(fd);
    return bytes;
}

bool WriteThroughDoor(const std::string& name)
{
    const int fd = GxPosixOpenWrite(GxPosixWriteTarget(GxUtf8ToWide(name)), GxPosixWriteMode::Replace);
    if (fd < 0) return false;
    const bool ok = write(fd, "W", 1) == 1;
    GxPosixClose(fd);
    return ok;
}

TEST_P(Door, EveryNameFormReadAndWritten)
{
    const std::string game = m_Game.string(), outside = m_Outside.string();
    struct Case
    {
        std::string name;
        const char* read;  // the bytes read, or "<none>"
        bool written;
        const char* writtenAs;  // where a write lands below the game folder (null: as named)
    };
    const Case cases[] = {
        {"file.txt", "in", true, nullptr},
        {"../outside/secret.txt", "<none>", false, nullptr},
        {"sub/../../outside/secret.txt", "<none>", false, nullptr},
        {game + "/sub/abs.txt", "abs", true, "sub/abs.txt"},
        {outside + "/secret.txt", "<none>", false, nullptr},
        {outside + "/new.txt", "<none>", false, nullptr},
        {game + "/root" + outside + "/secret.txt", "<none>", false, nullptr},
        {game + "/root" + outside + "/made.txt", "<none>", false, nullptr},
        {"dirlink/inner.txt", "inner", false, nullptr},
        {"dirlink/new.txt", "<none>", false, nullptr},
        {"outdir/secret.txt", "<none>", false, nullptr},
        {"outdir/new.txt", "<none>", false, nullptr},
        {"inlink", "inner", false, nullptr},
        {"outlink", "<none>", false, nullptr},
        {"abslink", "<none>", false, nullptr},
        {"zero", "<none>", false, nullptr},
        {"dangling", "<none>", false, nullptr},
        {"dirlink", "<none>", false, nullptr},
        {"fifo", "<none>", false, nullptr},
        // The case variant is a link: a read finds nothing beneath the root, a write makes its
        // own file rather than go through it.
        {"CaseLink.txt", "<none>", true, "CaseLink.txt"},
        // Two variants of a folder: the link (first byte-wise) is passed over for the real one.
        {"Mixed/in.txt", "mixed", true, "mixed/in.txt"},
        {"Mixed/new.txt", "<none>", true, "mixed/new.txt"},
        {"SUB/INNER.TXT", "inner", true, "sub/inner.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadThroughDoor(c.name), c.read);
        const std::string before = c.writtenAs ? ReadAll(m_Game / c.writtenAs) : std::string();
        EXPECT_EQ(WriteThroughDoor(c.name), c.written);
        if (c.written) {
            EXPECT_EQ(ReadAll(m_Game / (c.writtenAs ? c.writtenAs : c.name)), "W");
        }
        (void)before;
    }
    EXPECT_EQ(Snapshot(m_Outside), m_OutsideBefore);
    // No link in the game folder was replaced or followed to make something.
    EXPECT_TRUE(fs::is_symlink(m_Game / "caselink.txt"));
    EXPECT_TRUE(fs::is_symlink(m_Game / "MIXED"));
    EXPECT_FALSE(fs::exists(m_Game / "missing.txt"));
    EXPECT_FALSE(fs::exists(m_Game / "sub" / "new.txt"));
}

// Renames, removals, folders made and folder listings take the same road: none passes a link.
TEST_P(Door, RenamesRemovalsAndFoldersStayBeneath)
{
    EXPECT_FALSE(GxPosixRename("outdir/secret.txt", "taken.txt"));
    EXPECT_FALSE(GxPosixRename("file.txt", "outdir/file.txt"));
    EXPECT_FALSE(GxPosixRemove("outdir/secret.txt"));
    EXPECT_FALSE(GxPosixRemove((m_Outside / "secret.txt").string()));
    EXPECT_FALSE(GxPosixCreateDirectory(u"outdir/made"));
    EXPECT_FALSE(GxPosixCreateParentFolders("outdir/a/b.txt"));
    std::string folder;
    std::vector<std::string> names;
    EXPECT_FALSE(GxPosixListFiles(u"outdir", folder, names));
    // A link itself is renamed or removed as the link.
    EXPECT_TRUE(GxPosixRename("outlink", "moved"));
    EXPECT_TRUE(fs::is_symlink(m_Game / "moved"));
    EXPECT_TRUE(GxPosixRemove("moved"));
    EXPECT_TRUE(GxPosixRename("file.txt", "sub/file.txt"));
    EXPECT_EQ(ReadAll(m_Game / "sub" / "file.txt"), "in");
    EXPECT_TRUE(GxPosixCreateParentFolders("made/deeper/x.txt"));
    EXPECT_TRUE(fs::is_directory(m_Game / "made" / "deeper"));
    EXPECT_EQ(Snapshot(m_Outside), m_OutsideBefore);
}

// openat2 and the walk give the same answer for every name, read and write.
TEST(DoorWalk, MatchesOpenat2)
{
    char tmpl[] = "/tmp/gx_doorwalk_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl, game = root / "game";
    fs::create_directories(game / "a" / "b");
    fs::create_directories(root / "outside");
    Put(game / "a" / "b" / "f", "f");
    Put(root / "outside" / "o", "o");
    fs::create_symlink("b", game / "a" / "lb");
    fs::create_symlink("../a/b/f", game / "a" / "lf");
    fs::create_symlink("../../outside/o", game / "a" / "lo");
    fs::create_symlink("lo", game / "a" / "chain");
    fs::create_symlink("loop2", game / "loop1");
    fs::create_symlink("loop1", game / "loop2");
    fs::create_symlink("/etc/passwd", game / "abs");
    const int rootFd = open(game.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(rootFd, 0);
    // Names at the system's bounds: components of 255 bytes (the most a name may hold) and 256,
    // and folders so deep that their names pass PATH_MAX, which openat2 never takes and the walk
    // could reach one component at a time.
    const std::string c255(255, 'c'), c256(256, 'c');
    ASSERT_EQ(mkdirat(rootFd, c255.c_str(), 0755), 0);
    std::string deep;  // 20 folders of 255 bytes below the root: 5119 bytes
    {
        int at = dup(rootFd);
        for (int i = 0; i < 20; ++i) {
            const std::string comp(255, static_cast<char>('a' + i));
            ASSERT_EQ(mkdirat(at, comp.c_str(), 0755), 0);
            const int next = openat(at, comp.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            close(at);
            ASSERT_GE(next, 0);
            at = next;
            deep += (deep.empty() ? "" : "/") + comp;
        }
        close(at);
    }
    const std::string name4095 = deep.substr(0, 4095);  // 15 folders and a 255-byte last name
    const std::string name4097 = name4095 + "/x";
    std::string missing5000, missing20018;
    while (missing5000.size() < 5000) missing5000 += "nothing/";
    missing5000.resize(5000);
    while (missing20018.size() < 20018) missing20018 += c255 + "/";
    missing20018.resize(20018);
    const std::string names[] = {"a/b/f", "a/lb/f", "a/lf", "a/lo", "a/chain", "loop1", "abs", "..", "a/../a/b/f",
                                 "a/../../outside/o", "a/b/../../../x", "a/lb/../b/f", "a/lb", "a", "", "nothing",
                                 "a/nothing/f", "a/b/f/g", "/etc/passwd", "a/b/new",
                                 // A trailing "/" names a folder: a file, a link to one or a FIFO
                                 // is not one.
                                 "a/b/f/", "a/b/", "a/lb/", "a/lf/", "a/lo/", "nothing/", "a/b/new/", "a//b//",
                                 c255, c255 + "/", c256, "a/" + c256, c255 + "/x", name4095, name4095 + "/",
                                 name4097, deep, missing5000, missing20018};
    for (const std::string& name : names) {
        for (const bool write : {false, true}) {
            for (const int flags : {O_PATH, O_RDONLY | O_NONBLOCK, O_WRONLY | O_CREAT}) {
                if ((flags & O_CREAT) && !write) continue;
                SCOPED_TRACE(name.substr(0, 80) + " (" + std::to_string(name.size()) + " bytes)" +
                             (write ? " write" : " read") + " flags " + std::to_string(flags));
                GxDoorForceWalk(false);
                errno = 0;
                const int a = GxDoorOpenAt(rootFd, name, flags, 0, write);
                const int errA = a < 0 ? errno : 0;
                struct stat stA{};
                if (a >= 0) fstat(a, &stA);
                GxDoorForceWalk(true);
                errno = 0;
                const int b = GxDoorOpenAt(rootFd, name, flags, 0, write);
                const int errB = b < 0 ? errno : 0;
                struct stat stB{};
                if (b >= 0) fstat(b, &stB);
                EXPECT_EQ(a >= 0, b >= 0);
                EXPECT_EQ(errA, errB);
                if (a >= 0 && b >= 0) {
                    EXPECT_EQ(stA.st_ino, stB.st_ino);
                }
                if (a >= 0) close(a);
                if (b >= 0) close(b);
                // A name made by the first road is made again by the second.
                if ((flags & O_CREAT) && a >= 0 && b >= 0 && stA.st_size == 0) unlinkat(rootFd, name.c_str(), 0);
            }
        }
    }
    // The 4095-byte name is there by both roads; the deeper ones by neither.
    for (const bool walk : {false, true}) {
        GxDoorForceWalk(walk);
        const int fd = GxDoorOpenAt(rootFd, name4095, O_PATH | O_DIRECTORY, 0, false);
        EXPECT_GE(fd, 0) << walk;
        if (fd >= 0) close(fd);
        EXPECT_LT(GxDoorOpenAt(rootFd, deep, O_PATH, 0, false), 0);
        EXPECT_EQ(errno, ENAMETOOLONG);
    }
    GxDoorForceWalk(false);
    // Creation refuses a dangling link and makes a new name, by either road.
    for (const bool walk : {false, true}) {
        GxDoorForceWalk(walk);
        fs::create_symlink("../outside/new", game / "dl");
        EXPECT_LT(GxDoorOpenAt(rootFd, "dl", O_WRONLY | O_CREAT, 0644, true), 0);
        EXPECT_EQ(errno, ELOOP);
        const int made = GxDoorOpenAt(rootFd, "a/made", O_WRONLY | O_CREAT | O_EXCL, 0644, true);
        EXPECT_GE(made, 0);
        if (made >= 0) close(made);
        fs::remove(game / "a" / "made");
        fs::remove(game / "dl");
    }
    GxDoorForceWalk(false);
    EXPECT_FALSE(fs::exists(root / "outside" / "new"));
    close(rootFd);
    fs::remove_all(root);
}

// The save folder: one inside the game folder reached through a link is refused; the player's
// own folder elsewhere may be a link, followed once, and nothing below it is.
TEST(DoorRoots, SaveFolderInsideTheGameIsNeverALinkThePlayersMayBe)
{
    char tmpl[] = "/tmp/gx_doorroot_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl, game = root / "game", docs = root / "docs", moved = root / "otherdisk" / "saves",
                   outside = root / "outside";
    fs::create_directories(game / "real");
    fs::create_directories(docs);
    fs::create_directories(moved);
    fs::create_directories(outside);
    fs::create_symlink(outside, game / "SAVE");
    fs::create_symlink("../outside", game / "real" / "inner");
    fs::create_symlink(moved, docs / "GAME_SAVE");
    fs::create_symlink(outside, moved / "away");
    const fs::path cwd = fs::current_path();
    fs::current_path(game);
    GxDoorConfine(game.string());
    const int inGame = GxDoorAddRoot((game / "SAVE").string());
    EXPECT_TRUE(inGame == ELOOP || inGame == EXDEV) << inGame;
    const int middle = GxDoorAddRoot((game / "real" / "inner" / "x").string());
    EXPECT_TRUE(middle == ELOOP || middle == EXDEV) << middle;
    ASSERT_EQ(GxDoorAddRoot((docs / "GAME_SAVE").string()), 0);
    const int fd = GxPosixOpenWrite((docs / "GAME_SAVE" / "userconf.dat").string(), GxPosixWriteMode::Replace);
    ASSERT_GE(fd, 0);
    GxPosixClose(fd);
    EXPECT_TRUE(fs::is_regular_file(moved / "userconf.dat"));
    EXPECT_LT(GxPosixOpenWrite((docs / "GAME_SAVE" / "away" / "x").string(), GxPosixWriteMode::Replace), 0);
    EXPECT_EQ(ReadThroughDoor((docs / "GAME_SAVE" / "away" / "x").string()), "<none>");
    // Beside the roots, nothing absolute is taken.
    EXPECT_LT(GxPosixOpenWrite((docs / "other.txt").string(), GxPosixWriteMode::Replace), 0);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(docs / "other.txt"));
    GxDoorEndConfinement();
    fs::current_path(cwd);
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Roads, Door, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Walk" : "Openat2"; });

}  // namespace door_test
