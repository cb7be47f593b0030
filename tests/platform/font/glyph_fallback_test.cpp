// The FreeType rasteriser's faces on a desktop without the Japanese font: fontconfig is given
// the test's own configuration (FONTCONFIG_FILE) over TrueType fonts the test writes, and the
// engine's glyph atlas draws through the rasteriser that start-up uses. A face without Japanese
// draws its Latin at the text's size (also when its Windows extent is many ems, as a math
// face's is), a character it lacks comes from a face that has it at the same em, one that no
// face has is the face's missing-glyph box, and error.log says once which face stands in.
//
// fontconfig reads its configuration once per process, so each case runs in a process of its
// own (a death test of the thread-safe style: the test program started again for that case).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/GxLog.h"
#include "core/GxString.h"
#include "graphics/GxGDIFontMap.h"
#include "platform/font/GxGlyphRasterizer.h"
#include "tests/platform/font/font_fixture.h"
#include "tests/support/GxFakeGlyphRasterizer.h"

namespace glyph_fallback {

using namespace gxfontfix;
using GlyphFallback = RasterizerWiring;

// ---- the fonts ------------------------------------------------------------------------------

// Latin only, with a Windows extent of over four ems as a math face has (its typographic line
// is one em): 'A' and 'x' are solid blocks, 'A' 100..400 x 0..700.
FontSpec LatinFace()
{
    FontSpec f;
    f.family = "GxTest Sans";
    f.winAscent = 2400;
    f.winDescent = 1860;
    f.glyphs = {MissingBox(), {U' ', 500, {}}, {U'A', 500, {Rect(100, 0, 400, 700)}},
                {U'x', 500, {Rect(100, 0, 400, 500)}}};
    return f;
}

// A bold face with a snowman (a solid block 100..900 x -100..800) and a thin 'A' that must not
// stand in for the Latin face's own; its cell is one and a half ems.
FontSpec SymbolFace()
{
    FontSpec f;
    f.family = "GxTest Symbols";
    f.bold = true;
    f.winAscent = 1100;
    f.winDescent = 400;
    f.glyphs = {MissingBox(), {U'\u2603', 1000, {Rect(100, -100, 900, 800)}}, {U'A', 500, {Rect(200, 0, 260, 700)}}};
    return f;
}

// A face with kana only: 'あ' a solid block 100..900 x 0..800.
FontSpec KanaFace()
{
    FontSpec f;
    f.family = "GxTest Kana";
    f.glyphs = {MissingBox(), {U'\u3042', 1000, {Rect(100, 0, 900, 800)}}};
    return f;
}

// ---- reading what the atlas drew ------------------------------------------------------------

// The inked pixels (alpha above half) of a glyph's cell: their bounds and count.
struct Ink
{
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;  // inclusive, cell coordinates
    int count = 0;
    bool centre = false;  // the pixel at the middle of the ink's bounds is inked
    int Width() const { return right < 0 ? 0 : right - left + 1; }
    int Height() const { return bottom < 0 ? 0 : bottom - top + 1; }
};

Ink InkOf(const GxGlyphRecord& r)
{
    Ink ink;
    if (!r.texture) return ink;
    const std::vector<uint32_t> px = gxtest::ReadPixels(*r.texture);
    auto inked = [&](int x, int y) {
        return (gxtest::PixelAt(px, *r.texture, static_cast<uint32_t>(r.left + x), static_cast<uint32_t>(r.top + y)) >>
                12) >= 8;
    };
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (inked(x, y)) {
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
                ++ink.count;
            }
    if (ink.count) ink.centre = inked((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2);
    return ink;
}


[[noreturn]] void CheckFaceWithoutJapanese(const fs::path& log)
{
    GxSetErrorLogPath(GxUtf8ToWide(log.string()));
    GxGlyphFaceInfo info;
    EXPECT_TRUE(GxResolveGlyphFace(GX_DEFAULT_FONT_FACE, info));
    EXPECT_EQ(info.family, "GxTest Sans");  // the regular face, not the bold one
    EXPECT_FALSE(info.coversJapanese);

    GxGDIFontMap map;
    map.SetFont(24, nullptr);
    // Sized by its one-em line, not its Windows extent: 'A' is 16.8 px tall, not 4.
    const Ink a = InkOf(map.GetGlyph(u'A'));
    EXPECT_GE(a.Height(), 16);
    EXPECT_LE(a.Height(), 18);
    EXPECT_GE(a.Width(), 7);  // the face's own 'A', not the other face's thin one
    EXPECT_LE(a.Width(), 8);
    EXPECT_TRUE(a.centre);
    EXPECT_EQ(a.bottom, 18);  // on the baseline, at the ascent of 19 (0.8 of 24)

    // From the face that has it, at the same em (19 x 22 px; its own cell rule would
    // make it two thirds of that), on the same baseline.
    const Ink snowman = InkOf(map.GetGlyph(u'\u2603'));
    EXPECT_GE(snowman.Width(), 18);
    EXPECT_LE(snowman.Width(), 20);
    EXPECT_GE(snowman.Height(), 21);
    EXPECT_LE(snowman.Height(), 23);
    EXPECT_TRUE(snowman.centre);
    EXPECT_LE(snowman.top, 1);

    // No face has kana: the missing-glyph box at the text's size, hollow.
    const Ink kana = InkOf(map.GetGlyph(u'\u3042'));
    EXPECT_GE(kana.Height(), 16);
    EXPECT_LE(kana.Height(), 18);
    EXPECT_GE(kana.Width(), 9);
    EXPECT_FALSE(kana.centre);
    EXPECT_EQ(kana.bottom, 18);

    // Another size and another map ask for the same face: nothing more is logged.
    GxGDIFontMap small;
    small.SetFont(16, nullptr);
    EXPECT_GE(InkOf(small.GetGlyph(u'x')).Height(), 7);
    EXPECT_GT(InkOf(small.GetGlyph(u'\u2603')).count, 0);

    GxCloseLogs();
    const std::string text = ReadLog(log);
    EXPECT_EQ(CountLines(text, "\n"), 1) << text;
    EXPECT_EQ(CountLines(text, "Warning/GxGlyphRasterizer No Japanese font(Name:\"ＭＳ ゴシック\" "
                               "Used:\"GxTest Sans\")\r\n"),
              1)
        << text;
    Finish();
}

[[noreturn]] void CheckJapaneseFace(const fs::path& log)
{
    GxSetErrorLogPath(GxUtf8ToWide(log.string()));
    // A Latin face's name still draws with the face that shows Japanese.
    GxGlyphFaceInfo info;
    EXPECT_TRUE(GxResolveGlyphFace(u"GxTest Sans", info));
    EXPECT_EQ(info.family, "GxTest Kana");
    EXPECT_TRUE(info.coversJapanese);

    GxGDIFontMap map;
    map.SetFont(20, nullptr);
    const Ink kana = InkOf(map.GetGlyph(u'\u3042'));
    EXPECT_GE(kana.Width(), 15);  // 16 x 16 px at the kana face's em of 20
    EXPECT_LE(kana.Width(), 17);
    EXPECT_TRUE(kana.centre);
    // The Latin face's 'A' at the kana face's em: 6 x 14 px.
    const Ink a = InkOf(map.GetGlyph(u'A'));
    EXPECT_GE(a.Height(), 13);
    EXPECT_LE(a.Height(), 15);
    EXPECT_TRUE(a.centre);
    EXPECT_EQ(a.bottom, kana.bottom);

    GxCloseLogs();
    EXPECT_EQ(ReadLog(log), "");
    Finish();
}

TEST_F(GlyphFallback, AFaceWithoutJapaneseDrawsItsLatinAtSizeTakesWhatItLacksElsewhereAndSaysSo)
{
    FontFolder folder({LatinFace(), SymbolFace()});
    const fs::path log = folder.Dir() / "error.log";
    EXPECT_EXIT(CheckFaceWithoutJapanese(log), ::testing::ExitedWithCode(0), "");
}

TEST_F(GlyphFallback, AJapaneseFaceTakesTheLatinItLacksFromAnotherAndLogsNothing)
{
    FontFolder folder({LatinFace(), KanaFace()});
    const fs::path log = folder.Dir() / "error.log";
    EXPECT_EXIT(CheckJapaneseFace(log), ::testing::ExitedWithCode(0), "");
}

}  // namespace glyph_fallback
