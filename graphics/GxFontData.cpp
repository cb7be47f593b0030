/*
 * Loads a bitmap font as a picture, put into its texture pixel for pixel, plus a table of glyph
 * cells (left, top, width) covering codes first to last, either read from a character map or laid
 * out as an even grid. Each Create call releases everything first, loads the picture, then fills
 * the header and table; the A variants widen their names and forward. All cells share one height,
 * m_CellHeight, which GetGlyphUV uses with each entry to give texture coordinates through the
 * picture.
 */
#include "graphics/GxFontData.h"

#include "core/GxCharClass.h"

#include "core/GxBinBuffer.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxString.h"

namespace {

// Grid fonts are made by the engine itself; a range wider than this is a mistake, not a font.
constexpr uint64_t kMaxGridEntries = 0x10000;
// The picture goes into its texture pixel for pixel, the rest of the texture left empty: the cell
// coordinates are the texture's, and a picture stretched to the texture's size (56 pixels to 64)
// would put every glyph partly in the next cell.
constexpr bool kStretchPicture = false;

uint32_t ReadU32(const uint8_t* p)
{
    // Little endian: the bytes 01 02 03 04 read as 0x04030201.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t ReadU16(const uint8_t* p)
{
    // The shift happens in int, and the result is cut back to 16 bits.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

GxFontData::~GxFontData()
{
    Release();
}

void GxFontData::ClearHeader()
{
    // Only the header and table are cleared; the picture stays, so a map read after the picture
    // has loaded keeps it.
    m_First = m_Last = 0;
    m_CellWidth = m_CellHeight = 0;
    m_PictureWidth = m_PictureHeight = 0;
    m_FontName.clear();
    m_Table.clear();
    // Frees the table's storage rather than only emptying it.
    m_Table.shrink_to_fit();
}

void GxFontData::Release()
{
    ClearHeader();
    m_Picture.ReleaseAll();
}

bool GxFontData::FillGrid(std::u16string_view fontName, uint32_t first, uint32_t last, uint32_t cellWidth,
                          uint32_t cellHeight, uint32_t cellsPerRow)
{
    m_First = first;
    m_Last = last;
    m_CellWidth = cellWidth;
    m_CellHeight = cellHeight;
    // The picture's own size is recorded, not the texture's, since the picture is not stretched.
    m_PictureWidth = m_Picture.GetImageWidth();
    m_PictureHeight = m_Picture.GetImageHeight();
    m_FontName = std::u16string(fontName.substr(0, GX_FMP_NAME_LENGTH));
    // The count is computed in 64 bits, so first 0 and last 0xFFFFFFFF give 2^32 and are refused
    // instead of wrapping to 0. A zero column count would divide by zero below.
    if (last < first || static_cast<uint64_t>(last) - first + 1 > kMaxGridEntries || cellsPerRow == 0) {
        GxPrintErrorLog(u"Error/GxFontData CreateFromGrid Invalid Range(Name:\"%s\" %u-%u Columns:%u)\n",
                        m_FontName, first, last, cellsPerRow);
        return true;
    }
    uint32_t count = last - first + 1;
    m_Table.assign(count, GxFontGlyphEntry());
    for (uint32_t i = 0; i < count; ++i) {
        // Cells run row by row. With 16 per row, 8 x 12 cells and i = 17, the cell is left 8, top
        // 12.
        m_Table[i].left = static_cast<uint16_t>((i % cellsPerRow) * cellWidth);
        m_Table[i].top = static_cast<uint16_t>((i / cellsPerRow) * cellHeight);
        // Only the width is set per entry; the height always comes from m_CellHeight.
        m_Table[i].width = static_cast<uint16_t>(cellWidth);
    }
    return true;
}

bool GxFontData::CreateFromGrid(std::u16string_view fontName, std::u16string_view pictureName, uint32_t first,
                                uint32_t last, uint32_t cellWidth, uint32_t cellHeight, uint32_t cellsPerRow)
{
    Release();
    m_Picture.CreateFromFile(pictureName, GXFMT_UNKNOWN, 1, 0, kStretchPicture);
    return FillGrid(fontName, first, last, cellWidth, cellHeight, cellsPerRow);
}

bool GxFontData::CreateFromGridA(std::string_view fontName, std::string_view pictureName, uint32_t first,
                                 uint32_t last, uint32_t cellWidth, uint32_t cellHeight, uint32_t cellsPerRow)
{
    return CreateFromGrid(GxAnsiToWide(fontName), GxAnsiToWide(pictureName), first, last, cellWidth, cellHeight,
                          cellsPerRow);
}

bool GxFontData::CreateFromGridResource(std::u16string_view resourceName, void* module,
                                        const GxResourceData* resource, uint32_t first, uint32_t last,
                                        uint32_t cellWidth, uint32_t cellHeight, uint32_t cellsPerRow,
                                        GxColor colorKey)
{
    Release();
    m_Picture.CreateFromResource(resourceName, module, resource, GXFMT_UNKNOWN, 1, colorKey, kStretchPicture);
    return FillGrid(resourceName, first, last, cellWidth, cellHeight, cellsPerRow);
}

bool GxFontData::CreateFromGridResourceA(std::string_view resourceName, void* module, const GxResourceData* resource,
                                         uint32_t first, uint32_t last, uint32_t cellWidth, uint32_t cellHeight,
                                         uint32_t cellsPerRow, GxColor colorKey)
{
    return CreateFromGridResource(GxAnsiToWide(resourceName), module, resource, first, last, cellWidth, cellHeight,
                                  cellsPerRow, colorKey);
}

bool GxFontData::ReadCharacterMap(const uint8_t* data, size_t size)
{
    ClearHeader();
    if (!data || size < GX_FMP_HEADER_SIZE) return false;
    // The header is read at fixed offsets: range at 16 and 20, cell size at 40 and 44, picture
    // size at 52 and 56, and the UTF-16 name at 64.
    uint32_t first = ReadU32(data + 16);
    uint32_t last = ReadU32(data + 20);
    if (last < first) return false;
    uint64_t count = static_cast<uint64_t>(last) - first + 1;
    // The count is compared with the entries that fit after the header, using division so no
    // product can overflow. Every entry read below therefore lies inside the buffer.
    if (count > (size - GX_FMP_HEADER_SIZE) / GX_FMP_ENTRY_SIZE) return false;

    m_First = first;
    m_Last = last;
    m_CellWidth = ReadU32(data + 40);
    m_CellHeight = ReadU32(data + 44);
    m_PictureWidth = ReadU32(data + 52);
    m_PictureHeight = ReadU32(data + 56);
    for (uint32_t i = 0; i < GX_FMP_NAME_LENGTH; ++i) {
        char16_t c = ReadU16(data + 64 + 2 * i);
        // The name ends at its first zero unit, or after GX_FMP_NAME_LENGTH units.
        if (c == 0) break;
        m_FontName.push_back(c);
    }
    m_Table.resize(static_cast<size_t>(count));
    const uint8_t* p = data + GX_FMP_HEADER_SIZE;
    for (auto& e : m_Table) {
        e.left = ReadU16(p);
        e.top = ReadU16(p + 2);
        e.width = ReadU16(p + 4);
        p += GX_FMP_ENTRY_SIZE;
    }
    return true;
}

bool GxFontData::CreateFromFile(std::u16string_view mapName, std::u16string_view pictureName)
{
    Release();
    // The picture is loaded first; if it fails, the map is never read.
    if (!m_Picture.CreateFromFile(pictureName, GXFMT_UNKNOWN, 1, 0, kStretchPicture)) {
        GxPrintErrorLog(u"Error/GxFontData CreateFromFile Failed(Name:\"%s\")\n", mapName);
        return false;
    }
    GxBinBuffer map;
    bool ok = GxFileLoadToBinBuffer(map, mapName, false, false, GxFileKind::FontMap) && ReadCharacterMap(map.GetBuffer(), map.GetSize());
    if (!ok) {
        GxPrintErrorLog(u"Error/GxFontData CreateFromFile Failed(Name:\"%s\")\n", mapName);
        // Release also drops the loaded picture, so a failed load leaves the font empty.
        Release();
        return false;
    }
    return true;
}

bool GxFontData::CreateFromFileA(std::string_view mapName, std::string_view pictureName)
{
    return CreateFromFile(GxAnsiToWide(mapName), GxAnsiToWide(pictureName));
}

int32_t GxFontData::GetStringWidth(std::u16string_view text) const
{
    // Widths come from the font file: the sum saturates instead of overflowing.
    int64_t width = 0;
    // GxNextCodePoint moves i past each code point, so one glyph's width is added per code point,
    // not per UTF-16 unit.
    for (size_t i = 0; i < text.size();) width += GetGlyphWidth(GxNextCodePoint(text, i));
    // The sum is clamped to the int32_t range.
    if (width > INT32_MAX) return INT32_MAX;
    if (width < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(width);
}

bool GxFontData::GetGlyphUV(float* uv, uint32_t code)
{
    const GxFontGlyphEntry* e = GetGlyphEntry(code);
    if (!e) {
        // A code with no entry gives a zero rectangle and false.
        uv[0] = uv[1] = uv[2] = uv[3] = 0.0f;
        return false;
    }
    uv[0] = m_Picture.GetU(static_cast<float>(e->left));
    uv[1] = m_Picture.GetV(static_cast<float>(e->top));
    uv[2] = m_Picture.GetU(static_cast<float>(e->left + e->width));
    // For example, an entry at left 8, top 12, width 8 with a cell height of 12 spans pixels (8,
    // 12) to (16, 24), which GetU and GetV turn into texture coordinates.
    uv[3] = m_Picture.GetV(static_cast<float>(e->top + m_CellHeight));
    return true;
}
