// The layout of story text shared by the message window and the text window: inline commands
// ("%r" new line, "%p" new page, "%c" click wait, "%w" wait, "%a" colour, "%%" a percent sign),
// ruby groups written opening symbol, base, separator, reading, closing symbol, and automatic line
// breaks under the Japanese rules (a character of one list never begins a line, one of the other
// never ends one). Each step turns the next characters of the text into placed records.
//
// The message window reveals its text over time, so its layout counts waits and stops at click
// waits; the text window lays a text out whole and ignores both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxMath.h"
#include "platform/device/GxPresentRect.h"

struct GxUISettings;
struct GxUIOptions;

// One placed character (a code point: a surrogate pair is one).
struct GxMessageCharElement
{
    char32_t m_Char = 0;
    GxVector3 m_OffsetPos;             // pen position when placed (z = 0)
    uint32_t m_Color = 0xFFFFFFFFu;    // the current colour when placed
    bool m_ChangeColorFlag = false;    // a "%a(n)" colour was in force: drawn in m_Color
};

// One ruby group: the reading and where it goes over its base characters.
struct GxMessageRubyElement
{
    std::u16string m_Text;             // the reading
    int32_t m_RubyCharWidth = 0;       // pixel width of the reading at the ruby size
    int32_t m_RubyUnderCharWidth = 0;  // pixel width of the base at the text size
    GxVector3 m_OffsetPos;             // pen position less half the text size (at least 0)
};

// The settings and player options in force: the program's, or built-in defaults while start-up
// has made none (a stage without start-up, such as a widget test, may change those defaults).
GxUISettings& GxMessageSystemConfig();
GxUIOptions& GxMessageUserConfig();

// The value clamped to the 32-bit range: sizes and positions may come from settings and saves.
int32_t GxMessageSaturate(int64_t v);

// Pixel width of a character at a font size: (cells x size) / 2.
int32_t GxMessageCharPixelWidth(char32_t c, int32_t size);

// A font index outside 0..5 is logged (naming the class and operation) and replaced by def.
int32_t GxMessageCheckFontIndex(int32_t index, int32_t def, const char* className, const char* operation);

// The size of a font index in the settings' table.
int32_t GxMessageFontSize(int32_t index);

// The colour with its alpha multiplied by alpha / 255.
uint32_t GxMessageScaleAlpha(uint32_t argb, int32_t alpha);

class GxMessageLayout;

// The lines of a page that are drawn: the records whose pen y lies in [top, end), drawn top
// pixels higher (the first of them at the page's first line). The default draws every line.
struct GxMessageLineWindow
{
    int64_t top = 0;
    int64_t end = std::numeric_limits<int64_t>::max();
    bool Holds(float penY) const { return penY >= static_cast<float>(top) && penY < static_cast<float>(end); }
};

// Draws the ruby groups from the atlas of the ruby font, each reading centred over its base and
// wrapped at the region's right edge by wrapPitch; a one-pixel shadow first when useShadow. A
// local point (x, y) is drawn at (x, y) x scale + abs. Nothing is drawn at or below the local
// clipBottom, nor the groups of the lines outside the window.
void GxMessageDrawRubies(const GxMessageLayout& layout, int32_t wrapPitch, const GxVector3& abs,
                         const GxVector2& scale, bool useShadow, uint32_t rubyColor, uint32_t shadowColor,
                         int32_t blend, int64_t clipBottom = std::numeric_limits<int64_t>::max(),
                         const GxMessageLineWindow& lines = GxMessageLineWindow());

class GxMessageLayout
{
public:
    // reveal: the message window's layout (waits, click waits, the change-colour flag).
    GxMessageLayout(const std::u16string* text, bool reveal) : m_pText(text), m_Reveal(reveal) {}

    // Takes the lists, ruby symbols, waits and reset colour from the settings in force; every
    // operation that lays out calls it first.
    void Bind(uint32_t resetColor);

    // What one page keeps, however long its text: a pen position this far (pixels) or farther
    // from the text region's origin is off the logical screen for a window whose origin lies on
    // it, drawn at half size or larger (a text window's page keeps its lines below that, read a
    // few at a time). Such a character is still read, timed and spaced (the commands after it act
    // as ever) but keeps no record; so do characters past the count (kGxBoundMessagePageChars),
    // which holds when the sizes advance the pen by nothing, and reading units past theirs
    // (kGxBoundMessagePageRubyUnits).
    static constexpr int32_t kShowLimitX = 2 * kGxLogicalScreenWidth;
    static constexpr int32_t kShowLimitY = 2 * kGxLogicalScreenHeight;

    // A new text from its start: an empty page at the top left, position 0, out of a ruby group.
    // Every owner calls it when its text changes.
    void Restart();
    // Counts the page's kept reading units again after the records were replaced (a load).
    void RecountPage();
    // Places the next character; true at a click wait or at the end of the text. The units it
    // reads are charged to the frame's work (kGxWorkPerLaidOutUnit each) as the walk goes.
    bool ProcessNextChar();
    void NewLine();
    void NewPage();
    // Text length less the position, 0 at or past the end.
    uint32_t GetRestCharCount() const
    {
        const int64_t rest = static_cast<int64_t>(m_pText->size()) - m_ProcessPos;
        return rest > 0 ? static_cast<uint32_t>(rest) : 0u;
    }
    // Every character placed since the text started, kept or not.
    uint64_t GetSpacedChars() const { return m_SpacedChars; }
    // Adds milliseconds to the wait, in 64 bits, saturating at the 32-bit range.
    void AddWait(int64_t ms);
    // Resets the process position inside 0..length.
    void ClampProcessPos();

    // The windows' fonts: an index outside 0..5 is logged naming className and the default taken;
    // the size follows the index, and is returned.
    static constexpr int32_t kDefaultTextFont = 2;
    static constexpr int32_t kDefaultRubyFont = 0;
    int32_t SetTextFont(int32_t index, const char* className);
    int32_t SetRubyFont(int32_t index, const char* className);
    void SetTextRegion(int32_t left, int32_t top, int32_t width, int32_t height);
    // Whether the whole text, laid out from its start as this layout would lay it, stays inside
    // the text region: no line's characters below its height, and with automatic line breaks off
    // none past its width (a closing mark that hangs past the edge is the line-breaking rules'
    // own). The layout itself has no vertical limit; this only tells, and changes nothing.
    bool FitsRegion() const;

    std::vector<GxMessageCharElement> m_ShowChars;
    std::vector<GxMessageRubyElement> m_Rubies;
    int32_t m_TextRegionLeft = 0;
    int32_t m_TextRegionTop = 0;
    int32_t m_TextRegionWidth = 800;
    int32_t m_TextRegionHeight = 600;
    int32_t m_TextFontIndex = 2;
    int32_t m_RubyFontIndex = 0;
    int32_t m_TextFontSize = 23;
    int32_t m_RubyFontSize = 11;
    int32_t m_LetterMarginWidth = 0;
    int32_t m_RubyMarginHeight = 11;
    int32_t m_TextTotalHeight = 35;  // what NewLine moves down
    int32_t m_ProcessPos = 0;
    bool m_RubyMode = false;
    int32_t m_CursorX = 0;
    int32_t m_CursorY = 0;
    uint32_t m_TextColor = 0xFFFFFFFFu;
    bool m_ChangeColor = false;
    bool m_EnableAutoClickWait = false;
    bool m_ClickWaiting = false;
    bool m_IgnoreKinsoku = false;
    bool m_DisenableAutoNewline = false;
    int32_t m_WaitTimeLeft = 0;

private:
    bool Step();
    // Adds to the work not yet charged; charges it once it is worth a charge.
    void Charge(uint64_t work);
    // Scans the number of "%w(n)" / "%a(n)" at m_ProcessPos and steps over it; false (nothing
    // moved) when there is none.
    bool ScanNumber(uint32_t& value);
    // Places the character at m_ProcessPos as an ordinary one (no control sequence starts there).
    bool PlaceChar();
    bool EndOfText();
    // Whether a record at the pen position would ever be seen.
    bool CanShowAt(int64_t x, int64_t y) const;
    // Whether a ruby separator follows at or after from before the text ends (or a U+0000).
    bool SeparatorFollows(int32_t from, int32_t n);

    const std::u16string* m_pText;
    bool m_Reveal;
    const std::u16string* m_LineStartForbidden = nullptr;
    const std::u16string* m_LineEndForbidden = nullptr;
    char16_t m_RubyOpen = u'\u226A';
    char16_t m_RubyClose = u'\u226B';
    char16_t m_RubySeparator = u'\uFF0F';
    int32_t m_CharWait = 60;
    int32_t m_LongWait = 480;
    uint32_t m_ResetColor = 0xFFFFFFFFu;
    // The text holds no ruby separator from here on: an opening symbol past it fails at once
    // instead of searching the rest of the text again.
    int32_t m_NoSeparatorFrom = std::numeric_limits<int32_t>::max();
    size_t m_PageRubyUnits = 0;  // reading units kept on the page
    // Every character spaced so far, kept or not, and the pen position of the last one.
    uint64_t m_SpacedChars = 0;
    int32_t m_LastSpacedX = 0;
    int32_t m_LastSpacedY = 0;
    char32_t m_LastSpacedChar = 0;
    uint64_t m_Uncharged = 0;
};
