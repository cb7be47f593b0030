// Where a variable dump may be written. The script's dump goes only directly into the save
// folder, under a name the engine does not write itself, and while the folder holds fewer files
// a script named than its bound; the debug keys' dumps are the engine's own. No dump goes through
// a link, and each is cut at its bound with a line saying so.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/GxBounds.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "moa/GxMoaBuiltinDefault.h"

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

class DumpWrite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/gx_dumpwrite_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Root = tmpl;
        m_Game = m_Root / "game";
        m_Save = m_Root / "docs" / "SAVE";
        m_Outside = m_Root / "outside";
        fs::create_directories(m_Game / "sub");
        fs::create_directories(m_Save);
        fs::create_directories(m_Outside);
        std::ofstream(m_Outside / "target.txt") << "outside";
        fs::create_symlink(m_Outside / "target.txt", m_Save / "linked.txt");
        fs::create_symlink(m_Outside / "target.txt", m_Save / "vardump.txt");
        fs::create_symlink(m_Outside, m_Save / "out");
        m_Cwd = fs::current_path();
        fs::current_path(m_Game);
        GxFileConfine(GxUtf8ToWide(m_Game.string()));
        ASSERT_EQ(GxFileAddOwnFolder(GxUtf8ToWide(m_Save.string())), 0);
    }
    void TearDown() override
    {
        GxFileEndConfinement();
        GxSetErrorLogPath(u"error.log");
        fs::current_path(m_Cwd);
        fs::remove_all(m_Root);
    }
    // What the call with this index logged (each call logs to a log of its own).
    std::u16string LogOf(int index)
    {
        const std::u16string text = Utf16Text(Read(m_Game / ("error" + std::to_string(index) + ".log")));
        return text;
    }

    fs::path m_Root, m_Game, m_Save, m_Outside, m_Cwd;
};

TEST_F(DumpWrite, OnlyDirectlyIntoTheSaveFolderAndNeverThroughALink)
{
    const std::string save = m_Save.string() + "/";
    struct Case
    {
        std::string name;
        const char* line;  // the start of the refusal's line, or null when written
    };
    const Case cases[] = {
        {"dump.txt", "Error/GxMoaWriteScriptDump refused: a dump is written only into the save folder(dump.txt)"},
        {"sub/dump.txt", "Error/GxMoaWriteScriptDump refused: a dump is written only into the save folder(sub/dump.txt)"},
        {save + "../../outside/dump.txt", "Error/GxMoaWriteScriptDump refused: a dump is written only into the save folder("},
        {save + "out/dump.txt", "Error/GxMoaWriteScriptDump refused: a dump is written only into the save folder("},
        {(m_Outside / "abs.txt").string(), "Error/GxMoaWriteScriptDump refused: a dump is written only into the save folder("},
        {save + "userconf.dat", "Error/GxMoaWriteScriptDump refused: the name is one the engine writes itself("},
        {save + "GameData001.GD", "Error/GxMoaWriteScriptDump refused: the name is one the engine writes itself("},
        {save + "linked.txt", "Error/GxMoaWriteDumpFile refused to write through a link("},
        {save + "mine.txt", nullptr},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int at = index++;
        GxSetErrorLogPath(GxUtf8ToWide((m_Game / ("error" + std::to_string(at) + ".log")).string()));
        const bool written = GxMoaWriteScriptDump(GxUtf8ToWide(c.name), u"x = 1\n");
        EXPECT_EQ(written, c.line == nullptr);
        const std::u16string text = LogOf(at);
        if (c.line) EXPECT_EQ(text.rfind(GxUtf8ToWide(c.line), 0), 0u) << GxWideToUtf8(text);
        else EXPECT_EQ(text, u"");
    }
    EXPECT_EQ(Read(m_Save / "mine.txt").size(), 2u + 2 * 7);  // BOM, "x = 1", CR LF
    EXPECT_EQ(Read(m_Outside / "target.txt"), "outside");
    EXPECT_FALSE(fs::exists(m_Outside / "dump.txt"));
    EXPECT_FALSE(fs::exists(m_Outside / "abs.txt"));
    EXPECT_FALSE(fs::exists(m_Game / "dump.txt"));
    EXPECT_FALSE(fs::exists(m_Game / "sub" / "dump.txt"));

    // The debug keys' dump is the engine's own name: a link there is refused as well.
    GxSetErrorLogPath(GxUtf8ToWide((m_Game / "error_keys.log").string()));
    EXPECT_FALSE(GxMoaWriteDumpFile(GxUtf8ToWide(save + "vardump.txt"), u"x = 1\n"));
    EXPECT_EQ(Read(m_Outside / "target.txt"), "outside");
}

// The folder as it is counts: with the bound of script-named files there (the engine's own names
// and the links aside), a new name is refused and one already there is written again.
TEST_F(DumpWrite, AScriptNamesAtMostTheBoundOfFiles)
{
    const std::string save = m_Save.string() + "/";
    for (const char* own : {"userconf.dat", "permanent.dat", "gamedata001.gd", "thumb001.png", "error.log"})
        std::ofstream(m_Save / own) << "own";
    GxSetErrorLogPath(GxUtf8ToWide((m_Game / "error.log").string()));
    for (size_t i = 0; i < kGxBoundScriptNamedFiles - 1; ++i)
        EXPECT_TRUE(GxMoaWriteScriptDump(GxUtf8ToWide(save + "n" + std::to_string(i) + ".txt"), u"x\n")) << i;
    EXPECT_TRUE(GxMoaWriteScriptDump(GxUtf8ToWide(save + "last.txt"), u"x\n"));
    EXPECT_FALSE(GxMoaWriteScriptDump(GxUtf8ToWide(save + "onemore.txt"), u"x\n"));
    EXPECT_FALSE(fs::exists(m_Save / "onemore.txt"));
    EXPECT_TRUE(GxMoaWriteScriptDump(GxUtf8ToWide(save + "n0.txt"), u"again\n"));
    EXPECT_TRUE(GxMoaWriteScriptDump(GxUtf8ToWide(save + "N1.TXT"), u"again\n"));
    EXPECT_EQ(Read(m_Save / "n1.txt").size(), 2u + 2 * 7);
    EXPECT_FALSE(fs::exists(m_Save / "N1.TXT"));
    const std::u16string log = Utf16Text(Read(m_Game / "error.log"));
    EXPECT_EQ(log, GxFormatString(u"Error/GxMoaWriteScriptDump refused: the save folder holds %d files a script named "
                                  u"already(%s)\r\n",
                                  static_cast<int32_t>(kGxBoundScriptNamedFiles), GxUtf8ToWide(save + "onemore.txt")));
}

// A dump over its bound keeps its first whole characters and ends with the line that says so.
TEST_F(DumpWrite, ADumpOverItsBoundIsCutWithALastLine)
{
    const std::string save = m_Save.string() + "/";
    std::u16string text(kGxBoundDumpFileBytes / 2, u'a');
    text[text.size() / 2] = u'\n';
    ASSERT_TRUE(GxMoaWriteScriptDump(GxUtf8ToWide(save + "big.txt"), text));
    const std::string bytes = Read(m_Save / "big.txt");
    EXPECT_LE(bytes.size(), kGxBoundDumpFileBytes);
    EXPECT_GT(bytes.size(), kGxBoundDumpFileBytes - 200);
    const std::u16string written = Utf16Text(bytes);
    const std::u16string last = u"\r\n--Dump cut here: it passed its bound of 16777216 bytes\r\n";
    ASSERT_GT(written.size(), last.size());
    EXPECT_EQ(written.substr(written.size() - last.size()), last);
    // One just under the bound is whole.
    const std::u16string fits((kGxBoundDumpFileBytes - 2) / 2, u'b');
    ASSERT_TRUE(GxMoaWriteScriptDump(GxUtf8ToWide(save + "fits.txt"), fits));
    EXPECT_EQ(fs::file_size(m_Save / "fits.txt"), kGxBoundDumpFileBytes);
}

}  // namespace dump_write_test
