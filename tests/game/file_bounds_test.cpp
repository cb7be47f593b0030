// The bounds of the whole-file reads, through the readers the program itself uses, in the
// started application object: each kind of file one byte over its bound (a sparse file: nothing
// is written) is refused by its size with the one line naming it and its size, before a byte of
// it is read, and the reader fails as for a broken file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/GxFile.h"
#include "core/GxString.h"
#include "core/GxTextFile.h"
#include "game/GxUserConfig.h"
#include "game/GxUserData.h"
#include "game/GxUserDataPerman.h"
#include "graphics/GxFontData.h"
#include "graphics/GxImageLoader.h"
#include "graphics/GxTexture.h"
#include "layer/GxNcFactory.h"
#include "moa/GxMoaScriptHost.h"
#include "tests/game/game_core_fixture.h"
#include "tests/game/game_test_util.h"
#include "tests/support/GxMoaPackageBuilder.h"
#include "tests/support/GxPictureWriter.h"

namespace {

namespace fs = std::filesystem;
using gametest::StartedCore;

void WritePackage(const fs::path& game)
{
    GxMoaPackageBuilder b;
    ASSERT_TRUE(b.AddScript(u"MAIN", "*MAIN\n> one\n")) << b.GetErrors();
    fs::create_directories(game / "bincode");
    b.WriteFile((game / "bincode" / "moacode.mwb").string());
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

struct Reader
{
    GxFileKind kind;
    std::string file;   // in the game folder, or in the save folder when saveFolder is set
    bool saveFolder;
    std::string head;   // what the file begins with: enough for a reader that looks at a header first
    std::function<bool(GxCoreServices* core, const std::u16string& path)> read;
};

TEST(FileBoundsTest, EveryReaderRefusesItsFileOneByteOverTheBoundByItsSize)
{
    StartedCore app(&WritePackage);
    ASSERT_TRUE(app.initialized);
    const uint64_t program = GxGetCompiledScriptIdentity();
    ASSERT_NE(program, 0u);
    const std::string png = Bytes(gxtest::WritePngRgba(gxtest::TestPicture(4, 4, 0xFF102030u)));
    fs::create_directories("font");
    ASSERT_TRUE(gxtest::WriteBytes("font/grid.png", gxtest::WritePngRgba(gxtest::TestPicture(16, 16, 0xFFFFFFFFu))));

    const std::vector<Reader> readers = {
        {GxFileKind::Text, "data/table.txt", false, "a\tb\n",
         [](GxCoreServices*, const std::u16string& path) {
             std::vector<std::u16string> lines;
             return GxLoadTextFile(lines, path, false);
         }},
        {GxFileKind::ScriptPackage, "bincode/moacode.mwb", false, "",
         [](GxCoreServices*, const std::u16string&) { return GxLoadCompiledScript(); }},
        {GxFileKind::Picture, "cg/bg.png", false, png,
         [](GxCoreServices*, const std::u16string& path) {
             GxTexture texture;
             return texture.CreateFromFile(path, GXFMT_UNKNOWN, 1, 0, false);
         }},
        // Read at its first use, which the lock is: refused then, the texture left transparent.
        {GxFileKind::Picture, "cg/ev.png", false, png,
         [](GxCoreServices*, const std::u16string& path) {
             GxTexture texture;
             if (!texture.CreateFromFileOnUse(path, GXFMT_UNKNOWN, 0)) return false;
             GxLockedRect locked{};
             if (GxFailed(texture.GetD3DTexture()->LockRect(0, &locked, nullptr, GXLOCK_READONLY))) return false;
             bool shown = false;
             const auto* row = static_cast<const uint8_t*>(locked.pBits);
             for (uint32_t y = 0; y < texture.GetHeight() && !shown; ++y, row += locked.Pitch)
                 for (uint32_t x = 0; x < texture.GetWidth() * 4u && !shown; ++x) shown = row[x] != 0;
             texture.GetD3DTexture()->UnlockRect(0);
             return shown;
         }},
        // Its header is not at a fixed place: the size of a BMP is learned from the whole file.
        {GxFileKind::Picture, "cg/old.bmp", false, Bytes(gxtest::WriteBmp(gxtest::TestPicture(4, 4), 24, false)),
         [](GxCoreServices*, const std::u16string& path) { return GetInfoFromFile(path, nullptr); }},
        {GxFileKind::MotionProject, "gnc/walk.gnc", false, "BNCPROJ",
         [](GxCoreServices*, const std::u16string& path) {
             return GxGetNcProjectFactory().Get(path, u"gnc/", false) != nullptr;
         }},
        {GxFileKind::ImageSet, "gnc/walk.gis", false, "BGIMGSET",
         [](GxCoreServices*, const std::u16string& path) {
             return GxGetNcCrammedImageSetFactory().GetCrammedImageSet(path, false) != nullptr;
         }},
        {GxFileKind::FontMap, "font/grid.fmp", false, "",
         [](GxCoreServices*, const std::u16string& path) {
             GxFontData font;
             return font.CreateFromFile(path, u"font/grid.png");
         }},
        {GxFileKind::SavedGame, "gamedata001.gd", true, "BGD",
         [](GxCoreServices* core, const std::u16string& path) { return core->GetUserData()->LoadGameData(path, true); }},
        {GxFileKind::SavedGame, "gamedata002.gd", true, "BGD",
         [](GxCoreServices*, const std::u16string& path) {
             GxGameDataHeader header;
             return GxUserData::LoadGameDataHeader(path, header);
         }},
        {GxFileKind::PermanentData, "permanent.dat", true, "BPD",
         [](GxCoreServices* core, const std::u16string& path) { return core->GetUserDataPerman()->Load(path); }},
        {GxFileKind::Options, "userconf.dat", true, "BCD",
         [](GxCoreServices* core, const std::u16string&) { return core->GetUserConfig()->Load(core); }},
    };
    for (const Reader& r : readers) {
        const uint64_t bound = GxFileGetBound(r.kind).maxBytes;
        const std::u16string path = (r.saveFolder ? app.core->GetSaveFolder() : std::u16string()) + GxUtf8ToWide(r.file);
        const std::string native = GxWideToUtf8(path);
        SCOPED_TRACE(native);
        fs::create_directories(fs::path(native).parent_path());
        ASSERT_TRUE(gxtest::WriteBytes(native, std::vector<uint8_t>(r.head.begin(), r.head.end())));
        fs::resize_file(native, bound + 1);  // sparse

        gametest::LogCapture log;
        EXPECT_FALSE(r.read(app.core.get(), path));
        const std::string line = "Error/GxFileCheckSize " + GxWideToUtf8(GxFileGetBound(r.kind).what) + " too large(" +
                                 std::to_string(bound + 1) + " bytes, at most " + std::to_string(bound) + "):" + native;
        EXPECT_EQ(log.Count(line), 1u) << ::testing::PrintToString(log.lines);
        EXPECT_EQ(log.Count("GxFileCheckSize"), 1u) << ::testing::PrintToString(log.lines);
        EXPECT_EQ(log.Count("read error"), 0u) << "refused before it is read";
        fs::remove(native);
    }
    // The package refused before it was read leaves the program as it was.
    EXPECT_EQ(GxGetCompiledScriptIdentity(), program);
    EXPECT_NE(g_MoaWorkerEx->FindScriptEntity(u"MAIN"), nullptr);
}

}  // namespace
