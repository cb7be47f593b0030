// Character classes for text layout: the characters of a UTF-16 text (a surrogate pair is one), the
// half-width / full-width cell count of a character and the mapping of wide characters onto the
// 8-bit grid of the bitmap fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The character at s[i], i moved past it: a high surrogate followed by a low one is one code
// point of two units; any other unit, a lone surrogate included, is itself. i < s.size().
inline char32_t GxNextCodePoint(std::u16string_view s, size_t& i)
{
    const char16_t c = s[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
        return 0x10000 + ((char32_t{c} - 0xD800) << 10) + (char32_t{s[i++]} - 0xDC00);
    return c;
}

// The units of a code point in UTF-16: 2 above U+FFFF, else 1.
inline size_t GxCodePointUnits(char32_t c) { return c > 0xFFFF ? 2 : 1; }

// Appends a code point as UTF-16.
void GxAppendCodePoint(std::u16string& s, char32_t c);

// 1 (half width) or 2 (full width) for one character. Half width: every character below U+0080
// and those whose East Asian Width is Halfwidth or Narrow (U+00A2-U+00A3, U+00A5-U+00A6, U+00AC,
// U+00AF, U+20A9, U+27E6-U+27ED, U+2985-U+2986, the half-width katakana and Hangul forms
// U+FF61-U+FFDC and U+FFE8-U+FFEE). Everything else, the ambiguous characters, the characters
// above U+FFFF and a lone surrogate included, is full width, as a Japanese font draws them.
int GxGetCharWidth(char32_t c);

// Sum of GxGetCharWidth over the characters (a surrogate pair is one); 0 for an empty string.
int GxGetStringWidth(std::u16string_view s);

// The bitmap-font grid code: below U+0081 unchanged, half-width katakana U+FF61-U+FF9F to
// 0xA1-0xDF, U+F8F0 to 0xA0, U+F8F1-U+F8F3 to 0xFD-0xFF, anything else a space.
uint8_t GxWideCharToSingleByte(char32_t c);
