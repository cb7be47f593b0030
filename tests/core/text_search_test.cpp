// The linear search every search, split and replace of texts goes through: it finds what a plain
// search finds over a table of texts (the naive search's worst cases among them) and over random
// texts of small alphabets, where periods and repeats abound; the work it charges grows with the
// text and the pattern, not their product; and a quit during a statement stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "core/GxString.h"
#include "core/GxTextSearch.h"
#include "core/GxWork.h"
#include "platform/os/GxTermination.h"

// A namespace of its own: the unity build batches this file with others.
namespace text_search_test {

namespace {

size_t PlainFind(std::u16string_view text, std::u16string_view pattern, size_t from)
{
    if (from > text.size()) from = text.size();
    for (size_t i = from; i + pattern.size() <= text.size(); ++i)
        if (text.compare(i, pattern.size(), pattern) == 0) return i;
    return std::u16string_view::npos;
}

std::u16string Repeat(std::u16string_view piece, size_t times)
{
    std::u16string r;
    for (size_t i = 0; i < times; ++i) r += piece;
    return r;
}

}  // namespace

TEST(TextSearch, FindsWhatAPlainSearchFindsOverATableOfTexts)
{
    const std::u16string a1000(1000, u'a');
    // A surrogate pair (U+1F600) and its halves alone: units are compared, never characters.
    const std::u16string smile = u"\U0001F600";
    const struct
    {
        std::u16string text, pattern;
        size_t from;
    } cases[] = {
        {u"", u"", 0},
        {u"", u"a", 0},
        {u"a", u"", 0},
        {u"a", u"", 5},
        {u"a", u"a", 0},
        {u"a", u"a", 1},
        {u"a", u"b", 0},
        {u"ab", u"abc", 0},
        {u"abcabc", u"c", 3},
        {u"abcabc", u"abc", 1},
        {u"abcabc", u"cab", 0},
        {u"aaaaaa", u"aa", 3},
        {u"aaaaaa", u"aaa", 4},
        {u"abababab", u"abab", 1},
        {u"abababac", u"ababac", 0},
        {u"xyzxyzxyq", u"xyzxyq", 0},
        {u"needle at the end", u"end", 0},
        {u"no match here", u"hare", 0},
        {u"banana", u"anana", 0},
        {u"abaabaabaab", u"abaab", 2},
        // The naive search's worst cases: a long run and a near-match of it.
        {a1000, std::u16string(500, u'a') + u"b", 0},
        {a1000 + u"b", std::u16string(500, u'a') + u"b", 0},
        {a1000, u"b" + std::u16string(500, u'a'), 0},
        {Repeat(u"ab", 500), Repeat(u"ab", 200) + u"b", 0},
        {Repeat(u"aab", 400) + u"aaab", Repeat(u"aab", 100) + u"aaab", 0},
        {u"x" + smile + u"y" + smile, smile + u"y", 0},
        {u"x" + smile + u"y", smile.substr(1), 0},
        {u"x" + smile.substr(0, 1) + u"y" + smile, smile, 0},
        {u"日本語の日本", u"日本", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " units, pattern of " << c.pattern.size() << ", from "
                                        << c.from);
        EXPECT_EQ(GxSearchText(c.text, c.pattern, c.from), PlainFind(c.text, c.pattern, c.from));
    }
}

TEST(TextSearch, FindsWhatAPlainSearchFindsInRandomTextsOfSmallAlphabets)
{
    std::mt19937 random(90);
    for (int round = 0; round < 20000; ++round) {
        const int letters = 1 + round % 3;
        std::uniform_int_distribution<int> letter(0, letters - 1), textLength(0, 64), patternLength(0, 12);
        std::u16string text, pattern;
        for (int i = textLength(random); i > 0; --i) text.push_back(static_cast<char16_t>(u'a' + letter(random)));
        for (int i = patternLength(random); i > 0; --i) pattern.push_back(static_cast<char16_t>(u'a' + letter(random)));
        // Often a pattern taken from the text itself, so that matches are frequent.
        if (round % 2 && !text.empty()) {
            const size_t at = static_cast<size_t>(random()) % text.size();
            pattern = text.substr(at, static_cast<size_t>(random()) % 13);
        }
        const size_t from = static_cast<size_t>(random()) % (text.size() + 2);
        ASSERT_EQ(GxSearchText(text, pattern, from), PlainFind(text, pattern, from))
            << GxWideToUtf8(text) << " / " << GxWideToUtf8(pattern) << " from " << from;
        // The narrow search is the same code.
        const std::string narrowText = GxWideToUtf8(text), narrowPattern = GxWideToUtf8(pattern);
        ASSERT_EQ(GxSearchText(narrowText, narrowPattern, from),
                  narrowText.find(narrowPattern, std::min(from, narrowText.size())));
    }
}

// The naive search compares some n * m / 2 units for these; the work charged stays within a few
// times the text and the pattern.
TEST(TextSearch, TheWorkChargedGrowsWithTheTextAndThePatternAlone)
{
    const struct
    {
        std::u16string text, pattern;
    } cases[] = {
        {std::u16string(1 << 16, u'a'), std::u16string(1 << 15, u'a') + u"b"},
        {std::u16string(1 << 16, u'a'), u"b" + std::u16string(1 << 15, u'a')},
        {Repeat(u"ab", 1 << 15), Repeat(u"ab", 1 << 14) + u"b"},
        {Repeat(u"aab", 1 << 14), Repeat(u"aab", 1 << 12) + u"aaab"},
    };
    for (const auto& c : cases) {
        const uint64_t before = GxGetWork();
        EXPECT_EQ(GxSearchText(c.text, c.pattern), PlainFind(c.text, c.pattern, 0));
        const uint64_t work = GxGetWork() - before;
        EXPECT_GE(work, c.pattern.size()) << "the search charged nothing";
        EXPECT_LE(work, 4 * (c.text.size() + c.pattern.size()));
    }
}

TEST(TextSearch, SplitsAndReplacesGoThroughTheSameSearch)
{
    std::vector<std::u16string> pieces;
    EXPECT_EQ(GxSplitString(pieces, u"a::b::::c", u"::"), 4);
    EXPECT_EQ(pieces, (std::vector<std::u16string>{u"a", u"b", u"", u"c"}));
    EXPECT_EQ(GxReplaceAll(u"aaaa", u"aa", u"b"), u"bb");
    EXPECT_EQ(GxFind(u"abcabc", u"ca", 0), 2);
    EXPECT_EQ(GxFind(u"abcabc", u"ca", 7), -1);
    const std::u16string text(1 << 16, u'a');
    const uint64_t before = GxGetWork();
    EXPECT_EQ(GxReplaceAll(text, std::u16string(1 << 12, u'a') + u"b", u"x"), text);
    EXPECT_LE(GxGetWork() - before, 4u * (text.size() + (1 << 12)));
}

// A quit asked while a statement runs stops the search at its next charge; outside a statement
// it does not.
TEST(TextSearch, AQuitDuringAStatementStopsTheSearch)
{
    const std::u16string text(1 << 22, u'a'), pattern = std::u16string(1 << 21, u'a') + u"b";
    GxRequestTermination();
    {
        const GxWorkStatement statement;
        EXPECT_EQ(GxSearchText(text, pattern), std::u16string_view::npos);
        EXPECT_TRUE(GxIsWorkAbandoned());
        EXPECT_FALSE(GxChargeWork(1));
    }
    std::u16string found = text + u"b";
    EXPECT_EQ(GxSearchText(found, pattern), found.size() - pattern.size()) << "outside a statement nothing stops";
    GxClearTerminationRequest();
    {
        const GxWorkStatement statement;
        EXPECT_FALSE(GxIsWorkAbandoned()) << "the next statement starts afresh";
        EXPECT_EQ(GxSearchText(found, pattern), found.size() - pattern.size());
    }
}

}  // namespace text_search_test
