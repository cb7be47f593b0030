// Texts in saves and kept data come back with every UTF-16 unit they held: a path's escaped
// bytes and lone surrogates included, in both forms of the stream, while a file of an earlier
// version (plain UTF-8) reads as it did.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/GxBinBuffer.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "game/GxKeptData.h"

namespace {

struct TextCase
{
    const char* label;
    std::u16string text;
};

const std::vector<TextCase>& Texts()
{
    static const std::vector<TextCase> rows = {
        {"plain", u"ゲーム/system/sysconf.ini"},
        {"cp932 bytes", u"/home/p/\xDC83Q\xDC81[\xDC83\xDC80/"},
        {"lone high", u"a\xD800" u"b"},
        {"lone low", u"a\xDFFF" u"b"},
        {"high at the end", u"x\xDBFF"},
        {"pair", u"\U0001F480"},
        {"high then escape", u"\xD83D\xDC80\xD83D"},  // a pair, then a high alone
        {"reversed pair", u"\xDC00\xD800"},
        {"quotes and breaks", u"\"a\"\n\\\xDCE9\r"},
        {"empty", u""},
    };
    return rows;
}

std::string WriteTexts(bool binary, bool kept)
{
    char* bytes = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&bytes, &size);
    {
        std::unique_ptr<GxContentWriterBase> w;
        if (kept) w = GxMakeKeptWriter(binary, memory);
        else if (binary) w = std::make_unique<GxContentBinaryWriter>(memory);
        else w = std::make_unique<GxContentTextWriter>(memory);
        w->WriteHeader(binary ? "BGD" : "TGD", 100);
        for (const TextCase& row : Texts()) w->WriteGxStringStdW("m_Text", row.text);
        EXPECT_EQ(w->GetErrorCount(), 0);
    }
    std::fclose(memory);
    std::string out(bytes, size);
    std::free(bytes);
    return out;
}

std::vector<std::u16string> ReadTexts(const std::string& bytes)
{
    GxBinBuffer buffer;
    EXPECT_NE(buffer.CreateUninitialized(static_cast<uint32_t>(bytes.size())), nullptr);
    std::copy(bytes.begin(), bytes.end(), buffer.GetBuffer());
    const std::unique_ptr<GxContentReaderBase> r = GxMakeKeptReader(buffer);
    uint32_t version = 0;
    EXPECT_TRUE(r->ReadHeader(bytes[0] == 'T' ? "TGD" : "BGD", version));
    std::vector<std::u16string> texts;
    for (size_t i = 0; i < Texts().size(); ++i) {
        std::u16string t;
        EXPECT_TRUE(r->ReadGxStringStdW("m_Text", t));
        texts.push_back(t);
    }
    EXPECT_EQ(r->GetErrorCount(), 0);
    return texts;
}

TEST(KeptText, EveryUnitComesBackInBothForms)
{
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        const std::vector<std::u16string> back = ReadTexts(WriteTexts(binary, true));
        ASSERT_EQ(back.size(), Texts().size());
        for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], Texts()[i].text) << Texts()[i].label;
    }
}

// A file of an earlier version held plain UTF-8 (a lone surrogate written as U+FFFD): it reads as
// it always did.
TEST(KeptText, EarlierFilesReadAsTheyDid)
{
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        const std::string old = WriteTexts(binary, false);
        const std::vector<std::u16string> back = ReadTexts(old);
        ASSERT_EQ(back.size(), Texts().size());
        for (size_t i = 0; i < back.size(); ++i) {
            std::u16string want = Texts()[i].text;
            for (size_t k = 0; k < want.size(); ++k) {
                const bool high = want[k] >= 0xD800 && want[k] <= 0xDBFF;
                if (high && k + 1 < want.size() && want[k + 1] >= 0xDC00 && want[k + 1] <= 0xDFFF) ++k;
                else if (want[k] >= 0xD800 && want[k] <= 0xDFFF) want[k] = 0xFFFD;
            }
            EXPECT_EQ(back[i], want) << Texts()[i].label;
        }
    }
}

}  // namespace
