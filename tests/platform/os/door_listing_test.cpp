// The listings that look-ups without regard to case keep: read once and kept whatever the
// folder's modification time says (a date in 2100, a change a moment ago), forgotten when the
// engine itself writes in the folder, kept for many folders at once, and bounded: a folder past the
// bound is told once and then only its exact names are found. Each entry read is charged as work.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/GxBounds.h"
#include "core/GxString.h"
#include "core/GxWork.h"
#include "platform/os/GxPosixDoor.h"
#include "platform/os/GxPosixFile.h"
#include "platform/os/GxPosixSafeWrite.h"

namespace door_listing_test {

namespace fs = std::filesystem;

class DoorListing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/gx_listing_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Game = tmpl;
        m_Cwd = fs::current_path();
        fs::current_path(m_Game);
        GxDoorConfine(m_Game.string());
        GxDoorTakeListingNotices();
    }
    void TearDown() override
    {
        GxDoorEndConfinement();
        fs::current_path(m_Cwd);
        fs::remove_all(m_Game);
    }

    // A folder of n empty files "f<i>.txt", its time stamps set to seconds since 1970.
    fs::path MakeFolder(const std::string& name, size_t n, int64_t seconds = -1) const
    {
        const fs::path dir = m_Game / name;
        fs::create_directories(dir);
        for (size_t i = 0; i < n; ++i) {
            const int fd = open((dir / ("f" + std::to_string(i) + ".txt")).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            EXPECT_GE(fd, 0);
            close(fd);
        }
        if (seconds >= 0) {
            const timespec times[2] = {{seconds, 0}, {seconds, 0}};
            EXPECT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
        }
        return dir;
    }

    // Whether the name resolves (its case aside), and the work the look-up charged.
    static bool Found(const std::u16string& name, uint64_t* work = nullptr)
    {
        std::string native;
        const uint64_t before = GxGetWork();
        const bool found = GxPosixResolvePath(name, native);
        if (work) *work = GxGetWork() - before;
        return found;
    }

    fs::path m_Game, m_Cwd;
};

constexpr int64_t kYear2100 = 4102444800;

TEST_F(DoorListing, AListingIsReadOnceWhateverTheFoldersTimeStampsSay)
{
    MakeFolder("future", 1000, kYear2100);
    MakeFolder("now", 1000);  // changed a moment ago
    for (const char16_t* folder : {u"future", u"now"}) {
        SCOPED_TRACE(std::u16string_view(folder).size());
        const std::u16string base = std::u16string(folder) + u"/F";
        uint64_t first = 0, again = 0;
        EXPECT_TRUE(Found(base + u"7.TXT", &first));
        EXPECT_GE(first, 1000 * kGxWorkPerFolderEntry) << "the entries read are charged";
        for (int i = 0; i < 50; ++i) {
            EXPECT_TRUE(Found(base + std::u16string(1, char16_t(u'0' + i % 10)) + u".TXT", &again));
            EXPECT_LT(again, 10 * kGxWorkPerFolderEntry) << "the folder was read again";
        }
        EXPECT_FALSE(Found(base + u"1000.TXT", &again));
        EXPECT_LT(again, 10 * kGxWorkPerFolderEntry);
    }
}

// Another program's change is found by its exact name at once (in any case once the folder's
// change time ticks); the engine's own creation, rename and removal in any case at once.
TEST_F(DoorListing, TheEnginesOwnWritesInAFolderAreSeenAtOnce)
{
    const fs::path dir = MakeFolder("data", 10, kYear2100);
    EXPECT_TRUE(Found(u"DATA/F1.TXT"));
    std::ofstream(dir / "Other.txt") << "x";
    EXPECT_TRUE(Found(u"data/Other.txt"));

    const int fd = GxPosixOpenWrite((m_Game / "data" / "New.txt").string(), GxPosixWriteMode::CreateNew);
    ASSERT_GE(fd, 0);
    GxPosixClose(fd);
    EXPECT_TRUE(Found(u"DATA/NEW.TXT"));
    EXPECT_TRUE(Found(u"DATA/OTHER.TXT"));

    ASSERT_TRUE(GxPosixRename((m_Game / "data" / "New.txt").string(), (m_Game / "data" / "Moved.txt").string()));
    EXPECT_FALSE(Found(u"DATA/NEW.TXT"));
    EXPECT_TRUE(Found(u"DATA/MOVED.TXT"));
    ASSERT_TRUE(GxPosixRemove((m_Game / "data" / "Moved.txt").string()));
    EXPECT_FALSE(Found(u"DATA/MOVED.TXT"));
    ASSERT_TRUE(GxPosixCreateDirectory(u"data/Sub"));
    EXPECT_TRUE(Found(u"DATA/SUB"));
}

// Far more folders than the old count of listings kept: a second pass reads none again.
TEST_F(DoorListing, ListingsOfManyFoldersAreKeptTogether)
{
    constexpr int kFolders = 300;
    for (int i = 0; i < kFolders; ++i) MakeFolder("d" + std::to_string(i), 20, kYear2100);
    for (int pass = 0; pass < 2; ++pass) {
        uint64_t work = 0;
        for (int i = 0; i < kFolders; ++i) {
            uint64_t one = 0;
            EXPECT_TRUE(Found(GxUtf8ToWide("D" + std::to_string(i) + "/F3.TXT"), &one));
            work += one;
        }
        if (pass == 1) {
            EXPECT_LT(work, kFolders * 5 * kGxWorkPerFolderEntry) << "folders were read again";
        }
    }
}

// A folder past the listing's bound: its exact names are found, its case variants not, it is
// told once, and it is not read again.
TEST_F(DoorListing, AFolderPastTheBoundIsToldOnceAndFindsExactNamesOnly)
{
    MakeFolder("many", kGxBoundFolderListingEntries + 1, kYear2100);
    uint64_t first = 0, again = 0;
    EXPECT_FALSE(Found(u"many/F5.TXT", &first));
    EXPECT_GE(first, kGxBoundFolderListingEntries * kGxWorkPerFolderEntry);
    const std::vector<std::string> notices = GxDoorTakeListingNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("many"), std::string::npos) << notices[0];
    EXPECT_TRUE(Found(u"many/f5.txt", &again));
    EXPECT_TRUE(Found(u"MANY/f5.txt", &again)) << "the folders above it are looked up as ever";
    EXPECT_FALSE(Found(u"many/F6.TXT", &again));
    EXPECT_LT(again, 10 * kGxWorkPerFolderEntry) << "the folder was read again";
    EXPECT_TRUE(GxDoorTakeListingNotices().empty());
}

}  // namespace door_listing_test
