/*
 * Draws a stored UTF-16 string into a text texture one character at a time, keeping a pen
 * position, a layout rectangle and a progress index between calls so text can be shown bit by bit.
 * The setters pick one of three font kinds (a font set by size, a bitmap grid font or a glyph
 * sheet font) and set colours, spacing and the control characters. SetText and AppendText fill the
 * buffer. Draw walks the buffer from m_Progress, wraps at the layout's right edge, starts a new
 * line on the line-feed character and, when asked, hands embedded commands to a replaceable
 * handler. The DrawAll and DrawString family loop one character at a time until nothing remains,
 * and ClearAll blanks the area and rewinds the pen.
 */
#include "graphics/GxTextureTextEx.h"

#include <algorithm>

#include "core/GxCharClass.h"

// The default handler is installed at construction, so commands in the text take effect without
// any call to SetCommandHandler.
GxTextureTextEx::GxTextureTextEx() : m_CommandHandler(&GxTextureTextEx::DefaultCommandHandler) {}

GxTextureTextEx::~GxTextureTextEx() = default;

bool GxTextureTextEx::CreateTexture(std::u16string_view name, uint32_t width, uint32_t height, GxFormat format,
                                    uint32_t mipLevels)
{
    bool ok = GxTextureText::CreateTexture(name, width, height, format, mipLevels);
    // The layout becomes the whole texture even when creation failed, using whatever size GetWidth
    // and GetHeight now report.
    m_Layout = GxRectL{0, 0, static_cast<int32_t>(GetWidth()), static_cast<int32_t>(GetHeight())};
    return ok;
}

void GxTextureTextEx::SetLayoutRect(const GxRectL* rect)
{
    // A null rect restores the whole-texture layout; either way the pen goes back to the layout's
    // top-left corner.
    m_Layout = rect ? *rect : GxRectL{0, 0, static_cast<int32_t>(GetWidth()), static_cast<int32_t>(GetHeight())};
    m_PenX = m_Layout.left;
    m_PenY = m_Layout.top;
}

void GxTextureTextEx::SetTextColor(GxColor color)
{
    // The default colour is what a '-' command restores; the current colour is what drawing uses.
    m_DefaultColor = color;
    m_CurrentColor = color;
}

void GxTextureTextEx::SetEdgeColor(GxColor color)
{
    m_EdgeColor = color;
}

void GxTextureTextEx::SetFontSize(int32_t size)
{
    // Choosing a font by size drops both other fonts, and the next Draw measures and draws with
    // m_FontSize.
    m_FontKind = GXTEXTFONT_GDI;
    m_FontSize = size;
    m_BitmapFont = nullptr;
    m_GlyphFont = nullptr;
}

void GxTextureTextEx::SetBitmapFont(const GxBitmapGridFont* font)
{
    m_FontKind = GXTEXTFONT_BITMAP;
    m_BitmapFont = font;
    m_GlyphFont = nullptr;
}

void GxTextureTextEx::SetGlyphFont(const GxGlyphSheetFont* font, int32_t mode)
{
    m_FontKind = GXTEXTFONT_GLYPH;
    m_GlyphFont = font;
    m_GlyphMode = mode;
    m_BitmapFont = nullptr;
}

void GxTextureTextEx::SetControlChars(char16_t lineFeed, char16_t commandStart, char16_t commandEnd)
{
    m_LineFeed = lineFeed;
    m_CommandStart = commandStart;
    m_CommandEnd = commandEnd;
}

void GxTextureTextEx::SetSpacing(int32_t letterSpacing, int32_t lineSpacing)
{
    m_LetterSpacing = letterSpacing;
    m_LineSpacing = lineSpacing;
}

void GxTextureTextEx::SetCommandHandler(GxTextCommandHandler handler)
{
    m_CommandHandler = std::move(handler);
}

void GxTextureTextEx::SetText(std::u16string_view text)
{
    m_Text = std::u16string(text);
    m_Progress = 0;
}

void GxTextureTextEx::AppendText(std::u16string_view text)
{
    // Progress is kept, so the next Draw continues from where it stopped into the appended text.
    m_Text.append(text);
}

void GxTextureTextEx::ClearText()
{
    m_Text.clear();
    m_Progress = 0;
}

void GxTextureTextEx::SetPenPos(int32_t x, int32_t y)
{
    m_PenX = x;
    m_PenY = y;
}

void GxTextureTextEx::GetPenPos(int32_t* x, int32_t* y)
{
    if (x) *x = m_PenX;
    if (y) *y = m_PenY;
}

void GxTextureTextEx::SetProgress(uint32_t progress)
{
    // Not bounded here; a progress past the end makes Remaining return 0 and makes Draw do
    // nothing.
    m_Progress = progress;
}

uint32_t GxTextureTextEx::Remaining() const
{
    return m_Progress < m_Text.size() ? static_cast<uint32_t>(m_Text.size() - m_Progress) : 0;
}

uint32_t GxTextureTextEx::Draw(uint32_t count, bool commands)
{
    // A count of 0 draws nothing and only reports what remains.
    if (count == 0) return Remaining();
    while (m_Progress < m_Text.size()) {
        // A surrogate pair is one character, drawn and counted as one.
        size_t after = m_Progress;
        // GxNextCodePoint moves after past one code point, so units is 2 for a surrogate pair and
        // 1 otherwise.
        const char32_t c = GxNextCodePoint(m_Text, after);
        const auto units = static_cast<uint32_t>(after - m_Progress);
        if (commands && m_CommandHandler && c == m_CommandStart) {
            std::u16string_view rest = std::u16string_view(m_Text).substr(m_Progress + 1);
            // The handler sees the text just after the start character and returns how many units
            // it used: with start '[' and end ']', "[3]ab" hands it "3]ab", the default handler
            // returns 2, and progress goes from 0 to 3, onto 'a'.
            uint32_t used = m_CommandHandler(this, rest, m_CommandEnd, 0);
            // Summed in 64 bits and clamped to the text length, so a large count from the handler
            // can neither wrap nor leave progress past the end; a command does not use up count.
            uint64_t next = static_cast<uint64_t>(m_Progress) + used + 1;
            m_Progress = static_cast<uint32_t>(std::min<uint64_t>(next, m_Text.size()));
            continue;
        }

        int32_t advance = 0;
        int32_t lineHeight = 0;
        switch (m_FontKind) {
        case GXTEXTFONT_BITMAP:
            if (m_BitmapFont) {
                advance = m_BitmapFont->GetCharWidth(GxWideCharToSingleByte(c));
                lineHeight = m_BitmapFont->cellHeight;
            }
            break;
        case GXTEXTFONT_GLYPH:
            if (m_GlyphFont) {
                // With glyphSize 24, a character width of 1 advances 12 pixels and a width of 2
                // advances 24.
                advance = GxGetCharWidth(c) * m_GlyphFont->glyphSize / 2;
                lineHeight = m_GlyphFont->glyphSize;
            }
            break;
        default:
            advance = GxGetCharWidth(c) * m_FontSize / 2;
            lineHeight = m_FontSize;
            break;
        }

        // The font is measured first so that a line feed moves down by the current font's height
        // plus the line spacing; the line feed is not drawn and does not use up count.
        if (c == m_LineFeed) {
            m_PenY += m_LineSpacing + lineHeight;
            m_PenX = m_Layout.left;
            m_Progress += units;
            continue;
        }
        // Wraps before drawing when the character would pass the layout's right edge: right 100,
        // pen 90, advance 12 and spacing 0 give 102 > 100, so a new line starts. A character wider
        // than the layout still moves down once and is drawn at the left.
        if (m_LetterSpacing + m_PenX + advance > m_Layout.right) {
            m_PenY += m_LineSpacing + lineHeight;
            m_PenX = m_Layout.left;
        }

        // Only this character's one or two units go to the drawing call.
        std::u16string_view one(&m_Text[m_Progress], units);
        switch (m_FontKind) {
        case GXTEXTFONT_BITMAP:
            if (m_BitmapFont) DrawTextBitmapFont(one, m_BitmapFont, m_PenX, m_PenY);
            break;
        case GXTEXTFONT_GLYPH:
            if (m_GlyphFont)
                DrawTextGlyphFont(one, m_GlyphFont, m_PenX, m_PenY, m_CurrentColor, nullptr, nullptr, m_GlyphMode,
                                  m_EdgeColor);
            break;
        default:
            DrawText(one, m_PenX, m_PenY, lineHeight, m_CurrentColor);
            break;
        }

        m_Progress += units;
        m_PenX += m_LetterSpacing + advance;
        // Only drawn characters count; once count of them are drawn, Draw stops and reports what
        // remains.
        if (--count == 0) break;
    }
    return Remaining();
}

uint32_t GxTextureTextEx::DrawNext(uint32_t count)
{
    return Draw(count, false);
}

uint32_t GxTextureTextEx::DrawAll()
{
    // Each pass draws one character, and commands and line feeds inside a pass do not use up
    // count, so the loop ends only when nothing remains; the result is always 0.
    while (DrawNext(1) != 0) {
    }
    return 0;
}

uint32_t GxTextureTextEx::DrawNextWithCommands(uint32_t count)
{
    return Draw(count, true);
}

uint32_t GxTextureTextEx::DrawAllWithCommands()
{
    while (DrawNextWithCommands(1) != 0) {
    }
    return 0;
}

// The pen is not moved, so the text continues from wherever the pen is.
void GxTextureTextEx::DrawString(std::u16string_view text)
{
    SetText(text);
    DrawAll();
}

void GxTextureTextEx::DrawStringAt(std::u16string_view text, int32_t x, int32_t y)
{
    SetPenPos(x, y);
    SetText(text);
    DrawAll();
}

void GxTextureTextEx::ClearAll()
{
    ClearText();
    m_PenX = m_Layout.left;
    m_PenY = m_Layout.top;
    // Fills with 0 across the layout's width, from the layout's top down to the bottom of the
    // texture rather than the layout's bottom.
    GxRectL block{m_Layout.left, m_Layout.top, m_Layout.right, static_cast<int32_t>(GetHeight())};
    FillRect(&block, 0);
}

void GxTextureTextEx::ClearAndDrawString(std::u16string_view text)
{
    ClearAll();
    DrawString(text);
}

void GxTextureTextEx::ClearAndDrawStringAt(std::u16string_view text, int32_t x, int32_t y)
{
    ClearAll();
    DrawStringAt(text, x, y);
}

// Walks rest one unit at a time and stops after the end character, returning the units walked
// including that character; with no end character it walks the whole of rest. The last argument is
// unused.
uint32_t GxTextureTextEx::DefaultCommandHandler(GxTextureTextEx* self, std::u16string_view rest, char16_t endChar,
                                                int32_t)
{
    uint32_t walked = 0;
    for (char16_t c : rest) {
        ++walked;
        GxColor color = 0;
        bool set = true;
        switch (c) {
        case u'-': color = self->m_DefaultColor; break;
        // Each digit 0 to 7 picks a fixed colour and '-' restores the SetTextColor colour; any
        // other unit is passed over without a change, so one command may set the colour several
        // times and the last one wins.
        case u'0': color = 0xFF000000u; break;
        case u'1': color = 0xFF0000FFu; break;
        case u'2': color = 0xFF00FF00u; break;
        case u'3': color = 0xFFFF0000u; break;
        case u'4': color = 0xFF00FFFFu; break;
        case u'5': color = 0xFFFF00FFu; break;
        case u'6': color = 0xFFFFFF00u; break;
        case u'7': color = 0xFFFFFFFFu; break;
        default: set = false; break;
        }
        if (set) self->m_CurrentColor = color;
        if (c == endChar) break;
    }
    return walked;
}
