// Where a variable dump may be written, and how. A script's dump goes into the engine's own
// "dump/" of the save folder under a file name alone, created new, and is written again only when
// this run made that very file: a player's file in the save folder, a file of an earlier run and a
// link are never written. The debug keys' dumps are the engine's own names. Every dump is written
// as it is made, cut at its bound or by a quit with a line saying so, always at a whole character.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/GxBounds.h"
#include "core/GxFile.h"
#include "core/GxFormat.h"
#include "core/GxLog.h"
#include "core/GxScriptFile.h"
#include "core/GxString.h"
#include "moa/GxMoaDumpFile.h"
#include "moa/GxMoaVariable.h"
#include "platform/os/GxTermination.h"

namespace dump_write_test {

namespace fs = std::filesystem;

std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::u16string Utf16Text(const std::string& bytes)
{
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    return text;
}

// The file's bytes for a text, as a dump writes it whole.
std::string Encoded(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        if (c == u'\n') bytes += std::string("\r\0", 2);
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

GxMoaDumpMaker Text(std::u16string_view text)
{
    return [text](GxMoaDumpSink& out) { return out.Put(text); };
}

class DumpWrite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/gx_dumpwrite_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Root = tmpl;
        m_Game = m_Root / "game";
        m_Save = m_Root / "docs" / "Photos";
        m_Outside = m_Root / "outside";
        fs::create_directories(m_Game / "sub");
        fs::create_directories(m_Save);
        fs::create_directories(m_Outside);
        std::ofstream(m_Outside / "target.txt") << "outside";
        std::ofstream(m_Save / "holiday.jpg") << "the player's photo";
        std::ofstream(m_Save / "userconf.dat") << "the engine's settings";
        fs::create_symlink(m_Outside / "target.txt", m_Save / "vardump.txt");
        m_Cwd = fs::current_path();
        fs::current_path(m_Game);
        GxFileConfine(GxUtf8ToWide(m_Game.string()));
        ASSERT_EQ(GxFileAddOwnFolder(GxUtf8ToWide(m_Save.string())), 0);
        GxForgetScriptNamedFiles();
        UseLog("error.log");
    }
    void TearDown() override
    {
        GxForgetScriptNamedFiles();
        GxFileEndConfinement();
        GxSetErrorLogPath(u"error.log");
        fs::current_path(m_Cwd);
        fs::remove_all(m_Root);
    }
    void UseLog(const std::string& name)
    {
        m_Log = m_Game / name;
        GxSetErrorLogPath(GxUtf8ToWide(m_Log.string()));
    }
    std::u16string Logged() const { return Utf16Text(Read(m_Log)); }
    std::u16string Save(const std::string& name) const { return GxUtf8ToWide(m_Save.string() + "/" + name); }
    bool Dump(const std::u16string& name, std::u16string_view text) { return GxMoaWriteScriptDump(name, Text(text)); }

    fs::path m_Root, m_Game, m_Save, m_Outside, m_Cwd, m_Log;
};

// Every spelling of a player's file's name lands in "dump/" or is refused; the player's file, the
// engine's own, an earlier run's dump and whatever a link leads to stay as they were.
TEST_F(DumpWrite, AScriptsNameLandsInTheDumpFolderOrIsRefused)
{
    fs::create_directories(m_Save / "dump");
    std::ofstream(m_Save / "dump" / "old.txt") << "an earlier run's dump";
    fs::create_symlink(m_Outside / "target.txt", m_Save / "dump" / "linked.txt");
    const std::string save = m_Save.string() + "/";
    const std::u16string notOurs = u"a file of that name is there that this run did not make";
    const std::u16string alone = u"a dump is named by a file name alone";
    struct Case
    {
        std::string name;
        std::u16string refusal;  // empty when written
        const char* file;        // the file under "dump/" that holds it
    };
    const Case cases[] = {
        {"holiday.jpg", u"", "holiday.jpg"},
        {save + "holiday.jpg", u"", "holiday.jpg"},
        {save + "HOLIDAY.JPG", u"", "holiday.jpg"},
        {save + "userconf.dat", u"", "userconf.dat"},
        {save + "dump/holiday.jpg", alone, nullptr},
        {save + "../Photos/holiday.jpg", alone, nullptr},
        {save + "./holiday.jpg", alone, nullptr},
        {"sub/x.txt", alone, nullptr},
        {save, alone, nullptr},
        {save + "..", alone, nullptr},
        {"", alone, nullptr},
        {(m_Outside / "abs.txt").string(), u"a dump is written only into the save folder", nullptr},
        {"old.txt", notOurs, nullptr},
        {save + "OLD.TXT", notOurs, nullptr},
        {"linked.txt", notOurs, nullptr},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseLog("error" + std::to_string(index++) + ".log");
        const std::u16string text = u"$x=" + GxUtf8ToWide(c.name) + u"\n";
        const bool written = Dump(GxUtf8ToWide(c.name), text);
        EXPECT_EQ(written, c.refusal.empty());
        if (c.file) {
            EXPECT_EQ(Read(m_Save / "dump" / c.file), Encoded(text));
            EXPECT_EQ(Logged(), u"");
        } else {
            EXPECT_EQ(Logged(), u"Error/GxMoaWriteScriptDump refused: " + c.refusal + u"(" + GxUtf8ToWide(c.name) + u")\r\n");
        }
    }
    EXPECT_EQ(Read(m_Save / "holiday.jpg"), "the player's photo");
    EXPECT_EQ(Read(m_Save / "userconf.dat"), "the engine's settings");
    EXPECT_EQ(Read(m_Save / "dump" / "old.txt"), "an earlier run's dump");
    EXPECT_EQ(Read(m_Outside / "target.txt"), "outside");
    EXPECT_TRUE(fs::is_symlink(m_Save / "dump" / "linked.txt"));
    size_t inDump = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_Save / "dump")) ++inDump;
    EXPECT_EQ(inDump, 4u) << "old.txt, linked.txt, holiday.jpg, userconf.dat";
    size_t outside = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_Outside)) ++outside;
    EXPECT_EQ(outside, 1u) << "nothing was added outside";
    for (const char* name : {"HOLIDAY.JPG", "x.txt", "abs.txt"}) EXPECT_FALSE(fs::exists(m_Save / "dump" / name)) << name;
    EXPECT_FALSE(fs::exists(m_Outside / "abs.txt"));
    EXPECT_FALSE(fs::exists(m_Game / "sub" / "x.txt"));

    // The debug keys' dumps are the engine's own names in the save folder: a link there is
    // refused as well.
    UseLog("error_keys.log");
    EXPECT_FALSE(GxMoaWriteDumpFile(Save("vardump.txt"), Text(u"x = 1\n")));
    EXPECT_EQ(Read(m_Outside / "target.txt"), "outside");
}

// This run may write its own dump again, also after it was removed; a new run may not, nor this
// one once another file took the name.
TEST_F(DumpWrite, ANameIsWrittenAgainOnlyWhileThisRunMadeThatFile)
{
    ASSERT_TRUE(Dump(u"x.txt", u"first\n"));
    ASSERT_TRUE(Dump(Save("X.txt"), u"second\n"));
    EXPECT_EQ(Read(m_Save / "dump" / "x.txt"), Encoded(u"second\n"));

    ASSERT_TRUE(Dump(u"y.txt", u"mine\n"));
    fs::remove(m_Save / "dump" / "y.txt");
    std::ofstream(m_Save / "dump" / "y.txt") << "the player's y";
    EXPECT_FALSE(Dump(u"y.txt", u"again\n"));
    EXPECT_EQ(Read(m_Save / "dump" / "y.txt"), "the player's y");
    fs::remove(m_Save / "dump" / "y.txt");
    EXPECT_TRUE(Dump(u"y.txt", u"made anew\n"));
    EXPECT_EQ(Read(m_Save / "dump" / "y.txt"), Encoded(u"made anew\n"));

    GxForgetScriptNamedFiles();  // the next run
    EXPECT_FALSE(Dump(u"x.txt", u"third\n"));
    EXPECT_EQ(Read(m_Save / "dump" / "x.txt"), Encoded(u"second\n"));
    const std::u16string refusal = u"Error/GxMoaWriteScriptDump refused: a file of that name is there that this run did "
                                   u"not make(";
    EXPECT_EQ(Logged(), refusal + u"y.txt)\r\n" + refusal + u"x.txt)\r\n");
}

// A run names at most the bound of files, and the folder keeps at most as many: a loop of new
// names stops, and so do runs that each leave new ones. A name already made is written again.
TEST_F(DumpWrite, AScriptNamesAtMostTheBoundOfFiles)
{
    for (size_t i = 0; i < kGxBoundScriptNamedFiles; ++i)
        EXPECT_TRUE(Dump(u"n" + GxUtf8ToWide(std::to_string(i)) + u".txt", u"x\n")) << i;
    fs::remove(m_Save / "dump" / "n1.txt");
    EXPECT_FALSE(Dump(u"onemore.txt", u"x\n"));
    EXPECT_TRUE(Dump(u"N0.TXT", u"again\n"));
    EXPECT_EQ(Read(m_Save / "dump" / "n0.txt"), Encoded(u"again\n"));
    EXPECT_TRUE(Dump(u"n1.txt", u"again\n"));
    GxForgetScriptNamedFiles();
    EXPECT_FALSE(Dump(u"next.txt", u"x\n"));
    EXPECT_FALSE(fs::exists(m_Save / "dump" / "onemore.txt"));
    EXPECT_FALSE(fs::exists(m_Save / "dump" / "next.txt"));
    EXPECT_EQ(Logged(), GxFormatString(u"Error/GxMoaWriteScriptDump refused: this run made %d files in dump/ "
                                       u"already(onemore.txt)\r\nError/GxMoaWriteScriptDump refused: dump/ holds %d "
                                       u"files already(next.txt)\r\n",
                                       static_cast<int32_t>(kGxBoundScriptNamedFiles),
                                       static_cast<int32_t>(kGxBoundScriptNamedFiles)));
}

// "dump" that is a link (even to a folder inside the save folder) or a file is no folder of the
// engine's: nothing is written through it or beside it.
TEST_F(DumpWrite, ADumpFolderThatIsALinkOrAFileIsRefused)
{
    fs::create_directories(m_Save / "inside");
    for (const fs::path& to : {m_Outside, m_Save / "inside"}) {
        SCOPED_TRACE(to.string());
        fs::create_symlink(to, m_Save / "dump");
        EXPECT_FALSE(Dump(u"x.txt", u"x\n"));
        EXPECT_FALSE(fs::exists(to / "x.txt"));
        fs::remove(m_Save / "dump");
    }
    std::ofstream(m_Save / "dump") << "a file";
    EXPECT_FALSE(Dump(u"x.txt", u"x\n"));
    EXPECT_EQ(Read(m_Save / "dump"), "a file");
    const std::u16string log = Logged();
    EXPECT_EQ(log.rfind(u"Error/GxMoaWriteScriptDump refused: dump/ cannot be made or read as a folder (", 0), 0u)
        << GxWideToUtf8(log);
}

// --- The writer ---

struct Written
{
    std::string bytes;
    GxMoaDumpWriter::End end;
};

Written WriteInPieces(std::u16string_view text, size_t piece, uint64_t bound)
{
    Written w;
    GxMoaDumpWriter writer([&w](std::string_view b) { w.bytes += b; return true; }, bound);
    for (size_t at = 0; at < text.size() && writer.Put(text.substr(at, piece)); at += piece) {
    }
    w.end = writer.Finish();
    return w;
}

// Every length of a text of lines, pairs of surrogates and a lone high one, put whole and a unit
// at a time, against a small bound: a text that fits is written as it is; one that does not keeps
// its first whole characters (never half a pair, never CR without LF) and ends with the line
// that says so, within the bound.
TEST(DumpWriter, CutsAtItsBoundAtAWholeCharacterWithItsLine)
{
    constexpr uint64_t kBound = 300;
    const std::u16string cutLine = u"\n--Dump cut here: it passed its bound of 300 bytes\n";
    const std::u16string pattern = u"ab\n\U0001F600c\xD800\n";
    std::u16string text;
    while (text.size() < 200) text += pattern;
    for (size_t n = 0; n <= text.size(); ++n) {
        const std::u16string_view t = std::u16string_view(text).substr(0, n);
        const std::string whole = Encoded(t);
        for (size_t piece : {t.size() + 1, size_t(1), size_t(7)}) {
            SCOPED_TRACE(std::to_string(n) + " units in pieces of " + std::to_string(piece));
            const Written w = WriteInPieces(t, piece, kBound);
            if (whole.size() <= kBound) {
                EXPECT_EQ(w.end, GxMoaDumpWriter::End::Whole);
                EXPECT_EQ(w.bytes, whole);
                continue;
            }
            EXPECT_EQ(w.end, GxMoaDumpWriter::End::Bound);
            ASSERT_LE(w.bytes.size(), kBound);
            const std::string line = Encoded(cutLine).substr(2);
            EXPECT_EQ(w.bytes.substr(w.bytes.size() - line.size()), line);
            const size_t kept = w.bytes.size() - line.size();
            EXPECT_EQ(w.bytes.substr(0, kept), whole.substr(0, kept)) << "the start is the text's own";
            // The last unit kept is no high surrogate, and the cut leaves less than a character
            // of the room unused.
            const uint16_t last = static_cast<uint8_t>(w.bytes[kept - 2]) | static_cast<uint8_t>(w.bytes[kept - 1]) << 8;
            EXPECT_FALSE(last >= 0xD800 && last < 0xDC00) << kept;
            EXPECT_NE(last, u'\r');
            EXPECT_GE(kept + line.size() + 8, kBound);
        }
    }
}

// A quit asked while a statement runs stops the dump at its next piece: the file ends with the
// line that says so. Outside a statement (the debug keys) a quit cuts nothing.
TEST(DumpWriter, AQuitStopsItWithALine)
{
    const std::u16string text(3 * kGxBoundScriptWorkQuitCheck, u'x');
    GxRequestTermination();
    Written stopped;
    {
        GxMoaRunningStatement statement;
        stopped = WriteInPieces(text, 4096, kGxBoundDumpFileBytes);
    }
    const Written whole = WriteInPieces(text, 4096, kGxBoundDumpFileBytes);
    GxClearTerminationRequest();
    EXPECT_EQ(stopped.end, GxMoaDumpWriter::End::Stopped);
    const std::u16string got = Utf16Text(stopped.bytes);
    const std::u16string line = u"\r\n--Dump cut here: the program is quitting\r\n";
    ASSERT_GT(got.size(), line.size());
    EXPECT_EQ(got.substr(got.size() - line.size()), line);
    EXPECT_LE(got.size() - line.size(), kGxBoundScriptWorkQuitCheck + 4096);
    EXPECT_EQ(got.find_first_not_of(u'x'), got.size() - line.size());
    EXPECT_EQ(whole.end, GxMoaDumpWriter::End::Whole);
    EXPECT_EQ(whole.bytes.size(), 2 + 2 * text.size());
}

// An output that fails makes the end Failed, and the writer takes no more.
TEST(DumpWriter, AFailedOutputIsSaid)
{
    int calls = 0;
    GxMoaDumpWriter writer([&calls](std::string_view) { return ++calls > 1 ? false : true; });
    const std::u16string text(200000, u'y');
    EXPECT_FALSE(writer.Put(text));
    EXPECT_FALSE(writer.Put(u"z"));
    EXPECT_EQ(writer.Finish(), GxMoaDumpWriter::End::Failed);
}

// An array of a million elements inside a thousand arrays: every line of it is indented by two
// thousand spaces, some four GiB of text in all. The dump stops at its bound, having made and
// charged little more than it wrote, never the whole.
TEST(DumpWriter, ADeepLargeValueStopsAtTheBoundHavingMadeLittleMore)
{
    GxMoaVariable value;
    value.MakeArray(1 << 20);
    for (int i = 0; i < 1000; ++i) {
        GxMoaVariable outer;
        outer.MakeArray(1);
        *outer.GetElement(0) = std::move(value);
        value = std::move(outer);
    }
    size_t handed = 0, most = 0;
    GxMoaDumpWriter writer([&](std::string_view b) {
        handed += b.size();
        most = std::max(most, b.size());
        return true;
    });
    const uint64_t before = GxMoaGetWork();
    EXPECT_FALSE(GxMoaDumpVariableTo(writer, value, u"a", 0));
    const uint64_t work = GxMoaGetWork() - before;
    EXPECT_EQ(writer.Finish(), GxMoaDumpWriter::End::Bound);
    EXPECT_LE(handed, kGxBoundDumpFileBytes);
    EXPECT_GT(handed, kGxBoundDumpFileBytes - 4096);
    EXPECT_LE(most, 128u * 1024) << "the file is handed on in bounded pieces";
    // The units written (a line end is one unit of four bytes), a slice beyond the bound at
    // most, and no more.
    EXPECT_LE(work, kGxBoundDumpFileBytes / 2 + 64 * 1024);
    EXPECT_GE(work, kGxBoundDumpFileBytes / 2 - 16 * 1024);
}

}  // namespace dump_write_test
