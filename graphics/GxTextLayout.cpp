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

}  // namespace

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
        if (walk.wrap && size + x >= walk.wrapWidth) {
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
