// The one open by which the engine writes: never through a link at the name, only regular
// files, new temporary files under names that did not exist, a relative folder that leads out
// through a link refused; the save folder's check; cutting a file back to its newest lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/os/GxPosixSafeWrite.h"

namespace safe_write_test {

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

class SafeWriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/gx_safewrite_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Dir = tmpl;
        fs::create_directories(m_Dir / "save");
        fs::create_directories(m_Dir / "outside");
        Write(m_Dir / "outside" / "target", "outside bytes");
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    fs::path m_Dir;
};

struct ModeCase
{
    const char* name;
    GxPosixWriteMode mode;
};

// Every mode: a link at the name (to a file, to nothing, to a folder) is refused as a link and
// nothing it leads to changes; a FIFO or a folder there is refused at once.
TEST_F(SafeWriteTest, NoModeWritesThroughALinkOrIntoAnythingButARegularFile)
{
    const ModeCase modes[] = {{"append", GxPosixWriteMode::Append},
                              {"replace", GxPosixWriteMode::Replace},
                              {"create new", GxPosixWriteMode::CreateNew}};
    for (const ModeCase& m : modes) {
        SCOPED_TRACE(m.name);
        const fs::path link = m_Dir / "save" / "error.log";
        fs::create_symlink(m_Dir / "outside" / "target", link);
        errno = 0;
        EXPECT_EQ(GxPosixOpenWrite(link.string(), m.mode), -1);
        // A new file may not take a name that exists in any form.
        EXPECT_TRUE(m.mode == GxPosixWriteMode::CreateNew ? errno == EEXIST : GxPosixIsLinkRefusal(errno)) << errno;
        EXPECT_EQ(Read(m_Dir / "outside" / "target"), "outside bytes");
        EXPECT_TRUE(fs::is_symlink(link));
        fs::remove(link);

        // A dangling link would otherwise make a file wherever it points.
        fs::create_symlink(m_Dir / "outside" / "made", link);
        EXPECT_EQ(GxPosixOpenWrite(link.string(), m.mode), -1);
        EXPECT_FALSE(fs::exists(m_Dir / "outside" / "made"));
        fs::remove(link);

        ASSERT_EQ(mkfifo(link.c_str(), 0600), 0);
        EXPECT_EQ(GxPosixOpenWrite(link.string(), m.mode), -1);  // returns at once: no reader is waited for
        fs::remove(link);

        fs::create_directory(link);
        EXPECT_EQ(GxPosixOpenWrite(link.string(), m.mode), -1);
        fs::remove(link);
    }
}

TEST_F(SafeWriteTest, RegularFilesAreAppendedReplacedOrMadeNew)
{
    const fs::path file = m_Dir / "save" / "debug.log";
    Write(file, "old");
    int fd = GxPosixOpenWrite(file.string(), GxPosixWriteMode::Append);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "+new", 4), 4);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    close(fd);
    EXPECT_EQ(Read(file), "old+new");

    fd = GxPosixOpenWrite(file.string(), GxPosixWriteMode::Replace);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "x", 1), 1);
    close(fd);
    EXPECT_EQ(Read(file), "x");

    EXPECT_EQ(GxPosixOpenWrite(file.string(), GxPosixWriteMode::CreateNew), -1);
    EXPECT_EQ(errno, EEXIST);
    fd = GxPosixOpenWrite((m_Dir / "save" / "fresh").string(), GxPosixWriteMode::CreateNew);
    ASSERT_GE(fd, 0);
    close(fd);
}

// A relative name's folder may not lead out of the current directory through a link; a link
// that stays inside is the game's own.
TEST_F(SafeWriteTest, ARelativeFolderThatLeadsOutIsRefused)
{
    fs::create_symlink(m_Dir / "outside", m_Dir / "save" / "out");
    fs::create_directories(m_Dir / "save" / "real");
    const fs::path cwd = fs::current_path();
    fs::current_path(m_Dir / "save");
    errno = 0;
    const int out = GxPosixOpenWrite("out/vardump.txt", GxPosixWriteMode::Replace);
    const int outErrno = errno;
    const int up = GxPosixOpenWrite("real/../../outside/x", GxPosixWriteMode::Replace);
    const int in = GxPosixOpenWrite("real/vardump.txt", GxPosixWriteMode::Replace);
    fs::current_path(cwd);
    EXPECT_EQ(out, -1);
    EXPECT_TRUE(GxPosixIsLinkRefusal(outErrno));
    EXPECT_EQ(up, -1);
    EXPECT_GE(in, 0);
    if (in >= 0) close(in);
    EXPECT_FALSE(fs::exists(m_Dir / "outside" / "vardump.txt"));
    EXPECT_FALSE(fs::exists(m_Dir / "outside" / "x"));
}

// Temporary files are new: a link or a leftover under a name is never reused, and a name is
// taken only once however many are made.
TEST_F(SafeWriteTest, TemporaryFilesAreAlwaysNew)
{
    const std::string target = (m_Dir / "save" / "thumb001.png.part").string();
    fs::create_symlink(m_Dir / "outside" / "target", target);
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string temp;
        const int fd = GxPosixCreateTempBeside(target, temp);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, "png", 3), 3);
        close(fd);
        std::string_view of;
        const std::string name = fs::path(temp).filename().string();
        EXPECT_TRUE(GxPosixIsTempBesideName(name, of)) << temp;
        EXPECT_EQ(of, "thumb001.png.part");
        EXPECT_FALSE(fs::is_symlink(temp));
        struct stat st;
        ASSERT_EQ(stat(temp.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        EXPECT_TRUE(names.insert(temp).second) << temp;
    }
    EXPECT_EQ(Read(m_Dir / "outside" / "target"), "outside bytes");
    // The rename that puts a temporary file in place replaces the link, not what it leads to.
    ASSERT_TRUE(GxPosixRename(*names.begin(), target));
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(Read(target), "png");
    EXPECT_EQ(Read(m_Dir / "outside" / "target"), "outside bytes");
}

std::string Utf16Lines(int first, int count, size_t width)
{
    std::string bytes;
    for (int i = first; i < first + count; ++i) {
        std::string line = std::to_string(i);
        line.resize(width, 'x');
        for (char c : line) bytes += std::string{c, '\0'};
        bytes += std::string("\r\0\n\0", 4);
    }
    return bytes;
}

// Cut back: the header stays, the first kept line is whole, the newest lines are all there, and
// a file at or below the threshold, a link and a missing file are left alone.
TEST_F(SafeWriteTest, KeepFileTailKeepsTheHeaderAndWholeNewestLines)
{
    const fs::path log = m_Dir / "save" / "error.log";
    const std::string bom("\xFF\xFE", 2), crlf("\r\0\n\0", 4);
    const std::string lines = Utf16Lines(0, 1000, 37);  // 1000 lines of 78 bytes
    Write(log, bom + lines);
    ASSERT_TRUE(GxPosixKeepFileTail(log.string(), bom, crlf, 2, 100000, 5000));
    EXPECT_EQ(Read(log), bom + lines);  // not over the threshold

    // 5000 bytes hold 64 whole lines of 78; the one cut in the middle is dropped.
    ASSERT_TRUE(GxPosixKeepFileTail(log.string(), bom, crlf, 2, 50000, 5000));
    const std::string kept = Read(log);
    EXPECT_LE(kept.size(), 5000u + 2);
    EXPECT_EQ(kept, bom + Utf16Lines(936, 64, 37));

    // An odd cut point is moved to a whole unit: a line end at an odd offset is no line end.
    Write(log, bom + lines);
    ASSERT_TRUE(GxPosixKeepFileTail(log.string(), bom, crlf, 2, 0, 5001));
    EXPECT_EQ(Read(log), bom + Utf16Lines(936, 64, 37));

    fs::create_symlink(m_Dir / "outside" / "target", m_Dir / "save" / "debug.log");
    EXPECT_FALSE(GxPosixKeepFileTail((m_Dir / "save" / "debug.log").string(), bom, crlf, 2, 0, 4));
    EXPECT_EQ(Read(m_Dir / "outside" / "target"), "outside bytes");
    EXPECT_TRUE(fs::is_symlink(m_Dir / "save" / "debug.log"));
    EXPECT_TRUE(GxPosixKeepFileTail((m_Dir / "save" / "none.log").string(), bom, crlf, 2, 0, 4));
    EXPECT_FALSE(fs::exists(m_Dir / "save" / "none.log"));
}

}  // namespace safe_write_test
