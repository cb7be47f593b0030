// File access: loose files over pack members, handles (read, seek, tell, close), whole-file
// loads, the folder helpers and concurrent readers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/GxAtomicFile.h"
#include "core/GxBinBuffer.h"
#include "core/GxFile.h"
#include "core/GxFileCache.h"
#include "core/GxINIFile.h"
#include "core/GxLog.h"
#include "core/GxPackFile.h"
#include "core/GxString.h"
#include "core/GxTextFile.h"
#include "platform/os/GxPosixDoor.h"
#include "tests/support/GxPackWriter.h"

namespace {

std::string Pattern(size_t size, int seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return s;
}

std::string ToString(const GxBinBuffer& b)
{
    return std::string(reinterpret_cast<const char*>(b.GetBuffer()), b.GetSize());
}

// Reads a UTF-16LE log file as narrow ASCII text (enough for the English messages here).
std::string ReadLogAscii(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        if (raw[i + 1] == 0) out.push_back(raw[i]);
    }
    return out;
}

class FileAccessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.IsValid());
        GxTestResetFileLayer();
        m_OldLog = GxGetLogPath(GxLogFile::Error);
        GxSetErrorLogPath(GxUtf8ToWide(m_Folder.Path() + "/error.log"));
    }
    void TearDown() override
    {
        GxSetErrorLogPath(m_OldLog);
        GxTestResetFileLayer();
    }
    std::string ErrorLog() const { return ReadLogAscii(m_Folder.Path() + "/error.log"); }

    GxTestGameFolder m_Folder;
    std::u16string m_OldLog;
};

TEST_F(FileAccessTest, LooseFileShadowsPackMember)
{
    GxPackWriter w;
    w.AddMember(u"cg/bg/sky.png", std::string_view("member sky"), 5);
    w.AddMember(u"cg/bg/sea.png", std::string_view("member sea"), 6);
    ASSERT_TRUE(w.Write("system.chs"));
    ASSERT_TRUE(GxFileOpenPack(u"system.chs"));
    ASSERT_TRUE(m_Folder.Write("CG/Bg/Sky.PNG", "loose sky!"));

    EXPECT_EQ(GxFileExists(u"cg/bg/sky.png"), 1);
    EXPECT_EQ(GxFileExists(u"cg\\bg\\sea.png"), 2);
    EXPECT_EQ(GxFileExists(u"cg/bg/none.png"), 0);
    EXPECT_EQ(GxFileExists(u"cg/BG"), 1);  // a folder counts as loose
    EXPECT_EQ(GxFileExists(u""), 0);

    GxBinBuffer buf;
    ASSERT_TRUE(GxFileLoadToBinBuffer(buf, u"cg\\bg\\SKY.png", false, false, GxFileKind::Picture));
    EXPECT_EQ(ToString(buf), "loose sky!");
    EXPECT_EQ(GxFileGetSize(u"cg/bg/sky.png"), 10u);
    EXPECT_EQ(GxFileGetSize(u"cg/bg/sea.png"), 10u);
    EXPECT_EQ(GxFileGetSize(u"cg/bg/none.png"), 0u);

    GxFileHandle h;
    ASSERT_TRUE(GxFileOpen(h, u"cg/bg/sky.png"));
    EXPECT_FALSE(h.IsPackMember());
    ASSERT_TRUE(GxFileOpen(h, u"cg/bg/sea.png"));  // reopening closes the loose file first
    EXPECT_TRUE(h.IsPackMember());
    EXPECT_EQ(h.GetFileTime(), 6u);
    // A failed open leaves the handle as it was.
    EXPECT_FALSE(GxFileOpen(h, u"cg/bg/none.png"));
    EXPECT_TRUE(h.IsOpen());
    EXPECT_EQ(h.GetSize(), 10u);
}

// An archive made on a Japanese desktop keeps its names in CP932 bytes: a read finds a file or
// folder by the CP932 spelling of the name asked for, its ASCII letters in any case but the
// second byte of a double-byte character as it is; a folder holding both spellings gives the
// UTF-8 one and says so once; a write never takes the CP932 one.
TEST_F(FileAccessTest, ReadsFindTheCp932SpellingOfAName)
{
    ASSERT_TRUE(m_Folder.Write("cg/bg/\x8D\x95.png", "black"));               // 黒.png
    ASSERT_TRUE(m_Folder.Write("\x83\x51\x81\x5B\x83\x80/Sub/\x83\x5C.TXT", "so"));  // ゲーム/Sub/ソ.TXT
    ASSERT_TRUE(m_Folder.Write("kana/\x83\x41.txt", "a"));                    // ア.txt
    ASSERT_TRUE(m_Folder.Write("both/\x8D\x95.txt", "cp932"));
    ASSERT_TRUE(m_Folder.Write("both/\xE9\xBB\x92.txt", "utf-8"));
    struct Row
    {
        const char16_t* name;
        int exists;
        const char* content;
    };
    const Row rows[] = {
        {u"cg/bg/黒.png", 1, "black"},
        {u"CG/BG/黒.PNG", 1, "black"},
        {u"ゲーム/sub/ソ.txt", 1, "so"},  // ソ's second byte is "\\"
        {u"kana/ア.TXT", 1, "a"},
        {u"kana/ヂ.txt", 0, nullptr},  // 0x83 0x61: differs from ア only in a second byte's "case"
        {u"both/黒.txt", 1, "utf-8"},
        {u"BOTH/黒.TXT", 1, "utf-8"},
        {u"cg/bg/白.png", 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(GxWideToUtf8(row.name));
        EXPECT_EQ(GxFileExists(row.name), row.exists);
        GxBinBuffer buf;
        EXPECT_EQ(GxFileLoadToBinBuffer(buf, row.name, false, true, GxFileKind::Text), row.content != nullptr);
        if (row.content) {
            EXPECT_EQ(ToString(buf), row.content);
        }
    }
    EXPECT_EQ(GxFileExists(u"Both/黒.txt"), 1);
    const std::string log = ErrorLog();
    size_t told = 0;
    for (size_t at = log.find("both in UTF-8 and in CP932"); at != std::string::npos;
         at = log.find("both in UTF-8 and in CP932", at + 1))
        ++told;
    EXPECT_EQ(told, 1u) << log;

    // A write makes the UTF-8 name beside the CP932 one, which stays as it was.
    ASSERT_TRUE(GxAtomicWriteFile(u"cg/bg/黒.png", "new", 3));
    std::ifstream cp932(m_Folder.Path() + "/cg/bg/\x8D\x95.png", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(cp932), std::istreambuf_iterator<char>()), "black");
    GxBinBuffer buf;
    ASSERT_TRUE(GxFileLoadToBinBuffer(buf, u"cg/bg/黒.png", false, true, GxFileKind::Text));
    EXPECT_EQ(ToString(buf), "new");
}

TEST_F(FileAccessTest, ExactSpellingWinsOverCaseVariants)
{
    ASSERT_TRUE(m_Folder.Write("dir/b.txt", "lower"));
    ASSERT_TRUE(m_Folder.Write("dir/B.txt", "upper"));
    ASSERT_TRUE(m_Folder.Write("Dir/c.txt", "other dir"));
    GxBinBuffer buf;
    ASSERT_TRUE(GxFileLoadToBinBuffer(buf, u"dir/b.txt", false, true, GxFileKind::Text));
    EXPECT_EQ(ToString(buf), "lower");
    ASSERT_TRUE(GxFileLoadToBinBuffer(buf, u"dir/B.txt", false, true, GxFileKind::Text));
    EXPECT_EQ(ToString(buf), "upper");
    // No exact spelling: the variant that sorts first byte-wise ("B.txt").
    ASSERT_TRUE(GxFileLoadToBinBuffer(buf, u"DIR\\B.TXT", false, true, GxFileKind::Text));
    EXPECT_EQ(ToString(buf), "upper");
    ASSERT_TRUE(GxFileLoadToBinBuffer(buf, u"Dir/C.TXT", false, true, GxFileKind::Text));
    EXPECT_EQ(ToString(buf), "other dir");
    // A file another program makes after the folder was listed is found by its exact name (in
    // any case once the system's change time of the folder ticks); the engine's own write there
    // has the folder read again at once.
    EXPECT_EQ(GxFileExists(u"dir/NEW.txt"), 0);
    ASSERT_TRUE(m_Folder.Write("dir/new.txt", "new"));
    EXPECT_EQ(GxFileExists(u"dir/new.txt"), 1);
    ASSERT_TRUE(GxAtomicWriteFile(u"dir/made.txt", "m", 1));
    EXPECT_EQ(GxFileExists(u"dir/NEW.txt"), 1);
    EXPECT_EQ(GxFileExists(u"dir/MADE.TXT"), 1);
}

// A folder's listing is kept whatever its modification time says (dated in the future): another
// program's changes are found by their exact names at once, and the engine's own writes in the
// folder in any case.
TEST_F(FileAccessTest, SearchedFoldersFollowTheEnginesOwnChanges)
{
    ASSERT_TRUE(m_Folder.Write("Old/Name.txt", "one"));
    const timespec future[2] = {{4102444800, 0}, {4102444800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "Old", future, 0), 0);
    EXPECT_EQ(GxFileExists(u"old/name.TXT"), 1);
    EXPECT_EQ(GxFileExists(u"old/other.txt"), 0);
    ASSERT_TRUE(GxAtomicWriteFile(u"Old/OTHER.txt", "two", 3));
    EXPECT_EQ(GxFileExists(u"old/other.txt"), 1);
    ASSERT_EQ(std::rename("Old/Name.txt", "Old/Renamed.txt"), 0);
    EXPECT_EQ(GxFileExists(u"old/name.txt"), 0);
    EXPECT_EQ(GxFileExists(u"Old/Renamed.txt"), 1);
    ASSERT_TRUE(GxAtomicWriteFile(u"Old/OTHER.txt", "three", 5));
    GxBinBuffer buf;
    ASSERT_TRUE(GxFileLoadToBinBuffer(buf, u"OLD/renamed.TXT", false, false, GxFileKind::Text));
    EXPECT_EQ(ToString(buf), "one");
}

TEST_F(FileAccessTest, MemberReadsExactlyItsBytesThenEnds)
{
    const std::string a = Pattern(100, 1), b = Pattern(64, 2);
    GxPackWriter w;
    w.AddMember(u"a.bin", std::string_view(a));
    w.AddMember(u"b.bin", std::string_view(b));
    ASSERT_TRUE(w.Write("p.pak"));
    ASSERT_TRUE(GxFileOpenPack(u"p.pak"));

    GxFileHandle h;
    ASSERT_TRUE(GxFileOpen(h, u"a.bin"));
    std::string got(200, '\0');
    EXPECT_EQ(GxFileRead(got.data(), 60, h), 60u);
    EXPECT_FALSE(h.IsEnd());
    EXPECT_EQ(GxFileRead(got.data() + 60, 140, h), 40u);  // never into the next member
    EXPECT_TRUE(h.IsEnd());
    EXPECT_EQ(got.substr(0, 100), a);
    EXPECT_EQ(GxFileRead(got.data(), 10, h), 0u);
    EXPECT_EQ(GxFileTell(h), 100);

    GxFileClose(h);
    EXPECT_FALSE(h.IsOpen());
    EXPECT_EQ(h.GetSize(), 0u);
    EXPECT_EQ(h.GetFileTime(), 0u);
    EXPECT_EQ(GxFileTell(h), 0);
    EXPECT_FALSE(h.IsPackMember());
    EXPECT_EQ(GxFileRead(got.data(), 10, h), 0u);
    EXPECT_FALSE(GxFileSeek(h, 0, 0));
}

struct SeekCase
{
    int64_t start;
    int64_t offset;
    int origin;
    bool ok;
    int64_t position;
    bool end;
};

class FileSeekTest : public FileAccessTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(FileSeekTest, OriginsAndClamping)
{
    const std::string data = Pattern(100, 3);
    GxPackWriter w;
    w.AddMember(u"pad.bin", std::string_view("before"));
    w.AddMember(u"m.bin", std::string_view(data));
    w.AddMember(u"after.bin", std::string_view("after"));
    ASSERT_TRUE(w.Write("p.pak"));
    ASSERT_TRUE(GxFileOpenPack(u"p.pak"));
    ASSERT_TRUE(m_Folder.Write("loose.bin", data));
    const bool member = GetParam();
    const std::u16string name = member ? u"m.bin" : u"loose.bin";

    const SeekCase cases[] = {
        {0, 10, 0, true, 10, false},     {50, 10, 1, true, 60, false},   {50, -10, 1, true, 40, false},
        {0, -10, 2, true, 90, false},    {0, 0, 2, true, 100, true},     {0, 150, 0, true, 100, true},
        {20, -50, 1, true, 0, false},    {0, -500, 2, true, 0, false},   {30, 5, 3, false, 30, false},
        {30, 5, -1, false, 30, false},   {10, INT64_MAX, 1, true, 100, true}, {10, INT64_MIN, 1, true, 0, false},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " offset " << c.offset << " origin " << c.origin);
        GxFileHandle h;
        ASSERT_TRUE(GxFileOpen(h, name));
        EXPECT_EQ(h.IsPackMember(), member);
        ASSERT_TRUE(GxFileSeek(h, c.start, 0));
        EXPECT_EQ(GxFileSeek(h, c.offset, c.origin), c.ok);
        EXPECT_EQ(GxFileTell(h), c.position);
        EXPECT_EQ(h.IsEnd(), c.end);
        char buf[20];
        const uint32_t expect = static_cast<uint32_t>(std::min<int64_t>(20, 100 - c.position));
        ASSERT_EQ(GxFileRead(buf, 20, h), expect);
        EXPECT_EQ(std::string(buf, expect), data.substr(static_cast<size_t>(c.position), expect));
    }
    // A seek back from the end clears the end flag.
    GxFileHandle h;
    ASSERT_TRUE(GxFileOpen(h, name));
    char buf[128];
    ASSERT_EQ(GxFileRead(buf, 128, h), 100u);
    EXPECT_TRUE(h.IsEnd());
    ASSERT_TRUE(GxFileSeek(h, -10, 2));
    EXPECT_FALSE(h.IsEnd());
    EXPECT_EQ(GxFileRead(buf, 20, h), 10u);
}

INSTANTIATE_TEST_SUITE_P(LooseAndMember, FileSeekTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Member") : std::string("Loose"); });

TEST_F(FileAccessTest, ZeroLengthFilesLoadAsEmptyBuffers)
{
    GxPackWriter w;
    w.AddMember(u"zero_member.txt", std::string_view(""));
    ASSERT_TRUE(w.Write("p.pak"));
    ASSERT_TRUE(GxFileOpenPack(u"p.pak"));
    ASSERT_TRUE(m_Folder.Write("zero.txt", ""));
    GxFileCacheSetMaxSize(0x10000);
    GxFileCacheSetMaxFileSize(0x1000);
    GxFileCacheSetEnabled(true);

    for (const char16_t* name : {u"zero.txt", u"zero_member.txt"}) {
        for (bool cache : {false, true}) {
            GxBinBuffer buf(16);
            EXPECT_TRUE(GxFileLoadToBinBuffer(buf, name, cache, false, GxFileKind::Picture));
            EXPECT_EQ(buf.GetSize(), 0u);
            EXPECT_EQ(buf.GetFirstByte(), 0);
            GxBinBuffer text;
            ASSERT_TRUE(GxFileLoadTextToBinBuffer(text, name, false));
            ASSERT_EQ(text.GetSize(), 2u);
            EXPECT_EQ(text.GetBuffer()[0], 0);
            EXPECT_EQ(text.GetBuffer()[1], 0);
        }
    }
    GxFileHandle h;
    ASSERT_TRUE(GxFileOpen(h, u"zero_member.txt"));
    char c;
    EXPECT_EQ(GxFileRead(&c, 1, h), 0u);
    EXPECT_EQ(GxFileTell(h), 0);
}

TEST_F(FileAccessTest, TextLoadAddsTwoZeroBytes)
{
    ASSERT_TRUE(m_Folder.Write("system/sysconf.ini", "[A]\r\nKEY=1\r\n"));
    GxBinBuffer buf;
    ASSERT_TRUE(GxFileLoadTextToBinBuffer(buf, u"System/SysConf.ini", false));
    ASSERT_EQ(buf.GetSize(), 14u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.GetBuffer()), 12), "[A]\r\nKEY=1\r\n");
    EXPECT_EQ(buf.GetBuffer()[12], 0);
    EXPECT_EQ(buf.GetBuffer()[13], 0);
}

TEST_F(FileAccessTest, FailuresLogUnlessQuietAndLeaveTheBufferEmpty)
{
    // A member whose bytes run past the end of a cut pack cannot be read whole.
    GxPackWriter w;
    w.AddMember(u"whole.bin", std::string_view(Pattern(50, 4)));
    w.AddMember(u"cut.bin", std::string_view(Pattern(300, 5)));
    std::vector<uint8_t> bytes = w.Build();
    bytes.resize(bytes.size() - 100);
    ASSERT_TRUE(m_Folder.Write("cut.pak", bytes));
    ASSERT_TRUE(GxFileOpenPack(u"cut.pak"));

    const uint32_t errors = GxGetErrorCount();
    GxBinBuffer buf(8);
    EXPECT_FALSE(GxFileLoadToBinBuffer(buf, u"missing.txt", true, true, GxFileKind::Text));
    EXPECT_FALSE(GxFileLoadTextToBinBuffer(buf, u"missing.txt", true));
    buf.Create(8);
    EXPECT_FALSE(GxFileLoadToBinBuffer(buf, u"cut.bin", false, true, GxFileKind::Picture));
    EXPECT_EQ(buf.GetBuffer(), nullptr);
    EXPECT_EQ(buf.GetSize(), 0u);
    EXPECT_EQ(GxGetErrorCount(), errors);
    EXPECT_EQ(ErrorLog(), "");

    EXPECT_FALSE(GxFileLoadToBinBuffer(buf, u"missing.txt", true, false, GxFileKind::Text));
    EXPECT_FALSE(GxFileLoadTextToBinBuffer(buf, u"missing.ini", false));
    EXPECT_FALSE(GxFileLoadToBinBuffer(buf, u"cut.bin", true, false, GxFileKind::Picture));
    EXPECT_FALSE(GxFileLoadTextToBinBuffer(buf, u"cut.bin", false));
    EXPECT_EQ(buf.GetSize(), 0u);
    EXPECT_EQ(GxGetErrorCount(), errors + 4);
    EXPECT_EQ(ErrorLog(),
              "File open error or not exist:missing.txt\r\nFile open error:missing.ini\r\n"
              "File read error:cut.bin\r\nFile read error:cut.bin\r\n");

    // The handle reads what is there and stops short of the size.
    GxFileHandle h;
    ASSERT_TRUE(GxFileOpen(h, u"cut.bin"));
    std::string got(300, '\0');
    EXPECT_EQ(GxFileRead(got.data(), 300, h), 200u);
    EXPECT_EQ(got.substr(0, 200), Pattern(300, 5).substr(0, 200));
    EXPECT_FALSE(h.IsEnd());
    EXPECT_EQ(GxFileRead(got.data(), 300, h), 0u);
}

// Text read whole (the settings, the data tables) is bounded: a file larger than the bound is
// refused by the size its handle reports, before a byte is read, with one line naming it (a sparse
// gigabyte would otherwise be read and kept); a file of exactly the bound is read.
TEST_F(FileAccessTest, TextFilesLargerThanTheBoundAreRefusedBeforeTheyAreRead)
{
    struct Loader
    {
        const char* name;
        bool (*load)(std::u16string_view path);  // true when read whole with its first line "a=1"
    };
    const Loader loaders[] = {
        {"settings", [](std::u16string_view path) {
             GxINIFile ini;
             return ini.Load(path, false) && ini.GetString(u"a", u"") == u"1";
         }},
        {"table", [](std::u16string_view path) {
             std::vector<std::u16string> lines;
             return GxLoadTextFile(lines, path, false) && !lines.empty() && lines[0] == u"a=1";
         }},
        {"text buffer", [](std::u16string_view path) {
             GxBinBuffer buffer;
             return GxFileLoadTextToBinBuffer(buffer, path, false) && buffer.GetSize() == kGxTextFileMaxBytes + 2 &&
                    std::memcmp(buffer.GetBuffer(), "a=1\n", 4) == 0;
         }},
    };
    struct Size
    {
        uint64_t bytes;
        const char* line;  // the one line logged, or null when the file is read
    };
    const Size sizes[] = {
        {kGxTextFileMaxBytes, nullptr},
        {kGxTextFileMaxBytes + 1, "Error/GxFileCheckSize Text file too large(16777217 bytes, at most 16777216):big.txt\r\n"},
        {uint64_t{1} << 30, "Error/GxFileCheckSize Text file too large(1073741824 bytes, at most 16777216):big.txt\r\n"},
        // Beyond 4 GiB the line still names the size the file system gives.
        {uint64_t{5} << 30, "Error/GxFileCheckSize Text file too large(5368709120 bytes, at most 16777216):big.txt\r\n"},
    };
    for (const Loader& loader : loaders) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::string(loader.name) + " of " + std::to_string(size.bytes) + " bytes");
            ASSERT_TRUE(m_Folder.Write("big.txt", "a=1\n"));
            std::filesystem::resize_file(m_Folder.Path() + "/big.txt", size.bytes);  // sparse
            const std::string before = ErrorLog();
            EXPECT_EQ(loader.load(u"big.txt"), size.line == nullptr);
            EXPECT_EQ(ErrorLog(), before + (size.line ? size.line : ""));
        }
    }
    std::filesystem::remove(m_Folder.Path() + "/big.txt");
}

// A member's size comes from an untrusted index: a claim within its kind's bound is refused by
// what the pack holds of it, a larger one by the claim itself, quiet or not; neither allocates.
TEST_F(FileAccessTest, MemberClaimingMoreThanThePackHoldsFailsBeforeAllocating)
{
    struct Claim
    {
        uint32_t size;
        std::string log;
    };
    const Claim claims[] = {
        {1u << 20, "File read error:huge.bin\r\n"},
        {0xFFFFFFFFu, "Error/GxFileCheckSize Picture too large(4294967295 bytes, at most 335544320):huge.bin\r\n"
                      "Error/GxFileCheckSize Text file too large(4294967295 bytes, at most 16777216):huge.bin\r\n"},
    };
    for (const Claim& claim : claims) {
        SCOPED_TRACE(claim.size);
        GxTestResetFileLayer();
        const std::string before = ErrorLog();
        GxPackWriter w;
        w.AddMember(u"huge.bin", std::string_view("tiny"));
        std::vector<uint8_t> bytes = w.Build();
        for (int i = 0; i < 4; ++i) bytes[kGxPackHeaderSize + 4 + i] = static_cast<uint8_t>(claim.size >> (8 * i));
        ASSERT_TRUE(m_Folder.Write("liar.pak", bytes));
        ASSERT_TRUE(GxFileOpenPack(u"liar.pak"));
        EXPECT_EQ(GxFileGetSize(u"huge.bin"), claim.size);
        GxBinBuffer buf;
        EXPECT_FALSE(GxFileLoadToBinBuffer(buf, u"huge.bin", false, false, GxFileKind::Picture));
        EXPECT_FALSE(GxFileLoadTextToBinBuffer(buf, u"huge.bin", true));
        EXPECT_EQ(buf.GetSize(), 0u);
        EXPECT_EQ(ErrorLog(), before + claim.log);
        GxFileHandle h;
        ASSERT_TRUE(GxFileOpen(h, u"huge.bin"));
        EXPECT_EQ(h.GetStoredSize(), 4u);
        char got[16];
        EXPECT_EQ(GxFileRead(got, 16, h), 4u);
        EXPECT_EQ(std::string(got, 4), "tiny");
    }
}

// The one table of bounds, kind by kind: a file of exactly the bound passes the check, one byte
// more is refused by its size with one line naming the file, as a loose file and as a pack
// member alike, and the bytes the cache keeps are held to the kind they are asked for now.
TEST_F(FileAccessTest, EveryKindIsRefusedOneByteOverItsBoundBeforeARead)
{
    for (const GxFileBound& bound : kGxFileBounds) {
        const std::string what = GxWideToUtf8(bound.what);
        SCOPED_TRACE(what);
        ASSERT_GT(bound.maxBytes, 0u);
        ASSERT_LT(bound.maxBytes, uint64_t{1} << 30) << "far below the machine";
        EXPECT_EQ(GxFileSizeRefusal(bound.kind, bound.maxBytes), u"");
        const std::string line = what + " too large(" + std::to_string(bound.maxBytes + 1) + " bytes, at most " +
                                 std::to_string(bound.maxBytes) + ")";
        EXPECT_EQ(GxWideToUtf8(GxFileSizeRefusal(bound.kind, bound.maxBytes + 1)), line);

        GxTestResetFileLayer();
        const std::string before = ErrorLog();
        ASSERT_TRUE(m_Folder.Write("over.bin", "head"));
        std::filesystem::resize_file(m_Folder.Path() + "/over.bin", bound.maxBytes + 1);  // sparse
        GxPackWriter w;
        w.AddMember(u"member.bin", std::string_view("head"));
        std::vector<uint8_t> bytes = w.Build();
        const uint64_t claim = bound.maxBytes + 1;
        for (int i = 0; i < 4; ++i) bytes[kGxPackHeaderSize + 4 + i] = static_cast<uint8_t>(claim >> (8 * i));
        ASSERT_TRUE(m_Folder.Write("over.pak", bytes));
        ASSERT_TRUE(GxFileOpenPack(u"over.pak"));

        GxBinBuffer buf(8);
        EXPECT_FALSE(GxFileLoadToBinBuffer(buf, u"over.bin", false, true, bound.kind));
        EXPECT_EQ(buf.GetSize(), 0u);
        EXPECT_FALSE(GxFileLoadToBinBuffer(buf, u"member.bin", true, false, bound.kind));
        EXPECT_EQ(ErrorLog(), before + "Error/GxFileCheckSize " + line + ":over.bin\r\n" + "Error/GxFileCheckSize " +
                                  line + ":member.bin\r\n");
    }
    std::filesystem::remove(m_Folder.Path() + "/over.bin");

    // Text in the cache as a picture's bytes: asked for as text again, it is held to the text bound.
    GxTestResetFileLayer();
    const std::string before = ErrorLog();
    GxFileCacheSetEnabled(true);
    GxFileCacheSetMaxSize(64u << 20);
    GxFileCacheSetMaxFileSize(32u << 20);
    ASSERT_TRUE(m_Folder.Write("cached.txt", std::string(kGxTextFileMaxBytes + 1, 'a')));
    GxBinBuffer buf;
    ASSERT_TRUE(GxFileLoadToBinBuffer(buf, u"cached.txt", true, false, GxFileKind::Picture));
    EXPECT_FALSE(GxFileLoadToBinBuffer(buf, u"cached.txt", true, false, GxFileKind::Text));
    EXPECT_EQ(buf.GetSize(), 0u);
    EXPECT_EQ(ErrorLog(),
              before + "Error/GxFileCheckSize Text file too large(16777217 bytes, at most 16777216):cached.txt\r\n");
    GxFileCacheClear();
    GxFileCacheSetEnabled(false);
}

TEST_F(FileAccessTest, LooseFileTimeIsTheLastWriteAsFileTime)
{
    ASSERT_TRUE(m_Folder.Write("t.txt", "t"));
    // 2000-01-01 00:00:00.1234567 UTC.
    const timespec times[2] = {{946684800, 123456789}, {946684800, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, "t.txt", times, 0), 0);
    GxFileHandle h;
    ASSERT_TRUE(GxFileOpen(h, u"T.TXT"));
    EXPECT_EQ(h.GetFileTime(), 125911584001234567ull);
}

TEST_F(FileAccessTest, FolderHelpers)
{
    GxPackWriter w;
    w.AddMember(u"member.txt", std::string_view("m"));
    ASSERT_TRUE(w.Write("p.pak"));
    ASSERT_TRUE(GxFileOpenPack(u"p.pak"));
    ASSERT_TRUE(m_Folder.Write("Save/loose.txt", "l"));

    EXPECT_TRUE(GxDiskFileExists(u"save\\LOOSE.txt"));
    EXPECT_FALSE(GxDiskFileExists(u"member.txt"));
    EXPECT_FALSE(GxDiskFileExists(u"Save"));
    EXPECT_FALSE(GxDiskFileExists(u"nothing"));

    EXPECT_TRUE(GxIsDirectory(u"save"));
    EXPECT_TRUE(GxIsDirectory(u"Save/"));
    EXPECT_FALSE(GxIsDirectory(u"save/loose.txt"));
    EXPECT_FALSE(GxIsDirectory(u"nothing"));

    EXPECT_TRUE(GxCreateDirectory(u"save/Slot1"));
    EXPECT_TRUE(GxIsDirectory(GxUtf8ToWide(m_Folder.Path() + "/Save/Slot1")));  // under the existing spelling
    EXPECT_FALSE(GxCreateDirectory(u"SAVE/slot1"));  // exists
    EXPECT_FALSE(GxCreateDirectory(u"no/such/parent"));
    EXPECT_FALSE(GxCreateDirectory(u"save/loose.txt"));

    EXPECT_EQ(GxGetCurrentDirectory(), GxUtf8ToWide(m_Folder.Path() + "/"));
}

TEST_F(FileAccessTest, DocumentsFolderFromTheEnvironment)
{
    const char* oldXdg = getenv("XDG_DOCUMENTS_DIR");
    const char* oldHome = getenv("HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

    setenv("XDG_DOCUMENTS_DIR", "/data/ユーザー/Docs/", 1);
    EXPECT_EQ(GxGetMyDocumentsPath(), u"/data/ユーザー/Docs");
    unsetenv("XDG_DOCUMENTS_DIR");
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(GxGetMyDocumentsPath(), u"/home/player/Documents");
    unsetenv("HOME");
    EXPECT_EQ(GxGetMyDocumentsPath(), u"");

    if (oldXdg) setenv("XDG_DOCUMENTS_DIR", savedXdg.c_str(), 1);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(FileAccessTest, ThreadsReadMembersWhileTheMainThreadOpensFiles)
{
    const std::string big = Pattern(256 * 1024, 6), small = Pattern(3000, 7);
    GxPackWriter w;
    w.AddMember(u"bgm/stream.ogg", std::string_view(big));
    w.AddMember(u"movies/op.mpg", std::string_view(small));
    for (int i = 0; i < 20; ++i) {
        w.AddMember(GxUtf8ToWide("cg/f" + std::to_string(i) + ".png"), std::string_view(Pattern(500 + i, i)));
    }
    ASSERT_TRUE(w.Write("system.chs"));
    ASSERT_TRUE(GxFileOpenPack(u"system.chs"));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(m_Folder.Write("ui/l" + std::to_string(i) + ".txt", Pattern(100, i)));
    GxFileCacheSetMaxSize(0x4000);
    GxFileCacheSetMaxFileSize(0x1000);
    GxFileCacheSetEnabled(true);

    std::atomic<int> failures{0};
    auto reader = [&](const char16_t* name, const std::string& expect, int chunk) {
        GxFileHandle h;
        if (!GxFileOpen(h, name)) {
            ++failures;
            return;
        }
        std::string got(expect.size(), '\0');
        for (int pass = 0; pass < 4; ++pass) {
            if (!GxFileSeek(h, 0, 0)) ++failures;
            size_t at = 0;
            while (uint32_t n = GxFileRead(got.data() + at, static_cast<uint32_t>(std::min<size_t>(chunk, got.size() - at)), h)) {
                at += n;
            }
            if (at != expect.size() || got != expect || !h.IsEnd()) ++failures;
            // A seek-and-read in the middle, as a decoder does.
            char part[64];
            if (!GxFileSeek(h, 1000, 0) || GxFileRead(part, 64, h) != 64 || std::string(part, 64) != expect.substr(1000, 64)) {
                ++failures;
            }
        }
    };
    std::thread sound(reader, u"BGM/Stream.ogg", std::cref(big), 4096);
    std::thread movie(reader, u"movies/op.mpg", std::cref(small), 333);
    for (int round = 0; round < 30; ++round) {
        const int i = round % 20;
        GxBinBuffer buf;
        if (!GxFileLoadToBinBuffer(buf, GxUtf8ToWide("cg/f" + std::to_string(i) + ".png"), true, true, GxFileKind::Picture) ||
            ToString(buf) != Pattern(500 + i, i)) {
            ++failures;
        }
        const int l = round % 5;
        if (!GxFileLoadToBinBuffer(buf, GxUtf8ToWide("UI/L" + std::to_string(l) + ".txt"), true, true, GxFileKind::Text) ||
            ToString(buf) != Pattern(100, l)) {
            ++failures;
        }
        if (GxFileExists(u"cg/f3.png") != 2 || GxFileGetSize(u"movies/op.mpg") != 3000) ++failures;
    }
    sound.join();
    movie.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace

namespace {

// Names of the game are kept inside its folder: a relative name with a ".." step is refused by
// every open and load (one line each) and is simply absent to the queries, though the file it
// names exists; the same name without the step reads.
TEST_F(FileAccessTest, NamesWithParentStepsAreRefusedThoughTheFileExists)
{
    ASSERT_TRUE(m_Folder.Write("data/table.txt", "inside"));
    const std::string folderName = m_Folder.Path().substr(m_Folder.Path().rfind('/') + 1);
    const std::u16string escapes[] = {
        u"data/../data/table.txt",
        u"data\\..\\data\\table.txt",
        GxUtf8ToWide("../" + folderName + "/data/table.txt"),
        GxUtf8ToWide("sub/../../" + folderName + "/data/table.txt"),
    };
    GxBinBuffer buf;
    ASSERT_TRUE(GxFileLoadToBinBuffer(buf, u"data/table.txt", false, false, GxFileKind::Text));
    for (const std::u16string& name : escapes) {
        SCOPED_TRACE(GxWideToUtf8(name));
        uint32_t errors = GxGetErrorCount();
        GxFileHandle h;
        EXPECT_FALSE(GxFileOpen(h, name));
        EXPECT_FALSE(h.IsOpen());
        EXPECT_FALSE(GxFileLoadToBinBuffer(buf, name, true, true, GxFileKind::Picture));
        EXPECT_EQ(buf.GetSize(), 0u);
        EXPECT_FALSE(GxFileLoadTextToBinBuffer(buf, name, false));
        EXPECT_EQ(GxGetErrorCount(), errors + 3) << "one line for each refused open";
        EXPECT_EQ(GxFileExists(name), 0);
        EXPECT_EQ(GxFileGetSize(name), 0u);
        EXPECT_EQ(GxGetErrorCount(), errors + 3) << "queries answer without a line";
    }
    const std::string log = ErrorLog();
    EXPECT_NE(log.find("Error/GxFileOpen refused a name outside the game folder(data/../data/table.txt)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Error/GxFileLoadToBinBuffer refused a name outside the game folder(data/../data/table.txt)"),
              std::string::npos);
    EXPECT_EQ(log.find("File open error"), std::string::npos) << "the refusal is the one line";
}

// Once the program confines the layer, an absolute name must lie in the game folder or one of
// the engine's own folders (added by the start-up for the save folder), without a ".." below it;
// unconfined (tools, tests) absolute names are taken as they are.
TEST_F(FileAccessTest, ConfinedAbsoluteNamesMustLieInTheGameOrAnOwnFolder)
{
    GxTestGameFolder other;  // becomes the current folder: the game folder is left behind it
    ASSERT_TRUE(other.IsValid());
    ASSERT_TRUE(other.Write("own/saved.dat", "saved"));
    ASSERT_TRUE(other.Write("elsewhere/secret.txt", "secret"));
    ASSERT_TRUE(m_Folder.Write("data/table.txt", "inside"));
    const std::u16string game = GxUtf8ToWide(m_Folder.Path());
    const std::u16string own = GxUtf8ToWide(other.Path() + "/own");
    const std::u16string secret = GxUtf8ToWide(other.Path() + "/elsewhere/secret.txt");
    const std::u16string saved = own + u"/saved.dat";
    const std::u16string stepOut = own + u"/../elsewhere/secret.txt";
    const std::u16string gameFile = game + u"/data/table.txt";

    GxBinBuffer buf;
    EXPECT_TRUE(GxFileLoadToBinBuffer(buf, secret, false, false, GxFileKind::Picture)) << "not confined";

    GxFileConfine(game + u"/");
    GxFileAddOwnFolder(own);
    struct Row
    {
        std::u16string name;
        bool allowed;
    } rows[] = {
        {gameFile, true},
        {saved, true},
        {GxReplaceChar(saved, u'/', u'\\'), true},
        {secret, false},
        {stepOut, false},
        {u"/etc/passwd", false},
        {u"\\etc\\passwd", false},
        {game + u"/../" + GxUtf8ToWide(m_Folder.Path().substr(m_Folder.Path().rfind('/') + 1)) + u"/data/table.txt",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(GxWideToUtf8(row.name));
        EXPECT_EQ(GxFileIsAllowedName(row.name), row.allowed);
        const uint32_t errors = GxGetErrorCount();
        EXPECT_EQ(GxFileLoadToBinBuffer(buf, row.name, false, false, GxFileKind::Picture), row.allowed);
        EXPECT_EQ(GxGetErrorCount(), errors + (row.allowed ? 0 : 1));
        EXPECT_EQ(GxFileExists(row.name) != 0, row.allowed);
    }
    GxFileEndConfinement();
    EXPECT_TRUE(GxFileLoadToBinBuffer(buf, secret, false, false, GxFileKind::Picture));
}

// Only a name that opens is there: a name the system cannot take (a component over 255 bytes, a
// name past PATH_MAX) is missing rather than "something", and a trailing "/" names a folder, so
// that a file never answers for it. The same by openat2 and by the walk that stands for it.
class FileNameBoundsTest : public FileAccessTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(FileNameBoundsTest, NamesTheSystemCannotTakeAndFolderNamesOfFiles)
{
    ASSERT_TRUE(m_Folder.Write("system/sysconf.ini", "APP_TITLE=T\n"));
    GxFileConfineToCurrentFolder();
    GxDoorForceWalk(GetParam());
    std::u16string long5000, long20018;
    while (long5000.size() < 5000) long5000 += u"nothing/";
    long5000.resize(5000);
    while (long20018.size() < 20018) long20018 += std::u16string(255, u'n') + u"/";
    long20018.resize(20018);
    const std::u16string here = GxGetCurrentDirectory();
    struct Row
    {
        std::u16string name;
        int exists;
        uint32_t size;
    } rows[] = {
        {u"system/sysconf.ini", 1, 12},
        {u"SYSTEM/SYSCONF.INI", 1, 12},
        {here + u"system/sysconf.ini", 1, 12},
        {u"system/sysconf.ini/", 0, 0},
        {u"SYSTEM/SYSCONF.INI/", 0, 0},
        {u"system\\sysconf.ini\\", 0, 0},
        {here + u"system/sysconf.ini/", 0, 0},
        {u"system/", 1, 0},
        {u"System/", 1, 0},
        {std::u16string(255, u'n'), 0, 0},
        {std::u16string(256, u'n'), 0, 0},
        {u"system/" + std::u16string(256, u'n'), 0, 0},
        {long5000, 0, 0},
        {long20018, 0, 0},
        {here + long20018, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(GxWideToUtf8(row.name.substr(0, 60)) + " (" + std::to_string(row.name.size()) + ")");
        EXPECT_EQ(GxFileExists(row.name), row.exists);
        EXPECT_EQ(GxFileGetSize(row.name), row.size);
        GxBinBuffer buf;
        EXPECT_EQ(GxFileLoadToBinBuffer(buf, row.name, false, true, GxFileKind::Text), row.size != 0);
        GxFileHandle h;
        EXPECT_EQ(GxFileOpen(h, row.name), row.size != 0);
    }
    GxDoorForceWalk(false);
    GxFileEndConfinement();
}

INSTANTIATE_TEST_SUITE_P(Roads, FileNameBoundsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Walk" : "Openat2"; });

// Only regular files are opened: a FIFO (which would block a reader forever) and a device are
// refused at once with one line, and their size reads 0.
TEST_F(FileAccessTest, WhatIsNotARegularFileIsRefused)
{
    ASSERT_EQ(mkfifo((m_Folder.Path() + "/pipe.ogg").c_str(), 0600), 0);
    for (const char16_t* name : {u"pipe.ogg", u"PIPE.OGG", u"/dev/zero", u"/dev/null"}) {
        SCOPED_TRACE(GxWideToUtf8(name));
        const uint32_t errors = GxGetErrorCount();
        GxFileHandle h;
        EXPECT_FALSE(GxFileOpen(h, name));
        GxBinBuffer buf;
        EXPECT_FALSE(GxFileLoadToBinBuffer(buf, name, false, true, GxFileKind::Picture));
        EXPECT_EQ(GxFileGetSize(name), 0u);
        EXPECT_EQ(GxGetErrorCount(), errors + 2);
    }
    EXPECT_NE(ErrorLog().find("Error/GxFileOpen refused what is not a regular file(pipe.ogg)"), std::string::npos)
        << ErrorLog();
}

}  // namespace
