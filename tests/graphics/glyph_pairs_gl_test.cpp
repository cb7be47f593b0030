// Characters above U+FFFF (𠮷 U+20BB7, 𩸽 U+29E3D, 𠀋 U+2000B: a surrogate pair each in the
// engine's UTF-16) with the installed faces that have them, on the GL device: the rasteriser
// renders the code point as the face itself renders it, the glyph atlas keeps it as one glyph of
// one full-width cell, a line of them draws three cells, and the layout breaks lines around pairs
// as around any character.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <vector>

#include "core/GxCharClass.h"
#include "core/GxString.h"
#include "graphics/GxGDIFontMap.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxGraphicsSettings.h"
#include "graphics/GxRenderState.h"
#include "graphics/GxTextLayout.h"
#include "graphics_test_support.h"
#include "platform/font/GxGlyphRasterizer.h"
#include "tests/platform/font/font_fixture.h"
#include "tests/support/GxFakeGlyphRasterizer.h"

namespace {

constexpr char32_t kPairs[] = {0x20BB7, 0x29E3D, 0x2000B};

// A gray bitmap in the rasteriser's form: levels 0..64, its box and origin.
struct Gray
{
    uint32_t width = 0, height = 0;
    int32_t originX = 0, originY = 0;
    std::vector<uint8_t> levels;  // width x height, rows not padded
    bool operator==(const Gray&) const = default;
};

// The installed face of a family as FreeType opens it (its face in a collection found by name).
class InstalledFace
{
public:
    explicit InstalledFace(const char* family)
    {
        const std::string file = gxfontfix::InstalledFontFile(family);
        if (file.empty() || FT_Init_FreeType(&m_Library) != 0) return;
        for (FT_Long i = 0, count = 1; i < count && !m_Face; ++i) {
            FT_Face face = nullptr;
            if (FT_New_Face(m_Library, file.c_str(), i, &face) != 0) break;
            count = face->num_faces;
            if (face->family_name && std::string(face->family_name) == family) m_Face = face;
            else FT_Done_Face(face);
        }
    }
    ~InstalledFace()
    {
        if (m_Face) FT_Done_Face(m_Face);
        if (m_Library) FT_Done_FreeType(m_Library);
    }
    InstalledFace(const InstalledFace&) = delete;
    InstalledFace& operator=(const InstalledFace&) = delete;

    bool Has(char32_t c) const { return m_Face && FT_Get_Char_Index(m_Face, c) != 0; }

    // The face's own rendering of the character at an em of ppem pixels, its 256 levels taken to
    // the rasteriser's 65 as a Windows gray outline has them.
    Gray Render(char32_t c, uint32_t ppem) const
    {
        Gray g;
        if (!m_Face || FT_Set_Pixel_Sizes(m_Face, 0, ppem) != 0 ||
            FT_Load_Char(m_Face, c, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0 ||
            FT_Render_Glyph(m_Face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return g;
        const FT_Bitmap& b = m_Face->glyph->bitmap;
        g.width = b.width;
        g.height = b.rows;
        g.originX = m_Face->glyph->bitmap_left;
        g.originY = m_Face->glyph->bitmap_top;
        const int levels = b.num_grays > 1 ? b.num_grays - 1 : 255;
        for (uint32_t y = 0; y < b.rows; ++y)
            for (uint32_t x = 0; x < b.width; ++x)
                g.levels.push_back(static_cast<uint8_t>((b.buffer[y * b.pitch + x] * 64 + levels / 2) / levels));
        return g;
    }

private:
    FT_Library m_Library = nullptr;
    FT_Face m_Face = nullptr;
};

// What the engine's rasteriser gives for a code point: the whole glyph, or fitted to a cell.
Gray EngineRender(GxGlyphFont& font, char32_t c, const GxGlyphCell* cell = nullptr)
{
    Gray g;
    GxGlyphMetrics m;
    const uint32_t bytes = cell ? font.GetGlyphOutlineInCellW(c, *cell, &m, 0, nullptr)
                                : font.GetGlyphOutlineW(c, GX_GGO_GRAY8_BITMAP, &m, 0, nullptr);
    if (bytes == GX_GDI_ERROR) return g;
    std::vector<uint8_t> buffer(std::max<uint32_t>(bytes, 1));
    const uint32_t got = cell ? font.GetGlyphOutlineInCellW(c, *cell, &m, bytes, buffer.data())
                              : font.GetGlyphOutlineW(c, GX_GGO_GRAY8_BITMAP, &m, bytes, buffer.data());
    if (got == GX_GDI_ERROR) return g;
    g.width = m.BlackBoxX;
    g.height = m.BlackBoxY;
    g.originX = m.GlyphOriginX;
    g.originY = m.GlyphOriginY;
    const uint32_t pitch = GxGray8Pitch(m.BlackBoxX);
    for (uint32_t y = 0; y < g.height; ++y)
        for (uint32_t x = 0; x < g.width; ++x) g.levels.push_back(buffer[y * pitch + x]);
    return g;
}

uint32_t InkOf(const Gray& g)
{
    return static_cast<uint32_t>(std::count_if(g.levels.begin(), g.levels.end(), [](uint8_t l) { return l >= 32; }));
}

std::u16string Utf16(std::initializer_list<char32_t> chars)
{
    std::u16string s;
    for (char32_t c : chars) GxAppendCodePoint(s, c);
    return s;
}

class GlyphPairsGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GxGetGraphicsSettings().SetStartupValues();
        GxGraphics::SetDirect3DFactory(nullptr);
        ASSERT_TRUE(GxGraphics::Create(nullptr, nullptr, nullptr, nullptr)) << GxWideToUtf8(logs.Error());
        GxSetGlyphRasterizer(nullptr);
        ASSERT_TRUE(GxGraphics::BeginScene());
        GxGraphics::SetDefaultRenderState();
    }
    void TearDown() override
    {
        GxGraphics::EndScene();
        GxGraphics::Release();
    }
    gxtest::LogFolder logs;
};

// Each face renders each character it has, asked by its code point, exactly as the face itself
// does at that em; the atlas keeps it as one glyph in one full-width cell, holding the pixels the
// rasteriser fits to that cell; a lone half of a pair is the face's missing-glyph box instead.
TEST_F(GlyphPairsGL, EachCharacterIsTheFacesOwnGlyphInOneCell)
{
    int checked = 0;
    for (const char* family : {"Noto Sans CJK JP", "IPAGothic"}) {
        SCOPED_TRACE(family);
        const InstalledFace face(family);
        if (!face.Has(U'あ')) continue;  // not installed here
        const std::u16string name = GxUtf8ToWide(family);
        GxLogFont em;
        em.Height = -48;
        em.FaceName = name;
        const std::unique_ptr<GxGlyphFont> font = GxGetGlyphRasterizer().CreateFont(em);
        ASSERT_NE(font, nullptr);
        GxLogFont cellFont = em;
        cellFont.Height = 48;
        const std::unique_ptr<GxGlyphFont> atlasFont = GxGetGlyphRasterizer().CreateFont(cellFont);
        ASSERT_NE(atlasFont, nullptr);
        GxTextMetric metric;
        ASSERT_TRUE(atlasFont->GetTextMetrics(&metric));
        const GxGlyphCell cell{48, metric.Ascent, 48 - metric.Ascent};

        GxGDIFontMap map;
        map.SetFont(48, name.c_str());
        const GxGlyphRecord box = map.GetGlyph(char32_t{0xD842});
        for (const char32_t c : kPairs) {
            if (!face.Has(c)) continue;
            SCOPED_TRACE(std::to_string(static_cast<uint32_t>(c)));
            ++checked;
            const Gray own = face.Render(c, 48);
            ASSERT_GT(InkOf(own), 100u) << "the face draws it";
            EXPECT_EQ(EngineRender(*font, c), own) << "the rasteriser's glyph is the face's own";

            const size_t glyphs = map.GetGlyphCount();
            const GxGlyphRecord r = map.GetGlyph(c);
            ASSERT_NE(r.texture, nullptr);
            EXPECT_EQ(map.GetGlyphCount(), glyphs + 1) << "one glyph";
            EXPECT_EQ(r.widthClass, 2);
            EXPECT_EQ(r.width, 48);
            EXPECT_EQ(r.height, 48);
            EXPECT_EQ(map.GetGlyph(c), r) << "kept by its code point";

            // The cell's alpha against the glyph fitted to it, 4 bits a pixel.
            const Gray fitted = EngineRender(*atlasFont, c, &cell);
            const std::vector<uint32_t> px = gxtest::ReadPixels(*r.texture);
            int differing = 0, inked = 0, boxDiffers = 0;
            const std::vector<uint32_t> boxPx = box.texture ? gxtest::ReadPixels(*box.texture) : std::vector<uint32_t>{};
            for (int32_t y = 0; y < r.height; ++y)
                for (int32_t x = 0; x < r.width; ++x) {
                    const int32_t gx = x - fitted.originX, gy = y - (metric.Ascent - fitted.originY);
                    const uint32_t level = gx >= 0 && gy >= 0 && gx < static_cast<int32_t>(fitted.width) &&
                                                   gy < static_cast<int32_t>(fitted.height)
                                               ? fitted.levels[static_cast<size_t>(gy) * fitted.width + gx]
                                               : 0;
                    const uint32_t want = GxTextureText::GrayToAlpha(level) >> 4;
                    const uint32_t alpha =
                        gxtest::PixelAt(px, *r.texture, static_cast<uint32_t>(r.left + x), static_cast<uint32_t>(r.top + y)) >> 12 & 0xF;
                    differing += alpha != want;
                    inked += alpha >= 8;
                    if (box.texture)
                        boxDiffers += alpha != (gxtest::PixelAt(boxPx, *box.texture, static_cast<uint32_t>(box.left + x),
                                                                static_cast<uint32_t>(box.top + y)) >> 12 & 0xF);
                }
            EXPECT_EQ(differing, 0) << "the cell holds the glyph fitted to it";
            EXPECT_GT(inked, 100);
            EXPECT_GT(boxDiffers, 50) << "not the missing-glyph box";
        }
    }
    if (checked == 0) GTEST_SKIP() << "neither Noto Sans CJK JP nor IPA Gothic is installed";
}

// A line of the three draws three full-width cells on the GL device: the ink of each character
// lies in its own cell, and nothing past the third.
TEST_F(GlyphPairsGL, ALineOfPairsDrawsOneCellEach)
{
    const InstalledFace face("Noto Sans CJK JP");
    if (!face.Has(kPairs[0]) || !face.Has(kPairs[1]) || !face.Has(kPairs[2]))
        GTEST_SKIP() << "Noto Sans CJK JP is not installed";
    GxGDIFontMap map;
    map.SetFont(48, u"Noto Sans CJK JP");
    GxGraphics::Clear(GXCLEAR_TARGET, 0xFF000000u, 1.0f, 0, nullptr);
    GxGraphics::DrawTextGDIFontMap(&map, Utf16({kPairs[0], kPairs[1], kPairs[2]}), 100.0f, 100.0f,
                                   GxVector2(1.0f, 1.0f), 0xFFFFFFFFu, 0, BLENDMODE_ALPHA);
    GxPixelImage img;
    GxGraphics::GetDevice()->ReadBackBuffer(&img);
    auto inkIn = [&](uint32_t x0, uint32_t x1) {
        int n = 0;
        for (uint32_t y = 90; y < 160; ++y)
            for (uint32_t x = x0; x < x1; ++x) n += (img.At(x, y) & 0xFF) >= 128;
        return n;
    };
    for (uint32_t i = 0; i < 3; ++i) EXPECT_GT(inkIn(100 + 48 * i + 2, 100 + 48 * i + 46), 100) << "cell " << i;
    EXPECT_EQ(inkIn(100 + 3 * 48, 100 + 7 * 48), 0) << "nothing past the third cell";
    EXPECT_EQ(map.GetGlyphCount(), 3u);
}

// Line breaks around pairs: a pair takes one full-width advance, a wrap after it or before it
// moves it whole, and a break character after it starts the next line.
TEST_F(GlyphPairsGL, LinesBreakAroundPairsAsAroundAnyCharacter)
{
    const char32_t a = kPairs[0], b = kPairs[1], c = kPairs[2];
    struct Case
    {
        const char* name;
        std::u16string text;
        int64_t wrapWidth;  // 0: no wrap
        std::vector<GxTextPlace> places;
    };
    const Case cases[] = {
        {"one advance each", Utf16({a, U'x', b}), 0, {{a, 0, 0}, {U'x', 48, 0}, {b, 72, 0}}},
        {"a wrap after the second pair", Utf16({a, b, c, U'あ'}), 144, {{a, 0, 0}, {b, 48, 0}, {c, 0, 48}, {U'あ', 48, 48}}},
        {"a pair after a half-width letter wraps whole", Utf16({U'x', a, b}), 100, {{U'x', 0, 0}, {a, 24, 0}, {b, 0, 48}}},
        {"a break after a pair", Utf16({a, U'|', b}), 0, {{a, 0, 0}, {b, 0, 48}}},
        {"a break between two pairs wrapping", Utf16({a, b, U'|', c}), 96, {{a, 0, 0}, {b, 0, 48}, {c, 0, 144}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GxTextWalk walk;
        walk.fontSize = 48;
        walk.lineBreak = u'|';
        walk.wrap = k.wrapWidth > 0;
        walk.wrapWidth = k.wrapWidth;
        std::vector<GxTextPlace> places;
        const GxTextLayoutEnd end = GxLayoutText(places, k.text, walk);
        EXPECT_EQ(places, k.places);
        EXPECT_EQ(end.read, k.text.size());
        EXPECT_FALSE(end.cut);
    }
}

}  // namespace
