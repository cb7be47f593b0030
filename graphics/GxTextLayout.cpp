#include "graphics/GxTextLayout.h"

#include <algorithm>

#include "core/GxCharClass.h"
#include "core/GxLog.h"
#include "graphics/GxGDIFontMap.h"

namespace {

struct FrameTotal
{
    int32_t depth = 0;
    size_t left = 0;
    bool cutInPass = false;
    // The last pass was cut too: a frame that keeps passing the total is said once, not per frame.
    bool cutBefore = false;
};

FrameTotal& Frame()
{
    static FrameTotal total;
    return total;
}

bool IsPair(char16_t first, char16_t second)
{
    return first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF;
}

bool ShowsX(int64_t x) { return x > -kGxTextShowLimitX && x < kGxTextShowLimitX; }
// The lines move one way (the sign of the size): past this, no later character shows.
bool BelowAll(int64_t y) { return y >= kGxTextShowLimitY || y <= -kGxTextShowLimitY; }

// What ends a phrase: a punctuation mark, a space, a closing mark.
constexpr std::u16string_view kPhraseEnds = u"、。，．,.！？!?　 」』）)】〉》";

bool EndsPhrase(char32_t c) { return c != 0 && c < 0x10000 && kPhraseEnds.find(static_cast<char16_t>(c)) != std::u16string_view::npos; }

}  // namespace

bool GxKinsokuInList(const std::u16string* list, char32_t c)
{
    if (c == 0 || !list) return false;
    std::u16string one;
    GxAppendCodePoint(one, c);
    return list->find(one) != std::u16string::npos;
}

int GxKinsokuBreaks(int64_t x, int64_t s, int64_t m, int64_t w, char32_t next, const GxKinsoku& rules,
                    bool ignoreRules)
{
    int breaks = 0;
    // An opening bracket that would take the last full-width slot goes to the next line.
    if (x + 2 * (s + m) >= w && !ignoreRules && GxKinsokuInList(rules.lineEndForbidden, next)) {
        ++breaks;
        x = 0;
    }
    if (x + s + m >= w) {
        // A closing mark hangs past the edge; the test after it breaks, so one at most.
        const bool hang = !ignoreRules && x < w && GxKinsokuInList(rules.lineStartForbidden, next);
        if (!hang) ++breaks;
    }
    return breaks;
}

bool GxKinsokuPhraseMovesOn(int64_t x, int64_t s, int64_t m, int64_t w, char32_t c, std::u16string_view rest,
                            char16_t lineBreak, const GxKinsoku& rules)
{
    if (!rules.keepPhrases || x <= 0 || !EndsPhrase(c)) return false;
    // The phrase's width up to its last place where the line could break inside it (a mark
    // that may not begin a line hangs, so the place before it is not one).
    int64_t width = 0, breakable = 0;
    size_t i = 0;
    bool inside = false;
    while (i < rest.size()) {
        const char32_t d = GxNextCodePoint(rest, i);
        if (d == 0 || d == lineBreak || d == u'%') break;
        if (inside && !GxKinsokuInList(rules.lineStartForbidden, d)) breakable = width;
        width += int64_t{GxGetCharWidth(d)} * s / 2 + m;
        inside = true;
        if (EndsPhrase(d)) break;
        // Longer than a line: it breaks inside wherever it starts.
        if (width + s + m >= w && i < rest.size()) return false;
    }
    // Broken inside here, and whole on a line of its own.
    return breakable > 0 && x + breakable + s + m >= w && breakable + s + m < w;
}

GxTextLayoutEnd GxLayoutText(std::vector<GxTextPlace>& places, std::u16string_view text, const GxTextWalk& walk)
{
    places.clear();
    GxTextLayoutEnd end;
    FrameTotal& frame = Frame();
    const size_t own = std::min(text.size(), kGxBoundLaidOutTextUnits);
    const bool framed = frame.depth > 0;
    size_t limit = framed ? std::min(own, frame.left) : own;
    // A character of two units is laid out whole or not at all.
    if (limit > 0 && limit < text.size() && IsPair(text[limit - 1], text[limit])) --limit;
    const int64_t size = walk.fontSize, pitch = size + walk.lineSpacing;
    int64_t x = 0, y = 0;
    size_t i = 0;
    const std::u16string_view read = text.substr(0, limit);
    while (i < limit) {
        const char32_t c = GxNextCodePoint(read, i);
        if (c != 0 && (c == walk.lineBreak || c == walk.lineBreak2)) {
            ++end.breaks;
            ++end.line;
            x = 0;
            y += pitch;
            if (BelowAll(y)) break;
            continue;
        }
        ++end.chars;
        if (ShowsX(x)) places.push_back({c, x, y});
        const int64_t advance =
            (walk.advance ? walk.advance(walk.font, c) : int64_t{GxGetCharWidth(c)} * size / 2) + walk.letterSpacing;
        x += advance;
        end.advanced += advance;
        if (walk.wrap && walk.kinsoku && !walk.advance) {
            size_t after = i;
            const char32_t next = after < limit ? GxNextCodePoint(read, after) : U'\0';
            int breaks = GxKinsokuBreaks(x, size, walk.letterSpacing, walk.wrapWidth, next, *walk.kinsoku, false);
            if (breaks == 0 && GxKinsokuPhraseMovesOn(x, size, walk.letterSpacing, walk.wrapWidth, c, read.substr(i),
                                                      walk.lineBreak, *walk.kinsoku))
                breaks = 1;
            for (; breaks > 0; --breaks) {
                x = 0;
                y += pitch;
                ++end.line;
            }
        } else if (walk.wrap && size + x >= walk.wrapWidth) {
            x = 0;
            y += pitch;
            ++end.line;
        }
        end.widest = std::max(end.widest, x);
        // The page is full, or the lines have left the screen.
        if (places.size() >= kGxBoundMessagePageChars || BelowAll(y)) break;
    }
    end.read = i;
    end.x = x;
    end.cut = i < text.size();
    if (framed) {
        frame.left -= i;
        if (i == limit && limit < own) frame.cutInPass = true;
    }
    return end;
}

GxTextFramePass::GxTextFramePass()
{
    GxGDIFontMap::BeginFramePass();
    FrameTotal& frame = Frame();
    if (frame.depth++ > 0) return;
    frame.left = kGxBoundFrameTextUnits;
    frame.cutInPass = false;
}

GxTextFramePass::~GxTextFramePass()
{
    GxGDIFontMap::EndFramePass();
    FrameTotal& frame = Frame();
    if (--frame.depth > 0) return;
    if (frame.cutInPass && !frame.cutBefore)
        GxPrintErrorLogA("Error/GxTextLayout Layout: the texts of one frame pass %u units; the rest is not drawn\n",
                         static_cast<uint32_t>(kGxBoundFrameTextUnits));
    frame.cutBefore = frame.cutInPass;
}

size_t GxTextFrameAllow(size_t n)
{
    FrameTotal& frame = Frame();
    if (frame.depth <= 0) return n;
    if (n > frame.left) {
        n = frame.left;
        frame.cutInPass = true;
    }
    frame.left -= n;
    return n;
}
