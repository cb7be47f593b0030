// GxGDIFontMap: a glyph atlas. Each character of one font is rasterised once, on first use, into
// 512 x 512 A4R4G4B4 pages filled in rows of the font size, left to right; afterwards every
// request is answered with a small record (page texture, cell rectangle, texture coordinates,
// width class) from which a textured quad is drawn. Private-use characters U+E000..U+F8FF are
// picture cells of an optional picture texture instead. The pages of every atlas together keep to
// a share of the texture budget (kGxBoundGlyphAtlasShareDivisor): past it, or when the budget has
// no room, the least recently drawn page goes and its glyphs are rasterised again when next
// asked for. A page drawn in the open frame pass or the one before it (a frame may be walked
// twice: keyed, then drawn) never goes; a glyph that finds no page is not drawn, and one line says
// so while passes keep finding none. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graphics/GxTextureText.h"

// What a glyph is drawn from. Every field 0 (no texture) for a character without a glyph.
struct GxGlyphRecord
{
    GxTexture* texture = nullptr;  // page (or picture texture) holding the glyph
    int32_t left = 0;               // cell in the texture, pixels
    int32_t top = 0;
    int32_t width = 0;              // font size x width class / 2
    int32_t height = 0;             // the font size
    int32_t widthClass = 0;         // 1 half width, 2 full width
    float uLeft = 0.0f;
    float vTop = 0.0f;
    float uRight = 0.0f;
    float vBottom = 0.0f;

    bool operator==(const GxGlyphRecord&) const = default;
};

// The glyph whose top row is drawn at top (local pixels) cut at bottom: its rows from there down
// are left out, texture coordinates with them. False when no row is left.
inline bool GxCutGlyphBelow(GxGlyphRecord& glyph, int64_t top, int64_t bottom)
{
    const int64_t rows = bottom - top;
    if (rows <= 0) return false;
    if (rows < glyph.height) {
        glyph.vBottom = glyph.vTop + (glyph.vBottom - glyph.vTop) * static_cast<float>(rows) / static_cast<float>(glyph.height);
        glyph.height = static_cast<int32_t>(rows);
    }
    return true;
}

class GxGDIFontMap;

// One atlas page and where its next cell goes.
class GxGDIFontMapTextureParam
{
public:
    GxGDIFontMapTextureParam() = default;
    virtual ~GxGDIFontMapTextureParam() = default;

    GxTextureText texture;
    int32_t rowTopY = 0;
    int32_t cursorX = 0;

    // For the share: the atlas holding the page, the characters in it, when it was last drawn.
    GxGDIFontMap* owner = nullptr;
    std::vector<char32_t> glyphs;
    uint64_t lastUse = 0;
    uint64_t lastPass = 0;
};

constexpr uint32_t GX_GDIFONTMAP_PAGE_SIZE = 512;
constexpr int32_t GX_GDIFONTMAP_DEFAULT_SIZE = 16;

class GxGDIFontMap
{
public:
    GxGDIFontMap();
    virtual ~GxGDIFontMap();
    GxGDIFontMap(const GxGDIFontMap&) = delete;
    GxGDIFontMap& operator=(const GxGDIFontMap&) = delete;

    // Clears, then sets the size and the face (none: "ＭＳ ゴシック").
    void SetFont(int32_t fontSize, const char16_t* faceName);
    // The record of a character (a code point, U+10000 up included), rasterising it into the
    // atlas on first use.
    GxGlyphRecord GetGlyph(char32_t c)
    {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c > 0x10FFFF) return GxGlyphRecord();
        if (c >= 0xE000 && c <= 0xF8FF) return GetPictureCell(c);
        auto it = m_Glyphs.find(c);
        if (it != m_Glyphs.end()) {
            Touch(*it->second.page);
            return it->second.record;
        }
        return MakeGlyph(c);
    }
    // Drops every glyph and page and the picture texture; the face and size stay.
    void Clear();

    // Picture cells: the texture (owned from now on; none removes it) holds square cells of the
    // font size, columns to a row; U+E000 + i is cell i.
    void SetPictureTexture(std::unique_ptr<GxTexture> texture, uint32_t columns);

    int32_t GetFontSize() const { return m_FontSize; }
    const std::u16string& GetFaceName() const { return m_FaceName; }
    size_t GetPageCount() const { return m_Pages.size(); }
    GxGDIFontMapTextureParam* GetPage(size_t index) { return index < m_Pages.size() ? m_Pages[index].get() : nullptr; }
    GxGDIFontMapTextureParam* GetCurrentPage() { return m_Current; }
    size_t GetGlyphCount() const { return m_Glyphs.size(); }

    // The frame's walks of the render lists (GxTextFramePass) bracket the passes that pin pages.
    static void BeginFramePass();
    static void EndFramePass();
    // The pages all atlases may hold together: the share of the device's texture budget.
    static size_t GetSharePages();
    // The pages all atlases hold.
    static size_t GetAllPageCount();

private:
    struct Glyph
    {
        GxGlyphRecord record;
        GxGDIFontMapTextureParam* page = nullptr;
    };

    GxGlyphRecord GetPictureCell(char32_t c) const;
    GxGlyphRecord MakeGlyph(char32_t c);
    // A page to put new glyphs in, giving back the least recently drawn one where the share or
    // the budget asks it; false when there is none to be had.
    bool NewPage();
    bool OpenPage();
    void DropPage(GxGDIFontMapTextureParam* page);
    static void Touch(GxGDIFontMapTextureParam& page);

    std::unordered_map<char32_t, Glyph> m_Glyphs;
    std::vector<std::unique_ptr<GxGDIFontMapTextureParam>> m_Pages;
    GxGDIFontMapTextureParam* m_Current = nullptr;
    int32_t m_FontSize = GX_GDIFONTMAP_DEFAULT_SIZE;
    std::u16string m_FaceName;
    std::unique_ptr<GxTexture> m_Picture;
    uint32_t m_PictureColumns = 0;
};
