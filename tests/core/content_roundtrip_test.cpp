// Every value type written and read back in both forms, through the reader chosen by the
// stream's first byte as the loaders choose it; and the geometric values' exact layout.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/GxContentReader.h"
#include "core/GxContentTextReader.h"
#include "tests/support/GxContentFixture.h"

namespace {

// Turns int literals into a byte string, each cut to one char, for the golden layouts below.
std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

// One value (or one framed group): how it is written, and how reading it back is checked.
struct Step
{
    // Names the step in the SCOPED_TRACE output and in the message of a failing write.
    const char* what;
    // Returns the writer's result, joined with && where a step writes several values, so a failing
    // write is reported for its step.
    std::function<bool(GxContentWriterBase&)> write;
    // The check receives the form because float text loses digits, so some expected values depend
    // on the form.
    std::function<void(GxContentReaderBase&, GxContentForm)> check;
};

// Element i is i * 0.5 - 3.25, from m[0][0] = -3.25 to m[3][3] = 4.25. Each is a multiple of 0.25,
// so six decimals in the text form hold it exactly and both forms compare equal.
GxMatrix SampleMatrix()
{
    GxMatrix m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i) * 0.5f - 3.25f;
    return m;
}

std::vector<Step> AllTypes()
{
    // Newline, tab, backslash, quotes, carriage return, form feed and a surrogate-pair emoji:
    // characters that a tab- and line-separated text form must carry through unchanged.
    static const std::u16string kText = u"改行\nタブ\t\\ \"q\" 'a' 😀\r\fend";
    // 100 bytes of i * 37 + 11 cut to char, which wraps around and so covers a wide spread of byte
    // values.
    static const std::string kBlob = [] {
        std::string b;
        for (int i = 0; i < 100; ++i) b.push_back(static_cast<char>(i * 37 + 11));
        return b;
    }();
    std::vector<Step> s;
// Pastes Write and Check as the bodies of capture-less lambdas. Check may therefore hold several
// statements, and form is cast to void because most checks do not use it.
#define GX_STEP(What, Write, Check) s.push_back({What, [](GxContentWriterBase& w) { return Write; }, \
                                                  [](GxContentReaderBase& r, GxContentForm form) { (void)form; Check; }})
    GX_STEP("S8", w.WriteGxS8("s8", -128), EXPECT_EQ(r.ReadGxS8Value("s8"), -128));
    GX_STEP("U8", w.WriteGxU8("u8", 255), EXPECT_EQ(r.ReadGxU8Value("u8"), 255));
    GX_STEP("S16", w.WriteGxS16("s16", -32768), EXPECT_EQ(r.ReadGxS16Value("s16"), -32768));
    GX_STEP("U16", w.WriteGxU16("u16", 65535), EXPECT_EQ(r.ReadGxU16Value("u16"), 65535));
    GX_STEP("S32", w.WriteGxS32("s32", INT32_MIN), EXPECT_EQ(r.ReadGxS32Value("s32"), INT32_MIN));
    GX_STEP("U32", w.WriteGxU32("u32", UINT32_MAX), EXPECT_EQ(r.ReadGxU32Value("u32"), UINT32_MAX));
    GX_STEP("S32Alt", w.WriteGxS32Alt("a", -42), EXPECT_EQ(r.ReadGxS32AltValue("a"), -42));
    GX_STEP("U32Alt", w.WriteGxU32Alt("b", 42), EXPECT_EQ(r.ReadGxU32AltValue("b"), 42u));
    GX_STEP("S64", w.WriteGxS64("s64", -1234567890123456789LL), EXPECT_EQ(r.ReadGxS64Value("s64"), -1234567890123456789LL));
    GX_STEP("U64", w.WriteGxU64("u64", 0xF000000000000001ull), EXPECT_EQ(r.ReadGxU64Value("u64"), 0xF000000000000001ull));
    GX_STEP("F32", w.WriteGxF32("f32", 1.0f), EXPECT_EQ(r.ReadGxF32Value("f32"), 1.0f));
    // The text form keeps six decimals, so 0.1234567 reads back as 0.123457; the binary form keeps
    // every bit.
    GX_STEP("F32 rounded", w.WriteGxF32("f", 0.1234567f),
            EXPECT_EQ(r.ReadGxF32Value("f"), form == GxContentForm::Binary ? 0.1234567f : 0.123457f));
    // -1e10 / 3 is -3333333333.333…; in text it reads back with exactly six decimals.
    GX_STEP("F64", w.WriteGxF64("f64", -1e10 / 3),
            EXPECT_EQ(r.ReadGxF64Value("f64"), form == GxContentForm::Binary ? -1e10 / 3 : -3333333333.333333));
    GX_STEP("Bool", w.WriteGxBool("t", true) && w.WriteGxBool("f", false),
            EXPECT_TRUE(r.ReadGxBoolValue("t")); EXPECT_FALSE(r.ReadGxBoolValue("f")));
    GX_STEP("Bit32", w.WriteGxBit32("bits", 0x80000005u), EXPECT_EQ(r.ReadGxBit32Value("bits"), 0x80000005u));
    GX_STEP("Vector2", w.WriteGxVector2("v2", GxVector2(1.5f, -2.25f)),
            EXPECT_EQ(r.ReadGxVector2Value("v2"), GxVector2(1.5f, -2.25f)));
    // The fourth float 99 is written in but reads back as 0, so a GxVector3 does not carry its w.
    GX_STEP("Vector3", w.WriteGxVector3("v3", GxVector3(1, 2, 3, 99)),
            GxVector3 v = r.ReadGxVector3Value("v3"); EXPECT_EQ(v, GxVector3(1, 2, 3)); EXPECT_EQ(v.w, 0.0f));
    GX_STEP("Vector4", w.WriteGxVector4("v4", GxVector4(1, -2, 3.5f, 4)),
            EXPECT_EQ(r.ReadGxVector4Value("v4"), GxVector4(1, -2, 3.5f, 4)));
    GX_STEP("Quat", w.WriteGxQuat("q", GxQuat(0.5f, 0.5f, -0.5f, 0.5f)),
            EXPECT_EQ(r.ReadGxQuatValue("q"), GxQuat(0.5f, 0.5f, -0.5f, 0.5f)));
    GX_STEP("FColor", w.WriteGxFColor("c", GxFColor(0.25f, 0.5f, 0.75f, 1)),
            EXPECT_EQ(r.ReadGxFColorValue("c"), GxFColor(0.25f, 0.5f, 0.75f, 1)));
    GX_STEP("Matrix", w.WriteGxMatrix("m", SampleMatrix()), EXPECT_EQ(r.ReadGxMatrixValue("m"), SampleMatrix()));
    GX_STEP("Rect", w.WriteGxRect("r", GxRect(-1, 2, 1024, INT32_MIN)),
            EXPECT_EQ(r.ReadGxRectValue("r"), GxRect(-1, 2, 1024, INT32_MIN)));
    GX_STEP("FRect", w.WriteGxFRect("fr", GxFRect(0.5f, 1, 2, -3)),
            EXPECT_EQ(r.ReadGxFRectValue("fr"), GxFRect(0.5f, 1, 2, -3)));
    GX_STEP("Point2", w.WriteGxPoint2("p2", GxPoint2(3, -4)), EXPECT_EQ(r.ReadGxPoint2Value("p2"), GxPoint2(3, -4)));
    GX_STEP("Point3", w.WriteGxPoint3("p3", GxPoint3(3, -4, 5)),
            EXPECT_EQ(r.ReadGxPoint3Value("p3"), GxPoint3(3, -4, 5)));
    GX_STEP("Point4", w.WriteGxPoint4("p4", GxPoint4(INT32_MAX, -4, 5, 0)),
            EXPECT_EQ(r.ReadGxPoint4Value("p4"), GxPoint4(INT32_MAX, -4, 5, 0)));
    GX_STEP("StringW", w.WriteGxStringW("sw", kText.c_str()), EXPECT_EQ(r.ReadGxStringWValue("sw"), kText));
    GX_STEP("StringStdW", w.WriteGxStringStdW("sw2", kText),
            std::u16string t(u"old"); EXPECT_TRUE(r.ReadGxStringStdW("sw2", t)); EXPECT_EQ(t, kText));
    GX_STEP("StringA", w.WriteGxStringA("sa", "\x82\xA0\x83\x5C\\n\"'\t"),
            EXPECT_EQ(r.ReadGxStringAValue("sa"), "\x82\xA0\x83\x5C\\n\"'\t"));
    // A narrow string read through the wide form comes back converted, as the reader test shows
    // for code-page text.
    GX_STEP("StringStdA read wide", w.WriteGxStringStdA("sa2", std::string("\x83\x5C")),
            EXPECT_EQ(r.ReadGxStringWValue("sa2"), u"ソ"));
    GX_STEP("StringStdA", w.WriteGxStringStdA("sa3", "plain"),
            std::string t; EXPECT_TRUE(r.ReadGxStringStdA("sa3", t)); EXPECT_EQ(t, "plain"));
    GX_STEP("Empty string", w.WriteGxStringW("e", u""), EXPECT_EQ(r.ReadGxStringWValue("e"), u""));
    GX_STEP("Binary", w.WriteGxBinary("bin", kBlob.data(), 100),
            GxBinBuffer b; ASSERT_TRUE(r.ReadGxBinary("bin", b));
            EXPECT_EQ(std::string(reinterpret_cast<char*>(b.GetBuffer()), b.GetSize()), kBlob));
    // Only the first 32 bytes of the blob are written, and the size read back must match.
    GX_STEP("Binary 32", w.WriteGxBinary("bin", kBlob.data(), 32),
            GxBinBuffer b; ASSERT_TRUE(r.ReadGxBinary("bin", b)); EXPECT_EQ(b.GetSize(), 32u));
    GX_STEP("Empty binary", w.WriteGxBinary("bin", nullptr, 0),
            GxBinBuffer b; ASSERT_TRUE(r.ReadGxBinary("bin", b)); EXPECT_EQ(b.GetSize(), 0u));
    GX_STEP("List",
            w.WriteListBegin("list", "", 2) && w.WriteListItemBegin() && w.WriteGxS32("x", 1) && w.WriteListItemEnd() &&
                w.WriteListItemBegin() && w.WriteGxS32("x", 2) && w.WriteListItemEnd() && w.WriteListEnd(),
            uint32_t n = 0; ASSERT_TRUE(r.ReadListBegin("list", n)); ASSERT_EQ(n, 2u);
            for (uint32_t i = 0; i < n; ++i) { r.ReadListItemBegin(); EXPECT_EQ(r.ReadGxS32Value("x"), int(i + 1)); r.ReadListItemEnd(); }
            EXPECT_TRUE(r.ReadListEnd()));
    // n starts at 9 so that the read is seen to set 0 rather than leave it.
    GX_STEP("Empty list", w.WriteListBegin("none", "", 0) && w.WriteListEnd(),
            uint32_t n = 9; ASSERT_TRUE(r.ReadListBegin("none", n)); EXPECT_EQ(n, 0u); EXPECT_TRUE(r.ReadListEnd()));
    // Two strata, the first holding a nested one. The checks peek before each stratum and before
    // the tree end, the way a loader decides whether another stratum follows.
    GX_STEP("Tree",
            w.WriteTreeBegin("tree", "") && w.WriteTreeStratumBegin() && w.WriteGxU8("id", 1) &&
                w.WriteTreeStratumBegin() && w.WriteGxU8("id", 2) && w.WriteTreeStratumEnd() && w.WriteTreeStratumEnd() &&
                w.WriteTreeStratumBegin() && w.WriteGxU8("id", 3) && w.WriteTreeStratumEnd() && w.WriteTreeEnd(),
            EXPECT_TRUE(r.ReadTreeBegin("tree"));
            EXPECT_EQ(r.GetNextValueType(), VALTYPE_TreeStratumBegin); EXPECT_TRUE(r.ReadTreeStratumBegin());
            EXPECT_EQ(r.ReadGxU8Value("id"), 1);
            EXPECT_EQ(r.GetNextValueType(), VALTYPE_TreeStratumBegin); EXPECT_TRUE(r.ReadTreeStratumBegin());
            EXPECT_EQ(r.ReadGxU8Value("id"), 2);
            EXPECT_TRUE(r.ReadTreeStratumEnd()); EXPECT_TRUE(r.ReadTreeStratumEnd());
            EXPECT_EQ(r.GetNextValueType(), VALTYPE_TreeStratumBegin); EXPECT_TRUE(r.ReadTreeStratumBegin());
            EXPECT_EQ(r.ReadGxU8Value("id"), 3); EXPECT_TRUE(r.ReadTreeStratumEnd());
            EXPECT_EQ(r.GetNextValueType(), VALTYPE_TreeEnd); EXPECT_TRUE(r.ReadTreeEnd()));
#undef GX_STEP
    return s;
}

// The text header tag begins with 'T', so the first byte picks the reader without reading
// anything.
std::unique_ptr<GxContentReaderBase> MakeReader(const GxBinBuffer& b)
{
    // As the loaders choose: "T" first means the text form.
    if (b.GetFirstByte() == 'T') return std::make_unique<GxContentTextReader>(b);
    return std::make_unique<GxContentBinaryReader>(b);
}

// Picks the reader from a form given by the caller, for streams written without a header, whose
// first byte is a value code.
std::unique_ptr<GxContentReaderBase> MakeReaderFor(GxContentForm form, const GxBinBuffer& b)
{
    if (form == GxContentForm::Text) return std::make_unique<GxContentTextReader>(b);
    return std::make_unique<GxContentBinaryReader>(b);
}

// Writes a header and every step into one stream, then reads all of them back in the same order
// from the same reader, in each form.
TEST(ContentRoundTrip, EveryTypeBothForms)
{
    const std::vector<Step> steps = AllTypes();
    for (GxContentForm form : {GxContentForm::Binary, GxContentForm::Text}) {
        SCOPED_TRACE(form == GxContentForm::Binary ? "binary" : "text");
        // GxContentWriteToString runs the lambda on a writer of the given form and returns what it
        // wrote as a string.
        std::string bytes = GxContentWriteToString(form, [&](GxContentWriterBase& w) {
            EXPECT_TRUE(w.WriteHeader(form == GxContentForm::Binary ? "BGD" : "TGD", 100));
            for (const Step& s : steps) EXPECT_TRUE(s.write(w)) << s.what;
            EXPECT_EQ(w.GetErrorCount(), 0);
        });
        GxBinBuffer buffer;
        GxContentFillBuffer(buffer, bytes);
        GxContentLogCapture log;
        auto r = MakeReader(buffer);
        uint32_t version = 0;
        ASSERT_TRUE(r->ReadHeader(form == GxContentForm::Binary ? "BGD" : "TGD", version));
        EXPECT_EQ(version, 100u);
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            s.check(*r, form);
        }
        EXPECT_TRUE(r->IsEnd());
        EXPECT_EQ(r->GetErrorCount(), 0);
        // A clean read also leaves nothing in the log, not even a warning.
        EXPECT_EQ(log.Joined(), "");
    }
}

// The head of a string: its first units, a surrogate pair whole or not at all, the reader then on
// the next value; and from the first bytes of a larger stream, what is there, the reader then at
// the end (a character the bytes end inside left out in the binary form).
TEST(ContentRoundTrip, AStringsHeadIsItsFirstUnitsAlsoFromAStreamCutShort)
{
    // Units: あ is 1 and the emoji is 2 (a surrogate pair), followed by 1000 of い, so the text is
    // 1003 units long.
    const std::u16string long_ = u"あ😀" + std::u16string(1000, u'い');
    for (GxContentForm form : {GxContentForm::Binary, GxContentForm::Text}) {
        SCOPED_TRACE(form == GxContentForm::Binary ? "binary" : "text");
        const char* tag = form == GxContentForm::Binary ? "BGD" : "TGD";
        const std::string bytes = GxContentWriteToString(form, [&](GxContentWriterBase& w) {
            w.WriteHeader(tag, 100);
            w.WriteGxStringStdW("s", long_);
            w.WriteGxU8("n", 7);
            w.WriteGxStringStdW("t", u"ok");
        });
        GxContentLogCapture log;
        // A limit of 3 takes あ and the pair. A limit of 2 stops before the pair rather than split
        // it. 0 gives an empty head, and 5000 is more than the 1003 units, so it gives the whole
        // text.
        for (const auto& [units, head] : std::vector<std::pair<size_t, std::u16string>>{
                 {3, u"あ😀"}, {2, u"あ"}, {0, u""}, {5000, long_}}) {
            SCOPED_TRACE(units);
            GxBinBuffer buffer;
            GxContentFillBuffer(buffer, bytes);
            auto r = MakeReader(buffer);
            uint32_t version = 0;
            ASSERT_TRUE(r->ReadHeader(tag, version));
            std::u16string text;
            EXPECT_TRUE(r->ReadGxStringStdWHead("s", text, units));
            EXPECT_EQ(text, head);
            // However little of the string the head took, the reader now stands on the next value,
            // 7.
            EXPECT_EQ(r->ReadGxU8Value("n"), 7);
            EXPECT_TRUE(r->ReadGxStringStdWHead("t", text, 10));
            EXPECT_EQ(text, u"ok");
            EXPECT_EQ(r->GetErrorCount(), 0);
        }
        // Cut short inside the long text, one byte into a character of three.
        const size_t cut = bytes.find("\xE3\x81\x84") + 3 * 100 + 1;
        GxBinBuffer buffer;
        GxContentFillBuffer(buffer, bytes.substr(0, cut));
        auto r = MakeReader(buffer);
        uint32_t version = 0;
        ASSERT_TRUE(r->ReadHeader(tag, version));
        std::u16string text;
        // A head read from a cut stream still succeeds without an error.
        EXPECT_TRUE(r->ReadGxStringStdWHead("s", text, 500));
        EXPECT_EQ(r->GetErrorCount(), 0);
        EXPECT_TRUE(r->IsEnd());
        // あ (1 unit) and the emoji (2 units) plus 100 of い make the 103 complete units. The binary
        // form stops exactly there, while the text form is only required to start with them.
        ASSERT_GE(text.size(), 103u);
        EXPECT_EQ(text.substr(0, 103), long_.substr(0, 103));
        if (form == GxContentForm::Binary) {
            EXPECT_EQ(text, long_.substr(0, 103));
        }
        EXPECT_EQ(log.Joined(), "");
    }
}

// A list whose elements store no values takes no bytes per element: a valid stream may end in
// more elements than bytes, and must read back. A damaged count reads as stored, and a loader's
// item-by-item loop ends at its first failed read.
TEST(ContentRoundTrip, ListsOfValuelessElementsAndDamagedCounts)
{
    for (GxContentForm form : {GxContentForm::Binary, GxContentForm::Text}) {
        SCOPED_TRACE(form == GxContentForm::Binary ? "binary" : "text");
        const char* tag = form == GxContentForm::Binary ? "BGD" : "TGD";
        std::string bytes = GxContentWriteToString(form, [&](GxContentWriterBase& w) {
            EXPECT_TRUE(w.WriteHeader(tag, 100));
            // The count of 1000 cannot be checked against the bytes left, because these elements
            // add next to nothing to the stream.
            EXPECT_TRUE(w.WriteListBegin("m_Stages", "", 1000));
            for (int i = 0; i < 1000; ++i) EXPECT_TRUE(w.WriteListItemBegin() && w.WriteListItemEnd());
            EXPECT_TRUE(w.WriteListEnd());
        });
        GxBinBuffer buffer;
        GxContentFillBuffer(buffer, bytes);
        GxContentLogCapture log;
        auto r = MakeReader(buffer);
        uint32_t version = 0, count = 0;
        ASSERT_TRUE(r->ReadHeader(tag, version));
        ASSERT_TRUE(r->ReadListBegin("m_Stages", count));
        EXPECT_EQ(count, 1000u);
        for (uint32_t i = 0; i < count; ++i) ASSERT_TRUE(r->ReadListItemBegin() && r->ReadListItemEnd());
        EXPECT_TRUE(r->ReadListEnd());
        EXPECT_TRUE(r->IsEnd());
        EXPECT_EQ(r->GetErrorCount(), 0);
        EXPECT_EQ(log.Joined(), "");

        // Three values under a count of four thousand million.
        bytes = GxContentWriteToString(form, [&](GxContentWriterBase& w) {
            EXPECT_TRUE(w.WriteHeader(tag, 100));
            // 4,000,000,000 fits in uint32_t (at most 4,294,967,295), while only three values
            // follow it.
            EXPECT_TRUE(w.WriteListBegin("m_Values", "", 4000000000u));
            for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(w.WriteGxS32("v", i));
            EXPECT_TRUE(w.WriteListEnd());
        });
        GxContentFillBuffer(buffer, bytes);
        r = MakeReader(buffer);
        ASSERT_TRUE(r->ReadHeader(tag, version));
        ASSERT_TRUE(r->ReadListBegin("m_Values", count));
        EXPECT_EQ(count, 4000000000u);
        std::vector<int32_t> kept;
        for (uint32_t i = 0; i < count; ++i) {
            int32_t v = -1;
            // The fourth read meets the list's end instead of a value and fails, so three values
            // are kept and one error is counted.
            if (!r->ReadGxS32("v", v)) break;
            kept.push_back(v);
        }
        EXPECT_EQ(kept, (std::vector<int32_t>{0, 1, 2}));
        EXPECT_EQ(r->GetErrorCount(), 1);
    }
}

// SkipValue passes over exactly what each write put down, in both forms: the values of one
// step skipped until the end of their own bytes, then the same number of skips over those bytes
// followed by a marker leaves the marker to read.
TEST(ContentRoundTrip, SkipValuePassesEveryType)
{
    for (GxContentForm form : {GxContentForm::Binary, GxContentForm::Text}) {
        SCOPED_TRACE(form == GxContentForm::Binary ? "binary" : "text");
        for (const Step& s : AllTypes()) {
            SCOPED_TRACE(s.what);
            // The step is written alone, without a header, and MakeReaderFor therefore picks its
            // reader by form.
            std::string step = GxContentWriteToString(form, [&](GxContentWriterBase& w) { s.write(w); });
            std::string mark = GxContentWriteToString(form, [](GxContentWriterBase& w) { w.WriteGxU64("mark", 0xC0FFEE); });
            GxBinBuffer alone, marked;
            GxContentFillBuffer(alone, step);
            GxContentFillBuffer(marked, step + mark);
            auto r = MakeReaderFor(form, alone);
            int skips = 0;
            // Skips until the step's own bytes are used up. The cap of 100 stops a skip that
            // succeeds without moving.
            while (!r->IsEnd() && skips < 100) {
                ASSERT_TRUE(r->SkipValue());
                ++skips;
            }
            EXPECT_EQ(r->GetErrorCount(), 0);
            auto m = MakeReaderFor(form, marked);
            // Exactly that many skips must land on the marker: one too few or one too many would
            // make the marker read fail.
            for (int i = 0; i < skips; ++i) ASSERT_TRUE(m->SkipValue());
            EXPECT_EQ(m->ReadGxU64Value("mark"), 0xC0FFEEu);
            EXPECT_TRUE(m->IsEnd());
            EXPECT_EQ(m->GetErrorCount(), 0);
        }
    }
}

TEST(ContentRoundTrip, GeometryLayoutGolden)
{
    // The three golden records follow each other with no header in between.
    std::string bin = GxContentWriteToString(GxContentForm::Binary, [](GxContentWriterBase& w) {
        w.WriteGxVector3("v", GxVector3(1, -2, 0.5f, 7));
        w.WriteGxRect("r", GxRect(1, 2, 3, -1));
        w.WriteGxPoint2("p", GxPoint2(-2, 258));
    });
    // Vector3 takes 12 bytes after code 0x0D, three floats, so the written 7 is not stored. The
    // Rect's -1 is FF FF FF FF. The Point2's -2 is FF FF FF FE, and 258 is 0x0102, stored
    // big-endian as 0 0 1 2.
    EXPECT_EQ(bin, Bytes({0x0D, 0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0,  //
                          0x12, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFF,  //
                          0x32, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 1, 2}));
    GxMatrix m;
    // Only these two elements differ from the default matrix, which the golden text shows to be
    // the identity.
    m.m[3][0] = 10;
    m.m[0][1] = -0.5f;
    std::string txt = GxContentWriteToString(GxContentForm::Text, [&](GxContentWriterBase& w) {
        w.WriteGxMatrix("m_World", m);
        w.WriteGxFColor("c", GxFColor(1, 0.5f, 0, 0.25f));
        w.WriteGxPoint3("p", GxPoint3(1, -2, 3));
        w.WriteGxVector2("v", GxVector2(0.1f, 2));
    });
    // One line per value: the code as two lowercase hex digits, the name, then the tab-separated
    // parts, floats with six decimals. Row by row, m[0][1] = -0.5 is the second number and m[3][0]
    // = 10 the thirteenth.
    EXPECT_EQ(txt,
              "11\tm_World\t1.000000\t-0.500000\t0.000000\t0.000000\t0.000000\t1.000000\t0.000000\t0.000000"
              "\t0.000000\t0.000000\t1.000000\t0.000000\t10.000000\t0.000000\t0.000000\t1.000000\n"
              "10\tc\t1.000000\t0.500000\t0.000000\t0.250000\n"
              "33\tp\t1\t-2\t3\n"
              "0c\tv\t0.100000\t2.000000\n");
    // The matrix goes row by row in the binary form too.
    std::string mb = GxContentWriteToString(GxContentForm::Binary, [&](GxContentWriterBase& w) { w.WriteGxMatrix("m", m); });
    // 1 code byte plus 16 floats of 4 bytes each gives 65.
    ASSERT_EQ(mb.size(), 65u);
    // The code is followed by m[0][0] and then m[0][1], so the first row comes first.
    EXPECT_EQ(mb.substr(0, 9), Bytes({0x11, 0x3F, 0x80, 0, 0, 0xBF, 0, 0, 0}));
    // Index 12 in row order is m[3][0], whose four bytes start at 1 + 12 * 4 = 49.
    EXPECT_EQ(mb.substr(1 + 48, 4), Bytes({0x41, 0x20, 0, 0}));
}

// The binary reader takes a stored GxVector4 as a quaternion, colour or GxVector3, and a stored
// GxVector3 as a GxVector4; the reads that follow stay in step.
TEST(ContentRoundTrip, BinaryCrossTypeAcceptance)
{
    std::string bin = GxContentWriteToString(GxContentForm::Binary, [](GxContentWriterBase& w) {
        w.WriteGxVector4("a", GxVector4(1, 2, 3, 4));
        w.WriteGxVector4("b", GxVector4(5, 6, 7, 8));
        w.WriteGxVector4("c", GxVector4(9, 10, 11, 12));
        w.WriteGxS32("n", 77);
        w.WriteGxVector3("d", GxVector3(13, 14, 15));
        w.WriteGxS32("n", 78);
    });
    GxBinBuffer b;
    GxContentFillBuffer(b, bin);
    GxContentBinaryReader r(b);
    EXPECT_EQ(r.ReadGxQuatValue("a"), GxQuat(1, 2, 3, 4));
    EXPECT_EQ(r.ReadGxFColorValue("b"), GxFColor(5, 6, 7, 8));
    GxVector3 v3(0, 0, 0, 42);
    // From a stored GxVector4 the GxVector3 takes the first three floats and sets w to 0,
    // replacing the preset 42.
    EXPECT_TRUE(r.ReadGxVector3("c", v3));
    EXPECT_EQ(v3, GxVector3(9, 10, 11));
    EXPECT_EQ(v3.w, 0.0f);
    // Reading 77 right after the GxVector3 shows that the whole stored 16 bytes were passed.
    EXPECT_EQ(r.ReadGxS32Value("n"), 77);
    GxVector4 v4(0, 0, 0, 42);
    // From a stored GxVector3 the GxVector4 takes three floats and keeps its own w of 42.
    EXPECT_TRUE(r.ReadGxVector4("d", v4));
    EXPECT_EQ(v4, GxVector4(13, 14, 15, 42));
    // Reading 78 next shows that the reader moved by the stored size of 12 bytes, not by a
    // GxVector4's 16.
    EXPECT_EQ(r.ReadGxS32Value("n"), 78);
    EXPECT_EQ(r.GetErrorCount(), 0);

    // The text form accepts each operation's own code only.
    std::string txt = GxContentWriteToString(GxContentForm::Text, [](GxContentWriterBase& w) {
        w.WriteGxVector4("a", GxVector4(1, 2, 3, 4));
        w.WriteGxVector3("b", GxVector3(5, 6, 7));
    });
    GxBinBuffer t;
    GxContentFillBuffer(t, txt);
    GxContentLogCapture log;
    GxContentTextReader tr(t);
    GxQuat q(9, 9, 9, 9);
    // The text reader refuses a stored GxVector4 as a quaternion, leaves q unchanged, and names
    // the line in its log message.
    EXPECT_FALSE(tr.ReadGxQuat("a", q));
    EXPECT_EQ(q, GxQuat(9, 9, 9, 9));
    GxVector3 w(0, 0, 0, 42);
    EXPECT_TRUE(tr.ReadGxVector3("b", w));
    EXPECT_EQ(w.w, 42.0f);  // the text form leaves the fourth float alone
    EXPECT_EQ(log.Joined(), "GxContentTextReader/ValueType Isn't VALTYPE_GxQuat Line=1\n");
}

TEST(ContentRoundTrip, GeometryDefaultsOnFailure)
{
    for (GxContentForm form : {GxContentForm::Binary, GxContentForm::Text}) {
        std::string bytes = GxContentWriteToString(form, [](GxContentWriterBase& w) {
            // Eleven S8 values, one for each geometric read below; every read fails on one of
            // them, giving 11 errors.
            for (int i = 0; i < 11; ++i) w.WriteGxS8("x", 1);
        });
        GxBinBuffer b;
        GxContentFillBuffer(b, bytes);
        GxContentLogCapture log;
        auto r = MakeReaderFor(form, b);
        EXPECT_EQ(r->ReadGxVector2Value("x"), GxVector2(0, 0));
        GxVector3 v3 = r->ReadGxVector3Value("x");
        EXPECT_EQ(v3, GxVector3(0, 0, 0));
        EXPECT_EQ(v3.w, 0.0f);
        EXPECT_EQ(r->ReadGxVector4Value("x"), GxVector4(0, 0, 0, 0));
        // On failure a quaternion defaults to (0, 0, 0, 1) and a colour to (1, 1, 1, 1), not to
        // zeros.
        EXPECT_EQ(r->ReadGxQuatValue("x"), GxQuat(0, 0, 0, 1));
        EXPECT_EQ(r->ReadGxFColorValue("x"), GxFColor(1, 1, 1, 1));
        EXPECT_EQ(r->ReadGxMatrixValue("x"), GxMatrix());
        EXPECT_EQ(r->ReadGxRectValue("x"), GxRect());
        EXPECT_EQ(r->ReadGxFRectValue("x"), GxFRect());
        EXPECT_EQ(r->ReadGxPoint2Value("x"), GxPoint2());
        EXPECT_EQ(r->ReadGxPoint3Value("x"), GxPoint3());
        EXPECT_EQ(r->ReadGxPoint4Value("x"), GxPoint4());
        EXPECT_EQ(r->GetErrorCount(), 11);
    }
}

}  // namespace
