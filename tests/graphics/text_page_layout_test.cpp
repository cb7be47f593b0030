// The one layout of widget text: places, breaks and wraps; the cut at one page of characters
// and at the units a text may take, with nothing lost before it and no pair of units split; the
// lines that leave the screen; the total of a drawn frame, said once while it keeps being passed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GxLog.h"
#include "graphics/GxTextLayout.h"

namespace {

class ErrorLines : public GxDebugListenerBase
{
public:
    ErrorLines() { GxSetDebugListener(this); }
    ~ErrorLines() override { GxSetDebugListener(nullptr); }
    void OnDebugOutput(const std::u16string& text, int level) override
    {
        if (level != 2) lines.push_back(text);
    }
    std::vector<std::u16string> lines;
};

GxTextWalk Walk(int32_t size, char16_t lineBreak = u'|')
{
    GxTextWalk w;
    w.fontSize = size;
    w.lineBreak = lineBreak;
    return w;
}

TEST(TextPageLayout, PlacesAdvanceBreakAndWrap)
{
    std::vector<GxTextPlace> places;
    // Half-width 12, full-width 24 at size 24; "|" begins a line one size lower.
    GxTextLayoutEnd end = GxLayoutText(places, u"aあ|b", Walk(24));
    EXPECT_EQ(places, (std::vector<GxTextPlace>{{u'a', 0, 0}, {u'あ', 12, 0}, {u'b', 0, 24}}));
    EXPECT_EQ(end.read, 4u);
    EXPECT_EQ(end.breaks, 1u);
    EXPECT_EQ(end.chars, 3u);
    EXPECT_EQ(end.advanced, 48);
    EXPECT_FALSE(end.cut);

    // Wrap at 100: full-width characters wrap after the fourth (24 + 96 >= 100).
    GxTextWalk wrap = Walk(24);
    wrap.wrap = true;
    wrap.wrapWidth = 100;
    end = GxLayoutText(places, u"ああああああ", wrap);
    ASSERT_EQ(places.size(), 6u);
    EXPECT_EQ(places[3], (GxTextPlace{u'あ', 72, 0}));
    EXPECT_EQ(places[4], (GxTextPlace{u'あ', 0, 24}));
    EXPECT_EQ(end.line, 1);
    EXPECT_EQ(end.widest, 72);

    // A font of its own widths, and the spacing between characters.
    GxTextWalk own;
    int32_t width = 7;
    own.advance = [](void* f, char32_t) -> int64_t { return *static_cast<int32_t*>(f); };
    own.font = &width;
    own.letterSpacing = 1;
    GxLayoutText(places, u"xyz", own);
    EXPECT_EQ(places, (std::vector<GxTextPlace>{{u'x', 0, 0}, {u'y', 8, 0}, {u'z', 16, 0}}));
}

// Characters that never move the pen all stay on the screen: the page's count cuts them.
TEST(TextPageLayout, APageKeepsItsCharactersInOrderAndStops)
{
    std::u16string text;
    for (size_t i = 0; i < 3 * kGxBoundMessagePageChars; ++i) text.push_back(char16_t(u'A' + i % 26));
    std::vector<GxTextPlace> places;
    const GxTextLayoutEnd end = GxLayoutText(places, text, Walk(0));
    ASSERT_EQ(places.size(), kGxBoundMessagePageChars);
    for (size_t i = 0; i < places.size(); ++i) ASSERT_EQ(places[i], (GxTextPlace{text[i], 0, 0})) << i;
    EXPECT_EQ(end.read, kGxBoundMessagePageChars);
    EXPECT_TRUE(end.cut);

    // The same text cut short by its caller lays out the same page.
    std::vector<GxTextPlace> shorter;
    GxLayoutText(shorter, std::u16string_view(text).substr(0, kGxBoundMessagePageChars + 1), Walk(0));
    EXPECT_EQ(shorter, places);
}

// Line breaks that move nothing are read, and a text reads no more than its units.
TEST(TextPageLayout, ATextReadsAtMostItsUnits)
{
    std::u16string text(kGxBoundLaidOutTextUnits + 100, u'|');
    text += u"late";
    std::vector<GxTextPlace> places;
    const GxTextLayoutEnd end = GxLayoutText(places, text, Walk(0));
    EXPECT_TRUE(places.empty());
    EXPECT_EQ(end.read, kGxBoundLaidOutTextUnits);
    EXPECT_TRUE(end.cut);
}

// A surrogate pair is one character: one place, one advance, the last place of a full page;
// the units' cut never splits it.
TEST(TextPageLayout, APairIsOneCharacterAndTheCutNeverSplitsIt)
{
    const std::u16string pair = u"\U0002000B";  // two units
    ASSERT_EQ(pair.size(), 2u);
    {
        std::u16string text(kGxBoundMessagePageChars - 1, u'a');
        text += pair + u"b";
        std::vector<GxTextPlace> places;
        const GxTextLayoutEnd end = GxLayoutText(places, text, Walk(0));
        ASSERT_EQ(places.size(), kGxBoundMessagePageChars);
        EXPECT_EQ(places.back().c, U'\U0002000B');
        EXPECT_EQ(end.read, kGxBoundMessagePageChars + 1);
        EXPECT_EQ(end.chars, kGxBoundMessagePageChars);
    }
    {
        std::u16string text(kGxBoundLaidOutTextUnits - 1, u'|');
        text += pair + u"b";
        std::vector<GxTextPlace> places;
        const GxTextLayoutEnd end = GxLayoutText(places, text, Walk(0));
        EXPECT_TRUE(places.empty());
        EXPECT_EQ(end.read, kGxBoundLaidOutTextUnits - 1);
    }
    {
        // Full width, one cell: the next character follows one full advance on.
        std::vector<GxTextPlace> places;
        const GxTextLayoutEnd end = GxLayoutText(places, u"a" + pair + u"b", Walk(24));
        EXPECT_EQ(places, (std::vector<GxTextPlace>{{u'a', 0, 0}, {U'\U0002000B', 12, 0}, {u'b', 36, 0}}));
        EXPECT_EQ(end.chars, 3u);
        EXPECT_EQ(end.advanced, 48);
    }
    {
        // A lone surrogate stays a character of its own.
        std::vector<GxTextPlace> places;
        GxLayoutText(places, std::u16string(u"a\xD800" u"b"), Walk(24));
        EXPECT_EQ(places, (std::vector<GxTextPlace>{{u'a', 0, 0}, {0xD800, 12, 0}, {u'b', 36, 0}}));
    }
}

// Past the screen: a long line keeps only its start, and lines that have gone below it end the
// reading while the lines above are all there.
TEST(TextPageLayout, WhatLiesOffTheScreenIsNotPlaced)
{
    std::vector<GxTextPlace> places;
    std::u16string line(300, u'a');  // 12 pixels each at size 24: 3600 pixels
    GxLayoutText(places, line + u"|b", Walk(24));
    const size_t shown = size_t((kGxTextShowLimitX - 1) / 12) + 1;
    ASSERT_EQ(places.size(), shown + 1);
    EXPECT_EQ(places[shown - 1], (GxTextPlace{u'a', int64_t(shown - 1) * 12, 0}));
    EXPECT_EQ(places.back(), (GxTextPlace{u'b', 0, 24}));

    std::u16string lines;
    for (int i = 0; i < 1000; ++i) lines += u"b|";
    const GxTextLayoutEnd end = GxLayoutText(places, lines, Walk(24));
    ASSERT_EQ(places.size(), size_t(kGxTextShowLimitY / 24));
    EXPECT_EQ(places.back().y, kGxTextShowLimitY - 24);
    EXPECT_TRUE(end.cut);
    EXPECT_LT(end.read, 200u);
}

// Inside a drawn frame every text takes from one total; windows' own pages take from it too.
TEST(TextPageLayout, AFramesTextsKeepToOneTotalSaidOnce)
{
    ErrorLines log;
    // Four of them fill the total.
    const size_t perFrame = 4;
    const std::u16string full(kGxBoundFrameTextUnits / perFrame, u'|');
    ASSERT_LE(full.size(), kGxBoundLaidOutTextUnits);
    std::vector<GxTextPlace> places;
    // Full texts, then a label and a window's page of 100: what the label and the page get.
    auto frame = [&](size_t fullTexts) {
        const GxTextFramePass pass;
        for (size_t i = 0; i < fullTexts; ++i) EXPECT_EQ(GxLayoutText(places, full, Walk(0)).read, full.size());
        GxLayoutText(places, u"abc", Walk(0));
        return std::make_pair(places.size(), GxTextFrameAllow(100));
    };
    // A frame within the total lays every text out and says nothing.
    EXPECT_EQ(frame(perFrame - 1), std::make_pair(size_t{3}, size_t{100}));
    EXPECT_TRUE(log.lines.empty());
    // Past it, what comes after the total gets nothing.
    EXPECT_EQ(frame(perFrame), std::make_pair(size_t{0}, size_t{0}));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind(u"Error/GxTextLayout Layout", 0), 0u);
    // The next frames that pass it are not said again, until one has kept to it.
    frame(perFrame);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(frame(1), std::make_pair(size_t{3}, size_t{100}));
    frame(perFrame);
    EXPECT_EQ(log.lines.size(), 2u);

    // A pass inside a pass shares its total; outside any pass there is none.
    {
        const GxTextFramePass outer;
        EXPECT_EQ(GxTextFrameAllow(kGxBoundFrameTextUnits - 10), kGxBoundFrameTextUnits - 10);
        {
            const GxTextFramePass inner;
            EXPECT_EQ(GxTextFrameAllow(100), 10u);
        }
        EXPECT_EQ(GxTextFrameAllow(1), 0u);
    }
    EXPECT_EQ(GxTextFrameAllow(10 * kGxBoundFrameTextUnits), 10 * kGxBoundFrameTextUnits);
    for (int i = 0; i < 2 * int(perFrame); ++i) EXPECT_EQ(GxLayoutText(places, full, Walk(0)).read, full.size());
}

}  // namespace
