// Pictures loaded into textures: the filter and colour-key rules, every container by its content,
// the probes, reloading, built-in resources, the multi-picture blend, scratch surfaces and the
// resampling filters.

#include <gtest/gtest.h>


#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/GxBounds.h"
#include "core/GxString.h"
#include "core/GxWork.h"
#include "graphics/GxD3DResource.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxGraphicsSettings.h"
#include "graphics/GxImageLoader.h"
#include "graphics/GxTexture.h"
#include "tests/graphics/graphics_test_support.h"
#include "platform/recording/GxDeviceRecording.h"
#include "platform/picture/GxPicture.h"
#include "platform/picture/GxPictureLoad.h"
#include "tests/support/GxPictureWriter.h"
#include "tests/platform/picture/picture_test_util.h"

using gxtest::TestPicture;
using picturetest::Distance;
using picturetest::Quadrants;

// ---- Loading into textures --------------------------------------------------------------------------

namespace {

// Each test builds a graphics system on the recording Direct3D device and reads the error log from
// its own log folder; TearDown releases the graphics and clears the factory, in the reverse order
// of SetUp.
class PictureLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings go back to their startup values before Create, so a value one test changed
        // cannot reach the next test's textures.
        GxGetGraphicsSettings().SetStartupValues();
        GxGraphics::SetDirect3DFactory([](void*) { return GxCreateRecordingDirect3D(GxDefaultRecordingAdapter()); });
        ASSERT_TRUE(GxGraphics::Create(nullptr, nullptr, nullptr, nullptr));
    }
    void TearDown() override
    {
        GxGraphics::Release();
        GxGraphics::SetDirect3DFactory(nullptr);
    }
    // The bytes go into the test's log folder, and the path comes back as UTF-16 for the loaders.
    // A failed write is recorded but the path is still returned, so the test goes on and fails at
    // the load.
    std::u16string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (logs.dir / name).string();
        EXPECT_TRUE(gxtest::WriteBytes(path, bytes));
        return GxUtf8ToWide(path);
    }
    // The error log is never cleared inside a test, so counts grow from check to check: the
    // oversized-file test expects 1, then 2, then 3 lines.
    std::vector<std::u16string> Errors() { return gxtest::Lines(logs.Error()); }
    // Reads one mip level back through the device as 32-bit pixels, so a level can be compared
    // exactly with the source picture.
    static std::vector<uint32_t> Level(GxTexture& t, uint32_t level)
    {
        GxPixelImage image;
        EXPECT_EQ(GxGraphics::GetDevice()->ReadTexture(t.GetD3DTexture(), level, &image), GX_OK);
        return image.pixels;
    }

    gxtest::LogFolder logs;
};

}  // namespace

TEST_F(PictureLoad, ScaleToFitStretchesOtherwiseThePictureSitsTopLeft)
{
    // The left half is red and the right half blue, with one green pixel in the far corner, so
    // that stretching shows where each source column lands.
    TestPicture p(640, 480);
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) p.At(x, y) = x < 320 ? 0xFFFF0000u : 0xFF0000FFu;
    p.At(639, 479) = 0xFF00FF00u;
    const std::u16string file = Write("bg.png", gxtest::WritePngRgba(p));

    GxTexture fit;
    ASSERT_TRUE(fit.CreateFromFile(file, GXFMT_A8R8G8B8, 1, 0, true));
    // The texture is the next power of two on each side (640 to 1024, 480 to 512), while the image
    // size keeps the picture's own 640 x 480.
    EXPECT_EQ(fit.GetWidth(), 1024u);
    EXPECT_EQ(fit.GetHeight(), 512u);
    EXPECT_EQ(fit.GetImageWidth(), 640u);
    EXPECT_EQ(fit.GetImageHeight(), 480u);
    EXPECT_EQ(fit.GetPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(fit.GetPixel(500, 511), 0xFFFF0000u);  // source column 312: still the red half
    EXPECT_EQ(fit.GetPixel(530, 100), 0xFF0000FFu);  // source column 331: the blue half
    EXPECT_EQ(fit.GetPixel(1023, 300), 0xFF0000FFu);
    EXPECT_NE(fit.GetPixel(1023, 511), 0xFF0000FFu);  // the green corner spreads into it

    GxTexture place;
    // With scale to fit off, the picture is copied unscaled at the top left and the rest of the
    // 1024 x 512 texture stays 0.
    ASSERT_TRUE(place.CreateFromFile(file, GXFMT_A8R8G8B8, 1, 0, false));
    EXPECT_EQ(place.GetWidth(), 1024u);
    EXPECT_EQ(place.GetPixel(319, 0), 0xFFFF0000u);
    EXPECT_EQ(place.GetPixel(320, 0), 0xFF0000FFu);
    EXPECT_EQ(place.GetPixel(639, 479), 0xFF00FF00u);
    EXPECT_EQ(place.GetPixel(640, 0), 0u);
    EXPECT_EQ(place.GetPixel(0, 480), 0u);

    // A power-of-two picture is never filtered, whatever scale to fit says.
    const TestPicture square = gxtest::MakeTestPicture(256, 256, true);
    const std::u16string sq = Write("square.png", gxtest::WritePngRgba(square));
    GxTexture s;
    ASSERT_TRUE(s.CreateFromFile(sq, GXFMT_A8R8G8B8, 1, 0, true));
    EXPECT_EQ(Level(s, 0), square.pixels);
    // A successful load leaves a managed-pool texture with one reference, registered with the
    // resource manager.
    EXPECT_EQ(s.GetObjectType(), OBJTYPE_TEXTURE);
    EXPECT_EQ(s.GetPool(), GXPOOL_MANAGED);
    EXPECT_EQ(s.GetRefCount(), 1u);
    EXPECT_TRUE(GxGetD3DResourceManage().IsRegistered(&s));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PictureLoad, EveryContainerLoadsByItsContent)
{
    const TestPicture p = gxtest::MakeTestPicture(8, 8, true);
    // A 24-bit BMP has no alpha, so its expected picture is the same picture with alpha forced to
    // FF.
    TestPicture opaque = p;
    for (auto& c : opaque.pixels) c |= 0xFF000000u;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const TestPicture* expect;
    };
    const Case cases[] = {
        {"a.png", gxtest::WritePngRgba(p), &p},
        {"a.dds", gxtest::WriteDdsArgb(p), &p},
        {"a.tga", gxtest::WriteTga(p, 32, true, false), &p},
        {"a.bmp", gxtest::WriteBmp(p, 24, false), &opaque},
        {"png-named.tga", gxtest::WritePngRgba(p), &p},  // the name's extension does not decide
        {"UPPER.PNG", gxtest::WritePngRgba(p), &p},
    };
    for (const auto& c : cases) {
        GxTexture t;
        // An 8 x 8 picture is already a power of two, so no filtering happens and level 0 can be
        // compared exactly.
        ASSERT_TRUE(t.CreateFromFile(Write(c.name, c.bytes), GXFMT_A8R8G8B8, 1, 0, true)) << c.name;
        EXPECT_EQ(Level(t, 0), c.expect->pixels) << c.name;
    }
    GxTexture j;
    // JPEG is lossy, so the decoded corner is only checked to within a distance of 3.
    ASSERT_TRUE(j.CreateFromFile(Write("a.jpg", gxtest::WriteJpeg(Quadrants(), 100)), GXFMT_A8R8G8B8, 1, 0, true));
    EXPECT_EQ(j.GetWidth(), 32u);
    EXPECT_LE(Distance(j.GetPixel(31, 31), 0xFF808080u), 3);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PictureLoad, ColourKeyFormatsAndMipLevels)
{
    TestPicture p(4, 4, 0xFF204060u);
    // Only a pixel equal to the key in all four bytes is keyed to 0.
    p.At(1, 1) = 0xFFFF00FFu;
    p.At(2, 2) = 0x80FF00FFu;  // same colour, other alpha: not the key
    const std::u16string file = Write("key.png", gxtest::WritePngRgba(p));
    GxTexture t;
    // Asking for 0 levels gives the whole chain: 4 x 4, 2 x 2, 1 x 1, which is the 3 levels
    // checked below.
    ASSERT_TRUE(t.CreateFromFile(file, GXFMT_A8R8G8B8, 0, 0xFFFF00FFu, true));
    EXPECT_EQ(t.GetColorKey(), 0xFFFF00FFu);
    EXPECT_EQ(t.GetPixel(1, 1), 0u);
    EXPECT_EQ(t.GetPixel(2, 2), 0x80FF00FFu);
    EXPECT_EQ(t.GetPixel(0, 0), 0xFF204060u);
    // Level 1 averages 2 x 2 blocks: the keyed pixel counts as transparent black.
    ASSERT_EQ(t.GetD3DTexture()->GetLevelCount(), 3u);
    std::vector<uint32_t> level1 = Level(t, 1);
    ASSERT_EQ(level1.size(), 4u);
    EXPECT_EQ(level1[0], 0xBF183048u);  // (3 x 0xFF204060 + 0) / 4, rounded
    // This 2 x 2 block (x 2..3, y 0..1) holds neither special pixel, so it keeps the plain colour.
    EXPECT_EQ(level1[1], 0xFF204060u);

    GxTexture t16;
    // No key this time. A 4-bit channel reads back with its nibble repeated: 0x20 gives 0x22, 0x40
    // gives 0x44, 0x60 gives 0x66, and the alpha 0x80 of (2,2) gives 0x88.
    ASSERT_TRUE(t16.CreateFromFile(file, GXFMT_A4R4G4B4, 1, 0, true));
    EXPECT_EQ(t16.GetFormat(), GXFMT_A4R4G4B4);
    EXPECT_EQ(t16.GetPixel(0, 0), 0xFF224466u);
    EXPECT_EQ(t16.GetPixel(2, 2), 0x88FF00FFu);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PictureLoad, BrokenOrOversizedFilesFailWithOneLine)
{
    std::vector<uint8_t> png = gxtest::WritePngRgba(gxtest::MakeTestPicture(40, 30, true));
    // Only the first half is kept: the header is intact and the pixel data is cut off.
    std::vector<uint8_t> cut(png.begin(), png.begin() + png.size() / 2);
    GxTexture t;
    EXPECT_FALSE(t.CreateFromFile(Write("cut.png", cut), GXFMT_A8R8G8B8, 1, 0, true));
    // A failed load leaves no reference, no registration and no device texture.
    EXPECT_EQ(t.GetRefCount(), 0u);
    EXPECT_FALSE(GxGetD3DResourceManage().IsRegistered(&t));
    EXPECT_EQ(t.GetD3DTexture(), nullptr);
    auto lines = Errors();
    ASSERT_EQ(lines.size(), 1u);
    // The line carries Size:64,32, which is 40 x 30 rounded up to powers of two, so the header was
    // read before the decode failed.
    EXPECT_EQ(lines[0].rfind(u"Error/Texture CreateFromFile Failed(Name:\"" + GxUtf8ToWide((logs.dir / "cut.png").string()) +
                                 u"\" Size:64,32 ",
                             0),
              0u)
        << GxWideToUtf8(lines[0]);

    // A header that claims 100000 x 100000 pixels.
    std::vector<uint8_t> huge = png;
    // A PNG stores its width at byte 16 and its height at byte 20, big-endian; these four bytes
    // are 100000.
    const uint8_t side[4] = {0x00, 0x01, 0x86, 0xA0};
    std::copy(side, side + 4, huge.begin() + 16);
    std::copy(side, side + 4, huge.begin() + 20);
    EXPECT_FALSE(t.CreateFromFile(Write("huge.png", huge), GXFMT_A8R8G8B8, 1, 0, true));
    lines = Errors();
    ASSERT_EQ(lines.size(), 2u);
    // The logged size is 100000 rounded up to the next power of two, 131072 (2^17), on each side.
    EXPECT_NE(lines[1].find(u"Size:131072,131072 "), std::u16string::npos) << GxWideToUtf8(lines[1]);

    // Not a picture at all, behind a name the probe does not know.
    EXPECT_FALSE(t.CreateFromFile(Write("text.jpg", {'h', 'e', 'l', 'l', 'o'}), GXFMT_A8R8G8B8, 1, 0, true));
    lines = Errors();
    ASSERT_EQ(lines.size(), 3u);
    // Five bytes of text fail in the probe, so the line is the probe's and not the texture's.
    EXPECT_EQ(lines[2].rfind(u"Error/GetInfoFromFile Failed(Name:", 0), 0u);
}

TEST_F(PictureLoad, ProbesReadHeadersOnly)
{
    const std::vector<uint8_t> png = gxtest::WritePngRgba(gxtest::MakeTestPicture(300, 2, false));
    GxImageInfo info;
    ASSERT_TRUE(GetInfoFromFile(Write("probe.PNG", png), &info));
    EXPECT_EQ(info.width, 300u);
    EXPECT_EQ(info.height, 2u);
    EXPECT_EQ(info.depth, 0u);
    // Only the header needs to be there.
    ASSERT_TRUE(GetInfoFromFile(Write("head.png", std::vector<uint8_t>(png.begin(), png.begin() + 24)), &info));
    EXPECT_EQ(info.width, 300u);

    const std::vector<uint8_t> dds = gxtest::WriteDdsArgb(gxtest::MakeTestPicture(3, 5, true));
    ASSERT_TRUE(GetInfoFromFile(Write("probe.dds", dds), &info));
    EXPECT_EQ(info.width, 3u);
    EXPECT_EQ(info.height, 5u);
    ASSERT_TRUE(GetInfoFromFile(Write("probe.bmp", gxtest::WriteBmp(gxtest::MakeTestPicture(6, 7, false), 24, false)),
                                &info));
    EXPECT_EQ(info.width, 6u);
    EXPECT_EQ(info.height, 7u);
    EXPECT_EQ(info.depth, 1u);
    EXPECT_TRUE(Errors().empty());

    const std::u16string jpegAsPng = Write("photo.png", gxtest::WriteJpeg(Quadrants(), 90));
    // The file probe goes by the name: JPEG bytes named .png are refused as not PNG, and the
    // failure leaves the width at 0.
    EXPECT_FALSE(GetInfoFromFile(jpegAsPng, &info));
    EXPECT_EQ(info.width, 0u);
    EXPECT_FALSE(GetInfoFromFile(Write("bad.dds", {'D', 'D', 'X', ' '}), &info));
    EXPECT_FALSE(GetInfoFromFile(Write("empty.png", {}), &info));
    const std::u16string missing = GxUtf8ToWide((logs.dir / "missing.png").string());
    EXPECT_FALSE(GetInfoFromFile(missing, &info));
    auto lines = Errors();
    // One line per failure, in order: wrong PNG signature, wrong DDS magic, the empty file's read
    // error, and the missing file's open error.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], u"Error/GetInfoFromFile This file is not PNG image(Name:\"" + jpegAsPng + u"\")");
    EXPECT_EQ(lines[1].rfind(u"Error/GetInfoFromFile This file is not DDS image(Name:", 0), 0u);
    EXPECT_EQ(lines[2].rfind(u"Error/GetInfoFromFile Read error(Name:", 0), 0u);
    EXPECT_EQ(lines[3], u"Error/GetInfoFromFile Open error(Name:\"" + missing + u"\")");

    // The memory probe has no name to go by, so PNG, DDS and JPEG are each recognised from their
    // content.
    ASSERT_TRUE(GetInfoFromMemory(png.data(), static_cast<uint32_t>(png.size()), &info));
    EXPECT_EQ(info.width, 300u);
    ASSERT_TRUE(GetInfoFromMemory(dds.data(), static_cast<uint32_t>(dds.size()), &info));
    EXPECT_EQ(info.height, 5u);
    std::vector<uint8_t> jpg = gxtest::WriteJpeg(Quadrants(), 90);
    ASSERT_TRUE(GetInfoFromMemory(jpg.data(), static_cast<uint32_t>(jpg.size()), &info));
    EXPECT_EQ(info.width, 32u);
    EXPECT_EQ(info.depth, 0u);
    EXPECT_FALSE(GetInfoFromMemory("junk", 4, &info));
    lines = Errors();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4].rfind(u"Error/GetInfoFromMemory Failed(Addr:", 0), 0u);
    // The memory probe's error line carries the buffer size, here 4.
    EXPECT_NE(lines[4].find(u",size:4,"), std::u16string::npos);
}

TEST_F(PictureLoad, ReloadKeepsTheReferenceAndTheRegistration)
{
    const std::u16string file = Write("reload.png", gxtest::WritePngRgba(TestPicture(4, 4, 0xFFFF0000u)));
    GxTexture t;
    ASSERT_TRUE(t.CreateFromFile(file, GXFMT_A8R8G8B8, 1, 0, true));
    // The extra reference must survive the reloads below, so the count is checked at 2 after each
    // one.
    t.AddRef();
    // The new picture is 4 x 2; 2 is already a power of two, so the texture height becomes 2 as
    // well.
    Write("reload.png", gxtest::WritePngRgba(TestPicture(4, 2, 0xFF0000FFu)));
    ASSERT_TRUE(t.ReloadFromFile());
    EXPECT_EQ(t.GetPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(t.GetImageHeight(), 2u);
    EXPECT_EQ(t.GetHeight(), 2u);
    EXPECT_EQ(t.GetRefCount(), 2u);

    // The header still reads, the picture does not: no device texture, the rest kept.
    std::vector<uint8_t> broken = gxtest::WritePngRgba(TestPicture(4, 4, 0xFF00FF00u));
    // Dropping the last 20 bytes leaves the header readable but the picture undecodable.
    broken.resize(broken.size() - 20);
    Write("reload.png", broken);
    EXPECT_FALSE(t.ReloadFromFile());
    EXPECT_EQ(t.GetD3DTexture(), nullptr);
    EXPECT_EQ(t.GetRefCount(), 2u);
    EXPECT_TRUE(GxGetD3DResourceManage().IsRegistered(&t));
    // The width from the header is kept although the device texture is gone.
    EXPECT_EQ(t.GetWidth(), 4u);
    auto lines = Errors();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(u"Error/Texture ReloadFromFile Failed(Name:\"" + t.GetName() + u"\" Size:4,4 ", 0), 0u);
    // ReleaseAll drops the registration even though two references were held.
    t.ReleaseAll();
    EXPECT_FALSE(GxGetD3DResourceManage().IsRegistered(&t));
}

TEST_F(PictureLoad, BuiltInResources)
{
    std::vector<uint8_t> bytes = gxtest::WriteTga(gxtest::MakeTestPicture(5, 3, false), 24, false, false);
    GxResourceData resource{bytes.data(), static_cast<uint32_t>(bytes.size())};
    GxTexture t;
    // The 5-pixel-wide TGA goes into an 8-wide texture; (5,0) lies in the padding past the image
    // and reads 0.
    ASSERT_TRUE(t.CreateFromResource(u"Res", nullptr, &resource, GXFMT_A8R8G8B8, 1, 0xFF000000u, false));
    EXPECT_EQ(t.GetImageWidth(), 5u);
    EXPECT_EQ(t.GetWidth(), 8u);
    EXPECT_EQ(t.GetColorKey(), 0xFF000000u);
    EXPECT_EQ(t.GetPixel(5, 0), 0u);
    // A null resource pointer fails with its own line and leaves no reference.
    EXPECT_FALSE(t.CreateFromResource(u"Res", nullptr, nullptr, GXFMT_A8R8G8B8, 1, 0, false));
    EXPECT_EQ(t.GetRefCount(), 0u);
    auto lines = Errors();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], u"Error/Texture CreateFromResource Failed(Resource pointer is null)");
}

TEST_F(PictureLoad, MultiBlendCompositesInListOrderAndSkipsBrokenLayers)
{
    TestPicture base(4, 4, 0xFFFF0000u);
    TestPicture layer(2, 2, 0x8000FF00u);
    TestPicture top(8, 8, 0x00000000u);
    // Only (3,3) of the 8 x 8 top layer is visible; the texture stays 4 wide, the first layer's
    // size.
    top.At(3, 3) = 0xFF0000FFu;
    const std::u16string a = Write("base.png", gxtest::WritePngRgba(base));
    const std::u16string b = Write("layer.png", gxtest::WritePngRgba(layer));
    const std::u16string c = Write("top.png", gxtest::WritePngRgba(top));
    const std::u16string missing = GxUtf8ToWide((logs.dir / "missing.png").string());

    for (GxFormat f : {GXFMT_A8R8G8B8, GXFMT_X8R8G8B8, GXFMT_A4R4G4B4}) {
        GxTexture t;
        ASSERT_TRUE(t.CreateFromFileMultiBlend(u"Blend", {a, missing, b, c}, f, 1));
        EXPECT_EQ(t.GetImageWidth(), 4u);
        EXPECT_EQ(t.GetObjectType(), OBJTYPE_TEXTURE);
        uint32_t mixed = GxBlendPixel(0xFFFF0000u, 0x8000FF00u);
        // (1,1) lies under the 2 x 2 half-green layer, (2,2) is outside it and under a transparent
        // top, and (3,3) is the top's opaque blue.
        uint32_t want[3] = {mixed, 0xFFFF0000u, 0xFF0000FFu};
        // The 16-bit format loses the low nibbles, so the expected colours go through the same
        // 16-bit round trip.
        if (f == GXFMT_A4R4G4B4)
            for (auto& w : want) w = GxColor16To32(GxColor32To16(w));
        EXPECT_EQ(t.GetPixel(1, 1), want[0]) << f;
        EXPECT_EQ(t.GetPixel(2, 2), want[1]) << f;
        EXPECT_EQ(t.GetPixel(3, 3), want[2]) << f;
    }
    // The missing file, once per texture: the file layer's line, then the blend's own.
    auto lines = Errors();
    // Three formats, two lines each for the missing layer; the blend still succeeds without it.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], u"File open error or not exist:" + missing);
    EXPECT_EQ(lines[1], u"Error/Texture CreateFromFileMultiBlend Failed(Name:\"" + missing + u"\")");

    GxTexture t;
    // An empty list fails without a line, so the count below rises by one only, from the broken
    // first layer.
    EXPECT_FALSE(t.CreateFromFileMultiBlend(u"none", {}, GXFMT_A8R8G8B8, 1));
    std::vector<uint8_t> cut = gxtest::WritePngRgba(base);
    cut.resize(cut.size() - 12);
    const std::u16string broken = Write("broken.png", cut);
    EXPECT_FALSE(t.CreateFromFileMultiBlend(u"first", {broken, b}, GXFMT_A8R8G8B8, 1));
    lines = Errors();
    ASSERT_EQ(lines.size(), 7u);
    // The broken file opens, so there is no file layer's line, only the blend's.
    EXPECT_EQ(lines[6], u"Error/Texture CreateFromFileMultiBlend Failed(Name:\"" + broken + u"\")");
    EXPECT_EQ(t.GetRefCount(), 0u);
}

// Each part's decode and blend count for the frame as picture work (credited to the statement up
// to one picture at its bounds, so that a large stand of a few parts runs); a statement cut by
// its work ends the blend at once: no texture, no line of its own (the statement's error is the
// one). Outside a statement, after a cut one (a layer remade in the same frame), the blend is
// made whole.
TEST_F(PictureLoad, MultiBlendChargesEachPartAndStopsWithItsStatement)
{
    constexpr uint32_t kSide = 64;
    const std::u16string a = Write("a.png", gxtest::WritePngRgba(TestPicture(kSide, kSide, 0xFFFF0000u)));
    const std::u16string b = Write("b.png", gxtest::WritePngRgba(TestPicture(kSide, kSide, 0x8000FF00u)));
    // Four parts give four decodes and three blends (a first, then b three times).
    const std::vector<std::u16string> parts = {a, b, b, b};
    const uint64_t pixels = kSide * kSide;
    {
        const GxWorkStatement statement;
        const uint64_t before = GxGetWork();
        GxTexture t;
        ASSERT_TRUE(t.CreateFromFileMultiBlend(u"Blend", parts, GXFMT_A8R8G8B8, 1));
        // This is a lower bound: every decode and every blend must be charged at least at its
        // per-pixel rate.
        EXPECT_GE(GxGetWork() - before,
                  parts.size() * pixels * kGxWorkPerPixelDecoded + 3 * pixels * kGxWorkPerPixelBlended)
            << "every decode and blend charged";
        EXPECT_LT(GxGetStatementWork(), 3 * pixels * kGxWorkPerPixelBlended)
            << "within the credit, the blends are picture work: the statement's are the look-ups";
    }
    {
        const GxWorkStatement statement;
        // The credit used up and half a blend short of the bound: the first blend passes it.
        ASSERT_TRUE(GxChargeFrameWork(kGxBoundStatementFrameWorkCredit));
        ASSERT_TRUE(GxChargeWork(kGxBoundStatementWork - pixels * kGxWorkPerPixelBlended / 2));
        GxTexture t;
        EXPECT_FALSE(t.CreateFromFileMultiBlend(u"Cut", parts, GXFMT_A8R8G8B8, 1));
        // The cut is recorded as the statement's, and the blend adds no error line (checked after
        // the block).
        EXPECT_EQ(GxGetWorkCut(), GxWorkCut::Statement);
        EXPECT_EQ(t.GetD3DTexture(), nullptr) << "no half-made texture";
        EXPECT_EQ(t.GetRefCount(), 0u);
    }
    EXPECT_TRUE(Errors().empty());
    GxTexture t;
    ASSERT_TRUE(t.CreateFromFileMultiBlend(u"Remade", parts, GXFMT_A8R8G8B8, 1));
    uint32_t want = 0xFFFF0000u;
    // The expected colour is red blended with the half green three times, in list order.
    for (int i = 0; i < 3; ++i) want = GxBlendPixel(want, 0x8000FF00u);
    EXPECT_EQ(t.GetPixel(0, 0), want) << "every part blended";
}

TEST_F(PictureLoad, ScratchSurfaceHoldsThePictureAtItsOwnSize)
{
    // 7 x 3 is not a power of two; the scratch surface keeps that size, unlike a texture.
    const TestPicture p = gxtest::MakeTestPicture(7, 3, true);
    const std::u16string file = Write("mask.tga", gxtest::WriteTga(p, 32, false, true));
    GxDeviceSurface* surface = nullptr;
    GxImageInfo info;
    ASSERT_TRUE(CreateScratchSurfaceFromFile(file, &surface, GXFMT_A8R8G8B8, &info, 0));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(info.width, 7u);
    GxSurfaceDesc desc;
    ASSERT_EQ(surface->GetDesc(&desc), GX_OK);
    EXPECT_EQ(desc.Width, 7u);
    EXPECT_EQ(desc.Height, 3u);
    EXPECT_EQ(desc.Pool, GXPOOL_SCRATCH);
    GxLockedRect locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, GXLOCK_READONLY), GX_OK);
    // Rows are addressed through Pitch, which may be larger than 7 x 4 bytes.
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 7; ++x)
            EXPECT_EQ(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x],
                      p.At(x, y));
    surface->UnlockRect();
    surface->Release();

    // A broken picture: the surface exists, the load fails.
    std::vector<uint8_t> bad = gxtest::WriteTga(p, 32, false, true);
    // A TGA header is 18 bytes, so 40 bytes keep the header but not all the pixels.
    bad.resize(40);
    // The surface is made before the load fails and is still handed back, so the caller must
    // release it on failure too.
    EXPECT_FALSE(CreateScratchSurfaceFromFile(Write("bad.tga", bad), &surface, GXFMT_A8R8G8B8, &info, 0));
    ASSERT_NE(surface, nullptr);
    surface->Release();
    auto lines = Errors();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(u"Error/ImageLoadFromFile Failed(Name:", 0), 0u);
}

TEST(PictureResample, EveryFilterKeepsAFlatPictureFlatAndMapsTheCorners)
{
    struct Case
    {
        uint32_t sw, sh, dw, dh;
    };
    // Up, down (short and long filters), one axis only, and to a single pixel.
    const Case sizes[] = {{7, 5, 16, 16}, {64, 64, 8, 8}, {64, 3, 5, 3}, {3, 9, 3, 32}, {9, 9, 1, 1}};
    const uint32_t filters[] = {GXPIC_FILTER_POINT, GXPIC_FILTER_LINEAR, GXPIC_FILTER_TRIANGLE, GXPIC_FILTER_BOX};
    for (const auto& s : sizes) {
        for (uint32_t f : filters) {
            std::vector<uint32_t> src(static_cast<size_t>(s.sw) * s.sh, 0x80C04020u);
            std::vector<uint32_t> dst(static_cast<size_t>(s.dw) * s.dh, 0);
            // The vectors hold packed rows, so each stride argument is the width itself.
            GxPictureResample(src.data(), s.sw, s.sh, s.sw, dst.data(), s.dw, s.dh, s.dw, f);
            // A flat source must come out exactly flat, which checks that every filter's weights
            // sum to one with no rounding drift.
            for (uint32_t v : dst) ASSERT_EQ(v, 0x80C04020u) << s.sw << "x" << s.sh << " -> " << s.dw << " filter " << f;
        }
    }
    // A left-to-right step keeps its sides; the pixels next to the step lie between.
    std::vector<uint32_t> step(8 * 2);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 8; ++x) step[y * 8 + x] = x < 4 ? 0xFF000000u : 0xFFFFFFFFu;
    std::vector<uint32_t> out(16 * 2);
    // 8 to 16 pixels wide: out[7] and out[8] lie on either side of the step, in the middle of the
    // row.
    GxPictureResample(step.data(), 8, 2, 8, out.data(), 16, 2, 16, GXPIC_FILTER_TRIANGLE);
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[15], 0xFFFFFFFFu);
    // Only the low byte (blue) is compared; across the step it must rise and lie strictly between
    // black and white.
    EXPECT_GT(out[8] & 255, out[7] & 255);
    EXPECT_GT(out[8] & 255, 0u);
    EXPECT_LT(out[7] & 255, 255u);
}
