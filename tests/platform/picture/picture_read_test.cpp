// Picture reading and writing: the readers of every container on generated pictures, their
// refusal of truncated and corrupt data, the blend formula and the PNG writer.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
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

namespace {

std::vector<uint32_t> Decode(const std::vector<uint8_t>& bytes, GxPictureInfo* info = nullptr)
{
    GxPixelImage image;
    std::string error;
    if (!GxPictureDecode(bytes.data(), bytes.size(), kGxBoundPictureSide, &image, info, &error)) {
        ADD_FAILURE() << "decode failed: " << error;
        return {};
    }
    return image.pixels;
}

bool Decodes(const uint8_t* data, size_t size)
{
    GxPixelImage image;
    return GxPictureDecode(data, size, kGxBoundPictureSide, &image, nullptr, nullptr);
}

}  // namespace

// ---- The readers ----------------------------------------------------------------------------------

TEST(PictureRead, PngColourTypesBecomeBlueGreenRedAlpha)
{
    struct Case
    {
        const char* what;
        gxtest::PngSpec spec;
        std::vector<uint32_t> expect;
    };
    auto spec = [](uint32_t w, uint32_t h, int type, int depth, std::vector<uint8_t> rows) {
        gxtest::PngSpec s;
        s.width = w;
        s.height = h;
        s.colorType = type;
        s.bitDepth = depth;
        s.rows = std::move(rows);
        return s;
    };
    std::vector<Case> cases;
    {
        auto s = spec(2, 2, 3, 8, {0, 1, 2, 1});
        s.palette = {0x00FF0000, 0x8000FF00, 0xFF0000FF};
        cases.push_back({"palette with transparency", s, {0x00FF0000, 0x8000FF00, 0xFF0000FF, 0x8000FF00}});
    }
    {
        // Two-bit indices, four to a byte: 0 1 2 3 / 3 2 1 0.
        auto s = spec(4, 2, 3, 2, {0x1B, 0xE4});
        s.palette = {0xFF000000, 0xFF111111, 0xFF222222, 0xFF333333};
        cases.push_back({"packed palette", s,
                         {0xFF000000, 0xFF111111, 0xFF222222, 0xFF333333, 0xFF333333, 0xFF222222, 0xFF111111,
                          0xFF000000}});
    }
    cases.push_back({"16-bit grey", spec(2, 2, 0, 16, {0x12, 0x34, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0xFF}),
                     {0xFF121212, 0xFFFFFFFF, 0xFF000000, 0xFF808080}});
    cases.push_back({"1-bit grey", spec(3, 1, 0, 1, {0xA0}), {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}});
    {
        auto s = spec(2, 1, 0, 8, {0, 100});
        s.greyKey = true;
        s.greyKeyValue = 0;
        cases.push_back({"grey with a transparent value", s, {0x00000000, 0xFF646464}});
    }
    cases.push_back({"grey and alpha", spec(2, 1, 4, 8, {10, 20, 30, 255}), {0x140A0A0A, 0xFF1E1E1E}});
    cases.push_back({"RGB", spec(2, 1, 2, 8, {1, 2, 3, 4, 5, 6}), {0xFF010203, 0xFF040506}});
    cases.push_back({"16-bit RGBA", spec(1, 1, 6, 16, {0xAB, 0, 0xCD, 0, 0xEF, 0, 0x12, 0}), {0x12ABCDEF}});
    {
        TestPicture p = gxtest::MakeTestPicture(13, 11, true);
        gxtest::PngSpec s = spec(13, 11, 6, 8, {});
        for (uint32_t c : p.pixels) {
            s.rows.insert(s.rows.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                         static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 24)});
        }
        s.interlaced = true;
        cases.push_back({"interlaced RGBA", s, p.pixels});
    }
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = gxtest::WritePng(c.spec);
        ASSERT_FALSE(bytes.empty()) << c.what;
        GxPictureInfo info;
        EXPECT_EQ(Decode(bytes, &info), c.expect) << c.what;
        EXPECT_EQ(info.fileFormat, GXPIC_PNG);
        // The engine's own decoder gives the same block.
        uint32_t w = 0, h = 0;
        uint8_t* block = GxPngDecodeFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), &w, &h);
        ASSERT_NE(block, nullptr) << c.what;
        EXPECT_EQ(w, c.spec.width);
        EXPECT_EQ(h, c.spec.height);
        EXPECT_EQ(std::vector<uint32_t>(reinterpret_cast<uint32_t*>(block), reinterpret_cast<uint32_t*>(block) + w * h),
                  c.expect)
            << c.what;
        GxPngRelease(block);
    }
    GxPngRelease(nullptr);
}

TEST(PictureRead, TruncatedOrCorruptPngIsRefused)
{
    std::vector<uint8_t> png = gxtest::WritePngRgba(gxtest::MakeTestPicture(16, 16, true));
    ASSERT_GT(png.size(), 100u);
    for (size_t n = 0; n < png.size(); ++n) {
        uint32_t w = 7, h = 7;
        EXPECT_EQ(GxPngDecodeFromMemory(png.data(), static_cast<uint32_t>(n), &w, &h), nullptr) << n;
        EXPECT_EQ(w, 0u);
        EXPECT_FALSE(Decodes(png.data(), n)) << n;
    }
    EXPECT_EQ(GxPngDecodeFromMemory(nullptr, 100, nullptr, nullptr), nullptr);
    // A damaged byte inside the image data fails its chunk's check sum.
    std::vector<uint8_t> bad = png;
    bad[bad.size() / 2] ^= 0x55;
    EXPECT_EQ(GxPngDecodeFromMemory(bad.data(), static_cast<uint32_t>(bad.size()), nullptr, nullptr), nullptr);
    EXPECT_FALSE(Decodes(bad.data(), bad.size()));
    // A header larger than any texture is refused before anything is allocated.
    std::vector<uint8_t> huge = png;
    huge[16] = 0x00;
    huge[17] = 0x01;  // width 65536 + ...
    EXPECT_EQ(GxPngDecodeFromMemory(huge.data(), static_cast<uint32_t>(huge.size()), nullptr, nullptr), nullptr);
}

// Text and other chunks that draw nothing are passed over: a picture carrying megabytes of them
// (compressed text that would inflate to gigabytes, a plain text larger than libpng keeps of a
// chunk by default) decodes to its pixels, and a file cut inside them is still refused.
TEST(PictureRead, PngChunksThatDrawNothingArePassedOver)
{
    const TestPicture picture = gxtest::MakeTestPicture(128, 96, true);
    const std::vector<uint8_t> plain = gxtest::WritePngRgba(picture);
    const std::vector<uint8_t> texts = gxtest::WithTextChunks(plain, 1u << 20, 9u << 20);
    ASSERT_GT(texts.size(), plain.size() + (10u << 20) - (64u << 10));
    GxPictureInfo info;
    EXPECT_EQ(Decode(texts, &info), picture.pixels);
    EXPECT_EQ(info.width, 128u);
    // A compressed text whose stream is broken is nothing to the picture either.
    std::vector<uint8_t> broken = gxtest::WithTextChunks(plain, 64u << 10);
    ASSERT_GT(broken.size(), plain.size() + 1000);
    broken[33 + 8 + 12] ^= 0xFF;  // inside the first chunk's stream; its check sum fails too
    EXPECT_EQ(Decode(broken), picture.pixels);
    for (const size_t cut : {size_t{33 + 100}, texts.size() / 2, texts.size() - 13, texts.size() - 1})
        EXPECT_FALSE(Decodes(texts.data(), cut)) << cut;
}

// Each scan of a progressive JPEG walks the whole picture again: a file of more scans than the
// bound does not load, refused before its decode; one at the bound decodes as any other.
TEST(PictureRead, AProgressiveJpegPastTheBoundOfScansIsRefused)
{
    const TestPicture p = Quadrants();
    for (const int scans : {10, kGxBoundJpegScans, kGxBoundJpegScans + 1, 127}) {
        SCOPED_TRACE(scans);
        const std::vector<uint8_t> jpg = gxtest::WriteProgressiveJpeg(p, scans);
        GxPixelImage image;
        std::string error;
        const bool loads = GxPictureDecode(jpg.data(), jpg.size(), kGxBoundPictureSide, &image, nullptr, &error);
        EXPECT_EQ(loads, scans <= kGxBoundJpegScans) << error;
        if (!loads) {
            EXPECT_EQ(error, "JPEG: too many scans");
        }
    }
}

TEST(PictureRead, JpegMadeByLibjpegDecodesCloseToTheOriginal)
{
    const TestPicture p = Quadrants();
    std::vector<uint8_t> jpg = gxtest::WriteJpeg(p, 100);
    GxPictureInfo info;
    std::vector<uint32_t> got = Decode(jpg, &info);
    ASSERT_EQ(got.size(), p.pixels.size());
    EXPECT_EQ(info.fileFormat, GXPIC_JPG);
    EXPECT_EQ(info.width, 32u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i] >> 24, 0xFFu);
        // Chroma is smoothed across the quadrant edges; inside them the colours are kept.
        const size_t x = i % 32, y = i / 32;
        if ((x >= 14 && x <= 17) || (y >= 14 && y <= 17)) continue;
        EXPECT_LE(Distance(got[i], p.pixels[i]), 3) << i;
    }
    std::vector<uint32_t> grey = Decode(gxtest::WriteJpeg(p, 100, true));
    ASSERT_EQ(grey.size(), p.pixels.size());
    const uint32_t g = grey[0] & 255;
    EXPECT_LE(std::abs(static_cast<int>(g) - 0x20), 2);
    EXPECT_EQ(grey[0], 0xFF000000u | g * 0x010101u);

    // Every truncation is refused, the end-of-picture marker included.
    for (size_t n = 0; n < jpg.size(); n += (n < 40 ? 1 : 7)) EXPECT_FALSE(Decodes(jpg.data(), n)) << n;
    EXPECT_FALSE(Decodes(jpg.data(), jpg.size() - 2));
}

TEST(PictureRead, DdsUncompressedAndBlockCompressed)
{
    const TestPicture p = gxtest::MakeTestPicture(5, 3, true);
    GxPictureInfo info;
    EXPECT_EQ(Decode(gxtest::WriteDdsArgb(p), &info), p.pixels);
    EXPECT_EQ(info.fileFormat, GXPIC_DDS);
    EXPECT_EQ(info.format, GXFMT_A8R8G8B8);

    // DXT1, four colours: red, blue and the two thirds between them.
    std::vector<uint8_t> dxt1{0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    std::vector<uint32_t> got = Decode(gxtest::WriteDdsBlocks(4, 4, "DXT1", dxt1));
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got[0], 0xFFFF0000u);
    EXPECT_EQ(got[1], 0xFF0000FFu);
    EXPECT_EQ(got[2], 0xFFAA0055u);
    EXPECT_EQ(got[3], 0xFF5500AAu);
    EXPECT_EQ(got[4], 0xFFFF0000u);
    // DXT1, three colours and transparent black (first colour not above the second).
    std::vector<uint8_t> dxt1a{0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    got = Decode(gxtest::WriteDdsBlocks(4, 4, "DXT1", dxt1a));
    EXPECT_EQ(got[2], 0xFF7F007Fu);
    EXPECT_EQ(got[3], 0x00000000u);
    // DXT3: explicit four-bit alpha over a red block.
    std::vector<uint8_t> dxt3{0x8F, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    got = Decode(gxtest::WriteDdsBlocks(4, 4, "DXT3", dxt3));
    EXPECT_EQ(got[0], 0xFFFF0000u);
    EXPECT_EQ(got[1], 0x88FF0000u);
    EXPECT_EQ(got[2], 0x00FF0000u);
    // DXT5: interpolated alpha (eight steps from 255 to 0), and a picture smaller than a block.
    std::vector<uint8_t> dxt5{255, 0, 0x88, 0x0E, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    got = Decode(gxtest::WriteDdsBlocks(4, 4, "DXT5", dxt5));
    EXPECT_EQ(got[0] >> 24, 255u);
    EXPECT_EQ(got[1] >> 24, 0u);
    EXPECT_EQ(got[2] >> 24, 218u);
    EXPECT_EQ(got[3] >> 24, 36u);
    std::vector<uint8_t> dxt5b{0, 255, 0xF0, 0x01, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    got = Decode(gxtest::WriteDdsBlocks(3, 2, "DXT5", dxt5b));
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0] >> 24, 0u);    // index 0: the first alpha
    EXPECT_EQ(got[1] >> 24, 0u);    // index 6: zero in the six-step form
    EXPECT_EQ(got[2] >> 24, 255u);  // index 7: 255

    std::vector<uint8_t> cut = gxtest::WriteDdsBlocks(8, 8, "DXT1", std::vector<uint8_t>(31, 0));
    EXPECT_FALSE(Decodes(cut.data(), cut.size()));
    std::vector<uint8_t> raw = gxtest::WriteDdsArgb(p);
    EXPECT_FALSE(Decodes(raw.data(), raw.size() - 1));
    EXPECT_FALSE(Decodes(raw.data(), 127));
}

// Uncompressed DDS by masks: grey by the luminance flag, with or without alpha. A grey picture
// whose masks do not fit its pixel (some writers put an 8-bit mask in the top byte) is read by
// its bit count; for colour pictures a mask that is 0 or lies outside the pixel's bits is
// refused, not decoded to a plausible picture.
TEST(PictureRead, DdsLuminanceAndMasksOutsideThePixel)
{
    struct Grey
    {
        const char* what;
        uint32_t flags, bits, masks[4];
        std::vector<uint8_t> pixels;
        std::vector<uint32_t> expected;
        GxFormat format;
    };
    const std::vector<uint32_t> l8 = {0xFF101010u, 0xFF808080u};
    const std::vector<uint32_t> a8l8 = {0x40101010u, 0x00C0C0C0u};
    const Grey grey[] = {
        {"8 bits, grey mask 0xFF", 0x20000, 8, {0xFF, 0, 0, 0}, {0x10, 0x80}, l8, GXFMT_L8},
        {"8 bits, grey mask in the top byte", 0x20000, 8, {0xFF000000u, 0, 0, 0}, {0x10, 0x80}, l8, GXFMT_L8},
        {"8 bits, grey mask beyond 8 bits", 0x20000, 8, {0xFF00, 0, 0, 0}, {0x10, 0x80}, l8, GXFMT_L8},
        {"8 bits, grey mask 0", 0x20000, 8, {0, 0, 0, 0}, {0x10, 0x80}, l8, GXFMT_L8},
        {"8 bits, grey and alpha masks in the top bytes", 0x20001, 8, {0x00FF0000u, 0, 0, 0xFF000000u}, {0x10, 0x80}, l8,
         GXFMT_L8},
        {"16 bits, grey and alpha", 0x20001, 16, {0xFF, 0, 0, 0xFF00}, {0x10, 0x40, 0xC0, 0x00}, a8l8, GXFMT_A8L8},
        {"16 bits, grey and alpha masks in the top half", 0x20001, 16, {0x00FF0000u, 0, 0, 0xFF000000u},
         {0x10, 0x40, 0xC0, 0x00}, a8l8, GXFMT_A8L8},
        {"16 bits, grey mask outside", 0x20000, 16, {0xFFFF0000u, 0, 0, 0}, {0x00, 0x80, 0xFF, 0xFF},
         {0xFF808080u, 0xFFFFFFFFu}, GXFMT_L16},
    };
    for (const Grey& c : grey) {
        GxPictureInfo info;
        EXPECT_EQ(Decode(gxtest::WriteDdsMasks(2, 1, c.flags, c.bits, c.masks, c.pixels), &info), c.expected) << c.what;
        EXPECT_EQ(info.format, c.format) << c.what;
    }

    struct Case
    {
        const char* what;
        uint32_t flags, bits, masks[4];
    };
    const Case refused[] = {
        {"32-bit grey mask 0 (no grey layout of 32 bits)", 0x20000, 32, {0, 0, 0, 0}},
        {"red mask in the top byte of a 16-bit pixel", 0x40, 16, {0xF8000000u, 0x7E0, 0x1F, 0}},
        {"green mask 0", 0x40, 16, {0xF800, 0, 0x1F, 0}},
        {"blue mask beyond 16 bits", 0x40, 16, {0xF800, 0x7E0, 0x1F0000, 0}},
        {"alpha mask 0", 0x41, 32, {0xFF0000, 0xFF00, 0xFF, 0}},
        {"alpha-only mask beyond 8 bits", 0x2, 8, {0, 0, 0, 0x100}},
    };
    for (const Case& c : refused) {
        const std::vector<uint8_t> bytes = gxtest::WriteDdsMasks(2, 1, c.flags, c.bits, c.masks, std::vector<uint8_t>(8, 0x5A));
        GxPixelImage image;
        std::string error;
        EXPECT_FALSE(GxPictureDecode(bytes.data(), bytes.size(), kGxBoundPictureSide, &image, nullptr, &error)) << c.what;
        EXPECT_EQ(error, "DDS: channel mask outside the pixel") << c.what;
    }
}

TEST(PictureRead, TgaGreyWithAlphaRawAndRunLengthInBothOrigins)
{
    TestPicture p = gxtest::MakeTestPicture(7, 5, true);
    for (uint32_t x = 0; x < 7; ++x) p.At(x, 2) = 0x80123456u;  // a run
    TestPicture grey = p, greyOpaque = p;
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        const uint32_t g = (p.pixels[i] >> 8) & 0xFF;
        grey.pixels[i] = (p.pixels[i] & 0xFF000000u) | g * 0x010101u;
        greyOpaque.pixels[i] = 0xFF000000u | g * 0x010101u;
    }
    for (int bits : {8, 16})
        for (bool rle : {false, true})
            for (bool topDown : {false, true}) {
                SCOPED_TRACE(testing::Message() << bits << " bits rle " << rle << " top-down " << topDown);
                GxPictureInfo info;
                EXPECT_EQ(Decode(gxtest::WriteTga(p, bits, rle, topDown), &info), (bits == 16 ? grey : greyOpaque).pixels);
                EXPECT_EQ(info.format, bits == 16 ? GXFMT_A8L8 : GXFMT_L8);
            }
}

// Run-length BMP: a run or literal that passes its row's end, or a move out of the picture, is
// damage and refused; data that stays inside reads.
TEST(PictureRead, BmpRunLengthStaysInsideThePicture)
{
    const std::vector<uint32_t> palette{0xFF0000, 0x00FF00, 0x0000FF};
    // Bottom row red, top row: green, a move of one, then blue.
    const std::vector<uint8_t> good{4, 0, 0, 0, 2, 1, 0, 2, 1, 0, 1, 2, 0, 1};
    EXPECT_EQ(Decode(gxtest::WriteBmpRle(4, 2, 8, palette, good)),
              (std::vector<uint32_t>{0xFF00FF00u, 0xFF00FF00u, 0, 0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u,
                                     0xFFFF0000u}));
    // RLE4: two pixels per byte, alternating.
    EXPECT_EQ(Decode(gxtest::WriteBmpRle(4, 1, 4, palette, {4, 0x12, 0, 1})),
              (std::vector<uint32_t>{0xFF00FF00u, 0xFF0000FFu, 0xFF00FF00u, 0xFF0000FFu}));

    struct Case
    {
        const char* what;
        int bits;
        std::vector<uint8_t> data;
        const char* error;
    };
    const Case refused[] = {
        {"RLE8 run of 5 in a row of 4", 8, {5, 0, 0, 1}, "BMP: run passes the row end"},
        {"RLE8 run after 2 pixels", 8, {2, 0, 3, 1, 0, 1}, "BMP: run passes the row end"},
        {"RLE8 literal of 5", 8, {0, 5, 0, 1, 2, 0, 1, 0, 0, 1}, "BMP: run passes the row end"},
        {"RLE4 run of 5", 4, {5, 0x12, 0, 1}, "BMP: run passes the row end"},
        {"move past the row", 8, {0, 2, 5, 0, 0, 1}, "BMP: move leaves the picture"},
        {"move below the picture", 8, {0, 2, 0, 3, 0, 1}, "BMP: move leaves the picture"},
    };
    for (const Case& c : refused) {
        const std::vector<uint8_t> bytes = gxtest::WriteBmpRle(4, 2, c.bits, palette, c.data);
        GxPixelImage image;
        std::string error;
        EXPECT_FALSE(GxPictureDecode(bytes.data(), bytes.size(), kGxBoundPictureSide, &image, nullptr, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(PictureRead, TgaAndBmpInEveryRowOrder)
{
    TestPicture p = gxtest::MakeTestPicture(7, 5, true);
    TestPicture opaque = p;
    for (auto& c : opaque.pixels) c |= 0xFF000000u;
    // Runs, so that run packets are written too.
    for (uint32_t x = 0; x < 7; ++x) p.At(x, 2) = opaque.At(x, 2) = 0xFF123456u;

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const TestPicture* expect;
        GxPictureFileFormat format;
    };
    const Case cases[] = {
        {"TGA 24 bottom-up", gxtest::WriteTga(p, 24, false, false), &opaque, GXPIC_TGA},
        {"TGA 32 top-down", gxtest::WriteTga(p, 32, false, true), &p, GXPIC_TGA},
        {"TGA 32 run-length", gxtest::WriteTga(p, 32, true, false), &p, GXPIC_TGA},
        {"TGA 24 run-length top-down", gxtest::WriteTga(p, 24, true, true), &opaque, GXPIC_TGA},
        {"BMP 24 bottom-up (padded rows)", gxtest::WriteBmp(p, 24, false), &opaque, GXPIC_BMP},
        {"BMP 32 top-down (no alpha)", gxtest::WriteBmp(p, 32, true), &opaque, GXPIC_BMP},
        {"BMP 8 with a palette", gxtest::WriteBmp8(p), &opaque, GXPIC_BMP},
    };
    for (const auto& c : cases) {
        GxPictureInfo info;
        EXPECT_EQ(Decode(c.bytes, &info), c.expect->pixels) << c.what;
        EXPECT_EQ(info.fileFormat, c.format) << c.what;
        EXPECT_EQ(info.width, 7u);
        EXPECT_EQ(info.height, 5u);
        EXPECT_FALSE(Decodes(c.bytes.data(), c.bytes.size() - 1)) << c.what;
        EXPECT_FALSE(Decodes(c.bytes.data(), 20)) << c.what;
    }
    const char text[] = "plain text, no picture at all";
    std::string error;
    GxPictureInfo info;
    EXPECT_FALSE(GxPictureProbe(text, sizeof text, &info, &error));
    EXPECT_EQ(error, "unknown picture format");
}

TEST(PictureWrite, PngWriterOutputDecodesBack)
{
    gxtest::LogFolder logs;
    const TestPicture p = gxtest::MakeTestPicture(128, 96, true);
    const std::string path = (logs.dir / "thumb000.png").string();
    ASSERT_TRUE(GxPngWriteFile(GxWideToAnsi(GxUtf8ToWide(path)), 128, 96, p.pixels.data()));
    std::vector<uint8_t> bytes = gxtest::ReadBytes(path);
    EXPECT_EQ(Decode(bytes), p.pixels);
    // Colour type 6, 8 bits, with an sBIT chunk of 8 for every channel.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes[24], 8);
    EXPECT_EQ(bytes[25], 6);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin("sBIT\x08\x08\x08\x08") ,
                          std::end("sBIT\x08\x08\x08\x08") - 1),
              bytes.end());

    const std::string missing = (logs.dir / "no" / "thumb.png").string();
    EXPECT_FALSE(GxPngWriteFile(missing, 128, 96, p.pixels.data()));
    EXPECT_FALSE(GxPngWriteFile(path, 0, 96, p.pixels.data()));
    EXPECT_FALSE(GxPngWriteFile(path, 128, 96, nullptr));
    EXPECT_FALSE(std::filesystem::exists(missing));
    // A write that stops part way (the file-size limit here) is a failure, and leaves no file.
    const std::string limited = (logs.dir / "limited.png").string();
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool wrote = GxPngWrite(limited, 128, 96, p.pixels.data(), 128, &error);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(limited));
}

TEST(PictureBlend, CompositeFormula)
{
    struct Case
    {
        uint32_t accumulated, layer, expect;
    };
    // d = (255 - Ad) As + (255 - As) Ad + As Ad; C = ((255 - Ad) Cs As + (255 - As) Cd Ad + Cs As Ad) / d.
    const Case cases[] = {
        {0xFF102030, 0x00FFFFFF, 0xFF102030},  // a transparent layer leaves the picture
        {0x80102030, 0x00FFFFFF, 0x80102030},
        {0x00102030, 0x00405060, 0x00000000},  // both transparent: zero
        {0x80102030, 0xFFA0B0C0, 0xFFA0B0C0},  // an opaque layer replaces
        {0x00102030, 0x80A0B0C0, 0x80A0B0C0},  // onto nothing: the layer
        // Half over opaque: d = 128 * 255 + 127 * 255 + 128 * 255 - 128 * 255 ... worked by hand:
        // As 128, Ad 255: d = 0 + 127 * 255 + 128 * 255 = 65025; red (255 cs, 0 cd):
        // (0 + 0 + 255 * 128 * 255) / 65025 = 128.
        {0xFF000000, 0x80FF0000, 0xFF800000},
        // As 128, Ad 128: d = 127 * 128 * 2 + 128 * 128 = 48896; alpha 191;
        // red: (127 * 200 * 128 + 127 * 100 * 128 + 200 * 128 * 128) / 48896 = 166 (truncated).
        {0x80640000, 0x80C80000, 0xBFA60000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GxBlendPixel(c.accumulated, c.layer), c.expect)
            << std::hex << c.accumulated << " + " << c.layer;
}
