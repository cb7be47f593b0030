/*
 * Draws text into a GxTexture's pixels in three ways: glyphs rasterised from a font face through
 * GxGetGlyphRasterizer, cells of a bitmap grid font picture copied in with CopyRect, and 4-bit
 * glyph sheets written pixel by pixel, plain, thickened or edged by a filter. The rasterised and
 * sheet draws lock the whole texture once through LockSurface and unlock at the end. Every draw
 * moves a pen along the text and starts a new line on the feed character or when a line's columns
 * are full. Rasterised glyphs and filter planes share the one buffer m_Buffer, grown by
 * ResizeBuffer and zeroed before each use. Glyph pixels replace the surface's pixels, alpha
 * included, and only A8R8G8B8 and A4R4G4B4 surfaces are written.
 */
#include "graphics/GxTextureText.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "core/GxCharClass.h"
#include "core/GxLog.h"
#include "core/GxString.h"

namespace {

// The size the buffer is first allocated with; it grows later only when a glyph asks for more.
constexpr uint32_t kInitialBufferSize = 8192;
// The largest glyph bitmap: one made to fit a cell of the largest text size is no larger than
// the cell; this leaves it room twice over each way.
constexpr uint32_t kMaxGlyphBufferBytes =
    GxGray8Pitch(2 * GX_TEXT_MAX_FONT_SIZE) * uint32_t{2 * GX_TEXT_MAX_FONT_SIZE};
// Glyph-font cells beyond this size are not drawn (the filter planes would be absurd).
constexpr int32_t kMaxSheetGlyphSize = 1024;

// Gray levels from 0 to GX_GRAY8_MAX_LEVEL are scaled by 255/52 and capped at 255: level 26 gives
// 127, and 52 or more gives 255.
constexpr std::array<uint8_t, GX_GRAY8_MAX_LEVEL + 1> MakeAlphaTable()
{
    std::array<uint8_t, GX_GRAY8_MAX_LEVEL + 1> t{};
    for (uint32_t g = 0; g <= GX_GRAY8_MAX_LEVEL; ++g) t[g] = static_cast<uint8_t>(std::min(255u, g * 255u / 52u));
    return t;
}
constexpr auto kAlpha = MakeAlphaTable();

// The byte ranges that start a two-byte character in the narrow text these draws take.
bool IsLeadByte(uint8_t b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The narrow character at i by the code page's multibyte rule: its code (lead << 8 | trail for
// two bytes) and its byte count.
size_t NextNarrow(std::string_view s, size_t i, uint32_t& code)
{
    auto b = static_cast<uint8_t>(s[i]);
    // A lead byte at the end of the string has no trail and is taken as a one-byte code. Example:
    // bytes 0x82 0xA0 give code 0x82A0 and a count of 2.
    if (IsLeadByte(b) && i + 1 < s.size()) {
        code = (static_cast<uint32_t>(b) << 8) | static_cast<uint8_t>(s[i + 1]);
        return 2;
    }
    code = b;
    return 1;
}

// The part of a w x h block at (x, y) that lies on the surface: first surface pixel (x0, y0),
// first block pixel (sx, sy) and the cut size.
struct Clip
{
    int32_t x0 = 0, y0 = 0, sx = 0, sy = 0, w = 0, h = 0;
};

// The block cut to the surface, and to a cell of it when one is given (a width of 0: none).
bool ClipBlock(const GxTextSurface& s, int64_t x, int64_t y, int64_t w, int64_t h, Clip& c,
               const GxTextCell& cell = GxTextCell{})
{
    // Example: a 10x10 block at (-3, 4) on a 100x100 surface gives x0 = 0, sx = 3, w = 7, y0 = 4,
    // sy = 0, h = 10. The sums are taken in int64_t so that large positions and sizes cannot
    // overflow.
    int64_t left = std::max<int64_t>(x, 0);
    int64_t top = std::max<int64_t>(y, 0);
    int64_t right = std::min<int64_t>(x + w, s.width);
    int64_t bottom = std::min<int64_t>(y + h, s.height);
    // A cell narrows the result further, so that nothing of the block is written outside it.
    if (cell.width > 0 && cell.height > 0) {
        left = std::max<int64_t>(left, cell.x);
        top = std::max<int64_t>(top, cell.y);
        right = std::min<int64_t>(right, static_cast<int64_t>(cell.x) + cell.width);
        bottom = std::min<int64_t>(bottom, static_cast<int64_t>(cell.y) + cell.height);
    }
    // False when nothing is left, and c is then untouched.
    if (right <= left || bottom <= top) return false;
    c.x0 = static_cast<int32_t>(left);
    c.y0 = static_cast<int32_t>(top);
    c.sx = static_cast<int32_t>(left - x);
    c.sy = static_cast<int32_t>(top - y);
    c.w = static_cast<int32_t>(right - left);
    c.h = static_cast<int32_t>(bottom - top);
    return true;
}

// Rows are pitch bytes apart, which may be more than the row's pixels take.
uint8_t* Row(const GxTextSurface& s, int32_t y)
{
    return s.bits + static_cast<ptrdiff_t>(y) * s.pitch;
}

// A 4-bit glyph block written out: value(i, j) is the alpha nibble, glyph(i, j) the glyph's own
// nibble (the edged form mixes the edge and text colours by it).
template <typename ValueFn, typename GlyphFn>
void WriteSheetBlock(const GxTextSurface& s, int32_t x, int32_t y, int32_t w, int32_t h, ValueFn value,
                     GlyphFn glyph, GxColor color, GxColor edgeColor, bool edged)
{
    Clip c;
    if (!s.bits || !ClipBlock(s, x, y, w, h, c)) return;
    // Any format other than A8R8G8B8 is written as 16-bit pixels; DrawSheetGlyph passes only
    // A8R8G8B8 or A4R4G4B4.
    bool is32 = s.format == GXFMT_A8R8G8B8;
    for (int32_t j = 0; j < c.h; ++j) {
        uint8_t* row = Row(s, c.y0 + j);
        for (int32_t i = 0; i < c.w; ++i) {
            uint32_t t = value(c.sx + i, c.sy + j);
            uint32_t rgb;
            if (edged) {
                uint32_t g = glyph(c.sx + i, c.sy + j);
                // Each channel is the edge colour and the text colour mixed by the glyph nibble g
                // out of 15. The 32-bit form divides by 15 for an 8-bit channel; the 16-bit form
                // divides by 240, that is 15 times 16, which also brings the channel to 4 bits.
                // With text channel 0xFF, edge 0 and g = 15: 255 for 32 bits, 3825 / 240 = 15 for
                // 16 bits.
                uint32_t div = is32 ? 15 : 240;
                uint32_t ch[3];
                for (int k = 0; k < 3; ++k) {
                    // Shifts of 16, 8 and 0 take the red, green and blue bytes of both colours.
                    uint32_t shift = 16 - 8 * k;
                    uint32_t text = (color >> shift) & 0xFF;
                    uint32_t edge = (edgeColor >> shift) & 0xFF;
                    ch[k] = ((15 - g) * edge + g * text) / div;
                }
                rgb = is32 ? (ch[0] << 16 | ch[1] << 8 | ch[2]) : (ch[0] << 8 | ch[1] << 4 | ch[2]);
            } else {
                // Without an edge every pixel takes the text colour's RGB, and only the alpha
                // varies.
                rgb = is32 ? (color & 0x00FFFFFFu) : (GxColor32To16(color) & 0x0FFFu);
            }
            if (is32) {
                // t * 0x11 widens the 4-bit alpha to 8 bits (15 becomes 255); the 16-bit form
                // keeps it as the top nibble.
                reinterpret_cast<uint32_t*>(row)[c.x0 + i] = (t * 0x11u) << 24 | rgb;
            } else {
                reinterpret_cast<uint16_t*>(row)[c.x0 + i] = static_cast<uint16_t>(t << 12 | rgb);
            }
        }
    }
}

// A character's cell at the pen (x, y). A size of 0 or less asks the rasteriser for its default
// or for an em: no cell to keep to.
GxTextCell CellOf(int32_t x, int32_t y, int32_t size, int32_t widthClass)
{
    if (size <= 0) return GxTextCell{};
    // The width is half the size per width class: at size 24 a class-2 character gets 24 and a
    // class-1 character 12.
    return GxTextCell{x, y, widthClass * size / 2, size};
}

// The cell as the rasteriser takes it: from the pen on the baseline.
GxGlyphCell GlyphCellOf(const GxTextCell& cell, const GxTextMetric& metric)
{
    // Height above the baseline is the font's ascent; below it is the rest of the cell's height.
    return GxGlyphCell{cell.width, metric.Ascent, cell.height - metric.Ascent};
}

}  // namespace

// ---- Fonts ------------------------------------------------------------------------------------

void GxBitmapGridFont::Locate(uint32_t code, int32_t& column, int32_t& row) const
{
    // A code outside firstCode..lastCode, or no cells per row, gives cell (0, 0). Example:
    // firstCode 32, cellsPerRow 16, code 65: index 33, column 1, row 2.
    column = 0;
    row = 0;
    if (code < firstCode || code > lastCode || cellsPerRow <= 0) return;
    int32_t index = static_cast<int32_t>(code - firstCode);
    column = index % cellsPerRow;
    row = index / cellsPerRow;
}

int32_t GxBitmapGridFont::GetCharWidth(uint32_t) const
{
    // A proportional font reports 0, which DrawBitmapFontChars neither draws nor advances over.
    return proportional == 0 ? cellWidth : 0;
}

uint32_t GxGlyphSheetFont::GetGlyphIndex(uint32_t code) const
{
    auto it = codes.find(code);
    // A code without a glyph gives UINT32_MAX.
    return it == codes.end() ? UINT32_MAX : it->second;
}

uint8_t GxGlyphSheetFont::GetPixel(int64_t x, int64_t y) const
{
    if (x < 0 || y < 0 || x >= sheetWidth) return 0;
    // The sheet packs two pixels per byte, the even one in the low nibble. Example: sheetWidth 10,
    // pixel (3, 1) is nibble 13, the high nibble of byte 6. Positions off the sheet read 0.
    uint64_t nibble = static_cast<uint64_t>(y) * static_cast<uint64_t>(sheetWidth) + static_cast<uint64_t>(x);
    if (nibble / 2 >= sheet.size()) return 0;
    uint8_t b = sheet[nibble / 2];
    return (nibble & 1) ? (b >> 4) : (b & 0x0F);
}

// ---- Text texture -----------------------------------------------------------------------------

GxTextureText::GxTextureText() : m_FaceName(GX_DEFAULT_FONT_FACE)
{
    // The buffer is allocated at construction; a failed allocation leaves it null with a size of
    // 0.
    ResizeBuffer(kInitialBufferSize);
}

GxTextureText::~GxTextureText()
{
    // The buffer came from calloc, so it is released with free.
    std::free(m_Buffer);
    m_Buffer = nullptr;
    m_BufferSize = 0;
}

void GxTextureText::SetFontName(std::u16string_view face)
{
    m_FaceName = std::u16string(face);
}

void GxTextureText::SetFontNameA(std::string_view face)
{
    SetFontName(GxAnsiToWide(face));
}

bool GxTextureText::ResizeBuffer(uint32_t bytes)
{
    // The buffer only grows. Growing frees the old buffer before the new allocation, so its
    // contents are lost, and a failure leaves no buffer at all.
    if (m_Buffer && m_BufferSize >= bytes) return true;
    std::free(m_Buffer);
    // A request of 0 still allocates one byte but records a size of 0.
    m_Buffer = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
    if (!m_Buffer) {
        m_BufferSize = 0;
        GxPrintErrorLog(u"Error/GxTextureText::ResizeBuffer(%u)に失敗\n", bytes);
        return false;
    }
    m_BufferSize = bytes;
    return true;
}

void GxTextureText::MakeLogFont(GxLogFont& font, int32_t height, std::u16string_view face)
{
    font = GxLogFont();
    font.Height = height;
    // A normal weight and the SHIFTJIS charset; the face is cut to GX_LF_FACESIZE - 1 code units.
    font.Weight = 400;
    font.CharSet = GX_SHIFTJIS_CHARSET;
    font.FaceName = std::u16string(face.substr(0, GX_LF_FACESIZE - 1));
}

// The four text draws share this: the size capped as the atlas caps it, then the face at that size.
std::unique_ptr<GxGlyphFont> GxTextureText::OpenTextFont(int32_t& size, std::u16string_view face)
{
    // size is taken by reference, so the caller advances its pen by the capped size too.
    size = std::min(size, GX_TEXT_MAX_FONT_SIZE);
    GxLogFont logFont;
    MakeLogFont(logFont, size, face);
    return GxGetGlyphRasterizer().CreateFont(logFont);
}

uint8_t GxTextureText::GrayToAlpha(uint32_t gray)
{
    // Levels above GX_GRAY8_MAX_LEVEL read as the top entry.
    return kAlpha[std::min<uint32_t>(gray, GX_GRAY8_MAX_LEVEL)];
}

bool GxTextureText::LockSurface(GxTextSurface& surface)
{
    void* bits = nullptr;
    int32_t pitch = 0;
    uint32_t width = 0, height = 0;
    GxFormat format = GXFMT_UNKNOWN;
    // The surface is reset first, so after a failed lock its bits are null; every glyph writer
    // checks bits and draws nothing, while the pen still advances.
    surface = GxTextSurface();
    if (!LockRect(nullptr, &bits, &pitch, &width, &height, &format, false)) return false;
    surface.bits = static_cast<uint8_t*>(bits);
    surface.pitch = pitch;
    surface.width = width;
    surface.height = height;
    surface.format = format;
    return true;
}

void GxTextureText::UnlockSurface(const GxTextSurface& surface)
{
    // Unlocks only what LockSurface locked, so a failed lock is never followed by an unlock.
    if (surface.bits) UnlockRect();
}

// ---- Rasterised text --------------------------------------------------------------------------

void GxTextureText::DrawGrayGlyph(const GxTextSurface& surface, const GxGlyphMetrics& metrics, bool outlineOk,
                                  int32_t ascent, int32_t x, int32_t y, const GxTextCell& cell, GxColor color)
{
    if (!surface.bits) return;
    // Surfaces of any other format are left alone.
    if (surface.format != GXFMT_A8R8G8B8 && surface.format != GXFMT_A4R4G4B4) return;
    int64_t w = metrics.BlackBoxX;
    int64_t h = metrics.BlackBoxY;
    int64_t dx = static_cast<int64_t>(x) + metrics.GlyphOriginX;
    // The pen's y is the top of the line, so the block starts ascent - GlyphOriginY below it.
    // Example: ascent 20 and GlyphOriginY 18 put the block's top 2 pixels under y.
    int64_t dy = static_cast<int64_t>(y) + (static_cast<int64_t>(ascent) - metrics.GlyphOriginY);
    // GxGray8Pitch gives the buffer's row stride for this width.
    uint32_t pitch = GxGray8Pitch(metrics.BlackBoxX);
    // A failed outline leaves the zeroed buffer, so its block is written transparent; rows the
    // buffer does not hold read as zero too.
    bool fromBuffer = outlineOk && static_cast<uint64_t>(pitch) * static_cast<uint64_t>(h) <= m_BufferSize;
    // The glyph was made to fit its cell; what a block still has outside it (blank pixels of its
    // edge, or a glyph of a rasteriser that cannot reshape) is not written, so that no glyph
    // writes into its neighbours' cells, not even transparent pixels.
    Clip c;
    if (!ClipBlock(surface, dx, dy, w, h, c, cell)) return;
    // Without usable buffer rows, the clipped block is written in the text colour with zero alpha.
    if (!fromBuffer) {
        for (int32_t j = 0; j < c.h; ++j) {
            uint8_t* row = Row(surface, c.y0 + j);
            for (int32_t i = 0; i < c.w; ++i) {
                if (surface.format == GXFMT_A8R8G8B8)
                    reinterpret_cast<uint32_t*>(row)[c.x0 + i] = color & 0x00FFFFFFu;
                else
                    reinterpret_cast<uint16_t*>(row)[c.x0 + i] = GxColor32To16(color) & 0x0FFFu;
            }
        }
        return;
    }
    if (surface.format == GXFMT_A8R8G8B8)
        BlitGray8To32(surface, c.x0, c.y0, c.w, c.h, c.sx, c.sy, pitch, color);
    else
        BlitGray8To16(surface, c.x0, c.y0, c.w, c.h, c.sx, c.sy, pitch, color);
}

void GxTextureText::BlitGray8To32(const GxTextSurface& surface, int32_t x, int32_t y, int32_t width,
                                  int32_t height, int32_t sourceX, int32_t sourceY, uint32_t sourcePitch,
                                  GxColor color)
{
    // The buffer's gray level becomes the alpha through the table; the colour's own alpha is
    // dropped.
    uint32_t rgb = color & 0x00FFFFFFu;
    for (int32_t j = 0; j < height; ++j) {
        const uint8_t* src = m_Buffer + static_cast<size_t>(sourceY + j) * sourcePitch + sourceX;
        auto* dst = reinterpret_cast<uint32_t*>(Row(surface, y + j)) + x;
        for (int32_t i = 0; i < width; ++i) dst[i] = static_cast<uint32_t>(GrayToAlpha(src[i])) << 24 | rgb;
    }
}

void GxTextureText::BlitGray8To16(const GxTextSurface& surface, int32_t x, int32_t y, int32_t width,
                                  int32_t height, int32_t sourceX, int32_t sourceY, uint32_t sourcePitch,
                                  GxColor color)
{
    // The 8-bit alpha is cut to its top 4 bits for the A4R4G4B4 alpha nibble.
    auto rgb = static_cast<uint16_t>(GxColor32To16(color) & 0x0FFFu);
    for (int32_t j = 0; j < height; ++j) {
        const uint8_t* src = m_Buffer + static_cast<size_t>(sourceY + j) * sourcePitch + sourceX;
        auto* dst = reinterpret_cast<uint16_t*>(Row(surface, y + j)) + x;
        for (int32_t i = 0; i < width; ++i) dst[i] = static_cast<uint16_t>((GrayToAlpha(src[i]) >> 4) << 12 | rgb);
    }
}

template <typename Render>
uint32_t GxTextureText::RenderIntoBuffer(const GxTextCell& cell, Render render)
{
    // A glyph made to fit its cell needs no more than the cell: room for it first, so that a
    // glyph of a large size is rendered once.
    if (cell.width > 0 && cell.height > 0)
        ResizeBuffer(static_cast<uint32_t>(std::min<uint64_t>(
            kMaxGlyphBufferBytes, uint64_t{GxGray8Pitch(static_cast<uint32_t>(cell.width))} * uint64_t(cell.height))));
    // Zeroed so that whatever the rasteriser leaves unwritten reads as transparent.
    std::memset(m_Buffer, 0, m_BufferSize);
    const uint32_t result = render(m_BufferSize, m_Buffer);
    // render(0, nullptr) asks for the size needed. The buffer is grown and the render tried again
    // only when that size is known, larger than the buffer now and no more than
    // kMaxGlyphBufferBytes; otherwise the first failing result is returned.
    if (result != GX_GDI_ERROR) return result;
    const uint32_t needed = render(0, nullptr);
    if (needed == GX_GDI_ERROR || needed <= m_BufferSize || needed > kMaxGlyphBufferBytes || !ResizeBuffer(needed))
        return result;
    std::memset(m_Buffer, 0, m_BufferSize);
    return render(m_BufferSize, m_Buffer);
}

void GxTextureText::DrawChar(GxGlyphFont* font, const GxTextSurface& surface, char32_t ch, int32_t x, int32_t y,
                             int32_t size, GxColor color, uint32_t* blackBoxWidth)
{
    GxTextMetric metric;
    font->GetTextMetrics(&metric);
    GxGlyphMetrics gm;
    // The cell's width follows the character's width class from GxGetCharWidth.
    const GxTextCell cell = CellOf(x, y, size, GxGetCharWidth(ch));
    const uint32_t result = RenderIntoBuffer(cell, [&](uint32_t bytes, void* buffer) {
        // With a cell, the glyph is rasterised to fit it; with none (a size of 0 or less), the
        // plain gray bitmap is asked for.
        return cell.width > 0 ? font->GetGlyphOutlineInCellW(ch, GlyphCellOf(cell, metric), &gm, bytes, buffer)
                              : font->GetGlyphOutlineW(ch, GX_GGO_GRAY8_BITMAP, &gm, bytes, buffer);
    });
    // The black box width is reported even for spaces. Spaces are measured but not drawn, so the
    // surface under them is left as it was.
    if (blackBoxWidth) *blackBoxWidth = gm.BlackBoxX;
    if (ch == u' ' || ch == u'\u3000') return;
    DrawGrayGlyph(surface, gm, result != GX_GDI_ERROR, metric.Ascent, x, y, cell, color);
}

void GxTextureText::DrawCharA(GxGlyphFont* font, const GxTextSurface& surface, uint32_t code, int32_t x, int32_t y,
                              int32_t size, GxColor color, uint32_t* blackBoxWidth)
{
    GxTextMetric metric;
    font->GetTextMetrics(&metric);
    GxGlyphMetrics gm;
    // A two-byte code takes two half-size columns, a one-byte code one.
    const GxTextCell cell = CellOf(x, y, size, code > 0xFF ? 2 : 1);
    const uint32_t result = RenderIntoBuffer(cell, [&](uint32_t bytes, void* buffer) {
        return cell.width > 0 ? font->GetGlyphOutlineInCellA(code, GlyphCellOf(cell, metric), &gm, bytes, buffer)
                              : font->GetGlyphOutlineA(code, GX_GGO_GRAY8_BITMAP, &gm, bytes, buffer);
    });
    if (blackBoxWidth) *blackBoxWidth = gm.BlackBoxX;
    // The narrow form leaves out the full-width space of the code page and 0x02; a narrow
    // space is written like any other character.
    if (code == 0x8140 || code == 0x02) return;
    DrawGrayGlyph(surface, gm, result != GX_GDI_ERROR, metric.Ascent, x, y, cell, color);
}

bool GxTextureText::DrawText(std::u16string_view text, int32_t x, int32_t y, int32_t size, GxColor color,
                             int32_t* endX, int32_t* endY)
{
    if (!m_pTexture) return false;
    // The font is closed when font goes out of scope at the end of the call.
    std::unique_ptr<GxGlyphFont> font = OpenTextFont(size, m_FaceName);
    int32_t penX = x;
    if (font) {
        GxTextSurface surface;
        LockSurface(surface);
        // GxNextCodePoint moves i past the whole code point. The pen advances by the capped size
        // whether or not anything was drawn.
        for (size_t i = 0; i < text.size();) {
            const char32_t c = GxNextCodePoint(text, i);
            DrawChar(font.get(), surface, c, penX, y, size, color, nullptr);
            penX += GxGetCharWidth(c) * size / 2;
        }
        UnlockSurface(surface);
    }
    // Without a font nothing is drawn and the end is the start, but the call still returns true.
    if (endX) *endX = penX;
    if (endY) *endY = y;
    return true;
}

bool GxTextureText::DrawTextA(std::string_view text, int32_t x, int32_t y, int32_t size, GxColor color,
                              int32_t* endX, int32_t* endY)
{
    if (!m_pTexture) return false;
    std::unique_ptr<GxGlyphFont> font = OpenTextFont(size, m_FaceName);
    int32_t penX = x;
    if (font) {
        GxTextSurface surface;
        LockSurface(surface);
        for (size_t i = 0; i < text.size();) {
            uint32_t code = 0;
            size_t n = NextNarrow(text, i, code);
            DrawCharA(font.get(), surface, code, penX, y, size, color, nullptr);
            // Narrow text advances half the size per byte, so a two-byte character takes a full
            // size.
            penX += static_cast<int32_t>(n) * size / 2;
            i += n;
        }
        UnlockSurface(surface);
    }
    if (endX) *endX = penX;
    if (endY) *endY = y;
    return true;
}

bool GxTextureText::DrawTextWrap(std::u16string_view text, int32_t x, int32_t y, int32_t lineStartX, int32_t size,
                                 int32_t columnsPerLine, GxColor color, int32_t letterSpacing, int32_t lineSpacing,
                                 int32_t* endX, int32_t* endY, char16_t lineFeed)
{
    if (!m_pTexture) return false;
    std::unique_ptr<GxGlyphFont> font = OpenTextFont(size, m_FaceName);
    int32_t penX = x, penY = y;
    if (font) {
        GxTextSurface surface;
        LockSurface(surface);
        int32_t column = 0;
        for (size_t i = 0; i < text.size();) {
            const char32_t c = GxNextCodePoint(text, i);
            int32_t widthClass = GxGetCharWidth(c);
            // Only a character of width class 1 counts as the line feed; it moves the pen to the
            // next line and is neither drawn nor counted.
            bool feed = widthClass == 1 && c == lineFeed;
            // A line wraps before a character once columnsPerLine columns are used, so a wide
            // character begun in the last column is still drawn there. Example: with
            // columnsPerLine 4 and three class-2 characters, the third starts at column 4 and goes
            // to a new line at lineStartX, size + lineSpacing lower.
            if (feed || column >= columnsPerLine) {
                penY += size + lineSpacing;
                penX = lineStartX;
                column = 0;
                if (feed) continue;
            }
            DrawChar(font.get(), surface, c, penX, penY, size, color, nullptr);
            column += widthClass;
            penX += widthClass * size / 2 + letterSpacing;
        }
        UnlockSurface(surface);
    }
    // endX and endY are the pen after the last character, on the last line.
    if (endX) *endX = penX;
    if (endY) *endY = penY;
    return true;
}

bool GxTextureText::DrawTextWrapA(std::string_view text, int32_t x, int32_t y, int32_t lineStartX, int32_t size,
                                  int32_t columnsPerLine, GxColor color, int32_t letterSpacing, int32_t lineSpacing,
                                  int32_t* endX, int32_t* endY, char lineFeed)
{
    if (!m_pTexture) return false;
    std::unique_ptr<GxGlyphFont> font = OpenTextFont(size, m_FaceName);
    int32_t penX = x, penY = y;
    if (font) {
        GxTextSurface surface;
        LockSurface(surface);
        int32_t column = 0;
        for (size_t i = 0; i < text.size();) {
            uint32_t code = 0;
            auto n = static_cast<int32_t>(NextNarrow(text, i, code));
            // i moves on before the feed test, because the continue below skips the rest of the
            // loop.
            i += n;
            // Only a one-byte code can match the feed; the cast compares the feed as an unsigned
            // byte.
            bool feed = n == 1 && code == static_cast<uint8_t>(lineFeed);
            if (feed || column >= columnsPerLine) {
                penY += size + lineSpacing;
                penX = lineStartX;
                column = 0;
                if (feed) continue;
            }
            DrawCharA(font.get(), surface, code, penX, penY, size, color, nullptr);
            column += n;
            penX += n * size / 2 + letterSpacing;
        }
        UnlockSurface(surface);
    }
    if (endX) *endX = penX;
    if (endY) *endY = penY;
    return true;
}

// ---- Bitmap grid font -------------------------------------------------------------------------

bool GxTextureText::DrawBitmapFontChars(std::string_view text, const GxBitmapGridFont* font, int32_t x, int32_t y,
                                        bool wrap, int32_t lineStartX, int32_t columnsPerLine,
                                        int32_t letterSpacing, int32_t lineSpacing, int32_t* endX, int32_t* endY,
                                        char lineFeed)
{
    if (!m_pTexture) return false;
    // The grid font needs a picture with a device texture to copy from.
    if (!font || !font->texture || !font->texture->GetD3DTexture()) return false;
    int32_t column = 0;
    // Each byte is one character here; no two-byte codes are read.
    for (char ch : text) {
        auto code = static_cast<uint8_t>(ch);
        if (wrap) {
            bool feed = ch == lineFeed;
            if (feed || column >= columnsPerLine) {
                y += font->cellHeight + lineSpacing;
                x = lineStartX;
                column = 0;
                if (feed) continue;
            }
        }
        int32_t col = 0, row = 0;
        font->Locate(code, col, row);
        int32_t width = font->GetCharWidth(code);
        GxRectL src;
        // The source cell is the grid position scaled by the cell size and moved by the font's
        // origin, truncated toward zero. Its width is the character's width and its height a whole
        // cell.
        src.left = static_cast<int32_t>(static_cast<float>(font->cellWidth * col) + font->originX);
        src.top = static_cast<int32_t>(static_cast<float>(font->cellHeight * row) + font->originY);
        src.right = src.left + width;
        src.bottom = static_cast<int32_t>(static_cast<float>(font->cellHeight * (row + 1)) + font->originY);
        // Cut to the source picture and to this texture's left and top (CopyRect cuts at the
        // right and bottom).
        src.right = std::min<int32_t>(src.right, static_cast<int32_t>(font->texture->GetWidth()));
        src.bottom = std::min<int32_t>(src.bottom, static_cast<int32_t>(font->texture->GetHeight()));
        int32_t dx = x, dy = y;
        if (dx < 0) {
            src.left -= dx;
            dx = 0;
        }
        if (dy < 0) {
            src.top -= dy;
            dy = 0;
        }
        // A character is copied only when it has a width, a non-empty source whose left and top
        // lie inside the picture, and a destination start inside this texture; CopyRect cuts off
        // the rest.
        if (width > 0 && src.left < src.right && src.top < src.bottom && src.left >= 0 && src.top >= 0 &&
            static_cast<uint32_t>(dx) < GetWidth() && static_cast<uint32_t>(dy) < GetHeight())
            CopyRect(font->texture, &src, dx, dy);
        // The column and the pen advance even when nothing was copied; letter spacing applies only
        // when wrapping.
        ++column;
        x += width + (wrap ? letterSpacing : 0);
    }
    if (endX) *endX = x;
    if (endY) *endY = y;
    return true;
}

bool GxTextureText::DrawTextBitmapFont(std::u16string_view text, const GxBitmapGridFont* font, int32_t x, int32_t y,
                                       int32_t* endX, int32_t* endY)
{
    // The text is narrowed whole with GxWideToAnsi, and each byte is then one character.
    return DrawTextBitmapFontA(GxWideToAnsi(text), font, x, y, endX, endY);
}

bool GxTextureText::DrawTextBitmapFontA(std::string_view text, const GxBitmapGridFont* font, int32_t x, int32_t y,
                                        int32_t* endX, int32_t* endY)
{
    return DrawBitmapFontChars(text, font, x, y, false, 0, 0, 0, 0, endX, endY, '\0');
}

bool GxTextureText::DrawTextWrapBitmapFont(std::u16string_view text, const GxBitmapGridFont* font, int32_t x,
                                           int32_t y, int32_t lineStartX, int32_t columnsPerLine,
                                           int32_t letterSpacing, int32_t lineSpacing, int32_t* endX, int32_t* endY,
                                           char16_t lineFeed)
{
    std::string narrow;
    narrow.reserve(text.size());
    // Each code point is narrowed on its own to a single byte, so each wide character gives
    // exactly one grid character and one column.
    for (size_t i = 0; i < text.size();) narrow.push_back(static_cast<char>(GxWideCharToSingleByte(GxNextCodePoint(text, i))));
    return DrawTextWrapBitmapFontA(narrow, font, x, y, lineStartX, columnsPerLine, letterSpacing, lineSpacing, endX,
                                   endY, static_cast<char>(GxWideCharToSingleByte(lineFeed)));
}

bool GxTextureText::DrawTextWrapBitmapFontA(std::string_view text, const GxBitmapGridFont* font, int32_t x,
                                            int32_t y, int32_t lineStartX, int32_t columnsPerLine,
                                            int32_t letterSpacing, int32_t lineSpacing, int32_t* endX,
                                            int32_t* endY, char lineFeed)
{
    return DrawBitmapFontChars(text, font, x, y, true, lineStartX, columnsPerLine, letterSpacing, lineSpacing, endX,
                               endY, lineFeed);
}

// ---- Glyph font -------------------------------------------------------------------------------

void GxTextureText::BlitGlyph4To32(const GxGlyphSheetFont& font, const GxTextSurface& surface, uint32_t index,
                                   int32_t widthClass, int32_t x, int32_t y, GxColor color)
{
    int32_t size = font.glyphSize;
    // The sheet is laid out in half-size columns. A glyph index maps to column index %
    // glyphsPerRow at x = column * size / 2, and to row index / glyphsPerRow at y = row * size; a
    // wide glyph reads two half-size columns. Example: size 16, 32 per row, index 35: (24, 16).
    int64_t cx = static_cast<int64_t>(index % static_cast<uint32_t>(font.glyphsPerRow)) * (size / 2);
    int64_t cy = static_cast<int64_t>(index / static_cast<uint32_t>(font.glyphsPerRow)) * size;
    auto value = [&](int32_t i, int32_t j) { return static_cast<uint32_t>(font.GetPixel(cx + i, cy + j)); };
    // The plain form is written without an edge, so the glyph function passed is the value itself.
    WriteSheetBlock(surface, x, y, size / 2 * widthClass, size, value, value, color, 0, false);
}

void GxTextureText::BlitGlyph4To16(const GxGlyphSheetFont& font, const GxTextSurface& surface, uint32_t index,
                                   int32_t widthClass, int32_t x, int32_t y, GxColor color)
{
    BlitGlyph4To32(font, surface, index, widthClass, x, y, color);  // the writer follows the surface format
}

const uint8_t* GxTextureText::FilterGlyph(const GxGlyphSheetFont& font, uint32_t index, int32_t widthClass,
                                          bool edge, int32_t& planeWidth)
{
    int32_t size = font.glyphSize;
    // The filter works on two planes side by side in m_Buffer, the glyph first and the filtered
    // result after it. Each plane has a 2-pixel zero border, so reads two pixels out stay inside
    // the plane.
    int32_t w = size / 2 * widthClass;
    planeWidth = w + 4;
    int32_t planeHeight = size + 4;
    uint64_t need = 2ull * static_cast<uint64_t>(size + 4) * static_cast<uint64_t>(size + 4);
    uint64_t plane = static_cast<uint64_t>(planeWidth) * static_cast<uint64_t>(planeHeight);
    need = std::max(need, 2 * plane);
    // Sizes past 32 bits or a failed ResizeBuffer give null, and the caller then draws nothing.
    if (need > UINT32_MAX || !ResizeBuffer(static_cast<uint32_t>(need))) return nullptr;
    std::memset(m_Buffer, 0, m_BufferSize);
    uint8_t* src = m_Buffer;
    uint8_t* dst = m_Buffer + plane;
    int64_t cx = static_cast<int64_t>(index % static_cast<uint32_t>(font.glyphsPerRow)) * (size / 2);
    int64_t cy = static_cast<int64_t>(index / static_cast<uint32_t>(font.glyphsPerRow)) * size;
    for (int32_t j = 0; j < size; ++j)
        for (int32_t i = 0; i < w; ++i) src[(j + 2) * planeWidth + (i + 2)] = font.GetPixel(cx + i, cy + j);
    auto at = [&](int32_t i, int32_t j) -> uint32_t { return src[j * planeWidth + i]; };
    for (int32_t j = 2; j < size + 2; ++j) {
        for (int32_t i = 2; i < w + 2; ++i) {
            uint32_t t;
            if (!edge) {
                // The bold filter weights the pixel by 2, its four neighbours by 1/2 and its four
                // corners by 1/4, then halves the sum. Example: a 0 pixel beside one 15 gives (15
                // / 2) / 2 = 3, and a lone 15 stays 15. Each term is divided before adding, so a
                // neighbour of 1 adds nothing.
                t = (2 * at(i, j) + at(i, j - 1) / 2 + at(i, j + 1) / 2 + at(i - 1, j) / 2 + at(i + 1, j) / 2 +
                     at(i - 1, j - 1) / 4 + at(i + 1, j - 1) / 4 + at(i - 1, j + 1) / 4 + at(i + 1, j + 1) / 4) /
                    2;
            } else {
                // The edge filter also takes the four pixels two steps away at 1/2, so the spread
                // reaches two pixels out.
                uint32_t sum = 2 * at(i, j);
                for (int32_t dj = -1; dj <= 1; ++dj)
                    for (int32_t di = -1; di <= 1; ++di)
                        if (di != 0 || dj != 0) sum += at(i + di, j + dj) / 2;
                sum += at(i, j - 2) / 2 + at(i, j + 2) / 2 + at(i - 2, j) / 2 + at(i + 2, j) / 2;
                t = sum / 2;
            }
            // Results are capped at 15 so that they stay a nibble.
            dst[j * planeWidth + i] = static_cast<uint8_t>(std::min(t, 15u));
        }
    }
    // The unfiltered plane stays at the start of m_Buffer, and the edged form reads it as the
    // glyph.
    return dst;
}

void GxTextureText::BlitGlyph4BoldTo32(const GxGlyphSheetFont& font, const GxTextSurface& surface, uint32_t index,
                                       int32_t widthClass, int32_t x, int32_t y, GxColor color)
{
    int32_t pw = 0;
    const uint8_t* plane = FilterGlyph(font, index, widthClass, false, pw);
    if (!plane) return;
    // The +2 skips the plane's border.
    auto value = [&](int32_t i, int32_t j) { return static_cast<uint32_t>(plane[(j + 2) * pw + (i + 2)]); };
    WriteSheetBlock(surface, x, y, font.glyphSize / 2 * widthClass, font.glyphSize, value, value, color, 0, false);
}

void GxTextureText::BlitGlyph4BoldTo16(const GxGlyphSheetFont& font, const GxTextSurface& surface, uint32_t index,
                                       int32_t widthClass, int32_t x, int32_t y, GxColor color)
{
    BlitGlyph4BoldTo32(font, surface, index, widthClass, x, y, color);
}

void GxTextureText::BlitGlyph4EdgeTo32(const GxGlyphSheetFont& font, const GxTextSurface& surface, uint32_t index,
                                       int32_t widthClass, int32_t x, int32_t y, GxColor color, GxColor edgeColor)
{
    int32_t pw = 0;
    const uint8_t* plane = FilterGlyph(font, index, widthClass, true, pw);
    if (!plane) return;
    const uint8_t* glyph = m_Buffer;
    auto value = [&](int32_t i, int32_t j) { return static_cast<uint32_t>(plane[(j + 2) * pw + (i + 2)]); };
    // Alpha comes from the spread plane and the colour mix from the unfiltered glyph: the text
    // colour where the glyph is 15, the edge colour where it is 0.
    auto original = [&](int32_t i, int32_t j) { return static_cast<uint32_t>(glyph[(j + 2) * pw + (i + 2)]); };
    WriteSheetBlock(surface, x, y, font.glyphSize / 2 * widthClass, font.glyphSize, value, original, color,
                    edgeColor, true);
}

void GxTextureText::BlitGlyph4EdgeTo16(const GxGlyphSheetFont& font, const GxTextSurface& surface, uint32_t index,
                                       int32_t widthClass, int32_t x, int32_t y, GxColor color, GxColor edgeColor)
{
    BlitGlyph4EdgeTo32(font, surface, index, widthClass, x, y, color, edgeColor);
}

void GxTextureText::DrawSheetGlyph(const GxGlyphSheetFont& font, const GxTextSurface& surface, uint32_t index,
                                   int32_t widthClass, int32_t x, int32_t y, GxColor color, int32_t mode,
                                   GxColor edgeColor)
{
    if (!surface.bits) return;
    bool is32 = surface.format == GXFMT_A8R8G8B8;
    if (!is32 && surface.format != GXFMT_A4R4G4B4) return;
    // Mode 1 is bold, mode 2 edged, and any other value plain.
    switch (mode) {
    case 1:
        if (is32) BlitGlyph4BoldTo32(font, surface, index, widthClass, x, y, color);
        else BlitGlyph4BoldTo16(font, surface, index, widthClass, x, y, color);
        break;
    case 2:
        if (is32) BlitGlyph4EdgeTo32(font, surface, index, widthClass, x, y, color, edgeColor);
        else BlitGlyph4EdgeTo16(font, surface, index, widthClass, x, y, color, edgeColor);
        break;
    default:
        if (is32) BlitGlyph4To32(font, surface, index, widthClass, x, y, color);
        else BlitGlyph4To16(font, surface, index, widthClass, x, y, color);
        break;
    }
}

bool GxTextureText::DrawGlyphFontChars(std::string_view text, const GxGlyphSheetFont* font, int32_t x, int32_t y,
                                       bool wrap, int32_t lineStartX, int32_t columnsPerLine, GxColor color,
                                       int32_t letterSpacing, int32_t lineSpacing, int32_t* endX, int32_t* endY,
                                       char lineFeed, int32_t mode, GxColor edgeColor)
{
    if (!m_pTexture) return false;
    if (!font || font->sheet.empty()) return false;
    int32_t size = font->glyphSize;
    // An undrawable font still lays out the text: the pen moves as if the text were drawn, and no
    // lock is taken.
    bool drawable = size > 0 && size <= kMaxSheetGlyphSize && font->glyphsPerRow > 0 && font->sheetWidth > 0;
    GxTextSurface surface;
    if (drawable) LockSurface(surface);
    int32_t column = 0;
    for (size_t i = 0; i < text.size();) {
        uint32_t code = 0;
        // Each character's width class is its byte count.
        auto n = static_cast<int32_t>(NextNarrow(text, i, code));
        i += n;
        if (wrap) {
            bool feed = n == 1 && code == static_cast<uint8_t>(lineFeed);
            if (feed || column >= columnsPerLine) {
                y += size + lineSpacing;
                x = lineStartX;
                column = 0;
                if (feed) continue;
            }
        }
        uint32_t index = font->GetGlyphIndex(code);
        if (drawable && index < font->glyphCount)
            DrawSheetGlyph(*font, surface, index, n, x, y, color, mode, edgeColor);
        column += n;
        x += n * size / 2 + (wrap ? letterSpacing : 0);
    }
    // With no lock taken, UnlockSurface sees null bits and unlocks nothing.
    UnlockSurface(surface);
    if (endX) *endX = x;
    if (endY) *endY = y;
    return true;
}

bool GxTextureText::DrawTextGlyphFont(std::u16string_view text, const GxGlyphSheetFont* font, int32_t x, int32_t y,
                                      GxColor color, int32_t* endX, int32_t* endY, int32_t mode, GxColor edgeColor)
{
    return DrawTextGlyphFontA(GxWideToAnsi(text), font, x, y, color, endX, endY, mode, edgeColor);
}

bool GxTextureText::DrawTextGlyphFontA(std::string_view text, const GxGlyphSheetFont* font, int32_t x, int32_t y,
                                       GxColor color, int32_t* endX, int32_t* endY, int32_t mode, GxColor edgeColor)
{
    return DrawGlyphFontChars(text, font, x, y, false, 0, 0, color, 0, 0, endX, endY, '\0', mode, edgeColor);
}

bool GxTextureText::DrawTextWrapGlyphFont(std::u16string_view text, const GxGlyphSheetFont* font, int32_t x,
                                          int32_t y, int32_t lineStartX, int32_t columnsPerLine, GxColor color,
                                          int32_t letterSpacing, int32_t lineSpacing, int32_t* endX, int32_t* endY,
                                          char16_t lineFeed, int32_t mode, GxColor edgeColor)
{
    std::string narrowFeed = GxWideToAnsi(std::u16string_view(&lineFeed, 1));
    // A feed character that narrows to more or fewer than one byte becomes '\0'.
    char feed = narrowFeed.size() == 1 ? narrowFeed[0] : '\0';
    return DrawTextWrapGlyphFontA(GxWideToAnsi(text), font, x, y, lineStartX, columnsPerLine, color, letterSpacing,
                                  lineSpacing, endX, endY, feed, mode, edgeColor);
}

bool GxTextureText::DrawTextWrapGlyphFontA(std::string_view text, const GxGlyphSheetFont* font, int32_t x,
                                           int32_t y, int32_t lineStartX, int32_t columnsPerLine, GxColor color,
                                           int32_t letterSpacing, int32_t lineSpacing, int32_t* endX,
                                           int32_t* endY, char lineFeed, int32_t mode, GxColor edgeColor)
{
    return DrawGlyphFontChars(text, font, x, y, true, lineStartX, columnsPerLine, color, letterSpacing,
                              lineSpacing, endX, endY, lineFeed, mode, edgeColor);
}
