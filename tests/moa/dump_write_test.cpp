// Where a variable dump may be written: the script names the file, so a name that leads out of
// the game folder and a link at the name are refused with one line, and nothing outside changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

TEST(DumpWrite, NamesOutOfTheGameFolderAndLinksAreRefused)
{
    char tmpl[] = "/tmp/gx_dumpwrite_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl, game = root / "game", outside = root / "outside";
    fs::create_directories(game / "sub");
    fs::create_directories(outside);
    {
        std::ofstream(outside / "target.txt") << "outside";
    }
    fs::create_symlink(outside / "target.txt", game / "vardump.txt");
    fs::create_symlink(outside, game / "out");
    const fs::path cwd = fs::current_path();
    fs::current_path(game);
    GxFileConfine(GxUtf8ToWide(game.string()));

    struct Case
    {
        std::string name;
        const char* line;  // the start of the refusal's line, or null when written
    };
    const Case cases[] = {
        {"vardump.txt", "Error/GxMoaWriteDumpFile refused to write through a link(vardump.txt)"},
        {"out/dump.txt", "Error/GxMoaWriteDumpFile refused to write through a link(out/dump.txt)"},
        {"../outside/dump.txt", "Error/GxMoaWriteDumpFile refused a name outside the game folder(../outside/dump.txt)"},
        {(outside / "abs.txt").string(), "Error/GxMoaWriteDumpFile refused a name outside the game folder("},
        {"sub/dump.txt", nullptr},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path errorLog = root / ("error" + std::to_string(index++) + ".log");
        GxSetErrorLogPath(GxUtf8ToWide(errorLog.string()));
        const bool written = GxMoaWriteDumpFile(GxUtf8ToWide(c.name), u"x = 1\n");
        EXPECT_EQ(written, c.line == nullptr);
        const std::string log = Read(errorLog);
        std::u16string text;
        for (size_t i = 2; i + 1 < log.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<uint8_t>(log[i]) | static_cast<uint8_t>(log[i + 1]) << 8));
        if (c.line) EXPECT_EQ(text.rfind(GxUtf8ToWide(c.line), 0), 0u) << GxWideToUtf8(text);
        else EXPECT_EQ(text, u"");
    }
    EXPECT_EQ(Read(game / "sub" / "dump.txt").size(), 2u + 2 * 7);  // BOM, "x = 1", CR LF
    EXPECT_EQ(Read(outside / "target.txt"), "outside");
    EXPECT_FALSE(fs::exists(outside / "dump.txt"));
    EXPECT_FALSE(fs::exists(outside / "abs.txt"));

    GxFileEndConfinement();
    GxSetErrorLogPath(u"error.log");
    fs::current_path(cwd);
    fs::remove_all(root);
}

}  // namespace dump_write_test
