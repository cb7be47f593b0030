/*
 * Lays story text out one step at a time into placed character and ruby records, and draws the
 * ruby records. ProcessNextChar runs Step, which handles ruby groups and "%" commands and hands
 * ordinary characters to PlaceChar; it then charges the units read to the frame's work. Both share
 * the process position, the pen (m_CursorX, m_CursorY) and the page's records, so Bind must come
 * before laying out and Restart whenever the text changes. FitsRegion runs a copy of the layout
 * over the whole text. GxMessageDrawRubies only reads a layout's ruby records and settings.
 */
#include "ui/GxMessageLayout.h"

#include <algorithm>
#include <limits>

#include "task/GxCoreServices.h"
#include "core/GxCharClass.h"
#include "core/GxLog.h"
#include "core/GxNumber.h"
#include "core/GxWork.h"
#include "graphics/GxFontGlobals.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxTextLayout.h"
#include "ui/GxUISettings.h"

namespace {

int32_t Saturate(int64_t v) { return GxMessageSaturate(v); }

// A stored position as a whole number; NaN and values far outside the screen become 0.
int64_t PixelOf(float f) { return f > -1.0e9f && f < 1.0e9f ? static_cast<int64_t>(f) : 0; }

// The character at p of the text's first n units, and the units it takes.
char32_t CharAt(const std::u16string& t, int32_t p, int32_t n, int32_t& units)
{
    // GxNextCodePoint moves i past one character of a view cut at n units, so the difference is 1,
    // or 2 for a surrogate pair.
    size_t i = static_cast<size_t>(p);
    const char32_t c = GxNextCodePoint(std::u16string_view(t).substr(0, static_cast<size_t>(n)), i);
    units = static_cast<int32_t>(i - static_cast<size_t>(p));
    return c;
}

}  // namespace

int32_t GxMessageSaturate(int64_t v)
{
    // Example: 3000000000 becomes 2147483647 and -3000000000 becomes -2147483648.
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

GxUISettings& GxMessageSystemConfig()
{
    // A single static object stands in while there is no core or it has no settings, so changes
    // made to it last across calls.
    static GxUISettings defaults;
    GxCoreServices* core = GxGetCore();
    GxUISettings* sc = core ? core->GetUISettings() : nullptr;
    return sc ? *sc : defaults;
}

GxUIOptions& GxMessageUserConfig()
{
    static GxUIOptions defaults;
    GxCoreServices* core = GxGetCore();
    GxUIOptions* uc = core ? core->GetUIOptions() : nullptr;
    return uc ? *uc : defaults;
}

int32_t GxMessageCharPixelWidth(char32_t c, int32_t size)
{
    // Computed in 64 bits, then divided with truncation: 2 cells at size 23 give 23, and 1 cell
    // gives 11.
    return Saturate(static_cast<int64_t>(GxGetCharWidth(c)) * size / 2);
}

int32_t GxMessageCheckFontIndex(int32_t index, int32_t def, const char* className, const char* operation)
{
    if (index >= 0 && index < GxUISettings::kFontSizeCount) return index;
    GxPrintErrorLogA("%s/%s:font index out of range(%d)\n", className, operation, index);
    return def;
}

int32_t GxMessageFontSize(int32_t index)
{
    // Out of range gives 0 instead of reading the table.
    if (index < 0 || index >= GxUISettings::kFontSizeCount) return 0;
    return GxMessageSystemConfig().m_FontSize[index];
}

int32_t GxMessageLayout::SetTextFont(int32_t index, const char* className)
{
    m_TextFontIndex = GxMessageCheckFontIndex(index, kDefaultTextFont, className, "SetTextFont");
    // The size follows the checked index, so a bad index yields the default font's size.
    return m_TextFontSize = GxMessageFontSize(m_TextFontIndex);
}

int32_t GxMessageLayout::SetRubyFont(int32_t index, const char* className)
{
    m_RubyFontIndex = GxMessageCheckFontIndex(index, kDefaultRubyFont, className, "SetRubyFont");
    return m_RubyFontSize = GxMessageFontSize(m_RubyFontIndex);
}

void GxMessageLayout::SetTextRegion(int32_t left, int32_t top, int32_t width, int32_t height)
{
    m_TextRegionLeft = left;
    m_TextRegionTop = top;
    m_TextRegionWidth = width;
    m_TextRegionHeight = height;
}

void GxMessageLayout::Bind(uint32_t resetColor)
{
    const GxUISettings& sc = GxMessageSystemConfig();
    const GxUIOptions& uc = GxMessageUserConfig();
    // The forbidden-character lists are held as pointers into the settings object, not copied.
    m_LineStartForbidden = &sc.m_LineStartForbidden;
    m_LineEndForbidden = &sc.m_LineEndForbidden;
    m_RubyOpen = sc.m_TextControlChar1;
    m_RubyClose = sc.m_TextControlChar2;
    m_RubySeparator = sc.m_TextControlChar3;
    m_CharWait = uc.m_TextWaitTime;
    m_LongWait = uc.m_TextLongWaitTime;
    m_ResetColor = resetColor;
}

void GxMessageLayout::AddWait(int64_t ms) { m_WaitTimeLeft = Saturate(static_cast<int64_t>(m_WaitTimeLeft) + ms); }

void GxMessageLayout::ClampProcessPos()
{
    // The upper bound is the text length saturated to 32 bits, so a shorter new text pulls the
    // position back to its end.
    m_ProcessPos = std::clamp<int32_t>(m_ProcessPos, 0, Saturate(static_cast<int64_t>(m_pText->size())));
}

void GxMessageLayout::NewLine()
{
    m_CursorX = 0;
    // Only the pen moves; ruby mode, colour and records stay as they were.
    m_CursorY = Saturate(static_cast<int64_t>(m_CursorY) + m_TextTotalHeight);
}

void GxMessageLayout::NewPage()
{
    m_CursorX = m_CursorY = 0;
    // The process position, colour and spaced count survive a new page; only the page's records
    // and the pen are reset.
    m_ShowChars.clear();
    m_Rubies.clear();
    m_PageRubyUnits = 0;
}

void GxMessageLayout::Restart()
{
    NewPage();
    m_ProcessPos = 0;
    m_RubyMode = false;
    // The cached no-separator point belongs to the old text and would wrongly reject groups in a
    // new one.
    m_NoSeparatorFrom = std::numeric_limits<int32_t>::max();
}

void GxMessageLayout::RecountPage()
{
    m_PageRubyUnits = 0;
    // An empty reading counts as one unit, the same as when Step kept it.
    for (const GxMessageRubyElement& r : m_Rubies) m_PageRubyUnits += std::max<size_t>(1, r.m_Text.size());
}

// Without reveal the y bound is not checked, so a text window keeps every line of its page.
bool GxMessageLayout::CanShowAt(int64_t x, int64_t y) const
{
    // A text window's page is read a few lines at a time (the back log's rows): every line of it
    // may come up to the window's top, and only the page's bounds keep it.
    return x > -kShowLimitX && x < kShowLimitX && (!m_Reveal || (y > -kShowLimitY && y < kShowLimitY));
}

bool GxMessageLayout::SeparatorFollows(int32_t from, int32_t n)
{
    // The text past m_NoSeparatorFrom is already known to hold no separator.
    if (from >= m_NoSeparatorFrom) return false;
    const std::u16string& t = *m_pText;
    int32_t q = from;
    // Stops at the limit n, at a U+0000, or at the first separator.
    for (; q < n && t[static_cast<size_t>(q)] != 0; ++q)
        if (t[static_cast<size_t>(q)] == m_RubySeparator) break;
    Charge(static_cast<uint64_t>(q - from));
    if (q < n && t[static_cast<size_t>(q)] == m_RubySeparator) return true;
    // Reached only when nothing was found, so every later start point fails as well.
    m_NoSeparatorFrom = from;
    return false;
}

bool GxMessageLayout::FitsRegion() const
{
    // A copy walks the text, without waits or click waits: they move nothing.
    GxMessageLayout probe = *this;
    // The copy walks like a text window from position 0 with an empty page; the original's records
    // and state are untouched.
    probe.m_Reveal = false;
    probe.m_ProcessPos = 0;
    probe.m_RubyMode = false;
    probe.m_ClickWaiting = false;
    probe.m_WaitTimeLeft = 0;
    probe.m_Uncharged = 0;
    probe.NewPage();
    probe.Bind(m_ResetColor);
    const int64_t height = m_TextRegionHeight, width = m_TextRegionWidth;
    // Characters that keep no record count too; the first one outside ends the walk.
    while (probe.GetRestCharCount() > 0) {
        // m_SpacedChars grows only when PlaceChar spaces a character, so only those steps are
        // measured.
        const int32_t from = probe.m_ProcessPos;
        const uint64_t spaced = probe.m_SpacedChars;
        probe.ProcessNextChar();
        if (probe.m_SpacedChars > spaced) {
            const int64_t x = probe.m_LastSpacedX, y = probe.m_LastSpacedY;
            // Example: y 70, ruby margin 11, font size 23 gives 104; a region height of 100 fails.
            if (y + m_RubyMarginHeight + m_TextFontSize > height) return false;
            if (m_DisenableAutoNewline && x + GxMessageCharPixelWidth(probe.m_LastSpacedChar, m_TextFontSize) > width)
                return false;
        }
        // Guards against a step that leaves the position where it was, which would loop forever.
        if (probe.m_ProcessPos <= from) break;  // a step that moves nothing ends the walk
    }
    return true;
}

bool GxMessageLayout::ScanNumber(uint32_t& value)
{
    const std::u16string& t = *m_pText;
    const char16_t* start = t.data() + m_ProcessPos;
    int length = 0;
    // Fails without moving when no number token starts at the position.
    if (GxScanNumberToken(start, &length, t.data() + t.size()) == 0 || length <= 0) return false;
    // Only the scanned characters are converted: "+0x10" scans as "+0" and must not read on.
    const std::u16string token(start, static_cast<size_t>(length));
    value = static_cast<uint32_t>(GxWStrToInt(token.c_str(), nullptr, 0, false));
    m_ProcessPos += length;
    return true;
}

bool GxMessageLayout::EndOfText()
{
    // Ends any ruby group; a click wait follows only when automatic click waits are on.
    m_RubyMode = false;
    if (m_EnableAutoClickWait) m_ClickWaiting = true;
    return true;
}

void GxMessageLayout::Charge(uint64_t work)
{
    // Charged in batches: a text walked a character at a time would otherwise pay a charge
    // each; what a batch leaves over goes with this layout's next walk.
    constexpr uint64_t kBatch = 1u << 16;
    // Example: 655 calls of 100 each leave 65500 uncharged; the next brings 65600, reaches 65536,
    // is charged whole and resets to 0.
    m_Uncharged += work;
    if (m_Uncharged < kBatch) return;
    GxChargeFrameWork(m_Uncharged);
    m_Uncharged = 0;
}

bool GxMessageLayout::ProcessNextChar()
{
    const int32_t from = m_ProcessPos;
    const bool stop = Step();
    // At least one unit is charged even when the step read nothing, as at the end of the text.
    Charge(static_cast<uint64_t>(std::max(m_ProcessPos - from, 1)) * kGxWorkPerLaidOutUnit);
    return stop;
}

bool GxMessageLayout::Step()
{
    const std::u16string& t = *m_pText;
    const int32_t n = static_cast<int32_t>(std::min<size_t>(t.size(), std::numeric_limits<int32_t>::max()));
    // Reads outside the text as U+0000, so every scan below stops at the end without a bounds
    // check of its own.
    auto at = [&](int32_t i) -> char16_t { return i >= 0 && i < n ? t[static_cast<size_t>(i)] : u'\0'; };
    int32_t& p = m_ProcessPos;
    if (p < 0) p = 0;
    // Returns "stop" without EndOfText, so no automatic click wait is set here.
    if (p >= n) {
        m_RubyMode = false;
        return true;
    }
    for (;;) {
        if (m_RubyMode) {
            // Inside a group's base no command is recognised; the separator starts the reading,
            // which is never placed.
            if (at(p) != m_RubySeparator) return PlaceChar();
            while (at(p) != 0 && at(p) != m_RubyClose) ++p;
            if (at(p) == m_RubyClose) ++p;
            m_RubyMode = false;
        }
        if (at(p) == m_RubyOpen) {
            ++p;
            // Without a separator the symbol is dropped; a text of opening symbols alone is thus
            // searched once, not once for each.
            if (!SeparatorFollows(p, n)) return false;
            const int32_t s = m_TextFontSize;
            int64_t baseWidth = 0;
            int32_t q = p;
            // q only measures: the base runs from p to the separator; p stays at the base's first
            // character.
            for (int32_t units = 0; at(q) != 0 && at(q) != m_RubySeparator; q += units)
                baseWidth += GxMessageCharPixelWidth(CharAt(t, q, n, units), s);
            Charge(static_cast<uint64_t>(q - p));
            // Example: pen x 100 at size 23 gives 89; pen x 5 gives 0.
            const int64_t x = std::max<int64_t>(0, int64_t{m_CursorX} - s / 2);
            // A group that could never be seen, or past the page's reading units, keeps no record;
            // its base is placed and its reading skipped all the same.
            if (CanShowAt(x, m_CursorY) && m_PageRubyUnits < kGxBoundMessagePageRubyUnits) {
                GxMessageRubyElement ruby;
                int64_t readingWidth = 0;
                const size_t room = kGxBoundMessagePageRubyUnits - m_PageRubyUnits;
                int32_t units = 0;
                for (++q; at(q) != 0 && at(q) != m_RubyClose; q += units) {
                    const char32_t c = CharAt(t, q, n, units);
                    // A reading keeps whole characters.
                    if (ruby.m_Text.size() + static_cast<size_t>(units) > room) break;
                    GxAppendCodePoint(ruby.m_Text, c);
                    readingWidth += GxMessageCharPixelWidth(c, m_RubyFontSize);
                }
                m_PageRubyUnits += std::max<size_t>(1, ruby.m_Text.size());
                ruby.m_RubyCharWidth = Saturate(readingWidth);
                ruby.m_RubyUnderCharWidth = Saturate(baseWidth);
                ruby.m_OffsetPos = GxVector3(static_cast<float>(x), static_cast<float>(m_CursorY), 0.0f);
                m_Rubies.push_back(std::move(ruby));
            }
            m_RubyMode = true;
            // Through the ruby-mode step: the first base character, or (empty base) the reading
            // skipped at once rather than shown.
            continue;
        }
        if (at(p) != u'%') return PlaceChar();
        ++p;
        // At the end of the text this is U+0000, which falls to the default and ends the text in
        // PlaceChar.
        const char16_t command = at(p);
        switch (command) {
        case u'r':
            ++p;
            NewLine();
            return false;
        case u'p':
            ++p;
            NewPage();
            return false;
        case u'c':
            ++p;
            // Returns "stop" either way; only the message window records the click wait.
            if (m_Reveal) m_ClickWaiting = true;
            return true;
        case u'w':
        case u'a': {
            ++p;
            const bool bracket = at(p) == u'(';
            uint32_t value = 0;
            bool scanned = false;
            if (bracket) {
                ++p;
                scanned = ScanNumber(value);
                // A missing closing bracket is tolerated; the position simply stays after the
                // number.
                if (at(p) == u')') ++p;
            }
            if (command == u'w') {
                // "%w" alone adds the long wait, "%w(n)" adds n milliseconds, and a bracket
                // without a number adds nothing.
                if (m_Reveal) AddWait(bracket ? (scanned ? static_cast<int32_t>(value) : 0) : m_LongWait);
                return false;
            }
            // "%a" alone restores the reset colour; "%a(" with no number leaves the colour as it
            // was.
            if (!bracket) {
                m_ChangeColor = false;
                m_TextColor = m_ResetColor;
            } else if (scanned) {
                // The alpha byte is forced opaque: 255 becomes 0xFF0000FF.
                m_TextColor = value | 0xFF000000u;
                m_ChangeColor = m_Reveal;
            }
            // A colour command takes no step of its own: the character after it is handled in this
            // call.
            continue;  // the next character in the same step
        }
        default:
            // The position is now on the character after "%", which is placed as ordinary text.
            return PlaceChar();  // "%%" and "%x" show the character after the "%"
        }
    }
}

bool GxMessageLayout::PlaceChar()
{
    const std::u16string& t = *m_pText;
    const int32_t n = static_cast<int32_t>(std::min<size_t>(t.size(), std::numeric_limits<int32_t>::max()));
    int32_t& p = m_ProcessPos;
    // A U+0000 inside the text ends it just as the text's end does.
    if (p >= n || t[static_cast<size_t>(p)] == 0) return EndOfText();
    // A surrogate pair is one character: placed, timed and spaced once, never split by a break.
    int32_t units = 0;
    const char32_t c = CharAt(t, p, n, units);
    // The spacing record is kept even when no character record is, so FitsRegion can measure every
    // character.
    ++m_SpacedChars;
    m_LastSpacedX = m_CursorX;
    m_LastSpacedY = m_CursorY;
    m_LastSpacedChar = c;
    if (CanShowAt(m_CursorX, m_CursorY) && m_ShowChars.size() < kGxBoundMessagePageChars) {
        GxMessageCharElement e;
        e.m_Char = c;
        e.m_OffsetPos = GxVector3(static_cast<float>(m_CursorX), static_cast<float>(m_CursorY), 0.0f);
        e.m_Color = m_TextColor;
        e.m_ChangeColorFlag = m_ChangeColor;
        m_ShowChars.push_back(e);
    }
    if (m_Reveal) AddWait(m_CharWait);
    p += units;
    const int64_t s = m_TextFontSize, m = m_LetterMarginWidth, w = m_TextRegionWidth;
    // The pen moves by the character's width plus the letter margin.
    m_CursorX = Saturate(static_cast<int64_t>(m_CursorX) + GxMessageCharPixelWidth(c, m_TextFontSize) + m);
    int32_t nextUnits = 0;
    // The following character is read for the line-breaking rules, which decide whether a break
    // comes before it.
    const char32_t next = p < n ? CharAt(t, p, n, nextUnits) : U'\0';
    if (!m_DisenableAutoNewline) {
        GxKinsoku rules;
        rules.lineStartForbidden = m_LineStartForbidden;
        rules.lineEndForbidden = m_LineEndForbidden;
        // NewLine runs once for each break the rules return.
        for (int breaks = GxKinsokuBreaks(m_CursorX, s, m, w, next, rules, m_IgnoreKinsoku); breaks > 0; --breaks)
            NewLine();
    }
    // More text remains: no stop. Otherwise the end is treated as for a U+0000, with its possible
    // click wait.
    if (p < n && next != 0) return false;
    return EndOfText();
}

uint32_t GxMessageScaleAlpha(uint32_t argb, int32_t alpha)
{
    const GxFColor c = GxUnpackColorArgb(argb);
    // Example: alpha 128 scales an opaque colour's alpha to about 0.5.
    return GxPackColorArgb(c.r, c.g, c.b, c.a * static_cast<float>(alpha) / 255.0f);
}

void GxMessageDrawRubies(const GxMessageLayout& l, int32_t wrapPitch, const GxVector3& abs, const GxVector2& scale,
                         bool useShadow, uint32_t rubyColor, uint32_t shadowColor, int32_t blend, int64_t clipBottom,
                         const GxMessageLineWindow& lines)
{
    // Without an atlas for the ruby font nothing is drawn.
    GxGDIFontMap* atlas = GxGetGDIFontMap(l.m_RubyFontIndex);
    if (!atlas) return;
    const int64_t r = l.m_RubyFontSize, w = l.m_TextRegionWidth;
    for (const GxMessageRubyElement& ruby : l.m_Rubies) {
        if (!lines.Holds(ruby.m_OffsetPos.y)) continue;
        // The frame's text total: a reading it cannot take whole is not drawn, nor any after it.
        if (GxTextFrameAllow(ruby.m_Text.size()) < ruby.m_Text.size()) break;
        // Centres the reading over its base: base 46 and reading 22 shift it right by 12.
        int64_t rx = PixelOf(ruby.m_OffsetPos.x) +
                     (int64_t{ruby.m_RubyUnderCharWidth} - int64_t{ruby.m_RubyCharWidth}) / 2;
        // Relative to the window's top line, so the window's first line is drawn at the page's
        // first line.
        int64_t ry = PixelOf(ruby.m_OffsetPos.y) - lines.top;
        // A reading whose start is already past the right edge begins on the next wrapped row.
        if (w <= r + rx) {
            rx = 0;
            ry += wrapPitch;
        }
        for (size_t i = 0; i < ruby.m_Text.size();) {
            const char32_t ch = GxNextCodePoint(ruby.m_Text, i);
            const GxGlyphRecord glyph = atlas->GetGlyph(ch);
            const float x = static_cast<float>(l.m_TextRegionLeft + rx + r);
            const float y = static_cast<float>(l.m_TextRegionTop + ry);
            // The pen advances and wraps before the texture check, so a glyph without a texture
            // still takes its space.
            rx += GxMessageCharPixelWidth(ch, l.m_RubyFontSize);
            if (w <= r + rx) {
                rx = 0;
                ry += wrapPitch;
            }
            if (!glyph.texture) continue;
            const int64_t top = l.m_TextRegionTop + ry;
            GxGlyphRecord shadow = glyph, cut = glyph;
            // The shadow is cut one pixel lower to match its one-pixel shift.
            if (useShadow && GxCutGlyphBelow(shadow, top + 1, clipBottom))
                GxGraphics::DrawGlyph(shadow, (x + 1.0f) * scale.x + abs.x, (y + 1.0f) * scale.y + abs.y, scale,
                                      shadowColor, 0, blend);
            if (GxCutGlyphBelow(cut, top, clipBottom))
                GxGraphics::DrawGlyph(cut, x * scale.x + abs.x, y * scale.y + abs.y, scale, rubyColor, 0, blend);
        }
    }
}
