// Surfaces in every pool, depth stencils and render-target surfaces, their device loss, StretchRect
// and reading pixels; flexible textures in 128 x 128 tiles; pictures decoded ahead of their loads.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "core/GxBounds.h"
#include "core/GxString.h"
#include "core/GxWork.h"
#include "graphics/GxPicturesAhead.h"
#include "graphics/GxSurface.h"
#include "graphics/GxTexture.h"
#include "graphics/GxTextureFlex.h"
#include "present_test_support.h"
#include "tests/support/GxPictureWriter.h"

namespace {

using Surface = gxtest::RecordingGraphics;
using TextureFlex = gxtest::RecordingGraphics;

void Fill(GxDeviceSurface* s, uint32_t width, uint32_t height, uint32_t (*color)(uint32_t x, uint32_t y))
{
    GxLockedRect lr;
    ASSERT_EQ(s->LockRect(&lr, nullptr, 0), GX_OK);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            static_cast<uint32_t*>(lr.pBits)[static_cast<size_t>(y) * (lr.Pitch / 4) + x] = color(x, y);
    ASSERT_EQ(s->UnlockRect(), GX_OK);
}

}  // namespace

TEST_F(Surface, EachKindOfCreation)
{
    ASSERT_TRUE(Create());
    struct Case
    {
        const char* what;
        bool (*create)(GxSurface&);
        int32_t type;
        GxPool pool;
        GxFormat format;
    };
    const Case cases[] = {
        {"plain", [](GxSurface& s) { return s.CreateSurface(u"Pic", 300, 200, GXFMT_UNKNOWN); }, OBJTYPE_SURFACE,
         GXPOOL_DEFAULT, GXFMT_A8R8G8B8},
        {"scratch", [](GxSurface& s) { return s.CreateScratch(u"Pic", 300, 200, GXFMT_A4R4G4B4); }, OBJTYPE_SURFACE,
         GXPOOL_SCRATCH, GXFMT_A4R4G4B4},
        {"system memory", [](GxSurface& s) { return s.CreateSystemMemoryA("Pic", 300, 200, GXFMT_UNKNOWN); },
         OBJTYPE_SURFACE, GXPOOL_SYSTEMMEM, GXFMT_A8R8G8B8},
        {"depth stencil",
         [](GxSurface& s) { return s.CreateDepthStencil(u"Pic", 300, 200, GXFMT_UNKNOWN, GXMULTISAMPLE_NONE, 0); },
         OBJTYPE_DEPTHSTENCIL, GXPOOL_DEFAULT, GXFMT_D24S8},
        {"render target",
         [](GxSurface& s) { return s.CreateRenderTargetA("Pic", 300, 200, GXFMT_UNKNOWN, GXMULTISAMPLE_NONE, 0); },
         OBJTYPE_RENDERTARGET, GXPOOL_DEFAULT, GXFMT_A8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GxSurface s;
        ASSERT_TRUE(c.create(s));
        EXPECT_EQ(s.GetObjectType(), c.type);
        EXPECT_EQ(s.GetPool(), c.pool);
        EXPECT_EQ(s.GetFormat(), c.format);
        // Never rounded up.
        EXPECT_EQ(s.GetWidth(), 300u);
        EXPECT_EQ(s.GetHeight(), 200u);
        EXPECT_EQ(s.GetImageWidth(), 300u);
        EXPECT_EQ(s.GetImageHeight(), 200u);
        EXPECT_EQ(s.GetName(), u"pic");
        EXPECT_EQ(s.GetRefCount(), 1u);
        EXPECT_TRUE(GxGetD3DResourceManage().IsRegistered(&s));
        GxDeviceSurface* ref = nullptr;
        s.GetSurface(&ref);
        EXPECT_EQ(ref, s.GetD3DSurface());
        GxSafeRelease(ref);

        // The first Release of two references keeps everything; the second resets the fields.
        s.AddRef();
        s.Release();
        EXPECT_NE(s.GetD3DSurface(), nullptr);
        s.Release();
        EXPECT_EQ(s.GetD3DSurface(), nullptr);
        EXPECT_EQ(s.GetObjectType(), OBJTYPE_NONE);
        EXPECT_EQ(s.GetPool(), GXPOOL_SCRATCH);
        EXPECT_EQ(s.GetWidth(), 0u);
        EXPECT_TRUE(s.GetName().empty());
        EXPECT_FALSE(GxGetD3DResourceManage().IsRegistered(&s));
    }
}

TEST_F(Surface, FailedCreationIsLoggedAndLeavesTheSurfaceEmpty)
{
    ASSERT_TRUE(Create());
    struct Case
    {
        bool (*create)(GxSurface&);
        std::u16string prefix;
    };
    const Case cases[] = {
        {[](GxSurface& s) { return s.CreateSurface(u"x", 0, 0, GXFMT_UNKNOWN); },
         u"Error/Surface CreateSurface Failed(Name:\"x\" Size:0,0 "},
        {[](GxSurface& s) { return s.CreateScratch(u"x", 4, 4, GXFMT_DXT1); },
         u"Error/Surface CreateScratch Failed(Name:\"x\" Size:4,4 "},
        {[](GxSurface& s) { return s.CreateSystemMemory(u"x", 0, 4, GXFMT_UNKNOWN); },
         u"Error/Surface CreateSystemMemory Failed(Name:\"x\" Size:0,4 "},
        {[](GxSurface& s) { return s.CreateDepthStencil(u"x", 4, 4, GXFMT_A8R8G8B8, GXMULTISAMPLE_NONE, 0); },
         u"Error/Surface CreateDepthStencil Failed(Name:\"x\" Size:4,4 "},
        {[](GxSurface& s) { return s.CreateRenderTarget(u"x", 4, 4, GXFMT_A4R4G4B4, GXMULTISAMPLE_NONE, 0); },
         u"Error/Surface CreateRenderTarget Failed(Name:\"x\" Size:4,4 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(GxWideToUtf8(c.prefix));
        GxSurface s;
        EXPECT_FALSE(c.create(s));
        EXPECT_EQ(s.GetRefCount(), 0u);
        EXPECT_EQ(s.GetD3DSurface(), nullptr);
        EXPECT_FALSE(GxGetD3DResourceManage().IsRegistered(&s));
        ASSERT_FALSE(ErrorLines().empty());
        EXPECT_EQ(ErrorLines().back().rfind(c.prefix, 0), 0u) << GxWideToUtf8(ErrorLines().back());
    }
    // Without a device nothing is made and nothing is logged.
    GxGraphics::Release();
    size_t lines = ErrorLines().size();
    GxSurface s;
    EXPECT_FALSE(s.CreateSurface(u"x", 4, 4, GXFMT_UNKNOWN));
    EXPECT_EQ(ErrorLines().size(), lines);
}

TEST_F(Surface, DeviceLossKeepsScratchAndRemakesTheOthersEmpty)
{
    ASSERT_TRUE(Create());
    GxSurface scratch, sysmem, plain, depth, target;
    ASSERT_TRUE(scratch.CreateScratch(u"s", 2, 2, GXFMT_A8R8G8B8));
    ASSERT_TRUE(sysmem.CreateSystemMemory(u"m", 2, 2, GXFMT_A8R8G8B8));
    ASSERT_TRUE(plain.CreateSurface(u"p", 2, 2, GXFMT_A8R8G8B8));
    ASSERT_TRUE(depth.CreateDepthStencil(u"d", 2, 2, GXFMT_D24X8, GXMULTISAMPLE_NONE, 0));
    ASSERT_TRUE(target.CreateRenderTarget(u"t", 2, 2, GXFMT_A8R8G8B8, GXMULTISAMPLE_NONE, 0));
    Fill(scratch.GetD3DSurface(), 2, 2, [](uint32_t, uint32_t) { return 0xFFABCDEFu; });
    Fill(sysmem.GetD3DSurface(), 2, 2, [](uint32_t, uint32_t) { return 0xFFABCDEFu; });

    GxGetD3DResourceManage().OnLostDevice();
    EXPECT_NE(scratch.GetD3DSurface(), nullptr);
    for (GxSurface* s : {&sysmem, &plain, &depth, &target}) EXPECT_EQ(s->GetD3DSurface(), nullptr);
    ASSERT_TRUE(GxGraphics::Reset(true, SCRMODE_WINDOW, SCRMODE_WINDOW));
    for (GxSurface* s : {&sysmem, &plain, &depth, &target}) {
        ASSERT_NE(s->GetD3DSurface(), nullptr);
        GxSurfaceDesc d;
        ASSERT_EQ(s->GetD3DSurface()->GetDesc(&d), GX_OK);
        EXPECT_EQ(d.Width, 2u);
        EXPECT_EQ(d.Format, s->GetFormat());
        EXPECT_EQ(d.Pool, s->GetPool());
    }
    GxPixelImage p;
    ASSERT_TRUE(scratch.ReadPixels(&p));
    EXPECT_EQ(p.At(1, 1), 0xFFABCDEFu);
    ASSERT_TRUE(sysmem.ReadPixels(&p));
    EXPECT_EQ(p.At(1, 1), 0u);
}

TEST_F(Surface, StretchRectWithoutRectanglesCoversTheWholeTarget)
{
    ASSERT_TRUE(Create());
    GxSurface source, target;
    ASSERT_TRUE(source.CreateScratch(u"src", 2, 2, GXFMT_A8R8G8B8));
    ASSERT_TRUE(target.CreateRenderTarget(u"dst", 4, 6, GXFMT_A8R8G8B8, GXMULTISAMPLE_NONE, 0));
    Fill(source.GetD3DSurface(), 2, 2, [](uint32_t x, uint32_t y) { return 0xFF000000u | (x << 16) | (y << 8) | 0x7F; });
    ASSERT_TRUE(target.StretchRect(nullptr, &source, nullptr, GXTEXF_POINT));
    GxPixelImage p;
    ASSERT_TRUE(target.ReadPixels(&p));
    ASSERT_EQ(p.width, 4u);
    ASSERT_EQ(p.height, 6u);
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(p.At(x, y), 0xFF000000u | ((x / 2) << 16) | ((y / 3) << 8) | 0x7F) << x << "," << y;

    // A part onto a part.
    const GxRectL from{1, 1, 2, 2}, to{0, 0, 1, 1};
    ASSERT_TRUE(target.StretchRect(&to, &source, &from, GXTEXF_NONE));
    ASSERT_TRUE(target.ReadPixels(&p));
    EXPECT_EQ(p.At(0, 0), 0xFF01017Fu);
    // A scratch surface cannot be a destination.
    EXPECT_FALSE(source.StretchRect(nullptr, &target, nullptr, GXTEXF_POINT));
    EXPECT_EQ(ErrorLines().back().rfind(u"Error/Surface StretchRect Failed(Name:\"src\" Size:2,2 ", 0), 0u);
}

TEST_F(TextureFlex, TileGridFollowsThePictureSize)
{
    ASSERT_TRUE(Create());
    struct Case
    {
        uint32_t w, h, columns, rows;
    };
    for (const Case& c : {Case{1280, 720, 10, 6}, Case{129, 1, 2, 1}, Case{128, 128, 1, 1}, Case{1, 257, 1, 3}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        GxTextureFlex t;
        ASSERT_TRUE(t.CreateTexture(u"Flex", c.w, c.h, GXFMT_UNKNOWN));
        EXPECT_EQ(t.GetColumns(), c.columns);
        EXPECT_EQ(t.GetRows(), c.rows);
        EXPECT_EQ(t.GetWidth(), c.w);
        EXPECT_EQ(t.GetImageHeight(), c.h);
        EXPECT_EQ(t.GetTileWidth(), 128u);
        EXPECT_EQ(t.GetPool(), GXPOOL_MANAGED);
        EXPECT_EQ(t.GetFormat(), GXFMT_A8R8G8B8);
        EXPECT_EQ(t.GetObjectType(), OBJTYPE_FLEXTEXTURE);
        EXPECT_EQ(t.GetName(), u"flex");
        EXPECT_EQ(t.GetMemorySize(), c.columns * c.rows * 65536u);
        for (uint32_t r = 0; r < c.rows; ++r)
            for (uint32_t col = 0; col < c.columns; ++col) {
                GxDeviceTexture* tile = t.GetTile(col, r);
                ASSERT_NE(tile, nullptr);
                EXPECT_EQ(tile, t.GetD3DTextures()[r * c.columns + col]);
                GxSurfaceDesc d;
                ASSERT_EQ(tile->GetLevelDesc(0, &d), GX_OK);
                EXPECT_EQ(d.Width, 128u);
                EXPECT_EQ(d.Pool, GXPOOL_MANAGED);
            }
    }
    GxTextureFlex small;
    ASSERT_TRUE(small.CreateTexture(u"s", 1280, 720, GXFMT_A4R4G4B4));
    EXPECT_EQ(small.GetMemorySize(), 60u * 128 * 128 * 2);
    small.Release();
    EXPECT_EQ(small.GetColumns(), 0u);
    EXPECT_EQ(small.GetD3DTextures(), nullptr);
    EXPECT_FALSE(GxGetD3DResourceManage().IsRegistered(&small));
}

TEST_F(TextureFlex, TilesThatCannotBeMadeFailTheWholeTexture)
{
    ASSERT_TRUE(Create());
    GxTextureFlex t;
    // The device makes no DXT1 textures: the first tile fails the texture, with one line.
    EXPECT_FALSE(t.CreateTexture(u"broken", 129, 1, GXFMT_DXT1));
    EXPECT_EQ(t.GetRefCount(), 0u);
    EXPECT_EQ(t.GetColumns(), 0u);
    EXPECT_FALSE(GxGetD3DResourceManage().IsRegistered(&t));
    ASSERT_EQ(ErrorLines().size(), 1u);
    EXPECT_EQ(ErrorLines()[0].rfind(u"Error/FlexTexture CreateTexture Failed(Name:\"broken\" Size:129,1 ", 0), 0u);
}

TEST_F(TextureFlex, APictureOverTheBudgetIsOneLineNamingItAndAsksForNoTile)
{
    adapter.desc.textureBudget = 16ull << 20;
    ASSERT_TRUE(Create());
    GxTextureFlex t;
    // 256 tiles of 128 KiB each (their GL storage and their copy): 32 MiB.
    EXPECT_FALSE(t.CreateTexture(u"cg/bg/Big.png", 2048, 2048, GXFMT_A8R8G8B8));
    EXPECT_EQ(Count(GxDeviceOp::CreateTexture), 0u);
    EXPECT_FALSE(GxGetD3DResourceManage().IsRegistered(&t));
    ASSERT_EQ(ErrorLines().size(), 1u);
    EXPECT_EQ(ErrorLines()[0].rfind(u"Error/FlexTexture CreateTexture over the texture budget(Name:\"cg/bg/big.png\" "
                                    u"Size:2048,2048 asks 32 MiB, ",
                                    0),
              0u)
        << GxWideToUtf8(ErrorLines()[0]);
    // One that fits in what is left is made.
    EXPECT_TRUE(t.CreateTexture(u"cg/bg/small.png", 1024, 512, GXFMT_A8R8G8B8));
    EXPECT_EQ(Count(GxDeviceOp::CreateTexture), 32u);
    EXPECT_EQ(ErrorLines().size(), 1u);
}

TEST_F(TextureFlex, CopyFromSurfaceFillsEachTileFromTheTopLeft)
{
    ASSERT_TRUE(Create());
    GxSurface source;
    ASSERT_TRUE(source.CreateScratch(u"src", 1280, 720, GXFMT_X8R8G8B8));
    Fill(source.GetD3DSurface(), 1280, 720, [](uint32_t x, uint32_t y) { return (x << 12) | y; });
    GxTextureFlex t;
    ASSERT_TRUE(t.CreateTexture(u"flex", 1280, 720, GXFMT_A8R8G8B8));
    ASSERT_TRUE(t.CopyFromSurface(source.GetD3DSurface()));

    GxPixelImage tile;
    ASSERT_EQ(Device()->ReadTexture(t.GetTile(3, 2), 0, &tile), GX_OK);
    EXPECT_EQ(tile.At(0, 0), 0xFF000000u | ((384u << 12) | 256u));
    EXPECT_EQ(tile.At(127, 127), 0xFF000000u | ((511u << 12) | 383u));
    // The last row's tiles receive 80 source rows; the rest stays as created.
    ASSERT_EQ(Device()->ReadTexture(t.GetTile(9, 5), 0, &tile), GX_OK);
    EXPECT_EQ(tile.At(127, 79), 0xFF000000u | ((1279u << 12) | 719u));
    EXPECT_EQ(tile.At(0, 80), 0u);
    EXPECT_EQ(tile.At(127, 127), 0u);

    // Managed tiles survive a reset untouched.
    ASSERT_TRUE(GxGraphics::Reset(true, SCRMODE_WINDOW, SCRMODE_WINDOW));
    ASSERT_EQ(Device()->ReadTexture(t.GetTile(9, 5), 0, &tile), GX_OK);
    EXPECT_EQ(tile.At(127, 79), 0xFF000000u | ((1279u << 12) | 719u));

    // An empty picture copies nothing and succeeds.
    GxTextureFlex empty;
    ASSERT_TRUE(empty.CreateTexture(u"empty", 0, 0, GXFMT_UNKNOWN));
    EXPECT_EQ(empty.GetColumns(), 0u);
    EXPECT_TRUE(empty.CopyFromSurface(source.GetD3DSurface()));
}

namespace {

std::u16string WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return GxUtf8ToWide(path.string());
}

}  // namespace

TEST_F(Surface, FromFileSaveAndLoadAgain)
{
    ASSERT_TRUE(Create());
    gxtest::TestPicture picture = gxtest::MakeTestPicture(37, 21, true);
    std::u16string file = WriteFile(logs.dir / "Pic.PNG", gxtest::WritePngRgba(picture));

    GxSurface loaded;
    ASSERT_TRUE(loaded.CreateFromFile(file, GXFMT_UNKNOWN, 0));
    EXPECT_EQ(loaded.GetPool(), GXPOOL_SCRATCH);
    EXPECT_EQ(loaded.GetObjectType(), OBJTYPE_SURFACE);
    EXPECT_EQ(loaded.GetWidth(), 37u);
    EXPECT_EQ(loaded.GetImageHeight(), 21u);
    EXPECT_EQ(loaded.GetName(), GxToLower(file));
    GxPixelImage p;
    ASSERT_TRUE(loaded.ReadPixels(&p));
    EXPECT_EQ(p.pixels, picture.pixels);

    // A render target saved as PNG comes back with the same pixels.
    GxSurface target;
    ASSERT_TRUE(target.CreateRenderTarget(u"rt", 37, 21, GXFMT_A8R8G8B8, GXMULTISAMPLE_NONE, 0));
    ASSERT_TRUE(target.StretchRect(nullptr, &loaded, nullptr, GXTEXF_NONE));
    std::u16string saved = GxUtf8ToWide((logs.dir / "saved.png").string());
    ASSERT_TRUE(target.SaveToFile(saved));
    GxSurface back;
    ASSERT_TRUE(back.CreateFromFileA(GxWideToAnsi(saved), GXFMT_A8R8G8B8, 0));
    ASSERT_TRUE(back.ReadPixels(&p));
    EXPECT_EQ(p.pixels, picture.pixels);

    // A missing file leaves the surface empty and unregistered.
    GxSurface missing;
    EXPECT_FALSE(missing.CreateFromFile(u"no/such.png", GXFMT_UNKNOWN, 0));
    EXPECT_EQ(missing.GetRefCount(), 0u);
    EXPECT_EQ(missing.GetObjectType(), OBJTYPE_NONE);
    EXPECT_FALSE(GxGetD3DResourceManage().IsRegistered(&missing));
    // Saving where no file can be made is reported.
    EXPECT_FALSE(target.SaveToFile(u"/no/such/folder/x.png"));
    EXPECT_EQ(ErrorLines().back().rfind(u"Error/Surface SaveToFile Failed(Name:\"rt\" Size:37,21 ", 0), 0u);
}

// Every loader of pictures, tiled or not, says a refusal by the budget in one line naming the
// picture, once until it loads: shown again meanwhile it is refused at once, its file not read
// (a damaged file in its place says nothing) and no texture asked for.
TEST_F(TextureFlex, APictureRefusedForTheBudgetIsSaidOnceUntilItLoads)
{
    adapter.desc.textureBudget = 32ull << 20;
    ASSERT_TRUE(Create());
    struct Case
    {
        const char* file;
        const char16_t* line;  // how the refusal begins
        std::function<bool(const std::u16string& file)> load;
    };
    GxTextureFlex flex;
    GxTexture texture;
    // 1024 x 1024 pictures: 64 tiles or one texture, 8 MiB either way.
    const Case cases[] = {
        {"flex.png", u"Error/FlexTexture CreateTexture over the texture budget(Name:",
         [&](const std::u16string& f) { return flex.CreateFromFile(f, GXFMT_UNKNOWN, 0); }},
        {"file.png", u"Error/Texture CreateFromFile over the texture budget(Name:",
         [&](const std::u16string& f) { return texture.CreateFromFile(f, GXFMT_UNKNOWN, 1, 0, false); }},
        {"on_use.png", u"Error/Texture CreateFromFile over the texture budget(Name:",
         [&](const std::u16string& f) { return texture.CreateFromFileOnUse(f, GXFMT_UNKNOWN, 0); }},
        {"blend.png", u"Error/Texture CreateTexture over the texture budget(Name:",
         [&](const std::u16string& f) { return texture.CreateFromFileMultiBlend(f, {f}, GXFMT_UNKNOWN, 1); }},
    };
    const std::vector<uint8_t> png = gxtest::WritePngRgba(gxtest::MakeTestPicture(1024, 1024, false));
    auto fill = [&](GxDeviceTexture** other) {
        const uint64_t left = Device()->GetTextureBudget() - Device()->GetTextureBytes();
        ASSERT_EQ(Device()->CreateTexture(1024, static_cast<uint32_t>((left - (4ull << 20)) / (1024 * 8)), 1, 0,
                                          GXFMT_A8R8G8B8, GXPOOL_MANAGED, other),
                  GX_OK);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::u16string file = WriteFile(logs.dir / c.file, png);
        const size_t before = ErrorLines().size();
        GxDeviceTexture* other = nullptr;
        fill(&other);
        Recorder().Clear();
        EXPECT_FALSE(c.load(file));
        ASSERT_EQ(ErrorLines().size(), before + 1);
        // The tiled picture names itself lower-cased, the others as asked for.
        EXPECT_EQ(GxToLower(ErrorLines().back())
                      .rfind(GxToLower(c.line + (u"\"" + file + u"\" Size:1024,1024 asks 8 MiB, ")), 0),
                  0u)
            << GxWideToUtf8(ErrorLines().back());
        const size_t asked = Count(GxDeviceOp::CreateTexture);
        WriteFile(logs.dir / c.file, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
        for (int shown = 1; shown < 3; ++shown) EXPECT_FALSE(c.load(file)) << shown;
        EXPECT_EQ(ErrorLines().size(), before + 1) << "no second line, and the damaged file not read";
        EXPECT_EQ(Count(GxDeviceOp::CreateTexture), asked) << "no texture asked for";

        // With room again it loads; refused once more later, it is said again.
        WriteFile(logs.dir / c.file, png);
        other->Release();
        EXPECT_TRUE(c.load(file));
        flex.ReleaseAll();
        texture.ReleaseAll();
        fill(&other);
        EXPECT_FALSE(c.load(file));
        EXPECT_FALSE(c.load(file));
        ASSERT_EQ(ErrorLines().size(), before + 2);
        EXPECT_EQ(ErrorLines().back().rfind(c.line, 0), 0u) << GxWideToUtf8(ErrorLines().back());
        other->Release();
    }
}

// A capture of the screen or a texture made without a name, refused for the budget every frame:
// one line for each kind and size until one of that size is made again.
TEST_F(Surface, AnUnnamedSurfaceOrTextureRefusedForTheBudgetIsSaidOncePerKindAndSizeUntilOneIsMade)
{
    adapter.desc.textureBudget = 32ull << 20;
    ASSERT_TRUE(Create());
    GxDeviceTexture* other = nullptr;
    const uint64_t left = Device()->GetTextureBudget() - Device()->GetTextureBytes();
    ASSERT_EQ(Device()->CreateTexture(1024, static_cast<uint32_t>((left - (1ull << 20)) / (1024 * 8)), 1, 0,
                                      GXFMT_A8R8G8B8, GXPOOL_MANAGED, &other),
              GX_OK);
    const size_t before = ErrorLines().size();
    GxSurface capture;
    GxTexture texture;
    for (int frame = 0; frame < 10; ++frame) {
        EXPECT_FALSE(capture.CreateScratch(u"", 1024, 768, GXFMT_A8R8G8B8));
        EXPECT_FALSE(texture.CreateTexture(u"", 1024, 768, GXFMT_A8R8G8B8, 1));
    }
    // Another size is another refusal.
    EXPECT_FALSE(capture.CreateScratch(u"", 800, 600, GXFMT_A8R8G8B8));
    ASSERT_EQ(ErrorLines().size(), before + 3);
    EXPECT_EQ(ErrorLines()[before].rfind(u"Error/Surface CreateScratch over the texture budget(Name:\"\" Size:1024,768 ", 0),
              0u)
        << GxWideToUtf8(ErrorLines()[before]);
    // The texture's size as it is made, rounded up to powers of two.
    EXPECT_EQ(ErrorLines()[before + 1].rfind(u"Error/Texture CreateTexture over the texture budget(Name:\"\" Size:1024,1024 ", 0),
              0u)
        << GxWideToUtf8(ErrorLines()[before + 1]);

    // With room one is made; refused again later, it is said again, once.
    other->Release();
    EXPECT_TRUE(capture.CreateScratch(u"", 1024, 768, GXFMT_A8R8G8B8));
    capture.ReleaseAll();
    ASSERT_EQ(Device()->CreateTexture(1024, static_cast<uint32_t>((left - (1ull << 20)) / (1024 * 8)), 1, 0,
                                      GXFMT_A8R8G8B8, GXPOOL_MANAGED, &other),
              GX_OK);
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(capture.CreateScratch(u"", 1024, 768, GXFMT_A8R8G8B8));
    ASSERT_EQ(ErrorLines().size(), before + 4);
    EXPECT_EQ(ErrorLines().back().rfind(u"Error/Surface CreateScratch over the texture budget(", 0), 0u)
        << GxWideToUtf8(ErrorLines().back());
    other->Release();
}

TEST_F(TextureFlex, FromFileWithAColourKey)
{
    ASSERT_TRUE(Create());
    gxtest::TestPicture picture = gxtest::MakeTestPicture(300, 130, false);
    picture.At(299, 129) = 0xFF00FF00u;
    std::u16string file = WriteFile(logs.dir / "wide.png", gxtest::WritePngRgba(picture));
    GxTextureFlex t;
    ASSERT_TRUE(t.CreateFromFile(file, GXFMT_UNKNOWN, 0xFF00FF00u));
    EXPECT_EQ(t.GetRefCount(), 1u);
    EXPECT_EQ(t.GetColorKey(), 0xFF00FF00u);
    EXPECT_EQ(t.GetColumns(), 3u);
    EXPECT_EQ(t.GetRows(), 2u);
    GxPixelImage tile;
    ASSERT_EQ(Device()->ReadTexture(t.GetTile(1, 0), 0, &tile), GX_OK);
    EXPECT_EQ(tile.At(5, 7), picture.At(133, 7));
    ASSERT_EQ(Device()->ReadTexture(t.GetTile(2, 1), 0, &tile), GX_OK);
    EXPECT_EQ(tile.At(43, 1), 0u);  // the keyed pixel is transparent black
    EXPECT_EQ(tile.At(42, 1), picture.At(298, 129));

    GxTextureFlex missing;
    EXPECT_FALSE(missing.CreateFromFile(u"no/such.png", GXFMT_UNKNOWN, 0));
    EXPECT_EQ(missing.GetRefCount(), 0u);
    EXPECT_FALSE(GxGetD3DResourceManage().IsRegistered(&missing));
}

// The pictures asked as textures, with the texture bytes the command lets go.
GxPicturesAsk AskFor(std::initializer_list<std::u16string> textures, std::u16string surface = {}, uint64_t leaving = 0)
{
    GxPicturesAsk ask;
    for (const std::u16string& file : textures) ask.pictures.push_back({file, GxPictureUse::Texture});
    if (!surface.empty()) ask.pictures.push_back({std::move(surface), GxPictureUse::Surface});
    ask.leavingBytes = leaving;
    return ask;
}

// One run of a statement whose picture commands ask these, in turn.
std::vector<GxPicturesAhead> RunStatement(const std::vector<GxPicturesAsk>& asks)
{
    const GxWorkStatement statement;
    std::vector<GxPicturesAhead> answers;
    for (const GxPicturesAsk& ask : asks) answers.push_back(GxDecodePicturesAhead(ask, &asks));
    return answers;
}

using Answers = std::vector<GxPicturesAhead>;
constexpr GxPicturesAhead kReady = GxPicturesAhead::Ready, kPending = GxPicturesAhead::Pending;

// Pictures a statement decodes ahead are decoded a frame's share at a time (a second large one
// waits for the next run), charged to the frame, and the loads that follow take them as they
// are, without their files' decode; a key colour is applied as to a picture read from its file.
// The lists of two commands in one statement are gathered on its first run and kept together
// until the statement is done, whichever command runs first.
TEST_F(TextureFlex, PicturesDecodedAheadAreTakenByTheLoadsThatFollow)
{
    ASSERT_TRUE(Create());
    const auto flat = gxtest::WriteFlatPng;
    // Each of the two large ones is most of a frame's share of picture work.
    constexpr uint32_t kSide = 4096;
    const std::u16string large = WriteFile(logs.dir / "large.png", flat(kSide, 0xFF102030u));
    const std::u16string mask = WriteFile(logs.dir / "mask.png", flat(kSide, 0xFF808080u));
    gxtest::TestPicture keyed = gxtest::MakeTestPicture(40, 30, false);
    keyed.At(3, 4) = 0xFF00FF00u;
    const std::u16string small = WriteFile(logs.dir / "keyed.png", gxtest::WritePngRgba(keyed));
    const std::vector<GxPicturesAsk> one = {AskFor({large, u"no/such.png", small}, mask)};
    const uint64_t onePicture = uint64_t{kSide} * kSide * kGxWorkPerPixelDecoded;

    uint64_t before = GxGetWork();
    EXPECT_EQ(RunStatement(one), Answers{kPending});
    EXPECT_GE(GxGetWork() - before, onePicture);
    EXPECT_LT(GxGetWork() - before, 2 * onePicture);
    before = GxGetWork();
    EXPECT_EQ(RunStatement(one), Answers{kReady}) << "the mask, the next run's, was the last";
    EXPECT_GE(GxGetWork() - before, onePicture);
    EXPECT_LT(GxGetWork() - before, 2 * onePicture);

    before = GxGetWork();
    GxTextureFlex t;
    ASSERT_TRUE(t.CreateFromFile(large, GXFMT_UNKNOWN, 0));
    GxSurface s;
    ASSERT_TRUE(s.CreateFromFile(mask, GXFMT_A8R8G8B8, 0));
    GxTextureFlex k;
    ASSERT_TRUE(k.CreateFromFile(small, GXFMT_UNKNOWN, 0xFF00FF00u));
    EXPECT_LT(GxGetWork() - before, onePicture / 8) << "no picture was decoded again";
    GxPixelImage pixels;
    ASSERT_EQ(Device()->ReadTexture(t.GetTile(t.GetColumns() - 1, t.GetRows() - 1), 0, &pixels), GX_OK);
    EXPECT_EQ(pixels.At(127, 127), 0xFF102030u);
    ASSERT_TRUE(s.ReadPixels(&pixels));
    EXPECT_EQ(pixels.At(kSide - 1, kSide - 1), 0xFF808080u);
    ASSERT_EQ(Device()->ReadTexture(k.GetTile(0, 0), 0, &pixels), GX_OK);
    EXPECT_EQ(pixels.At(3, 4), 0u);
    EXPECT_EQ(pixels.At(39, 29), keyed.At(39, 29));
    GxStatementDone(&one);

    // Two commands with different lists in one statement: neither drops the other's pictures,
    // both wait for the whole statement, and a run decodes one large picture, not one a command.
    const std::vector<GxPicturesAsk> two = {AskFor({large}), AskFor({mask})};
    before = GxGetWork();
    EXPECT_EQ(RunStatement(two), (Answers{kPending, kPending}));
    EXPECT_LT(GxGetWork() - before, 2 * onePicture) << "the second is the next run's";
    before = GxGetWork();
    EXPECT_EQ(RunStatement(two), (Answers{kReady, kReady}));
    EXPECT_GE(GxGetWork() - before, onePicture);
    EXPECT_LT(GxGetWork() - before, 2 * onePicture);
    // Another worker's statement done does not end this one's.
    GxStatementDone(&before);
    GxPixelImage taken;
    EXPECT_TRUE(GxTakePictureAhead(large, taken));
    EXPECT_EQ(taken.width, kSide);
    EXPECT_FALSE(GxTakePictureAhead(large, taken)) << "taken once";
    GxStatementDone(&two);
    EXPECT_FALSE(GxTakePictureAhead(mask, taken)) << "dropped when the statement is done";
    EXPECT_EQ(RunStatement(two), (Answers{kPending, kPending})) << "a statement of its own again";
    GxStatementDone(&two);
    EXPECT_TRUE(ErrorLines().empty());
}

// A statement that asks more pictures than its bound (names that change at each run) cannot
// finish: it is told so instead of running again for ever.
TEST_F(TextureFlex, AStatementOfTooManyPicturesIsRefused)
{
    ASSERT_TRUE(Create());
    std::vector<GxPicturesAsk> asks;
    for (size_t i = 0; i <= kGxBoundStatementPictures; ++i) asks.push_back(AskFor({u"no/such" + GxUtf8ToWide(std::to_string(i))}));
    const Answers answers = RunStatement(asks);
    EXPECT_EQ(answers[kGxBoundStatementPictures - 1], kPending);
    EXPECT_EQ(answers[kGxBoundStatementPictures], GxPicturesAhead::TooMany);
    GxStatementDone(&asks);
}

// A picture decoded ahead costs its pixels on top of its texture: one whose texture the budget
// has no room for, beside the pictures decoded ahead before it in the list, is neither decoded
// nor kept, and its load is refused before it decodes anything, with one line. What the command
// replaces counts as leaving.
TEST_F(TextureFlex, APictureTheBudgetWillRefuseIsNotDecodedAhead)
{
    // Each 1024 x 1024 picture's tiles ask 8 MiB: two of them, no more, fit in 20 MiB.
    adapter.desc.textureBudget = 20ull << 20;
    ASSERT_TRUE(Create());
    const auto flat = gxtest::WriteFlatPng;
    const std::u16string first = WriteFile(logs.dir / "first.png", flat(1024, 0xFF102030u));
    const std::u16string second = WriteFile(logs.dir / "second.png", flat(1024, 0xFF203040u));
    const std::u16string third = WriteFile(logs.dir / "third.png", flat(1024, 0xFF304050u));
    const std::u16string big = WriteFile(logs.dir / "big.png", flat(2048, 0xFF405060u));

    const uint64_t onePicture = uint64_t{1024} * 1024 * kGxWorkPerPixelDecoded;
    const std::vector<GxPicturesAsk> all = {AskFor({big, first, second, third})};
    uint64_t before = GxGetWork();
    EXPECT_EQ(RunStatement(all), Answers{kPending});
    EXPECT_EQ(RunStatement(all), Answers{kReady});
    EXPECT_LT(GxGetWork() - before, 3 * onePicture) << "two pictures decoded, not the big one nor the third";
    GxPixelImage taken;
    EXPECT_FALSE(GxTakePictureAhead(big, taken));
    EXPECT_FALSE(GxTakePictureAhead(third, taken));
    EXPECT_TRUE(GxTakePictureAhead(first, taken));
    EXPECT_TRUE(GxTakePictureAhead(second, taken));
    GxStatementDone(&all);
    EXPECT_TRUE(ErrorLines().empty()) << "the loads say what they say";

    // The budget asked as it is now: a texture made since leaves no room for the next list,
    // unless the command lets it go first.
    GxTextureFlex held;
    ASSERT_TRUE(held.CreateFromFile(first, GXFMT_UNKNOWN, 0));
    GxTextureFlex other;
    ASSERT_TRUE(other.CreateFromFile(second, GXFMT_UNKNOWN, 0));
    const std::vector<GxPicturesAsk> staying = {AskFor({third})};
    EXPECT_EQ(RunStatement(staying), Answers{kPending});
    EXPECT_EQ(RunStatement(staying), Answers{kReady});
    EXPECT_FALSE(GxTakePictureAhead(third, taken));
    GxStatementDone(&staying);
    const uint64_t leaving = GxTextureFlex::BudgetBytes(1024, 1024, GXFMT_UNKNOWN);
    const std::vector<GxPicturesAsk> replacing = {AskFor({third}, {}, leaving)};
    EXPECT_EQ(RunStatement(replacing), Answers{kPending});
    EXPECT_TRUE(GxTakePictureAhead(third, taken)) << "the replaced picture counts as gone";
    GxStatementDone(&replacing);

    before = GxGetWork();
    GxTextureFlex refused;
    EXPECT_FALSE(refused.CreateFromFile(big, GXFMT_UNKNOWN, 0));
    EXPECT_LT(GxGetWork() - before, onePicture / 8) << "refused before its decode";
    ASSERT_EQ(ErrorLines().size(), 1u);
    EXPECT_EQ(ErrorLines()[0].rfind(u"Error/FlexTexture CreateTexture over the texture budget(Name:\"", 0), 0u)
        << GxWideToUtf8(ErrorLines()[0]);
    GxDropPicturesAhead();
}
