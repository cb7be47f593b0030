// The package writer's test folders: an empty one, and a copy of the demo whose story a test
// changes, each made anew for a test and removed after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/GxDemoGame.h"
#include "tests/support/GxPackWriter.h"

namespace packtest {

namespace fs = std::filesystem;

inline void WriteText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline size_t CountLines(const std::string& text)
{
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

class PackageFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/gxpack_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Dir = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }
    fs::path Package() const { return m_Dir / "bincode/moacode.mwb"; }
    fs::path m_Dir;
};

// A copy of the demo with one more character whose name a statement can start with ("ruko": a
// name from the table that is no text line), a picture of hers in the pack the program opens
// by itself ("system.chs") and one in a pack its settings name; the package that was there is
// the demo's.
class DemoPackage : public PackageFolder
{
protected:
    void SetUp() override
    {
        PackageFolder::SetUp();
        m_Game = m_Dir;
        fs::copy(Demo(), m_Game, fs::copy_options::recursive);
        std::ofstream(m_Game / "data/db_rukochar.txt", std::ios::binary | std::ios::app)
            << "2\truko\t1\tcg/stand/ruko/\t\t*\t0\tan ASCII name\n";
        GxPackWriter chs, listed;
        chs.AddMember(u"cg/stand/ruko/packed.png", std::string_view("not read by the tool"));
        ASSERT_TRUE(chs.Write((m_Game / "system.chs").string()));
        listed.AddMember(u"CG/Stand/Ruko/Listed.png", std::string_view("not read by the tool"));
        ASSERT_TRUE(listed.Write((m_Game / "poses.pak").string()));
        std::ofstream(m_Game / "system/sysconf.ini", std::ios::binary | std::ios::app) << "PACK_FILE_00=poses.pak\n";
    }
    static fs::path Demo() { return fs::path(GX_SOURCE_DIR) / "demo"; }
    // The demo's story with line n (from 1) made `text`.
    void ChangeLine(int n, const std::string& text) const
    {
        std::string story = ReadBytes(Demo() / "scripts/main.txt");
        size_t at = 0;
        for (int i = 1; i < n; ++i) at = story.find('\n', at) + 1;
        story.replace(at, story.find('\n', at) - at, text);
        WriteText(m_Game / "scripts/main.txt", story);
    }
    std::string Story() const { return (m_Game / "scripts/main.txt").string(); }
    // A story of its own in place of the demo's: the labels the demo's tables name (the battle
    // map's buttons, the replayed scene) that it does not declare stand in a script beside it.
    void WriteMain(const std::string& story) const
    {
        WriteText(m_Game / "scripts/main.txt", story);
        const std::string tables = gxdemo::TableLabelsScript(story);
        std::error_code ec;
        fs::remove(m_Game / "scripts/tables.txt", ec);
        if (!tables.empty()) WriteText(m_Game / "scripts/tables.txt", tables);
    }
    fs::path m_Game;
};

}  // namespace packtest
