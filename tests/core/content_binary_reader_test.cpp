// Binary content reader: typed reads, the cross-type acceptance, errors that consume exactly the
// code byte, bounds on counts and lengths, the header, and SkipValue.
#include <gtest/gtest.h>

#include <string>

#include "core/GxContentReader.h"
#include "tests/support/GxContentFixture.h"

namespace {

// Builds a byte string from int literals, each cut to one char so that 0xFF becomes the byte 255;
// the tests use it to spell raw streams value by value.
std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

// Keeps the filled buffer and a log capture together, so every reader built on f.buffer logs into
// f.log, which the tests read back through Lines() and Joined().
struct BinFixture
{
    explicit BinFixture(const std::string& bytes) { GxContentFillBuffer(buffer, bytes); }
    GxBinBuffer buffer;
    GxContentLogCapture log;
};

TEST(ContentBinaryReader, WrongTypeConsumesOnlyTheCode)
{
    // Code 0x05 followed by four payload bytes; as a GxS32 these read big-endian as 0xFFFFFFFE,
    // which is -2.
    BinFixture f(Bytes({0x05, 0xFF, 0xFF, 0xFF, 0xFE}));
    {
        // The first reader lives only in this scope; the second reader below starts again at the
        // first byte of the same buffer, so reading does not use the buffer up.
        GxContentBinaryReader r(f.buffer);
        int32_t v = 0;
        EXPECT_TRUE(r.ReadGxS32("m", v));
        EXPECT_EQ(v, -2);
        EXPECT_TRUE(r.IsEnd());
        EXPECT_EQ(r.GetErrorCount(), 0);
    }
    GxContentBinaryReader r(f.buffer);
    uint32_t u = 77;
    // ReadGxU32 refuses the code that ReadGxS32 accepted: it returns false, leaves u at 77, counts
    // one error and logs one line.
    EXPECT_FALSE(r.ReadGxU32("m", u));
    EXPECT_EQ(u, 77u);
    EXPECT_EQ(r.GetErrorCount(), 1);
    ASSERT_EQ(f.log.Lines().size(), 1u);
    EXPECT_EQ(f.log.Lines()[0], "GxContentBinaryReader/ValueType Isn't VALTYPE_GxU32\n");
    // The payload stays: the next code is its first byte.
    EXPECT_EQ(r.GetNextValueType(), 0xFF);
    EXPECT_EQ(r.GetNextValueType(), 0xFF);
}

TEST(ContentBinaryReader, TypeMessagesPerOperation)
{
    // Each case pairs the type name expected in the log line with one read made through the base
    // class. The string case returns true if the read succeeds or if it changed s, so a failed
    // read passes only when s still holds "keep".
    struct Case { const char* message; std::function<bool(GxContentReaderBase&)> read; };
    const Case cases[] = {
        {"VALTYPE_GxS8", [](GxContentReaderBase& r) { int8_t v; return r.ReadGxS8("n", v); }},
        {"VALTYPE_GxU8", [](GxContentReaderBase& r) { uint8_t v; return r.ReadGxU8("n", v); }},
        {"VALTYPE_GxS16", [](GxContentReaderBase& r) { int16_t v; return r.ReadGxS16("n", v); }},
        {"VALTYPE_GxU16", [](GxContentReaderBase& r) { uint16_t v; return r.ReadGxU16("n", v); }},
        {"VALTYPE_GxS32", [](GxContentReaderBase& r) { int32_t v; return r.ReadGxS32Alt("n", v); }},
        {"VALTYPE_GxU32", [](GxContentReaderBase& r) { uint32_t v; return r.ReadGxU32Alt("n", v); }},
        {"VALTYPE_GxS64", [](GxContentReaderBase& r) { int64_t v; return r.ReadGxS64("n", v); }},
        {"VALTYPE_GxU64", [](GxContentReaderBase& r) { uint64_t v; return r.ReadGxU64("n", v); }},
        {"VALTYPE_GxF32", [](GxContentReaderBase& r) { float v; return r.ReadGxF32("n", v); }},
        {"VALTYPE_GxF64", [](GxContentReaderBase& r) { double v; return r.ReadGxF64("n", v); }},
        {"VALTYPE_GxBool", [](GxContentReaderBase& r) { bool v; return r.ReadGxBool("n", v); }},
        {"VALTYPE_GxBit32", [](GxContentReaderBase& r) { GxBit32 v; return r.ReadGxBit32("n", v); }},
        {"VALTYPE_GxBinary", [](GxContentReaderBase& r) { GxBinBuffer b; return r.ReadGxBinary("n", b); }},
        {"VALTYPE_ListBegin", [](GxContentReaderBase& r) { uint32_t c; return r.ReadListBegin("n", c); }},
        {"VALTYPE_ListEnd", [](GxContentReaderBase& r) { return r.ReadListEnd(); }},
        {"VALTYPE_TreeBegin", [](GxContentReaderBase& r) { return r.ReadTreeBegin("n"); }},
        {"VALTYPE_TreeEnd", [](GxContentReaderBase& r) { return r.ReadTreeEnd(); }},
        {"VALTYPE_TreeStratumBegin", [](GxContentReaderBase& r) { return r.ReadTreeStratumBegin(); }},
        {"VALTYPE_TreeStratumEnd", [](GxContentReaderBase& r) { return r.ReadTreeStratumEnd(); }},
        {"VALTYPE_GxStringSJIS or VALTYPE_GxStringUTF8",
         [](GxContentReaderBase& r) { std::u16string s(u"keep"); return r.ReadGxStringStdW("n", s) || s != u"keep"; }},
    };
    for (const Case& c : cases) {
        BinFixture f(Bytes({0x30, 0, 0, 0, 0}));  // a code no operation accepts
        GxContentBinaryReader r(f.buffer);
        EXPECT_FALSE(c.read(r)) << c.message;
        EXPECT_EQ(r.GetErrorCount(), 1) << c.message;
        ASSERT_EQ(f.log.Lines().size(), 1u) << c.message;
        EXPECT_EQ(f.log.Lines()[0], std::string("GxContentBinaryReader/ValueType Isn't ") + c.message + "\n");
        EXPECT_EQ(r.GetNextValueType(), 0);  // the code byte alone was consumed
    }
}

TEST(ContentBinaryReader, ValueFormsGiveDefaultsOnFailure)
{
    // Sixteen unaccepted codes. Each of the ten failing reads below takes one byte and one error,
    // which gives the count of 10 and leaves six bytes unread.
    BinFixture f(Bytes({0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30}));
    GxContentBinaryReader r(f.buffer);
    // The Value forms report failure only through their result: zero, an empty string, or false.
    EXPECT_EQ(r.ReadGxS8Value("n"), 0);
    EXPECT_EQ(r.ReadGxU16Value("n"), 0);
    EXPECT_EQ(r.ReadGxS32AltValue("n"), 0);
    EXPECT_EQ(r.ReadGxU32AltValue("n"), 0u);
    EXPECT_EQ(r.ReadGxS64Value("n"), 0);
    EXPECT_EQ(r.ReadGxF64Value("n"), 0.0);
    EXPECT_FALSE(r.ReadGxBoolValue("n"));
    EXPECT_EQ(r.ReadGxBit32Value("n"), 0u);
    EXPECT_EQ(r.ReadGxStringWValue("n"), u"");
    EXPECT_EQ(r.ReadGxStringAValue("n"), "");
    EXPECT_EQ(r.GetErrorCount(), 10);
}

TEST(ContentBinaryReader, ReadAtTheEndLogsTwice)
{
    // With an empty buffer, IsEnd is true at once, and peeking gives 255 without counting an
    // error; all three errors below come from the read and the skip.
    BinFixture f("");
    GxContentBinaryReader r(f.buffer);
    EXPECT_TRUE(r.IsEnd());
    EXPECT_EQ(r.GetNextValueType(), 255);
    int32_t v = 5;
    // A read at the end counts twice, once for the missing code byte (Overrun) and once for its
    // type check, and v keeps 5.
    EXPECT_FALSE(r.ReadGxS32("n", v));
    EXPECT_EQ(v, 5);
    EXPECT_EQ(r.GetErrorCount(), 2);
    ASSERT_EQ(f.log.Lines().size(), 2u);
    EXPECT_EQ(f.log.Lines()[0], "GxContentBinaryReader/ReadPos Overrun\n");
    EXPECT_EQ(f.log.Lines()[1], "GxContentBinaryReader/ValueType Isn't VALTYPE_GxS32\n");
    // SkipValue at the end fails and adds a single error, making 3.
    EXPECT_FALSE(r.SkipValue());
    EXPECT_EQ(r.GetErrorCount(), 3);
}

// A value cut short by the end of the data is an overrun; nothing of it reaches the destination.
TEST(ContentBinaryReader, TruncatedPayloadLeavesDestination)
{
    // ReadGxS64 accepts code 0x07, but only 3 of its 8 payload bytes follow. The log has an
    // Overrun and no ValueType line, and v keeps 9.
    BinFixture f(Bytes({0x07, 1, 2, 3}));
    GxContentBinaryReader r(f.buffer);
    int64_t v = 9;
    EXPECT_FALSE(r.ReadGxS64("n", v));
    EXPECT_EQ(v, 9);
    EXPECT_EQ(r.GetErrorCount(), 1);
    EXPECT_EQ(f.log.Joined(), "GxContentBinaryReader/ReadPos Overrun\n");
}

TEST(ContentBinaryReader, StringsAndTheirBounds)
{
    {
        // Count 5 with only 3 bytes left: empty, one overrun.
        BinFixture f(Bytes({0x1A, 0, 0, 0, 5, 'a', 'b', 'c'}));
        // The remaining 3 bytes cannot hold the 5 the count asks for, so the Value form returns an
        // empty string with a single error.
        GxContentBinaryReader r(f.buffer);
        EXPECT_EQ(r.ReadGxStringWValue("s"), u"");
        EXPECT_EQ(r.GetErrorCount(), 1);
        EXPECT_EQ(f.log.Joined(), "GxContentBinaryReader/ReadPos Overrun\n");
    }
    {
        // A huge count in a tiny file is refused without allocating.
        BinFixture f(Bytes({0x1A, 0xFF, 0xFF, 0xFF, 0xF0, 'a', 0}));
        GxContentBinaryReader r(f.buffer);
        std::u16string s(u"keep");
        // The count 0xFFFFFFF0 is measured against the two bytes left, so the read fails with one
        // error and s is left as it was.
        EXPECT_FALSE(r.ReadGxStringStdW("s", s));
        EXPECT_EQ(s, u"keep");
        EXPECT_EQ(r.GetErrorCount(), 1);
    }
    {
        // The count's own bytes missing.
        BinFixture f(Bytes({0x1A, 0, 0}));
        GxContentBinaryReader r(f.buffer);
        std::string s("keep");
        // The narrow form fails in the same way when only two of the four count bytes are present,
        // and s keeps "keep".
        EXPECT_FALSE(r.ReadGxStringStdA("s", s));
        EXPECT_EQ(s, "keep");
        EXPECT_EQ(r.GetErrorCount(), 1);
    }
    {
        // Text ends early at a NUL among its bytes; the next value follows the whole record.
        // The final string lacks its terminator at the very end of the data, which is accepted.
        BinFixture f(Bytes({0x1A, 0, 0, 0, 3, 'a', 0, 'c', 0, 0x02, 9, 0x1A, 0, 0, 0, 2, 'x', 'y'}));
        GxContentBinaryReader r(f.buffer);
        // The first record takes 1 code byte, 4 count bytes, 3 text bytes and 1 terminator, 9
        // bytes in all. The next read therefore starts at 0x02, even though the text stopped after
        // "a".
        EXPECT_EQ(r.ReadGxStringWValue("s"), u"a");
        EXPECT_EQ(r.ReadGxU8Value("n"), 9);
        // The last string has its 2 bytes and nothing after them, and it still reads without
        // error; IsEnd is then true.
        EXPECT_EQ(r.ReadGxStringWValue("s"), u"xy");
        EXPECT_TRUE(r.IsEnd());
        EXPECT_EQ(r.GetErrorCount(), 0);
    }
    {
        // Code 24 holds ANSI code-page bytes: converted for the wide form, as they are for the
        // narrow one. Code 26 goes from UTF-8 to the ANSI code page for the narrow form.
        BinFixture f(Bytes({0x18, 0, 0, 0, 2, 0x83, 0x5C, 0, 0x18, 0, 0, 0, 2, 0x83, 0x5C, 0,  //
                            0x1A, 0, 0, 0, 3, 0xE3, 0x82, 0xBD, 0}));
        GxContentBinaryReader r(f.buffer);
        EXPECT_EQ(r.ReadGxStringWValue("s"), u"ソ");
        EXPECT_EQ(r.ReadGxStringAValue("s"), "\x83\x5C");
        EXPECT_EQ(r.ReadGxStringAValue("s"), "\x83\x5C");
        EXPECT_EQ(r.GetErrorCount(), 0);
    }
}

TEST(ContentBinaryReader, BinaryBlocks)
{
    {
        BinFixture f(Bytes({0x1B, 0, 0, 0, 3, 7, 8, 9, 0x1B, 0, 0, 0, 0}));
        GxContentBinaryReader r(f.buffer);
        GxBinBuffer b;
        // A block record is the code, a 4-byte count and the raw bytes, here 7 8 9, with no
        // terminator.
        ASSERT_TRUE(r.ReadGxBinary("b", b));
        ASSERT_EQ(b.GetSize(), 3u);
        EXPECT_EQ(b.GetBuffer()[0], 7);
        EXPECT_EQ(b.GetBuffer()[2], 9);
        EXPECT_EQ(b.GetRefCount(), 1u);
        // Reading into the same buffer again replaces its content with the second, empty block.
        ASSERT_TRUE(r.ReadGxBinary("b", b));
        EXPECT_EQ(b.GetSize(), 0u);
        EXPECT_TRUE(r.IsEnd());
    }
    {
        // A count of 0x7FFFFFFF with two bytes left fails before b is touched: b keeps its size of
        // 2 and its 42.
        BinFixture f(Bytes({0x1B, 0x7F, 0xFF, 0xFF, 0xFF, 1, 2}));
        GxContentBinaryReader r(f.buffer);
        GxBinBuffer b(2);
        b.GetBuffer()[0] = 42;
        EXPECT_FALSE(r.ReadGxBinary("b", b));
        EXPECT_EQ(b.GetSize(), 2u);
        EXPECT_EQ(b.GetBuffer()[0], 42);
        EXPECT_EQ(r.GetErrorCount(), 1);
    }
}

TEST(ContentBinaryReader, ListAndTreeFraming)
{
    BinFixture f(Bytes({0x20, 0, 0, 0, 2, 0x02, 1, 0x02, 2, 0x21,  //
                        0x22, 0x24, 0x02, 5, 0x24, 0x25, 0x25, 0x23}));
    // After ReadListBegin takes the code and the 4-byte count, the U8 codes follow at once.
    // ReadListItemBegin and ReadListItemEnd therefore take no bytes in this form.
    GxContentBinaryReader r(f.buffer);
    uint32_t count = 0;
    ASSERT_TRUE(r.ReadListBegin("m_List", count));
    ASSERT_EQ(count, 2u);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_TRUE(r.ReadListItemBegin());
        EXPECT_EQ(r.ReadGxU8Value("v"), i + 1);
        EXPECT_TRUE(r.ReadListItemEnd());
    }
    EXPECT_TRUE(r.ReadListEnd());
    EXPECT_TRUE(r.ReadTreeBegin("t"));
    EXPECT_EQ(r.GetNextValueType(), VALTYPE_TreeStratumBegin);
    EXPECT_TRUE(r.ReadTreeStratumBegin());
    EXPECT_EQ(r.ReadGxU8Value("n"), 5);
    EXPECT_TRUE(r.ReadTreeStratumBegin());
    EXPECT_TRUE(r.ReadTreeStratumEnd());
    EXPECT_TRUE(r.ReadTreeStratumEnd());
    // This call fails on the tree's end code and takes that code byte, as failed reads do. That is
    // why IsEnd is already true on the next line, with a single error counted.
    EXPECT_FALSE(r.ReadTreeStratumEnd());  // the tree's end is next
    EXPECT_EQ(r.GetErrorCount(), 1);
    EXPECT_TRUE(r.IsEnd());
}

TEST(ContentBinaryReader, ListCountIsAsStoredAndADamagedOneEndsAtTheFirstFailedRead)
{
    // The stored count is 0xFFFFFFFF, yet only one U8 value and the list end follow.
    BinFixture f(Bytes({0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 1, 0x21}));
    GxContentBinaryReader r(f.buffer);
    uint32_t count = 0;
    ASSERT_TRUE(r.ReadListBegin("m_List", count));
    // ReadListBegin hands back 4294967295 as stored, without weighing it against the bytes that
    // are left.
    EXPECT_EQ(count, 4294967295u);
    uint32_t read = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t v = 0;
        // The second read meets the list end code and fails, which ends the loop after one value
        // with one error.
        if (!r.ReadGxU8("v", v)) break;
        ++read;
    }
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(r.GetErrorCount(), 1);
    EXPECT_EQ(f.log.Joined(), "GxContentBinaryReader/ValueType Isn't VALTYPE_GxU8\n");
}

TEST(ContentBinaryReader, HeaderTagMustEndWhereExpected)
{
    // Builds a 20-byte header: the tag padded with NULs to 16 bytes, then the version as four
    // big-endian bytes, so 100 becomes 0 0 0 100.
    auto header = [](const std::string& tag, uint32_t version) {
        std::string h = tag;
        h.resize(16, '\0');
        h += Bytes({static_cast<int>(version >> 24), static_cast<int>((version >> 16) & 255),
                    static_cast<int>((version >> 8) & 255), static_cast<int>(version & 255)});
        return h;
    };
    {
        // The bool record 0x0B 1 after the header reads as true, so ReadHeader stopped exactly at
        // byte 20.
        BinFixture f(header("BGD", 100) + Bytes({0x0B, 1}));
        GxContentBinaryReader r(f.buffer);
        uint32_t version = 0;
        EXPECT_TRUE(r.ReadHeader("BGD", version));
        EXPECT_EQ(version, 100u);
        EXPECT_TRUE(r.ReadGxBoolValue("b"));
        EXPECT_EQ(r.GetErrorCount(), 0);
    }
    {
        BinFixture f(header("BGDX", 100));
        GxContentBinaryReader r(f.buffer);
        uint32_t version = 7;
        // "BGDX" begins with "BGD", but the stored tag must end right after the expected text. A
        // prefix is refused, and version keeps 7.
        EXPECT_FALSE(r.ReadHeader("BGD", version));
        EXPECT_EQ(version, 7u);
        EXPECT_EQ(f.log.Joined(), "GxContentBinaryReader/FileHeader Isn't BGD\n");
        // Unlike a refused value code, a refused header consumes nothing, so the peek still shows
        // the tag's first byte.
        EXPECT_EQ(r.GetNextValueType(), 'B');  // the position stays
    }
    {
        // Fifteen characters fill the tag area but for its terminator; the 16th stored byte is
        // not looked at.
        std::string h = header("ABCDEFGHIJKLMNO", 0x01020304);
        // Overwrites the byte at index 15, where the terminator would be, to show that it is not
        // checked.
        h[15] = 'Z';
        BinFixture f(h);
        GxContentBinaryReader r(f.buffer);
        uint32_t version = 0;
        EXPECT_TRUE(r.ReadHeader("ABCDEFGHIJKLMNO", version));
        EXPECT_EQ(version, 0x01020304u);
    }
    {
        // The 18 bytes are the 16-byte tag area plus half of the version, so the version read
        // overruns. A 3-byte stream fails with one error as well.
        BinFixture f(header("BGD", 1).substr(0, 18));
        GxContentBinaryReader r(f.buffer);
        uint32_t version = 0;
        EXPECT_FALSE(r.ReadHeader("BGD", version));
        EXPECT_EQ(f.log.Joined(), "GxContentBinaryReader/ReadPos Overrun\n");
        BinFixture g("BGD");
        GxContentBinaryReader r2(g.buffer);
        EXPECT_FALSE(r2.ReadHeader("BGD", version));
        EXPECT_EQ(r2.GetErrorCount(), 1);
    }
}

TEST(ContentBinaryReader, SkipValueMovesByThePayload)
{
    // moved is the number of bytes SkipValue should pass. Every stream ends in 0x99, so peeking
    // 0x99 afterwards proves where the skip stopped.
    struct Case { std::string bytes; size_t moved; };
    // The matrix payload is 64 bytes, 16 floats of 4 bytes each, so that skip moves 1 + 64 = 65.
    std::string b64(64, '\x11');
    const Case cases[] = {
        {Bytes({0x15, 1, 2, 3, 4, 0x99}), 5},         // GxBit32
        {"\x11" + b64 + "\x99", 65},                  // GxMatrix
        {Bytes({0x0B, 1, 0x99}), 2},                  // GxBool
        {Bytes({0x32, 1, 2, 3, 4, 5, 6, 7, 8, 0x99}), 9},  // GxPoint2
        {Bytes({0x1A, 0, 0, 0, 2, 'a', 'b', 0, 0x99}), 8},  // string with terminator
        {Bytes({0x18, 0, 0, 0, 1, 'a', 0, 0x99}), 7},       // ANSI string
        {Bytes({0x1B, 0, 0, 0, 2, 1, 2, 0x99}), 7},          // binary data
        {Bytes({0x20, 0, 0, 0, 9, 0x99}), 5},                 // ListBegin: only its count
        {Bytes({0x21, 0x99}), 1},
        {Bytes({0x25, 0x99}), 1},
        {Bytes({0x00, 0x99}), 1},                            // no value type: the code alone
    };
    for (const Case& c : cases) {
        BinFixture f(c.bytes);
        GxContentBinaryReader r(f.buffer);
        // For the string with terminator the move is 1 + 4 + 2 + 1 = 8. The binary block has no
        // terminator, so it moves 1 + 4 + 2 = 7.
        EXPECT_TRUE(r.SkipValue()) << c.moved;
        EXPECT_EQ(r.GetNextValueType(), 0x99) << c.moved;
        EXPECT_EQ(r.GetErrorCount(), 0);
    }
    // Payloads that run past the end are overruns.
    for (const std::string& bytes : {Bytes({0x11, 1, 2}), Bytes({0x1A, 0, 0, 0, 9, 'a'}), Bytes({0x1B, 0, 0}),
                                     Bytes({0x20, 0})}) {
        BinFixture f(bytes);
        GxContentBinaryReader r(f.buffer);
        // Each cut payload fails with one Overrun: 2 of 64 matrix bytes, 1 of 9 string bytes, 2 of
        // 4 count bytes, and 1 of the list count's 4 bytes.
        EXPECT_FALSE(r.SkipValue());
        EXPECT_EQ(r.GetErrorCount(), 1);
        EXPECT_EQ(f.log.Joined(), "GxContentBinaryReader/ReadPos Overrun\n");
    }
}

TEST(ContentBinaryReader, SetBufferKeepsCountsAndFlag)
{
    BinFixture f(Bytes({0x30}));
    GxContentBinaryReader r(f.buffer);
    // 0 passed to SetCheckValueName is read back unchanged after SetBuffer, together with the
    // error count.
    r.SetCheckValueName(0);
    // ReadTreeEnd fails on the unaccepted 0x30, which makes the one error still counted after the
    // buffer changes.
    EXPECT_FALSE(r.ReadTreeEnd());
    const uint8_t more[] = {0x23};
    // SetBuffer points the same reader at new bytes; the ReadTreeEnd that follows succeeds on
    // them.
    r.SetBuffer(more, 1);
    EXPECT_TRUE(r.ReadTreeEnd());
    EXPECT_EQ(r.GetErrorCount(), 1);
    EXPECT_EQ(r.GetCheckValueName(), 0);
    // The pointer-and-length constructor reads a plain block.
    GxContentBinaryReader p(more, 1);
    EXPECT_EQ(p.GetNextValueType(), VALTYPE_TreeEnd);
    // A null pointer with length zero is an empty stream, so IsEnd is true.
    GxContentBinaryReader none(nullptr, 0);
    EXPECT_TRUE(none.IsEnd());
}

namespace progress_step {
// The step callback takes no arguments, so its calls are counted in this global, which the test
// resets before use.
int g_Steps = 0;
void Step() { ++g_Steps; }
}  // namespace progress_step

// A long read tells that it goes on: the step comes once every so many values, whatever they are.
TEST(ContentBinaryReader, TheProgressStepComesEverySoManyValues)
{
    std::string bytes;
    // Ten S32 records of 5 bytes each, the value being i in the last byte, so the tenth record
    // holds 9.
    for (int i = 0; i < 10; ++i) bytes += Bytes({0x05, 0, 0, 0, i});
    BinFixture f(bytes);
    GxContentBinaryReader r(f.buffer);
    progress_step::g_Steps = 0;
    // With a step every 4 values, seven reads bring one step (at the fourth) and the eighth read
    // brings the second.
    r.SetProgressStep(progress_step::Step, 4);
    int32_t v = 0;
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(r.ReadGxS32("m", v));
    EXPECT_EQ(progress_step::g_Steps, 1);
    EXPECT_TRUE(r.ReadGxS32("m", v));
    EXPECT_EQ(progress_step::g_Steps, 2);
    // Passing nullptr and 0 turns the step off: the ninth and tenth reads add none. v equal to 9
    // shows that the tenth value was read.
    r.SetProgressStep(nullptr, 0);
    EXPECT_TRUE(r.ReadGxS32("m", v));
    EXPECT_TRUE(r.ReadGxS32("m", v));
    EXPECT_EQ(progress_step::g_Steps, 2);
    EXPECT_EQ(v, 9);
}

}  // namespace
