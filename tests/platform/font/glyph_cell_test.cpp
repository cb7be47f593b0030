// Glyphs kept whole in their cells, over a table of font sets: each case gives fontconfig only
// its faces (installed ones that the machine has, and small TrueType fixtures), and the engine's
// glyph atlas draws "QWMmwAB" through the rasteriser that start-up uses, each letter followed by
// a space, at the engine's half-em pitch. No ink falls outside a letter's cell (a space's cell
// stays blank), and each letter keeps what makes it: its rings (holes), its strokes (the most ink
// runs a row crosses), its width up to the cell's and its height, against the same letter
// rendered unconstrained. A stand-in for the game's Windows Gothic is a Japanese face whose Latin
// advances half an em where one is installed, and "device.log" names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/GxCharClass.h"
#include "graphics/GxGDIFontMap.h"
#include "graphics/GxTextureText.h"
#include "tests/platform/font/font_fixture.h"

namespace glyph_cell {

using namespace gxfontfix;

constexpr char16_t kLetters[] = u"QWMmwAB";
constexpr int32_t kSizes[] = {15, 23, 24, 38};
constexpr int32_t kStructureSize = 20;

// ---- fixture faces ------------------------------------------------------------------------

// The seven letters in straight strokes, x from left to right in font units: Q a ring with a
// tail below the em box, W and w three stems on a bar, M three stems under a bar, m three stems
// under a bar at x-height, A a ring on two legs, B two rings.
std::vector<Glyph> Letters(int left, int right, int advance)
{
    const int w = right - left, s = std::max(40, w / 7);  // stroke
    auto x = [&](int permille) { return left + w * permille / 1000; };
    auto stems = [&](int top, int barY0, int barY1) {
        return std::vector<Contour>{Rect(left, barY0, right, barY1), Rect(left, 0, left + s, top),
                                    Rect(x(500) - s / 2, 0, x(500) + s / 2, top), Rect(right - s, 0, right, top)};
    };
    return {
        {U'Q', advance, {Rect(left, -80, right, 720), Rect(left + s, 60, right - s, 580, true), Rect(x(550), -300, x(800), -80)}},
        {U'W', advance, stems(700, 0, 110)},
        {U'M', advance, stems(700, 590, 700)},
        {U'm', advance, stems(500, 390, 500)},
        {U'w', advance, stems(500, 0, 110)},
        {U'A', advance, {Rect(left, 300, right, 700), Rect(left + s, 420, right - s, 580, true), Rect(left, 0, left + s, 300), Rect(right - s, 0, right, 300)}},
        {U'B', advance, {Rect(left, 0, right, 700), Rect(left + s, 100, right - s, 300, true), Rect(left + s, 420, right - s, 600, true)}},
    };
}

// Besides the letters: 'あ' a block inside the em box, 'j' a stem with a descender deeper than
// the em box's (-300 against -200), 'x' a block of 400 units that starts 150 left of the pen.
FontSpec JapaneseFace(const std::string& family, int left, int right, int advance)
{
    FontSpec f;
    f.family = family;
    f.glyphs = {MissingBox(), {U' ', advance, {}}, {U'\u3042', 1000, {Rect(100, -50, 900, 800)}},
                {U'j', 500, {Rect(200, -300, 320, 500), Rect(200, 600, 320, 720)}},
                {U'x', 500, {Rect(-150, 0, 250, 500)}}};
    for (Glyph& g : Letters(left, right, advance)) f.glyphs.push_back(std::move(g));
    return f;
}

// A Japanese face with proportional Latin (its wide letters about nine tenths of an em), and one
// whose Latin advances half an em.
FontSpec ProportionalFace() { return JapaneseFace("GxTest Gothic", 40, 900, 940); }
FontSpec HalfEmFace() { return JapaneseFace("GxTest Mono", 30, 470, 500); }

// ---- reading glyphs -----------------------------------------------------------------------

// Ink of a glyph: pixels whose alpha on an atlas page (its top nibble) is at least half.
struct Mask
{
    int w = 0, h = 0;
    std::vector<uint8_t> on;
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[static_cast<size_t>(y) * w + x]; }
    int Left() const
    {
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                if (At(x, y)) return x;
        return -1;
    }
    int Right() const
    {
        for (int x = w - 1; x >= 0; --x)
            for (int y = 0; y < h; ++y)
                if (At(x, y)) return x;
        return -1;
    }
    int Top() const
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y)) return y;
        return -1;
    }
    int Bottom() const
    {
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < w; ++x)
                if (At(x, y)) return y;
        return -1;
    }
    int Width() const { return Left() < 0 ? 0 : Right() - Left() + 1; }
    int Height() const { return Top() < 0 ? 0 : Bottom() - Top() + 1; }
    // The most runs of ink across any row: the strokes a row crosses.
    int MostRuns() const
    {
        int most = 0;
        for (int y = 0; y < h; ++y) {
            int runs = 0;
            for (int x = 0; x < w; ++x) runs += At(x, y) && !At(x - 1, y);
            most = std::max(most, runs);
        }
        return most;
    }
    // Blank regions (4-connected) of two pixels or more that do not reach the edge (a single
    // pixel is where a stroke's edge falls between two thresholds, not a counter).
    int Holes() const
    {
        std::vector<uint8_t> seen(on.size(), 0);
        auto flood = [&](int sx, int sy) {
            int area = 0;
            std::vector<std::pair<int, int>> stack{{sx, sy}};
            while (!stack.empty()) {
                auto [x, y] = stack.back();
                stack.pop_back();
                if (x < 0 || y < 0 || x >= w || y >= h || At(x, y) || seen[static_cast<size_t>(y) * w + x]) continue;
                seen[static_cast<size_t>(y) * w + x] = 1;
                ++area;
                stack.insert(stack.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
            }
            return area;
        };
        for (int x = 0; x < w; ++x) flood(x, 0), flood(x, h - 1);
        for (int y = 0; y < h; ++y) flood(0, y), flood(w - 1, y);
        int holes = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!At(x, y) && !seen[static_cast<size_t>(y) * w + x]) holes += flood(x, y) >= 2;
        return holes;
    }
    std::string Picture() const
    {
        std::string s;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) s += At(x, y) ? '#' : '.';
            s += '\n';
        }
        return s;
    }
};

// A glyph's cell of its atlas page (16-bit texels, alpha in the top nibble).
Mask CellMask(const GxGlyphRecord& r, const std::vector<uint32_t>& px)
{
    Mask m;
    m.w = r.width;
    m.h = r.height;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            m.on.push_back(gxtest::PixelAt(px, *r.texture, static_cast<uint32_t>(r.left + x),
                                           static_cast<uint32_t>(r.top + y)) >> 12 >= 8);
    return m;
}

// The letter as the rasteriser renders it with no cell to keep to, with a margin of blank, its
// gray levels taken to alpha as the atlas takes them.
Mask Unconstrained(GxGlyphFont& font, char16_t c)
{
    GxGlyphMetrics gm;
    const uint32_t need = font.GetGlyphOutlineW(c, GX_GGO_GRAY8_BITMAP, &gm, 0, nullptr);
    std::vector<uint8_t> bits(need + 4, 0);
    font.GetGlyphOutlineW(c, GX_GGO_GRAY8_BITMAP, &gm, static_cast<uint32_t>(bits.size()), bits.data());
    Mask m;
    m.w = static_cast<int>(gm.BlackBoxX) + 2;
    m.h = static_cast<int>(gm.BlackBoxY) + 2;
    m.on.assign(static_cast<size_t>(m.w) * m.h, 0);
    const uint32_t pitch = GxGray8Pitch(gm.BlackBoxX);
    for (uint32_t y = 0; y < gm.BlackBoxY; ++y)
        for (uint32_t x = 0; x < gm.BlackBoxX; ++x)
            m.on[(y + 1) * m.w + x + 1] = GxTextureText::GrayToAlpha(bits[y * pitch + x]) >> 4 >= 8;
    return m;
}

// ---- the cases ----------------------------------------------------------------------------

struct Case
{
    const char* label;
    std::vector<const char*> installed;  // families whose files the set links (skipped without)
    std::vector<FontSpec> fixtures;
    const char16_t* asked;  // null: the engine's own face name
    const char* used;       // the family that draws
    bool halfEm;            // its Latin advances half an em
    bool standIn;           // device.log names it as standing in
};

std::vector<Case> Cases()
{
    return {
        {"IPA Gothic", {"IPAGothic"}, {}, nullptr, "IPAGothic", true, true},
        {"Noto Sans CJK, for the game's face: its half-em face", {"Noto Sans CJK JP"}, {}, nullptr,
         "Noto Sans Mono CJK JP", true, true},
        {"Noto Sans CJK JP asked by its name: proportional, narrowed", {"Noto Sans CJK JP"}, {}, u"Noto Sans CJK JP",
         "Noto Sans CJK JP", false, false},
        {"DejaVu Sans alone: no Japanese, proportional", {"DejaVu Sans"}, {}, nullptr, "DejaVu Sans", false, false},
        {"DejaVu Sans Mono alone: 0.6 em a letter", {"DejaVu Sans Mono"}, {}, nullptr, "DejaVu Sans Mono", false,
         false},
        {"a proportional and a half-em Japanese face", {}, {ProportionalFace(), HalfEmFace()}, nullptr, "GxTest Mono",
         true, true},
        {"a proportional Japanese face alone", {}, {ProportionalFace()}, nullptr, "GxTest Gothic", false, true},
    };
}

// Ends its process through Finish, or returns at a failed assertion (the exit test fails then).
void CheckCase(const Case& c, const fs::path& dir)
{
    GxSetErrorLogPath(GxUtf8ToWide((dir / "error.log").string()));
    GxSetDeviceLogPath(GxUtf8ToWide((dir / "device.log").string()));
    const std::u16string asked = c.asked ? c.asked : GX_DEFAULT_FONT_FACE;
    GxGlyphFaceInfo info;
    EXPECT_TRUE(GxResolveGlyphFace(asked, info));
    EXPECT_EQ(info.family, c.used);
    EXPECT_EQ(info.halfEmLatin, c.halfEm);

    for (int32_t size : kSizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        GxGDIFontMap map;
        map.SetFont(size, asked.c_str());
        std::vector<GxGlyphRecord> letters, spaces{map.GetGlyph(u' ')};
        for (const char16_t* l = kLetters; *l; ++l) {
            letters.push_back(map.GetGlyph(*l));
            spaces.push_back(map.GetGlyph(u' '));
        }
        ASSERT_EQ(map.GetPageCount(), 1u);
        const std::vector<uint32_t> px = gxtest::ReadPixels(*letters[0].texture);
        // Every texel with any ink lies in a letter's cell.
        GxTexture& page = *letters[0].texture;
        for (uint32_t y = 0; y < page.GetHeight(); ++y)
            for (uint32_t x = 0; x < page.GetWidth(); ++x) {
                if ((gxtest::PixelAt(px, *letters[0].texture, x, y) >> 12) == 0) continue;
                const bool inCell = std::any_of(letters.begin(), letters.end(), [&](const GxGlyphRecord& r) {
                    return static_cast<int32_t>(x) >= r.left && static_cast<int32_t>(x) < r.left + r.width &&
                           static_cast<int32_t>(y) >= r.top && static_cast<int32_t>(y) < r.top + r.height;
                });
                ASSERT_TRUE(inCell) << "ink at " << x << "," << y << " outside every letter's cell";
            }

        GxLogFont lf;
        GxTextureText::MakeLogFont(lf, size, asked);
        auto font = GxGetGlyphRasterizer().CreateFont(lf);
        ASSERT_NE(font, nullptr);
        for (size_t i = 0; i < letters.size(); ++i) {
            const Mask drawn = CellMask(letters[i], px), free = Unconstrained(*font, kLetters[i]);
            SCOPED_TRACE(std::string(1, static_cast<char>(kLetters[i])) + " drawn:\n" + drawn.Picture() +
                         "unconstrained:\n" + free.Picture());
            EXPECT_GE(drawn.Width(), std::min(free.Width(), letters[i].width) - 1);
            // At the smallest size a stroke is a pixel or two, and where half a pixel falls says
            // little of the shape.
            if (size < kStructureSize) continue;
            EXPECT_EQ(drawn.Holes(), free.Holes());
            EXPECT_EQ(drawn.MostRuns(), free.MostRuns());
            EXPECT_GE(drawn.Height() * 4, std::min(free.Height(), size) * 3);
        }
    }

    GxCloseLogs();
    EXPECT_EQ(ReadLog(dir / "error.log").find("Error/"), std::string::npos);
    const std::string device = ReadLog(dir / "device.log");
    const std::string line = "GxGlyphRasterizer Stand-in font(Name:\"" + GxWideToUtf8(asked) + "\" Used:\"" + c.used +
                             "\" HalfEmLatin:" + (c.halfEm ? "1" : "0") + ")";
    EXPECT_EQ(CountLines(device, line), c.standIn ? 1 : 0) << device;
    Finish();
}

// The rasteriser's own answer for a cell, against the glyph unconstrained, in the proportional
// fixture face at an em of 20 (its em box 16 up, 4 down; a half-width cell 10 wide).
struct Outline
{
    GxGlyphMetrics gm;
    std::vector<uint8_t> bits;
    uint8_t At(int x, int y) const { return bits[static_cast<size_t>(y) * GxGray8Pitch(gm.BlackBoxX) + x]; }
};

Outline Render(GxGlyphFont& font, char16_t c, const GxGlyphCell* cell)
{
    Outline o;
    const uint32_t need = cell ? font.GetGlyphOutlineInCellW(c, *cell, &o.gm, 0, nullptr)
                               : font.GetGlyphOutlineW(c, GX_GGO_GRAY8_BITMAP, &o.gm, 0, nullptr);
    o.bits.assign(need, 0);
    const uint32_t got = cell ? font.GetGlyphOutlineInCellW(c, *cell, &o.gm, need, o.bits.data())
                              : font.GetGlyphOutlineW(c, GX_GGO_GRAY8_BITMAP, &o.gm, need, o.bits.data());
    EXPECT_EQ(got, need);
    return o;
}

[[noreturn]] void CheckFitting()
{
    GxLogFont lf;
    GxTextureText::MakeLogFont(lf, 20, GX_DEFAULT_FONT_FACE);
    auto font = GxGetGlyphRasterizer().CreateFont(lf);
    EXPECT_NE(font, nullptr);
    if (!font) Finish();
    GxTextMetric tm;
    font->GetTextMetrics(&tm);
    EXPECT_EQ(tm.Ascent, 16);
    const GxGlyphCell half{10, 16, 4}, full{20, 16, 4};
    auto inCell = [](const GxGlyphMetrics& gm, const GxGlyphCell& cell) {
        return gm.GlyphOriginX >= 0 && gm.GlyphOriginX + static_cast<int32_t>(gm.BlackBoxX) <= cell.width &&
               gm.GlyphOriginY <= cell.ascent && gm.GlyphOriginY - static_cast<int32_t>(gm.BlackBoxY) >= -cell.descent;
    };

    // A glyph that fits is as it is.
    const Outline kanaFree = Render(*font, u'\u3042', nullptr), kana = Render(*font, u'\u3042', &full);
    EXPECT_EQ(kana.bits, kanaFree.bits);
    EXPECT_EQ(kana.gm.GlyphOriginX, kanaFree.gm.GlyphOriginX);
    EXPECT_EQ(kana.gm.GlyphOriginY, kanaFree.gm.GlyphOriginY);

    // Narrow enough but reaching left of the pen: centred, pixel for pixel the same shape.
    const Outline xFree = Render(*font, u'x', nullptr), x = Render(*font, u'x', &half);
    EXPECT_EQ(xFree.gm.GlyphOriginX, -3);
    EXPECT_EQ(x.gm.GlyphOriginX, 1);
    EXPECT_EQ(x.bits, xFree.bits);
    EXPECT_TRUE(inCell(x.gm, half));

    // Wider than the cell: narrowed to fill it, its height kept.
    const Outline wFree = Render(*font, u'W', nullptr), w = Render(*font, u'W', &half);
    EXPECT_GT(wFree.gm.BlackBoxX, 10u);
    EXPECT_EQ(w.gm.GlyphOriginX, 0);
    EXPECT_EQ(w.gm.BlackBoxX, 10u);
    EXPECT_EQ(w.gm.BlackBoxY, wFree.gm.BlackBoxY);
    EXPECT_TRUE(inCell(w.gm, half));

    // A descender below the cell is pressed towards the baseline: what stands above the baseline
    // is unchanged, and the descender is still there, in the four rows below it.
    const Outline jFree = Render(*font, u'j', nullptr), j = Render(*font, u'j', &half);
    EXPECT_EQ(jFree.gm.GlyphOriginY - static_cast<int32_t>(jFree.gm.BlackBoxY), -6);
    EXPECT_TRUE(inCell(j.gm, half));
    EXPECT_EQ(j.gm.GlyphOriginY, jFree.gm.GlyphOriginY);
    EXPECT_EQ(j.gm.BlackBoxX, jFree.gm.BlackBoxX);
    EXPECT_EQ(j.gm.GlyphOriginY - static_cast<int32_t>(j.gm.BlackBoxY), -4);
    for (int y = 0; y < j.gm.GlyphOriginY && y < static_cast<int32_t>(j.gm.BlackBoxY); ++y)
        for (int xx = 0; xx < static_cast<int32_t>(j.gm.BlackBoxX); ++xx)
            EXPECT_EQ(j.At(xx, y), jFree.At(xx, y)) << xx << "," << y;
    for (int y = j.gm.GlyphOriginY; y < static_cast<int32_t>(j.gm.BlackBoxY); ++y)
        EXPECT_EQ(j.At(static_cast<int>(j.gm.BlackBoxX) / 2, y), GX_GRAY8_MAX_LEVEL) << "row " << y;
    Finish();
}

using GlyphCell = RasterizerWiring;

TEST_F(GlyphCell, TheRasteriserFitsAGlyphToItsCellCentresNarrowsAndPressesOnlyWhatReachesOut)
{
    FontFolder folder({ProportionalFace()}, {}, "glyph_cell");
    EXPECT_EXIT(CheckFitting(), ::testing::ExitedWithCode(0), "");
}

TEST_F(GlyphCell, EveryLetterStaysWholeInItsCellWithEachFontSet)
{
    int ran = 0;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> files;
        for (const char* family : c.installed) {
            const std::string file = InstalledFontFile(family);
            if (!file.empty()) files.push_back(file);
        }
        if (files.size() < c.installed.size()) {
            std::printf("[ SKIPPED  ] %s: not installed\n", c.label);
            continue;
        }
        FontFolder folder(c.fixtures, files, "glyph_cell");
        EXPECT_EXIT(CheckCase(c, folder.Dir()), ::testing::ExitedWithCode(0), "");
        ++ran;
    }
    // The fixtures' cases run on every machine.
    EXPECT_GE(ran, 2);
}

}  // namespace glyph_cell
