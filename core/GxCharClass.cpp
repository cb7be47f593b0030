/*
 * Converts code points to UTF-16, counts display cells and maps characters onto single-byte font
 * codes. The width lookup scans the sorted kHalfWidth table. The string width walks the text with
 * GxNextCodePoint, so a surrogate pair counts as one character.
 */
#include "core/GxCharClass.h"

namespace {

struct Range
{
    char16_t first;
    char16_t last;
};

// East Asian Width H and Na above U+007F (Unicode 14); the gaps inside the half-width Hangul
// block are unassigned and stay full width.
constexpr Range kHalfWidth[] = {
    {0x00A2, 0x00A3}, {0x00A5, 0x00A6}, {0x00AC, 0x00AC}, {0x00AF, 0x00AF},
    {0x20A9, 0x20A9}, {0x27E6, 0x27ED}, {0x2985, 0x2986}, {0xFF61, 0xFFBE},
    {0xFFC2, 0xFFC7}, {0xFFCA, 0xFFCF}, {0xFFD2, 0xFFD7}, {0xFFDA, 0xFFDC},
    {0xFFE8, 0xFFEE},
};

}  // namespace

void GxAppendCodePoint(std::u16string& s, char32_t c)
{
    // Example: for U+1F600, c - 0x10000 is 0xF600, which gives the units 0xD800 + 0x3D = 0xD83D
    // and 0xDC00 + 0x200 = 0xDE00.
    if (c > 0xFFFF && c <= 0x10FFFF) {
        s += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        s += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        // A surrogate value below 0x10000 is stored unchanged.
        s += static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c);
    }
}

int GxGetCharWidth(char32_t c)
{
    if (c < 0x80) return 1;
    for (const Range& r : kHalfWidth) {
        // The ranges ascend, so once c is below a range's start, no later range can hold it.
        if (c < r.first) break;
        if (c <= r.last) return 1;
    }
    return 2;
}

int GxGetStringWidth(std::u16string_view s)
{
    int width = 0;
    for (size_t i = 0; i < s.size();) width += GxGetCharWidth(GxNextCodePoint(s, i));
    return width;
}

uint8_t GxWideCharToSingleByte(char32_t c)
{
    if (c < 0x81) return static_cast<uint8_t>(c);
    // Example: U+FF61 maps to 0xA1 and U+FF9F maps to 0xDF.
    if (c >= 0xFF61 && c <= 0xFF9F) return static_cast<uint8_t>(c - 0xFF61 + 0xA1);
    if (c == 0xF8F0) return 0xA0;
    if (c >= 0xF8F1 && c <= 0xF8F3) return static_cast<uint8_t>(c - 0xF8F1 + 0xFD);
    return 0x20;
}
