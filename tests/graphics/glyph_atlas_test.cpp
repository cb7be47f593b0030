// The glyph atlas over a fake rasteriser: empty records for control characters, the record's
// cell and texture coordinates, caching, the page layout (rows of the font size, wrapping at
// x 496 and a second page after row 496 with size 16), picture cells, SetFont and Clear; the
// pages of all atlases within their share of the texture budget, given back least recently
// drawn first, never while the frame draws from them.
#include <gtest/gtest.h>

#include "tests/graphics/present_test_support.h"
#include "tests/support/GxFakeGlyphRasterizer.h"
#include "graphics/GxFontGlobals.h"
#include "graphics/GxGDIFontMap.h"
#include "graphics/GxTextLayout.h"

using gxtest::PixelAt;
using gxtest::ReadPixels;

namespace {

class GlyphAtlas : public gxtest::TextDeviceTest
{
};

}  // namespace

TEST_F(GlyphAtlas, ControlCharactersGiveEmptyRecords)
{
    GxGDIFontMap map;
    map.SetFont(16, nullptr);
    for (char16_t c : {u'\0', u'\n', u'\x1F', u'\x7F', u'\x85', u'\x9F'}) {
        EXPECT_EQ(map.GetGlyph(c), GxGlyphRecord()) << int(c);
    }
    EXPECT_EQ(map.GetPageCount(), 0u);
    EXPECT_TRUE(fake.outlines.empty());
    GxGlyphRecord nbsp = map.GetGlyph(u'\xA0');
    EXPECT_NE(nbsp.texture, nullptr);
    EXPECT_EQ(map.GetGlyphCount(), 1u);
}

TEST_F(GlyphAtlas, RecordsCarryCellWidthClassAndCoordinates)
{
    GxGDIFontMap map;
    map.SetFont(24, nullptr);
    GxGlyphRecord a = map.GetGlyph(u'A');
    ASSERT_NE(a.texture, nullptr);
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(a.top, 0);
    EXPECT_EQ(a.widthClass, 1);
    EXPECT_EQ(a.width, 12);
    EXPECT_EQ(a.height, 24);

    GxGlyphRecord hira = map.GetGlyph(u'あ');
    EXPECT_EQ(hira.texture, a.texture);
    EXPECT_EQ(hira.left, 12);
    EXPECT_EQ(hira.widthClass, 2);
    EXPECT_EQ(hira.width, 24);
    EXPECT_FLOAT_EQ(hira.uLeft, 12.0f / 512);
    EXPECT_FLOAT_EQ(hira.uRight, 36.0f / 512);
    EXPECT_FLOAT_EQ(hira.vTop, 0.0f);
    EXPECT_FLOAT_EQ(hira.vBottom, 24.0f / 512);

    // The page: 512 x 512 A4R4G4B4, named like every page.
    GxTexture* page = a.texture;
    EXPECT_EQ(page->GetWidth(), 512u);
    EXPECT_EQ(page->GetHeight(), 512u);
    EXPECT_EQ(page->GetFormat(), GXFMT_A4R4G4B4);
    EXPECT_EQ(page->GetName(), u"gdifontmap");
    EXPECT_EQ(fake.fonts.back().FaceName, u"ＭＳ ゴシック");

    // The second request is a copy of the stored record; nothing is drawn again.
    size_t drawn = fake.outlines.size();
    EXPECT_EQ(map.GetGlyph(u'あ'), hira);
    EXPECT_EQ(fake.outlines.size(), drawn);

    // The glyph is drawn white into its cell: the fake's block fills the cell to the baseline.
    auto px = ReadPixels(*page);
    EXPECT_EQ(PixelAt(px, *page, 12, 0), 0xFFFFu);
    EXPECT_EQ(PixelAt(px, *page, 35, 17), 0xFFFFu);
    EXPECT_EQ(PixelAt(px, *page, 36, 0) >> 12, 0u);
    EXPECT_EQ(PixelAt(px, *page, 12, 18) >> 12, 0u);
}

TEST_F(GlyphAtlas, RowsWrapAt496AndASecondPageOpensAfterRow496)
{
    GxGDIFontMap map;
    map.SetFont(16, nullptr);
    char16_t c = 0x4E00;
    // 31 full-width cells fill a row: the cursor reaches 496 and the row ends.
    for (int i = 0; i < 31; ++i) {
        GxGlyphRecord r = map.GetGlyph(c++);
        ASSERT_EQ(r.left, 16 * i);
        ASSERT_EQ(r.top, 0);
    }
    GxGlyphRecord next = map.GetGlyph(c++);
    EXPECT_EQ(next.left, 0);
    EXPECT_EQ(next.top, 16);
    // Half-width cells: the row ends once the cursor passes 496 too.
    GxGDIFontMap narrow;
    narrow.SetFont(16, nullptr);
    for (int i = 0; i < 62; ++i) ASSERT_EQ(narrow.GetGlyph(static_cast<char16_t>(u'!' + i)).top, 0);
    EXPECT_EQ(narrow.GetGlyph(u'_').top, 16);

    // 31 rows of 31 cells fill the page: row top 496 would reach the bottom.
    for (int i = 32; i < 31 * 31; ++i) {
        GxGlyphRecord r = map.GetGlyph(c++);
        ASSERT_EQ(r.top, 16 * (i / 31)) << i;
    }
    ASSERT_EQ(map.GetPageCount(), 1u);
    GxTexture* first = map.GetGlyph(0x4E00).texture;
    GxGlyphRecord second = map.GetGlyph(c++);
    EXPECT_EQ(map.GetPageCount(), 2u);
    EXPECT_NE(second.texture, first);
    EXPECT_EQ(second.left, 0);
    EXPECT_EQ(second.top, 0);
    EXPECT_EQ(map.GetCurrentPage()->cursorX, 16);
    // Older pages keep their glyphs.
    EXPECT_EQ(map.GetGlyph(0x4E00).texture, first);
}

TEST_F(GlyphAtlas, PictureCellsComeFromThePictureTexture)
{
    GxGDIFontMap map;
    map.SetFont(32, nullptr);
    EXPECT_EQ(map.GetGlyph(0xE001), GxGlyphRecord());

    auto picture = std::make_unique<GxTexture>();
    ASSERT_TRUE(picture->CreateTexture(u"icons", 512, 128, GXFMT_A8R8G8B8, 1));
    GxTexture* raw = picture.get();
    map.SetPictureTexture(std::move(picture), 10);
    GxGlyphRecord r = map.GetGlyph(0xE001);
    EXPECT_EQ(r.texture, raw);
    EXPECT_EQ(r.left, 32);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.width, 32);
    EXPECT_EQ(r.height, 32);
    EXPECT_EQ(r.widthClass, 2);
    EXPECT_FLOAT_EQ(r.uRight, 64.0f / 512);
    EXPECT_FLOAT_EQ(r.vBottom, 32.0f / 128);
    GxGlyphRecord below = map.GetGlyph(0xE00B);  // cell 11: second row
    EXPECT_EQ(below.left, 32);
    EXPECT_EQ(below.top, 32);
    EXPECT_EQ(map.GetGlyphCount(), 0u);  // picture cells are never cached
    EXPECT_EQ(map.GetPageCount(), 0u);

    map.Clear();
    EXPECT_EQ(map.GetGlyph(0xE001), GxGlyphRecord());
}

TEST_F(GlyphAtlas, SetFontEmptiesTheMapAndKeepsFaceOnClear)
{
    GxGDIFontMap map;
    map.SetFont(20, u"IPAGothic");
    map.GetGlyph(u'A');
    map.GetGlyph(u'B');
    EXPECT_EQ(map.GetGlyphCount(), 2u);
    EXPECT_EQ(fake.fonts.back().FaceName, u"IPAGothic");

    map.Clear();
    EXPECT_EQ(map.GetGlyphCount(), 0u);
    EXPECT_EQ(map.GetPageCount(), 0u);
    EXPECT_EQ(map.GetCurrentPage(), nullptr);
    EXPECT_EQ(map.GetFontSize(), 20);
    EXPECT_EQ(map.GetFaceName(), u"IPAGothic");

    map.GetGlyph(u'A');
    map.SetFont(28, nullptr);
    EXPECT_EQ(map.GetGlyphCount(), 0u);
    EXPECT_EQ(map.GetPageCount(), 0u);
    EXPECT_EQ(map.GetFaceName(), u"ＭＳ ゴシック");
    fake.outlines.clear();
    EXPECT_EQ(map.GetGlyph(u'A').height, 28);
    EXPECT_EQ(fake.outlines.size(), 1u);  // redrawn at the new size
}

TEST_F(GlyphAtlas, LargeSizesRenderAtTheirSize)
{
    GxGDIFontMap map;
    map.SetFont(80, nullptr);
    GxGlyphRecord r = map.GetGlyph(u'あ');
    EXPECT_EQ(r.width, 80);
    EXPECT_EQ(r.height, 80);
    EXPECT_EQ(fake.fonts.back().Height, 80);
    EXPECT_EQ(map.GetGlyph(u'い').left, 80);
}

TEST_F(GlyphAtlas, WithoutADevicePagesStillTakeTheirShare)
{
    GxGraphics::Release();
    GxGDIFontMap map;
    map.SetFont(16, nullptr);
    for (char16_t c = u'A'; c < u'A' + 40; ++c) {
        GxGlyphRecord r = map.GetGlyph(c);
        ASSERT_NE(r.texture, nullptr);
        EXPECT_EQ(r.texture->GetD3DTexture(), nullptr);
    }
    EXPECT_EQ(map.GetPageCount(), 1u);
    EXPECT_EQ(map.GetGlyph(u'A' + 39).left, 8 * 39 % 496);
}

namespace {

constexpr uint64_t kMiB = 1ull << 20;
// At this size a page holds one glyph, so glyphs and pages count alike.
constexpr int32_t kLargest = 511;
const std::u16string kNoPageLine = u"Error/GxGDIFontMap GetGlyph: no page for a glyph";

// A recording device whose budget gives the atlases a share of four pages (a page counts 1 MiB).
class GlyphAtlasShare : public gxtest::RecordingGraphics
{
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        // The program's atlases share the pages too: none is left from an earlier test.
        for (int i = 0; i < GX_GDIFONTMAP_COUNT; ++i) GxGetGDIFontMap(i)->Clear();
        ASSERT_EQ(GxGDIFontMap::GetAllPageCount(), 0u);
        adapter.desc.textureBudget = 32 * kMiB;
        ASSERT_TRUE(Create());
        GxSetGlyphRasterizer(&fake);
        map.SetFont(kLargest, nullptr);
        ASSERT_EQ(GxGDIFontMap::GetSharePages(), 4u);
    }
    void TearDown() override
    {
        map.Clear();
        GxSetGlyphRasterizer(nullptr);
        RecordingGraphics::TearDown();
    }

    // One walk of a frame's drawing: the records of the characters in turn.
    std::vector<GxGlyphRecord> Pass(std::u16string_view text)
    {
        const GxTextFramePass pass;
        std::vector<GxGlyphRecord> records;
        for (char16_t c : text) records.push_back(map.GetGlyph(c));
        return records;
    }
    size_t NoPageLines()
    {
        size_t n = 0;
        for (const auto& l : ErrorLines()) n += l.rfind(kNoPageLine, 0) == 0 ? 1 : 0;
        return n;
    }

    gxtest::FakeRasterizer fake;
    GxGDIFontMap map;
};

}  // namespace

TEST_F(GlyphAtlasShare, PastTheShareTheLeastRecentlyDrawnPageIsGivenBack)
{
    Pass(u"一二三四");
    EXPECT_EQ(GxGDIFontMap::GetAllPageCount(), 4u);
    Pass(u"一三");  // drawn again: 二 is now the least recently drawn
    Pass(u"");      // a frame later none is drawn from
    const uint64_t held = Device()->GetTextureBytes();
    const size_t rasterised = fake.outlines.size();

    const GxGlyphRecord five = Pass(u"五").front();
    EXPECT_NE(five.texture, nullptr);
    EXPECT_EQ(five.left, 0);
    EXPECT_EQ(five.top, 0);
    EXPECT_EQ(GxGDIFontMap::GetAllPageCount(), 4u);
    EXPECT_EQ(map.GetGlyphCount(), 4u);
    EXPECT_EQ(Device()->GetTextureBytes(), held) << "the page given back made room for the new one";
    EXPECT_EQ(fake.outlines.size(), rasterised + 1);

    // The others kept their glyphs; the one given back is rasterised again when next drawn.
    Pass(u"");
    Pass(u"");
    Pass(u"一三四");
    EXPECT_EQ(fake.outlines.size(), rasterised + 1);
    Pass(u"二");
    EXPECT_EQ(fake.outlines.size(), rasterised + 2);
    EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(GlyphAtlasShare, AFrameNeedingMoreThanTheShareDrawsWhatFitsAndSaysSoOnce)
{
    const std::u16string six = u"一二三四五六";
    for (int frame = 0; frame < 3; ++frame) {
        const std::vector<GxGlyphRecord> r = Pass(six);
        for (size_t i = 0; i < 4; ++i) EXPECT_NE(r[i].texture, nullptr) << frame << " " << i;
        // Nothing the frame draws from is given back for the rest of it.
        EXPECT_EQ(r[4], GxGlyphRecord()) << frame;
        EXPECT_EQ(r[5], GxGlyphRecord()) << frame;
        EXPECT_EQ(NoPageLines(), 1u) << frame;
    }
    EXPECT_EQ(map.GetGlyphCount(), 4u);
    EXPECT_EQ(GxGDIFontMap::GetAllPageCount(), 4u);

    // A frame that fits ends the run; the next frame that does not fit says so again.
    Pass(u"一");
    Pass(u"");
    const std::vector<GxGlyphRecord> rest = Pass(u"五六");
    EXPECT_NE(rest[0].texture, nullptr);
    EXPECT_NE(rest[1].texture, nullptr);
    EXPECT_EQ(NoPageLines(), 1u);
    Pass(u"");
    Pass(u"");
    Pass(u"七八九十百");
    EXPECT_EQ(NoPageLines(), 2u);
    for (const auto& l : ErrorLines()) EXPECT_EQ(l.rfind(kNoPageLine, 0), 0u) << GxWideToUtf8(l);
}

TEST_F(GlyphAtlasShare, WithTheBudgetFullTheAtlasReusesItsOwnPagesWithoutAskingTheDevice)
{
    Pass(u"一二");
    // Another texture takes all but less than a page of what is left.
    const uint64_t left = Device()->GetTextureBudget() - Device()->GetTextureBytes();
    GxDeviceTexture* other = nullptr;
    ASSERT_EQ(Device()->CreateTexture(1024, static_cast<uint32_t>(left / (1024 * 8)), 1, 0, GXFMT_A8R8G8B8,
                                      GXPOOL_MANAGED, &other),
              GX_OK);
    ASSERT_LT(Device()->GetTextureBudget() - Device()->GetTextureBytes(), kMiB);
    Pass(u"");

    // Below the share, but without room: the least recently drawn page of the atlas is reused.
    EXPECT_NE(Pass(u"三").front().texture, nullptr);
    EXPECT_NE(Pass(u"四").front().texture, nullptr);
    EXPECT_EQ(GxGDIFontMap::GetAllPageCount(), 2u);
    // Both pages drawn in this frame or the last: the glyph finds none, and only the atlas says so.
    EXPECT_EQ(Pass(u"三四五")[2], GxGlyphRecord());
    EXPECT_EQ(NoPageLines(), 1u);
    EXPECT_EQ(ErrorLines().size(), 1u) << "the device is not asked for a page it has no room for";

    // Once the other texture is released, pages are made again.
    other->Release();
    const std::vector<GxGlyphRecord> r = Pass(u"三四五");
    EXPECT_NE(r[2].texture, nullptr);
    EXPECT_EQ(GxGDIFontMap::GetAllPageCount(), 3u);
    EXPECT_EQ(ErrorLines().size(), 1u);
}

TEST_F(GlyphAtlasShare, AtlasesOfOtherSizesShareThePagesAndGiveBackTheirOwn)
{
    GxGDIFontMap other;
    other.SetFont(kLargest, nullptr);
    Pass(u"一二三");
    {
        const GxTextFramePass pass;
        EXPECT_NE(other.GetGlyph(u'あ').texture, nullptr);
    }
    Pass(u"");
    Pass(u"");
    // The share is full: the least recently drawn page of any atlas goes, here this one's 一.
    {
        const GxTextFramePass pass;
        EXPECT_NE(other.GetGlyph(u'い').texture, nullptr);
    }
    EXPECT_EQ(GxGDIFontMap::GetAllPageCount(), 4u);
    EXPECT_EQ(map.GetGlyphCount(), 2u) << "一 was the least recently drawn";
    EXPECT_EQ(other.GetGlyphCount(), 2u);
    other.Clear();
    EXPECT_EQ(GxGDIFontMap::GetAllPageCount(), 2u);
}
