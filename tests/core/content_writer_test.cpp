// Content writers: the exact bytes and lines of both forms, and the counting of failed writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/GxBoundedMemoryStream.h"
#include "core/GxContentWriter.h"
#include "tests/support/GxContentFixture.h"

namespace {

using Body = std::function<void(GxContentWriterBase&)>;

// Bin and Txt run one body against a writer of the chosen form and return everything it produced
// as a string, so each test can compare the two forms of the same calls side by side.
std::string Bin(const Body& body) { return GxContentWriteToString(GxContentForm::Binary, body); }
std::string Txt(const Body& body) { return GxContentWriteToString(GxContentForm::Text, body); }

// Builds a byte string from small ints. Values 128 to 255 wrap into char, so 0xFB becomes the byte
// 0xFB. Zero bytes are kept, which a string literal would cut off at its first NUL.
std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

TEST(ContentWriter, WorkedExamplesGolden)
{
    // In binary, a value is one tag byte (0x05 here) followed by the number big-endian, and the
    // name is not written. In text, the tag is two lowercase hex digits, then tab, name, tab,
    // value and newline.
    Body s32 = [](GxContentWriterBase& w) { EXPECT_TRUE(w.WriteGxS32("m_LayerIndex", 3)); };
    EXPECT_EQ(Bin(s32), Bytes({0x05, 0, 0, 0, 3}));
    EXPECT_EQ(Txt(s32), "05\tm_LayerIndex\t3\n");

    // The binary string holds tag 0x1A, a four-byte big-endian length of 3 that leaves out the
    // terminator, the bytes and then a NUL. The text count is 4 because it counts escaped bytes:
    // a, backslash, quote, b.
    Body str = [](GxContentWriterBase& w) { EXPECT_TRUE(w.WriteGxStringW("m_LayerName", u"a\"b")); };
    EXPECT_EQ(Bin(str), Bytes({0x1A, 0, 0, 0, 3, 'a', '"', 'b', 0}));
    EXPECT_EQ(Txt(str), "1a\tm_LayerName\t4\t\"a\\\"b\"\n");

    // An empty string still gets its terminating NUL in binary, and a pair of quotes in text.
    Body empty = [](GxContentWriterBase& w) { EXPECT_TRUE(w.WriteGxStringStdW("name", u"")); };
    EXPECT_EQ(Bin(empty), Bytes({0x1A, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Txt(empty), "1a\tname\t0\t\"\"\n");
}

TEST(ContentWriter, ScalarsInBothForms)
{
    // The Alt writers share their tags with the plain ones: S32Alt writes 0x05 like S32, and
    // U32Alt writes 0x06 like U32. Bit32 has its own tag 0x15.
    Body body = [](GxContentWriterBase& w) {
        w.WriteGxS8("a", -5);
        w.WriteGxU8("b", 200);
        w.WriteGxS16("c", -300);
        w.WriteGxU16("d", 65535);
        w.WriteGxU32("e", 4000000000u);
        w.WriteGxS32Alt("f", -1);
        w.WriteGxU32Alt("g", 7);
        w.WriteGxS64("h", INT64_MIN);
        w.WriteGxU64("i", 0x8000000000000001ull);
        w.WriteGxF32("j", 1.0f);
        w.WriteGxF64("k", -0.25);
        w.WriteGxBool("l", true);
        w.WriteGxBit32("m", 0xFFFFFFFFu);
    };
    EXPECT_EQ(Txt(body),
              "01\ta\t-5\n"
              "02\tb\t200\n"
              "03\tc\t-300\n"
              "04\td\t65535\n"
              "06\te\t4000000000\n"
              "05\tf\t-1\n"
              "06\tg\t7\n"
              "07\th\t-9223372036854775808\n"
              "08\ti\t9223372036854775809\n"
              "09\tj\t1.000000\n"
              "0a\tk\t-0.250000\n"
              "0b\tl\t1\n"
              "15\tm\t4294967295\n");
    // Integers are big-endian two's complement: -5 is 0xFB, -300 is 0xFED4 and 4000000000 is
    // 0xEE6B2800. Floats are their IEEE bit patterns, big-endian: 1.0f is 3F800000 and -0.25 is
    // BFD0000000000000. A bool takes one byte.
    EXPECT_EQ(Bin(body), Bytes({0x01, 0xFB,                                          //
                                0x02, 0xC8,                                          //
                                0x03, 0xFE, 0xD4,                                    //
                                0x04, 0xFF, 0xFF,                                    //
                                0x06, 0xEE, 0x6B, 0x28, 0x00,                        //
                                0x05, 0xFF, 0xFF, 0xFF, 0xFF,                        //
                                0x06, 0, 0, 0, 7,                                    //
                                0x07, 0x80, 0, 0, 0, 0, 0, 0, 0,                     //
                                0x08, 0x80, 0, 0, 0, 0, 0, 0, 1,                     //
                                0x09, 0x3F, 0x80, 0, 0,                              //
                                0x0A, 0xBF, 0xD0, 0, 0, 0, 0, 0, 0,                  //
                                0x0B, 0x01,                                          //
                                0x15, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(ContentWriter, FloatTextKeepsSixDecimals)
{
    // Text floats follow printf's %f. 0.1234567 rounds to 0.123457, 1e20 prints every integer
    // digit, and -0.0000004 rounds to zero but keeps its sign.
    Body body = [](GxContentWriterBase& w) {
        w.WriteGxF32("a", 0.1234567f);
        w.WriteGxF64("b", 1.5);
        w.WriteGxF64("c", 1e20);
        w.WriteGxF64("d", -0.0000004);
    };
    EXPECT_EQ(Txt(body),
              "09\ta\t0.123457\n"
              "0a\tb\t1.500000\n"
              "0a\tc\t100000000000000000000.000000\n"
              "0a\td\t-0.000000\n");
}

TEST(ContentWriter, HeaderTagLimit)
{
    const char* tag15 = "ABCDEFGHIJKLMNO";
    // The binary header is a 16-byte tag field padded with zeros, then a four-byte big-endian
    // value. A 15-character tag plus its NUL exactly fills the field, giving 20 bytes in all.
    std::string bin = Bin([&](GxContentWriterBase& w) { EXPECT_TRUE(w.WriteHeader(tag15, 100)); });
    ASSERT_EQ(bin.size(), 20u);
    EXPECT_EQ(bin, std::string(tag15) + Bytes({0, 0, 0, 0, 100}));
    EXPECT_EQ(Bin([](GxContentWriterBase& w) { w.WriteHeader("BGD", 100); }),
              std::string("BGD") + std::string(13, '\0') + Bytes({0, 0, 0, 100}));
    EXPECT_EQ(Txt([](GxContentWriterBase& w) { w.WriteHeader("TGD", 100); }), "TGD\t100\n");

    // A 16-character tag leaves no room for the NUL. Each form must refuse it: the call returns
    // false, writes nothing, counts one error and logs one line that names its own writer class.
    for (GxContentForm form : {GxContentForm::Binary, GxContentForm::Text}) {
        GxContentLogCapture log;
        int errors = -1;
        std::string out = GxContentWriteToString(form, [&](GxContentWriterBase& w) {
            EXPECT_FALSE(w.WriteHeader("ABCDEFGHIJKLMNOP", 100));
            errors = w.GetErrorCount();
        });
        EXPECT_EQ(out, "");
        EXPECT_EQ(errors, 1);
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0], form == GxContentForm::Binary
                                      ? "GxContentBinaryWriter/Header String Too Long(Limit=15 Chars)\n"
                                      : "GxContentTextWriter/Header String Too Long(Limit=15 Chars)\n");
    }
}

TEST(ContentWriter, StringEscapesInOrder)
{
    // The count of 16 is seven two-byte escapes, plus x and the vertical tab at one byte each.
    std::string t = Txt([](GxContentWriterBase& w) { w.WriteGxStringW("s", u"\\\n\r\f\t\"'x\v"); });
    // Seven characters are escaped; the vertical tab is written as it is.
    EXPECT_EQ(t, "1a\ts\t16\t\"\\\\\\n\\r\\f\\t\\\"\\'x\v\"\n");
    // The value's line has exactly the three separating tabs.
    EXPECT_EQ(std::count(t.begin(), t.end(), '\t'), 3);

    // The count is of escaped UTF-8 bytes; surrogate pairs become one four-byte character.
    EXPECT_EQ(Txt([](GxContentWriterBase& w) { w.WriteGxStringW("s", u"あ😀"); }),
              "1a\ts\t7\t\"\xE3\x81\x82\xF0\x9F\x98\x80\"\n");
    // A stored string ends at its first NUL in both forms.
    std::u16string withNul(u"ab");
    // The NUL is pushed in separately because a u"..." literal passed to the constructor would
    // stop at its first NUL. Appending keeps "cd" after it, which lets the test check that the
    // writer drops it.
    withNul.push_back(0);
    withNul += u"cd";
    EXPECT_EQ(Bin([&](GxContentWriterBase& w) { w.WriteGxStringStdW("s", withNul); }),
              Bytes({0x1A, 0, 0, 0, 2, 'a', 'b', 0}));
    EXPECT_EQ(Txt([&](GxContentWriterBase& w) { w.WriteGxStringStdW("s", withNul); }), "1a\ts\t2\t\"ab\"\n");
}

TEST(ContentWriter, AnsiTextIsStoredAsUtf8)
{
    // "あソ" in the ANSI code page: the second character's trail byte is 0x5C, a backslash in ASCII.
    const char* ansi = "\x82\xA0\x83\x5C";
    // The four ANSI bytes become six UTF-8 bytes before they are stored. The binary length counts
    // the converted bytes.
    EXPECT_EQ(Bin([&](GxContentWriterBase& w) { w.WriteGxStringA("s", ansi); }),
              Bytes({0x1A, 0, 0, 0, 6, 0xE3, 0x81, 0x82, 0xE3, 0x82, 0xBD, 0}));
    // No backslash escape appears in the text. The 0x5C trail byte is gone after conversion, so
    // only the UTF-8 result is escaped.
    EXPECT_EQ(Txt([&](GxContentWriterBase& w) { w.WriteGxStringStdA("s", ansi); }),
              "1a\ts\t6\t\"\xE3\x81\x82\xE3\x82\xBD\"\n");
    // An apostrophe is escaped, so the count is 5: i, t, backslash, apostrophe, s.
    EXPECT_EQ(Txt([&](GxContentWriterBase& w) { w.WriteGxStringA("s", "it's"); }), "1a\ts\t5\t\"it\\'s\"\n");
}

TEST(ContentWriter, BinaryDataLines)
{
    // A binary block is tag 0x1B, a four-byte length and the raw bytes, with no terminator. An
    // empty block in text is only its header line, and a null pointer is accepted when the size is
    // 0.
    EXPECT_EQ(Bin([](GxContentWriterBase& w) { w.WriteGxBinary("b", "", 0); }), Bytes({0x1B, 0, 0, 0, 0}));
    EXPECT_EQ(Txt([](GxContentWriterBase& w) { w.WriteGxBinary("b", nullptr, 0); }), "1b\tb\t0\n");

    std::string data;
    // i * 7 runs up to 441, so the values wrap and many bytes are at or above 0x80. This covers
    // the sign handling in the hex lambda below.
    for (int i = 0; i < 64; ++i) data.push_back(static_cast<char>(i * 7));
    auto hex = [&](int from, int to) {
        std::string s;
        char buf[3];
        for (int i = from; i < to; ++i) {
            // buf holds two hex digits plus snprintf's NUL. The unsigned char cast keeps bytes at
            // or above 0x80 from printing as negative, sign-extended values.
            snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(data[i]));
            s += buf;
        }
        return s;
    };
    // Text data lines carry 32 input bytes each, as 64 lowercase hex characters. A final line
    // holds whatever remains, which is a single byte for the 33-byte case.
    EXPECT_EQ(Txt([&](GxContentWriterBase& w) { w.WriteGxBinary("b", data.data(), 64); }),
              "1b\tb\t64\n" + hex(0, 32) + "\n" + hex(32, 64) + "\n");
    EXPECT_EQ(Txt([&](GxContentWriterBase& w) { w.WriteGxBinary("b", data.data(), 33); }),
              "1b\tb\t33\n" + hex(0, 32) + "\n" + hex(32, 33) + "\n");
    EXPECT_EQ(Bin([&](GxContentWriterBase& w) { w.WriteGxBinary("b", data.data(), 3); }),
              Bytes({0x1B, 0, 0, 0, 3}) + data.substr(0, 3));

    // A block far larger than one line buffer still comes out as whole lines.
    std::string big(100000, '\x5A');
    std::string t = Txt([&](GxContentWriterBase& w) { w.WriteGxBinary("b", big.data(), 100000); });
    size_t lines = std::count(t.begin(), t.end(), '\n');
    // 100000 bytes make 3125 lines of 32. Adding the header line gives 3126 newlines. The size is
    // the header line, two hex characters per byte and one newline per data line.
    EXPECT_EQ(lines, 1u + (100000 + 31) / 32);
    EXPECT_EQ(t.size(), std::string("1b\tb\t100000\n").size() + 200000 + (100000 + 31) / 32);
}

TEST(ContentWriter, ListAndTreeFraming)
{
    Body body = [](GxContentWriterBase& w) {
        EXPECT_TRUE(w.WriteListBegin("m_List", "", 2));
        EXPECT_TRUE(w.WriteListItemBegin());
        w.WriteGxU8("v", 1);
        EXPECT_TRUE(w.WriteListItemEnd());
        w.WriteListItemBegin();
        w.WriteGxU8("v", 2);
        w.WriteListItemEnd();
        EXPECT_TRUE(w.WriteListEnd());
        w.WriteListBegin("m_Empty", "x", 0);
        w.WriteListEnd();
        EXPECT_TRUE(w.WriteTreeBegin("m_LayerTree", ""));
        EXPECT_TRUE(w.WriteTreeStratumBegin());
        w.WriteGxU8("n", 1);
        w.WriteTreeStratumBegin();
        w.WriteGxU8("n", 2);
        EXPECT_TRUE(w.WriteTreeStratumEnd());
        w.WriteTreeStratumEnd();
        EXPECT_TRUE(w.WriteTreeEnd());
    };
    // In binary, a list is 0x20 with a four-byte count and ends with 0x21. Its name, its second
    // string and the item slots write nothing. A tree is 0x22 and 0x23, with each stratum framed
    // by 0x24 and 0x25, and strata may nest.
    EXPECT_EQ(Bin(body), Bytes({0x20, 0, 0, 0, 2, 0x02, 1, 0x02, 2, 0x21,  //
                                0x20, 0, 0, 0, 0, 0x21,                    //
                                0x22, 0x24, 0x02, 1, 0x24, 0x02, 2, 0x25, 0x25, 0x23}));
    // In text, the list line carries name, second field, count and an opening brace. Item slots
    // still add no lines, and each closing tag line ends with a brace.
    EXPECT_EQ(Txt(body),
              "20\tm_List\t\t2\t{\n02\tv\t1\n02\tv\t2\n21\t}\n"
              "20\tm_Empty\tx\t0\t{\n21\t}\n"
              "22\tm_LayerTree\t\t{\n24\t{\n02\tn\t1\n24\t{\n02\tn\t2\n25\t}\n25\t}\n23\t}\n");
}

// A save onto a full disk must not be reported as success, whether the failure shows at a write,
// at the final flush or at the close.
TEST(ContentWriter, FullDiskIsCounted)
{
    struct stat st;
    // The test skips unless /dev/full exists and is a character device. Writes to that device fail
    // once they reach it.
    if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "/dev/full is not the full-disk device";
    for (GxContentForm form : {GxContentForm::Binary, GxContentForm::Text}) {
        SCOPED_TRACE(form == GxContentForm::Binary ? "binary" : "text");
        auto make = [&](FILE* f) -> std::unique_ptr<GxContentWriterBase> {
            if (form == GxContentForm::Binary) return std::make_unique<GxContentBinaryWriter>(f);
            return std::make_unique<GxContentTextWriter>(f);
        };
        {
            // Small: every write lands in the stream buffer; the flush in GetErrorCount fails.
            FILE* f = fopen("/dev/full", "wb");
            ASSERT_NE(f, nullptr);
            auto w = make(f);
            EXPECT_TRUE(w->WriteHeader("BGD", 100));
            EXPECT_TRUE(w->WriteGxS32("v", 1));
            // Both writes return true because their bytes only fill the stdio buffer.
            // GetErrorCount flushes the stream, and that flush fails. The second call shows the
            // same failed stream is not counted again.
            EXPECT_EQ(w->GetErrorCount(), 1);
            EXPECT_EQ(w->GetErrorCount(), 1);  // one failed stream, counted once
            fclose(f);
        }
        {
            // Large: writes themselves fail once the buffer has to go out.
            FILE* f = fopen("/dev/full", "wb");
            ASSERT_NE(f, nullptr);
            auto w = make(f);
            int failed = 0;
            // At nine binary bytes per record, the 20000 records far exceed the stdio buffer, so
            // some writes fail themselves. The count may be higher than failed because a final
            // flush can add an error.
            for (int i = 0; i < 20000; ++i)
                if (!w->WriteGxS64("v", i)) ++failed;
            EXPECT_GT(failed, 0);
            EXPECT_GE(w->GetErrorCount(), failed);
            fclose(f);
        }
    }
    {
        // Closing through the writer counts the failed flush of the close.
        FILE* f = fopen("/dev/full", "wb");
        ASSERT_NE(f, nullptr);
        GxContentTextWriter w(f);
        EXPECT_TRUE(w.WriteGxS32("v", 1));
        // CloseFile closes the stream itself, so this block has no fclose. The close's flush
        // fails, and afterwards the writer holds no stream.
        EXPECT_FALSE(w.CloseFile());
        int afterClose = w.GetErrorCount();
        EXPECT_GE(afterClose, 1);
        EXPECT_FALSE(w.WriteGxS32("v", 2));  // no stream any more
        EXPECT_EQ(w.GetErrorCount(), afterClose + 1);
    }
}

// A stream into memory bounded in bytes: what fits is kept byte for byte; the write that would
// pass the bound fails, as every later one does, the writer counts them, and nothing past the
// bound is held.
TEST(ContentWriter, ABoundedMemoryStreamRefusesWhatWouldPassItsBound)
{
    // The 20-byte header plus 5000 five-byte records makes 25020. The first bound fits the output
    // exactly, and the second is one byte short. Passed reports that the bound was crossed, and
    // Close fails only in that case.
    for (const uint64_t bound : {uint64_t{20 + 5000 * 5}, uint64_t{20 + 5000 * 5 - 1}}) {
        SCOPED_TRACE(bound);
        GxBoundedMemoryStream memory(bound);
        ASSERT_NE(memory.GetFile(), nullptr);
        GxContentBinaryWriter w(memory.GetFile());
        EXPECT_TRUE(w.WriteHeader("BGD", 100));
        for (int i = 0; i < 5000; ++i) w.WriteGxS32("v", i);
        const bool fits = bound == 20 + 5000 * 5;
        EXPECT_EQ(w.GetErrorCount() == 0, fits);
        EXPECT_EQ(memory.Close(), fits);
        EXPECT_EQ(memory.Passed(), !fits);
        EXPECT_LE(memory.GetBytes().size(), bound);
        if (fits) {
            EXPECT_EQ(memory.GetBytes().size(), bound);
        }
    }
    // Far past its bound, a writer's stream holds no more than the bound.
    GxBoundedMemoryStream small(4096);
    GxContentBinaryWriter w(small.GetFile());
    // At nine bytes a record this is 900000 bytes against a 4096-byte bound. The writes past the
    // bound are counted and their bytes are not held.
    for (int i = 0; i < 100000; ++i) w.WriteGxS64("v", i);
    EXPECT_GT(w.GetErrorCount(), 0);
    EXPECT_FALSE(small.Close());
    EXPECT_LE(small.GetBytes().size(), 4096u);
}

TEST(ContentWriter, HealthyStreamHasNoErrors)
{
    char path[] = "/tmp/gx_content_writer_XXXXXX";
    // mkstemp creates a unique file and replaces the Xs in path, which is later used to reopen and
    // then remove the file.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    GxContentBinaryWriter w(f);
    EXPECT_TRUE(w.WriteHeader("BGD", 100));
    for (int i = 0; i < 5000; ++i) EXPECT_TRUE(w.WriteGxS32("v", i));
    EXPECT_EQ(w.GetErrorCount(), 0);
    // CloseFile closes f, which is why f is not closed here. Reading the file back and finding
    // 25020 bytes proves nothing buffered was lost.
    EXPECT_TRUE(w.CloseFile());
    EXPECT_EQ(w.GetErrorCount(), 0);
    FILE* r = fopen(path, "rb");
    ASSERT_NE(r, nullptr);
    fseek(r, 0, SEEK_END);
    EXPECT_EQ(ftell(r), 20 + 5000 * 5);
    fclose(r);
    remove(path);
}

TEST(ContentWriter, NoStreamFailsEveryWrite)
{
    // With no stream, every write returns false and counts one error, framing calls such as
    // WriteListEnd included.
    GxContentBinaryWriter b(nullptr);
    EXPECT_FALSE(b.WriteGxS32("v", 1));
    EXPECT_FALSE(b.WriteListEnd());
    EXPECT_EQ(b.GetErrorCount(), 2);
    GxContentTextWriter t(nullptr);
    EXPECT_FALSE(t.WriteGxStringW("v", u"x"));
    EXPECT_EQ(t.GetErrorCount(), 1);
    // The item slots write nothing, so they cannot fail.
    EXPECT_TRUE(t.WriteListItemBegin());
    EXPECT_EQ(t.GetErrorCount(), 1);
}

}  // namespace
