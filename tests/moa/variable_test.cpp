// Script values: conversions, array growth, copies.
#include <limits>

#include <cstdio>
#include <sys/stat.h>

#include "core/GxContentReader.h"
#include "core/GxContentTextReader.h"
#include "platform/os/GxTermination.h"
#include "tests/moa/moa_value_test_util.h"
#include "tests/support/GxContentFixture.h"

using namespace moatest;
using VT = GxMoaValueType;

namespace {

// These are the saturation results: text and floats beyond the 64-bit or 32-bit range convert to
// these limits.
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();
const double kInf = std::numeric_limits<double>::infinity();

// One conversion case: a value and what GetInt64, GetInt, GetFloat and GetString must return for
// it.
struct ConvRow
{
    const char* name;
    GxMoaVariable value;
    int64_t i64;
    int32_t i32;
    double f;
    std::u16string text;
};

// An Int gives GetInt its low 32 bits without saturating: 5000000000 minus 2^32 is 705032704,
// int64 min gives 0 and int64 max gives -1. A Float truncates toward zero and saturates in both
// widths, so 3e9 gives kI32Max, and its text has six decimals. An array converts as its size,
// while Null and Opcode give 0 and an empty text.
TEST(GxMoaVariable, ConversionTable)
{
    // Text is read as blanks, then an optional sign right before the digits, then decimal digits
    // only, so "0x10" and "- 5" give 0; the integer forms stop at the first non-digit, while
    // GetFloat also takes a fraction and an exponent, so "1e3" is 1 as an integer and 1000.0 as a
    // float; out-of-range text saturates, "5000000000" giving 5000000000 and kI32Max.
    const ConvRow rows[] = {
        // Text: decimal prefix, blanks first, no hexadecimal.
        {"12abc", S(u"12abc"), 12, 12, 12.0, u"12abc"},
        {"empty", S(u""), 0, 0, 0.0, u""},
        {"abc", S(u"abc"), 0, 0, 0.0, u"abc"},
        {"space 42", S(u" 42"), 42, 42, 42.0, u" 42"},
        {"blanks 7", S(u"\t\r\n\v\f 7"), 7, 7, 7.0, u"\t\r\n\v\f 7"},
        {"1e3", S(u"1e3"), 1, 1, 1000.0, u"1e3"},
        {"-7.9", S(u"-7.9"), -7, -7, -7.9, u"-7.9"},
        {"+15", S(u"+15"), 15, 15, 15.0, u"+15"},
        {"sign space", S(u"- 5"), 0, 0, 0.0, u"- 5"},
        {"0x10", S(u"0x10"), 0, 0, 0.0, u"0x10"},
        {"10 digits", S(u"1234567890"), 1234567890, 1234567890, 1234567890.0, u"1234567890"},
        {"10 digits over int32", S(u"5000000000"), 5000000000LL, kI32Max, 5e9, u"5000000000"},
        {"negative over int32", S(u"-5000000000"), -5000000000LL, kI32Min, -5e9, u"-5000000000"},
        {"int32 max", S(u"2147483647"), 2147483647, kI32Max, 2147483647.0, u"2147483647"},
        {"int32 min", S(u"-2147483648"), -2147483648LL, kI32Min, -2147483648.0, u"-2147483648"},
        {"int32 max + 1", S(u"2147483648"), 2147483648LL, kI32Max, 2147483648.0, u"2147483648"},
        {"int64 max", S(u"9223372036854775807"), kI64Max, kI32Max, 9223372036854775807.0, u"9223372036854775807"},
        {"int64 min", S(u"-9223372036854775808"), kI64Min, kI32Min, -9223372036854775808.0,
         u"-9223372036854775808"},
        {"int64 max + 1", S(u"9223372036854775808"), kI64Max, kI32Max, 9223372036854775808.0,
         u"9223372036854775808"},
        {"20 digits", S(u"99999999999999999999"), kI64Max, kI32Max, 1e20, u"99999999999999999999"},
        {"-20 digits", S(u"-99999999999999999999"), kI64Min, kI32Min, -1e20, u"-99999999999999999999"},
        {".5", S(u".5"), 0, 0, 0.5, u".5"},
        {"5.", S(u"5."), 5, 5, 5.0, u"5."},
        {"1e without digits", S(u"1e+x"), 1, 1, 1.0, u"1e+x"},
        {"2.5E-1x", S(u"2.5E-1x"), 2, 2, 0.25, u"2.5E-1x"},
        {"inf is no number", S(u"inf"), 0, 0, 0.0, u"inf"},
        {"nan is no number", S(u"nan"), 0, 0, 0.0, u"nan"},
        {"1e400", S(u"1e400"), 1, 1, kInf, u"1e400"},
        {"-1e400", S(u"-1e400"), -1, -1, -kInf, u"-1e400"},
        {"1e-400", S(u"1e-400"), 1, 1, 0.0, u"1e-400"},
        {"full-width digits", S(u"１２"), 0, 0, 0.0, u"１２"},
        // Int: low 32 bits for GetInt.
        {"Int 5000000000", I(5000000000LL), 5000000000LL, 705032704, 5e9, u"5000000000"},
        {"Int -15", I(-15), -15, -15, -15.0, u"-15"},
        {"Int 0", I(0), 0, 0, 0.0, u"0"},
        {"Int min", I(kI64Min), kI64Min, 0, -9223372036854775808.0, u"-9223372036854775808"},
        {"Int max", I(kI64Max), kI64Max, -1, 9223372036854775807.0, u"9223372036854775807"},
        // Float: truncation toward zero, saturated; "%f" text.
        {"Float 2.75", F(2.75), 2, 2, 2.75, u"2.750000"},
        {"Float -2.75", F(-2.75), -2, -2, -2.75, u"-2.750000"},
        {"Float 1.5", F(1.5), 1, 1, 1.5, u"1.500000"},
        {"Float -0.25", F(-0.25), 0, 0, -0.25, u"-0.250000"},
        {"Float 3", F(3.0), 3, 3, 3.0, u"3.000000"},
        {"Float -0.0", F(-0.0), 0, 0, -0.0, u"-0.000000"},
        {"Float rounds", F(9.5367431640625e-07), 0, 0, 9.5367431640625e-07, u"0.000001"},
        {"Float 3e9", F(3e9), 3000000000LL, kI32Max, 3e9, u"3000000000.000000"},
        {"Float -3e9", F(-3e9), -3000000000LL, kI32Min, -3e9, u"-3000000000.000000"},
        {"Float 2^100", F(1267650600228229401496703205376.0), kI64Max, kI32Max, 1267650600228229401496703205376.0,
         u"1267650600228229401496703205376.000000"},
        {"Float -1e30", F(-1e30), kI64Min, kI32Min, -1e30, u"-1000000000000000019884624838656.000000"},
        {"Float 2^63", F(9223372036854775808.0), kI64Max, kI32Max, 9223372036854775808.0,
         u"9223372036854775808.000000"},
        {"Float -2^63", F(-9223372036854775808.0), kI64Min, kI32Min, -9223372036854775808.0,
         u"-9223372036854775808.000000"},
        {"Float inf", F(kInf), kI64Max, kI32Max, kInf, u"inf"},
        {"Float -inf", F(-kInf), kI64Min, kI32Min, -kInf, u"-inf"},
        // Other types.
        {"Array of 3", An(3), 3, 3, 3.0, u"3"},
        {"empty Array", An(0), 0, 0, 0.0, u"0"},
        {"Null", N(), 0, 0, 0.0, u""},
        {"Opcode", Op(12), 0, 0, 0.0, u""},
    };
    // Each row is converted in every way, and Describe is compared before and after, so a
    // conversion that rewrote the value would show.
    for (const ConvRow& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string before = Describe(r.value);
        EXPECT_EQ(r.value.GetInt64(), r.i64);
        EXPECT_EQ(r.value.GetInt(), r.i32);
        // The values are compared through Bits rather than as doubles, so 0.0 cannot pass for the
        // -0.0 rows.
        EXPECT_EQ(Bits(r.value.GetFloat()), Bits(r.f)) << r.value.GetFloat() << " vs " << r.f;
        EXPECT_EQ(GxWideToUtf8(r.value.GetString()), GxWideToUtf8(r.text));
        EXPECT_EQ(Describe(r.value), before) << "a conversion changed the value";
    }
}

TEST(GxMoaVariable, NaNConvertsToZeroAndKeepsItsText)
{
    GxMoaVariable v = F(std::numeric_limits<double>::quiet_NaN());
    // NaN does not saturate the way the infinities do: both integer forms give 0, while the float
    // stays NaN and the text is "nan".
    EXPECT_EQ(v.GetInt64(), 0);
    EXPECT_EQ(v.GetInt(), 0);
    EXPECT_TRUE(std::isnan(v.GetFloat()));
    EXPECT_EQ(v.GetString(), u"nan");
}

TEST(GxMoaVariable, HugeFloatsFormatWhole)
{
    // The widest double has 309 integer digits; none of them may be cut.
    GxMoaVariable v = F(std::numeric_limits<double>::max());
    std::u16string t = v.GetString();
    // The largest double with six decimals is 309 integer digits, a point and six zeros, 316
    // units; the negative one adds a sign for 317.
    ASSERT_EQ(t.size(), 309u + 7u);
    EXPECT_EQ(t.substr(0, 17), u"17976931348623157");
    EXPECT_EQ(t.substr(309), u".000000");
    EXPECT_EQ(F(-std::numeric_limits<double>::max()).GetStringLength(), 317);
    // Around 1e62, where a 70-unit buffer would overflow.
    EXPECT_EQ(F(1e62).GetStringLength(), 63 + 7);
    EXPECT_EQ(F(-1e62).GetStringLength(), 64 + 7);
    // The smallest subnormal is 0 to six places.
    EXPECT_EQ(F(std::numeric_limits<double>::denorm_min()).GetString(), u"0.000000");
}

TEST(GxMoaVariable, LongDigitRunsParse)
{
    // 5000 nines saturate the integer forms and overflow the float to infinity.
    std::u16string many(5000, u'9');
    EXPECT_EQ(S(many).GetInt64(), kI64Max);
    EXPECT_EQ(S(u"-" + many).GetInt(), kI32Min);
    EXPECT_EQ(S(many).GetFloat(), kInf);
    // With 400 zeros before the 1, the number is below the smallest subnormal and reads as +0.0,
    // compared by bits to rule out -0.0.
    std::u16string tiny = u"0." + std::u16string(400, u'0') + u"1";
    EXPECT_EQ(Bits(S(tiny).GetFloat()), Bits(0.0));
    // "0." then 300 zeros then "1" is 1e-301, and e301 brings it to exactly 1.0, so the digit run
    // must not be cut short before the exponent is applied.
    std::u16string exact = u"0." + std::u16string(300, u'0') + u"1e301";
    EXPECT_EQ(S(exact).GetFloat(), 1.0);
}

TEST(GxMoaVariable, StringLength)
{
    // GetStringLength counts the UTF-16 units of the text GetString gives: "-15" is 3, "1.000000"
    // is 8, an array of 12 gives "12", which is 2, and a character outside the basic plane takes
    // two units.
    EXPECT_EQ(S(u"abc").GetStringLength(), 3);
    EXPECT_EQ(S(u"\U0001D11E").GetStringLength(), 2);  // UTF-16 units
    EXPECT_EQ(I(-15).GetStringLength(), 3);
    EXPECT_EQ(F(1.0).GetStringLength(), 8);
    EXPECT_EQ(An(12).GetStringLength(), 2);
    EXPECT_EQ(N().GetStringLength(), 0);
    EXPECT_EQ(Op(3).GetStringLength(), 0);
}

TEST(GxMoaVariable, SettersReplaceTypeAndPayload)
{
    GxMoaVariable v;
    EXPECT_EQ(v.GetValueType(), VT::Null);
    // These codes are the type words of the stored form: 254 Null, 25 Str, 7 Int, 39 Array, 10
    // Float and 253 Opcode, as in the fixed binary bytes further down.
    EXPECT_EQ(v.GetValueTypeCode(), 254);
    v.SetString(u"text");
    EXPECT_EQ(v.GetValueTypeCode(), 25);
    v.SetInt64(-3);
    EXPECT_EQ(v.GetValueTypeCode(), 7);
    EXPECT_EQ(v.GetInt64(), -3);
    v.MakeArray(2);
    EXPECT_EQ(v.GetValueTypeCode(), 39);
    v.SetFloat(0.5);
    EXPECT_EQ(v.GetValueTypeCode(), 10);
    v.SetOpcode(-5);
    EXPECT_EQ(v.GetValueTypeCode(), 253);
    EXPECT_EQ(v.GetOpcode(), -5);
    // A null text pointer gives an empty Str, not Null.
    v.SetString(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(v.GetValueType(), VT::Str);
    EXPECT_EQ(v.GetString(), u"");
    // A text ends at its first NUL, as it does when stored.
    v.SetString(std::u16string_view(u"a\0b", 3));
    EXPECT_EQ(v.GetString(), u"a");
    // Setting a value from its own text.
    v.SetString(u"self");
    // The view points into v's own text, so this checks that the new text is taken from the view
    // before the old text is released.
    v.SetString(v.GetStringView());
    EXPECT_EQ(v.GetString(), u"self");
    v.SetNull();
    EXPECT_EQ(v.GetValueType(), VT::Null);
}

// GetElement and SetArraySize, each row starting from a fresh value.
TEST(GxMoaVariable, ElementAndSizeTable)
{
    // op picks the call; ok says whether GetElement returned an element or the size was accepted;
    // after is Describe of the value afterwards.
    struct Row
    {
        const char* name;
        GxMoaVariable start;
        int op;  // 0 GetElement, 1 SetArraySize, 2 MakeArray
        int32_t arg;
        bool ok;  // element returned / size accepted
        std::string after;
    };
    // GetElement past the end grows the array to index + 1 with Nulls, and -1 returns the value
    // itself whatever its type; other negatives, index 0 on a non-array and indexes at the limit
    // return null and change nothing. SetArraySize keeps the leading elements, pads with Null and
    // turns a non-array into Nulls, while MakeArray discards the old content.
    const Row rows[] = {
        {"grow to index 5", A({I(1), I(2)}), 0, 5, true, "[Int(1),Int(2),Null,Null,Null,Null]"},
        {"inside, no growth", A({I(1), I(2), I(3)}), 0, 1, true, "[Int(1),Int(2),Int(3)]"},
        {"at the end", A({I(1)}), 0, 1, true, "[Int(1),Null]"},
        {"-1 on Int", I(4), 0, -1, true, "Int(4)"},
        {"-2 on Array", A({I(1)}), 0, -2, false, "[Int(1)]"},
        {"0 on Int", I(4), 0, 0, false, "Int(4)"},
        {"0 on Str", S(u"ab"), 0, 0, false, "Str(ab)"},
        {"0 on Null", N(), 0, 0, false, "Null"},
        {"past the limit", A({I(1)}), 0, kGxBoundScriptArrayElements, false, "[Int(1)]"},
        {"int32 max", A({I(1)}), 0, kI32Max, false, "[Int(1)]"},
        {"shrink to 1", A({I(1), S(u"x"), An(2)}), 1, 1, true, "[Int(1)]"},
        {"shrink to 0", A({I(1)}), 1, 0, true, "[]"},
        {"grow to 3", A({I(7)}), 1, 3, true, "[Int(7),Null,Null]"},
        {"size on Str", S(u"abc"), 1, 1, true, "[Null]"},
        {"size on Int", I(9), 1, 2, true, "[Null,Null]"},
        {"negative size", A({I(1)}), 1, -1, false, "[Int(1)]"},
        {"negative size on Int", I(9), 1, -1, false, "Int(9)"},
        {"size past the limit", A({I(1)}), 1, kGxBoundScriptArrayElements + 1, false, "[Int(1)]"},
        {"make on Array", A({I(1)}), 2, 2, true, "[Null,Null]"},
        {"make negative", S(u"s"), 2, -5, false, "Str(s)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LogCapture log;
        GxMoaVariable v(r.start);
        const uint32_t refusals = GxMoaGetValueRefusalCount();
        bool ok;
        if (r.op == 0) {
            GxMoaVariable* e = v.GetElement(r.arg);
            ok = e != nullptr;
            if (r.arg == -1) {
                EXPECT_EQ(e, &v);
            } else if (e) {
                // A repeated call must return the same pointer, the element now at that index,
                // without growing again.
                EXPECT_EQ(e, v.GetElement(r.arg)) << "not the element at that index";
            }
        } else if (r.op == 1) {
            ok = v.SetArraySize(r.arg);
        } else {
            ok = v.MakeArray(r.arg);
        }
        EXPECT_EQ(ok, r.ok);
        EXPECT_EQ(Describe(v), r.after);
        // Refused sizes are recorded for the caller to report (not logged here); growth within
        // the limit and plain misses are not refusals.
        const bool refusedSize = !r.ok && (r.op != 0 || r.arg >= kGxBoundScriptArrayElements);
        EXPECT_EQ(GxMoaGetValueRefusalCount() != refusals, refusedSize);
        if (refusedSize) {
            EXPECT_EQ(GxMoaGetLastValueRefusal().bound, GxMoaValueBound::ArraySize);
        }
        // The value itself writes no log line when it refuses.
        EXPECT_FALSE(log.Has("GxMoaVariable")) << (log.lines.empty() ? "" : log.lines[0]);
    }
}

TEST(GxMoaVariable, ArrayGrowsToTheLimitExactly)
{
    GxMoaVariable v = An(1);
    // Growing a one-element array up to index limit - 1 gives exactly the limit, one more than the
    // index.
    ASSERT_NE(v.GetElement(kGxBoundScriptArrayElements - 1), nullptr);
    EXPECT_EQ(v.GetArraySize(), kGxBoundScriptArrayElements);
    EXPECT_EQ(v.GetElement(0)->GetInt64(), 0);
}

TEST(GxMoaVariable, DeepCopyOfNestedArrays)
{
    GxMoaVariable inner = A({I(1), S(u"two")});
    GxMoaVariable outer = A({inner, A({inner, F(2.5)}), S(u"tail")});
    const std::string original = Describe(outer);

    // A copy edited two and three levels down must leave outer as it was, so nested arrays are not
    // shared.
    GxMoaVariable copy(outer);
    EXPECT_EQ(Describe(copy), original);
    copy.GetElement(0)->GetElement(1)->SetString(u"changed");
    copy.GetElement(1)->GetElement(0)->GetElement(0)->SetInt64(99);
    copy.GetElement(2)->SetArraySize(4);
    EXPECT_EQ(Describe(outer), original);

    GxMoaVariable assigned;
    assigned.Assign(outer);
    // Changing the source after Assign must not reach the assigned value.
    outer.GetElement(1)->GetElement(1)->SetFloat(-1.0);
    EXPECT_EQ(Describe(assigned), original);

    // Copies of each plain type keep type and payload.
    for (const GxMoaVariable& v : {I(-4), F(-0.0), S(u"s"), N(), Op(17)}) {
        GxMoaVariable c;
        c = v;
        EXPECT_EQ(Describe(c), Describe(v));
    }
}

TEST(GxMoaVariable, AssignFromItselfOrItsOwnElement)
{
    GxMoaVariable v = A({A({I(1), I(2)}), S(u"x")});
    // Assigning a value to itself leaves it as it was.
    v.Assign(v);
    EXPECT_EQ(Describe(v), "[[Int(1),Int(2)],Str(x)]");
    v.Assign(*v.GetElement(0));  // the source dies with the old content
    EXPECT_EQ(Describe(v), "[Int(1),Int(2)]");
    // The same holds for operator=, where the source is an Int element inside the array being
    // replaced.
    v = *v.GetElement(1);
    EXPECT_EQ(Describe(v), "Int(2)");

    GxMoaVariable w = A({S(u"inner"), I(3)});
    // Moving out of its own element leaves the element's text, not Null and not the old array.
    w = std::move(*w.GetElement(0));
    EXPECT_EQ(Describe(w), "Str(inner)");

    GxMoaVariable moved = A({I(5)});
    GxMoaVariable target(std::move(moved));
    EXPECT_EQ(Describe(target), "[Int(5)]");
    // A moved-from value is left Null.
    EXPECT_EQ(moved.GetValueType(), VT::Null);
}

// ---- stored form ----

std::string WriteValue(GxContentForm form, const GxMoaVariable& v, bool* ok = nullptr)
{
    // ok, when given, receives Write's result, which the failing-stream check reads.
    return GxContentWriteToString(form, [&](GxContentWriterBase& w) {
        const bool r = v.Write(w);
        if (ok) *ok = r;
    });
}

// Reads one value from bytes of the given form; the value starts as start.
bool ReadValue(GxContentForm form, const std::string& bytes, GxMoaVariable& out, int* errors = nullptr)
{
    // The form picks the reader; out is read in place, so what it held before shows what a failed
    // read keeps or clears, and errors receives the reader's error count.
    GxBinBuffer buffer;
    GxContentFillBuffer(buffer, bytes);
    std::unique_ptr<GxContentReaderBase> r;
    if (form == GxContentForm::Binary) r = std::make_unique<GxContentBinaryReader>(buffer);
    else r = std::make_unique<GxContentTextReader>(buffer);
    const bool ok = out.Read(*r);
    if (errors) *errors = r->GetErrorCount();
    return ok;
}

// A RefVar only ever comes from a stream.
GxMoaVariable MakeRefVar(std::u16string_view text)
{
    // Type code 250 followed by a text; reading it gives a RefVar holding that text, which then
    // round-trips like the other types.
    std::string bytes = GxContentWriteToString(GxContentForm::Binary, [&](GxContentWriterBase& w) {
        w.WriteGxU32Alt("m_ValueType", 250);
        w.WriteGxStringStdW("m_Str", std::u16string(text));
    });
    GxMoaVariable v;
    EXPECT_TRUE(ReadValue(GxContentForm::Binary, bytes, v));
    return v;
}

GxMoaVariable UnknownCode(uint32_t code)
{
    // Only the code 99, with no payload: the read succeeds and the value keeps code 99, so an
    // unknown code survives being written and read again.
    std::string bytes = GxContentWriteToString(GxContentForm::Binary,
                                               [&](GxContentWriterBase& w) { w.WriteGxU32Alt("m_ValueType", code); });
    GxMoaVariable v;
    EXPECT_TRUE(ReadValue(GxContentForm::Binary, bytes, v));
    return v;
}

TEST(GxMoaVariableStream, RoundTripOfEveryTypeInBothForms)
{
    // The values reach each type's edges: integer extremes, both zeros, NaNs that differ in sign
    // and payload bits, a subnormal, texts with multi-byte and escaped characters, nested and
    // empty arrays, RefVars and an unknown code.
    const GxMoaVariable values[] = {
        I(0), I(-1), I(kI64Min), I(kI64Max),
        F(1.5), F(-0.0), F(0.0),
        F(FromBits(0x7FF8000000000000ULL)),  // quiet NaN
        F(FromBits(0xFFF8000000000000ULL)),  // negative quiet NaN
        F(FromBits(0x7FF0000000000001ULL)),  // signalling NaN
        F(FromBits(0x7FF8DEADBEEF0001ULL)),  // NaN with a payload
        F(std::numeric_limits<double>::infinity()), F(std::numeric_limits<double>::denorm_min()),
        F(-std::numeric_limits<double>::max()),
        S(u""), S(u"plain"), S(u"日本語の文"), S(u"\U0001D11E surrogate pair"), S(u"quote\" back\\ nl\n tab\t"),
        N(), Op(0), Op(51), Op(-5),
        An(0), An(3),
        A({A({I(1), A({S(u"deep"), F(-0.0)})}), N(), Op(7), S(u"x"), A({})}),
        MakeRefVar(u"ref name"), A({MakeRefVar(u"inside")}),
        UnknownCode(99),
    };
    for (GxContentForm form : {GxContentForm::Binary, GxContentForm::Text}) {
        for (const GxMoaVariable& v : values) {
            SCOPED_TRACE(std::string(form == GxContentForm::Binary ? "binary " : "text ") + Describe(v));
            bool wrote = false;
            std::string bytes = WriteValue(form, v, &wrote);
            EXPECT_TRUE(wrote);
            // The target starts as a Str, so every type's read has to replace it completely and
            // leave no reader error.
            GxMoaVariable back = S(u"old content");
            int errors = -1;
            EXPECT_TRUE(ReadValue(form, bytes, back, &errors));
            EXPECT_EQ(errors, 0);
            EXPECT_EQ(Describe(back), Describe(v));
            EXPECT_EQ(back.GetValueTypeCode(), v.GetValueTypeCode());
        }
    }
    EXPECT_EQ(MakeRefVar(u"r").GetValueType(), VT::RefVar);
    EXPECT_EQ(UnknownCode(99).GetValueTypeCode(), 99);
}

TEST(GxMoaVariableStream, BinaryBytesAreFixed)
{
    // Code byte, then the payload big-endian; strings as UTF-8 with a count and a terminator.
    const std::string want = std::string("\x06\x00\x00\x00\x27", 5) +                 // m_ValueType 39
                             std::string("\x05\x00\x00\x00\x04", 5) +                 // m_ArraySize 4
                             std::string("\x06\x00\x00\x00\x0A", 5) +                 // Float
                             std::string("\x07\x80\x00\x00\x00\x00\x00\x00\x00", 9) +  // -0.0's bits
                             std::string("\x06\x00\x00\x00\x19", 5) +                 // Str
                             std::string("\x1A\x00\x00\x00\x03\xE3\x81\x82\x00", 9) +  // "あ"
                             std::string("\x06\x00\x00\x00\xFD", 5) +                 // Opcode
                             std::string("\x07\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFE", 9) +  // -2
                             std::string("\x06\x00\x00\x00\xFE", 5);                  // Null
    // An array of four elements: first the array's type and size, then each element's type and
    // payload; -0.0 is stored as its bits, so its sign survives.
    EXPECT_EQ(WriteValue(GxContentForm::Binary, A({F(-0.0), S(u"あ"), Op(-2), N()})), want);
}

TEST(GxMoaVariableStream, TextFormNamesTheFields)
{
    std::string text = WriteValue(GxContentForm::Text, A({I(3), F(2.0), S(u"s"), Op(1)}));
    // The text form labels each field, so every key used by Array, Int, Float, Str and Opcode must
    // appear.
    for (const char* key : {"m_ValueType", "m_ArraySize", "m_IntOfFloat", "m_Str", "m_Int"})
        EXPECT_NE(text.find(key), std::string::npos) << key << " in " << text;
}

TEST(GxMoaVariableStream, FailedReadsKeepWhatWasRead)
{
    const std::string full = WriteValue(GxContentForm::Binary, A({I(1), S(u"second"), I(3)}));
    // Cut inside the second element's text.
    {
        GxContentLogCapture log;
        GxMoaVariable v = I(42);
        // The read fails, but v is already an array whose first element is intact; the size range
        // leaves open whether a slot for the broken second element is kept.
        EXPECT_FALSE(ReadValue(GxContentForm::Binary, full.substr(0, 30), v));
        ASSERT_EQ(v.GetValueType(), VT::Array);
        ASSERT_GE(v.GetArraySize(), 1);
        EXPECT_LE(v.GetArraySize(), 2);
        EXPECT_EQ(Describe(*v.GetElement(0)), "Int(1)");
        EXPECT_FALSE(log.Lines().empty());
    }
    // Nothing at all.
    {
        GxContentLogCapture log;
        GxMoaVariable v = S(u"gone");
        // An empty stream fails and leaves v Null rather than its old text.
        EXPECT_FALSE(ReadValue(GxContentForm::Binary, std::string(), v));
        EXPECT_EQ(Describe(v), "Null");
    }
    // The type stored with the wrong width.
    {
        GxContentLogCapture log;
        std::string bytes = GxContentWriteToString(GxContentForm::Binary, [](GxContentWriterBase& w) {
            // The type is written as a signed 32-bit field instead of the unsigned one, so the
            // read fails on it at once and leaves Null.
            w.WriteGxS32Alt("m_ValueType", 7);
            w.WriteGxS64("m_IntOfFloat", 5);
        });
        GxMoaVariable v = I(1);
        EXPECT_FALSE(ReadValue(GxContentForm::Binary, bytes, v));
        EXPECT_EQ(v.GetValueType(), VT::Null);
    }
    // The text form checks names.
    {
        GxContentLogCapture log;
        std::string bytes = GxContentWriteToString(GxContentForm::Text, [](GxContentWriterBase& w) {
            // The type is right but the payload sits under a key the text reader rejects, so v
            // ends as an Int whose value was never read, 0.
            w.WriteGxU32Alt("m_ValueType", 7);
            w.WriteGxS64("m_Int", 5);
        });
        GxMoaVariable v;
        EXPECT_FALSE(ReadValue(GxContentForm::Text, bytes, v));
        EXPECT_EQ(v.GetValueType(), VT::Int);
        EXPECT_EQ(v.GetInt64(), 0);
    }
}

TEST(GxMoaVariableStream, ArraySizesAreBoundedByLimitAndData)
{
    // Builds an array stream that announces count elements but holds only the given number of
    // Ints, so the announced size and the data can disagree.
    auto arrayOf = [](int32_t count, int elements) {
        return GxContentWriteToString(GxContentForm::Binary, [&](GxContentWriterBase& w) {
            w.WriteGxU32Alt("m_ValueType", 39);
            w.WriteGxS32Alt("m_ArraySize", count);
            for (int i = 0; i < elements; ++i) I(i).Write(w);
        });
    };
    struct Row
    {
        const char* name;
        int32_t count;
        int elements;
        bool ok;
        int size;
        const char* log;
    };
    // A count below 0 or past the limit is refused and logged before any element is read, leaving
    // an empty array. A count within the limit but with too little data fails on the data: size 3
    // from 2 stored elements shows the array grows as elements are read, the third slot made
    // before its read failed, not to the announced count.
    const Row rows[] = {
        {"exact", 2, 2, true, 2, nullptr},
        {"empty", 0, 0, true, 0, nullptr},
        {"negative", -1, 0, false, 0, "array size out of range"},
        {"past the limit", kGxBoundScriptArrayElements + 1, 1, false, 0, "array size out of range"},
        {"int32 max", std::numeric_limits<int32_t>::max(), 0, false, 0, "array size out of range"},
        {"more than the data", kGxBoundScriptArrayElements, 2, false, 3, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GxContentLogCapture log;
        GxMoaVariable v;
        EXPECT_EQ(ReadValue(GxContentForm::Binary, arrayOf(r.count, r.elements), v), r.ok);
        EXPECT_EQ(v.GetValueType(), VT::Array);
        EXPECT_EQ(v.GetArraySize(), r.size);
        if (r.log) {
            EXPECT_NE(log.Joined().find(r.log), std::string::npos) << log.Joined();
        }
        if (r.ok) {
            // A stream that is accepted logs nothing.
            EXPECT_TRUE(log.Lines().empty()) << log.Joined();
        }
    }
}

TEST(GxMoaVariableStream, NestingDepthIsBounded)
{
    // Writes depth one-element arrays, each inside the last, with the Int 7 at the bottom.
    auto nested = [](int depth) {
        return GxContentWriteToString(GxContentForm::Binary, [&](GxContentWriterBase& w) {
            for (int i = 0; i < depth; ++i) {
                w.WriteGxU32Alt("m_ValueType", 39);
                w.WriteGxS32Alt("m_ArraySize", 1);
            }
            I(7).Write(w);
        });
    };
    {
        GxMoaVariable v;
        // 1024 levels are accepted; walking element 0 down from the top must pass 1024 arrays
        // before reaching the 7.
        EXPECT_TRUE(ReadValue(GxContentForm::Binary, nested(1024), v));
        const GxMoaVariable* p = &v;
        int depth = 0;
        while (p->GetValueType() == VT::Array) {
            // GetElement is not const; index 0 exists at every level, so nothing grows.
            p = const_cast<GxMoaVariable*>(p)->GetElement(0);
            ++depth;
        }
        EXPECT_EQ(depth, 1024);
        EXPECT_EQ(p->GetInt64(), 7);
    }
    {
        GxContentLogCapture log;
        GxMoaVariable v;
        int errors = 0;
        // 100000 levels are refused, counted as a reader error and logged.
        EXPECT_FALSE(ReadValue(GxContentForm::Binary, nested(100000), v, &errors));
        EXPECT_GE(errors, 1);
        EXPECT_NE(log.Joined().find("nested too deeply"), std::string::npos);
    }
}

// A stored value is read under the bounds a script runs under: a text past its bound, or
// values past the total, are refused with one line, as a damaged file is.
TEST(GxMoaVariableStream, ReadKeepsTheValueBounds)
{
    // The byte count is taken before the scopes and compared after them, so every value made here
    // must give back its charge.
    const int64_t bytesBefore = GxMoaGetValueBytes();
    auto text = [](size_t length) {
        return GxContentWriteToString(GxContentForm::Binary, [&](GxContentWriterBase& w) {
            w.WriteGxU32Alt("m_ValueType", 25);
            w.WriteGxStringStdW("m_Str", std::u16string(length, u'y'));
        });
    };
    {
        GxMoaVariable v;
        // A text exactly at the bound is accepted whole.
        EXPECT_TRUE(ReadValue(GxContentForm::Binary, text(kGxBoundScriptTextUnits), v));
        EXPECT_EQ(v.GetStringLength(), kGxBoundScriptTextUnits);
    }
    {
        GxContentLogCapture log;
        GxMoaVariable v;
        int errors = 0;
        EXPECT_FALSE(ReadValue(GxContentForm::Binary, text(kGxBoundScriptTextUnits + 1), v, &errors));
        // One unit past the bound leaves v Null, with exactly one reader error.
        EXPECT_TRUE(v.IsNull());
        EXPECT_EQ(errors, 1) << "a loader judges the file by the reader's error count";
        EXPECT_NE(log.Joined().find("Error/GxMoaVariable Read: 文字列が長すぎます[16777217文字/上限16777216文字]"), std::string::npos)
            << log.Joined();
    }
    {
        // Fifteen full arrays held, then a stored array that does not fit beside them.
        std::vector<GxMoaVariable> held(15);
        // Fifteen full arrays are held so that a full array read next from the stream does not fit
        // in the total.
        for (GxMoaVariable& h : held) ASSERT_TRUE(h.MakeArray(kGxBoundScriptArrayElements));
        const std::string stored = GxContentWriteToString(GxContentForm::Binary, [&](GxContentWriterBase& w) {
            w.WriteGxU32Alt("m_ValueType", 39);
            w.WriteGxS32Alt("m_ArraySize", kGxBoundScriptArrayElements);
            for (int i = 0; i < kGxBoundScriptArrayElements; ++i) I(i).Write(w);
        });
        GxContentLogCapture log;
        GxMoaVariable v;
        int errors = 0;
        EXPECT_FALSE(ReadValue(GxContentForm::Binary, stored, v, &errors));
        EXPECT_GE(errors, 1);
        // The read stops partway, leaving the array short of its announced size, and the bytes
        // charged stay within the total.
        EXPECT_LT(v.GetArraySize(), kGxBoundScriptArrayElements);
        EXPECT_NE(log.Joined().find("Error/GxMoaVariable Read: スクリプトの値の合計が上限を超えます["), std::string::npos)
            << log.Joined();
        EXPECT_LE(GxMoaGetValueBytes() - bytesBefore, kGxBoundScriptTotalBytes);
    }
    EXPECT_EQ(GxMoaGetValueBytes(), bytesBefore);
}

TEST(GxMoaVariableStream, WriteReportsAFailingStream)
{
    struct stat st;
    // Where /dev/full is a character device every write to it fails for lack of space; elsewhere
    // the check is skipped.
    if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "/dev/full is not the full-disk device";
    FILE* f = fopen("/dev/full", "wb");
    ASSERT_NE(f, nullptr);
    // Unbuffered, so the failure comes from the writes inside Write and not later at fclose.
    setvbuf(f, nullptr, _IONBF, 0);
    bool ok;
    {
        GxContentLogCapture log;
        GxContentBinaryWriter w(f);
        ok = A({S(u"text"), I(1)}).Write(w);
    }
    fclose(f);
    EXPECT_FALSE(ok);
}

}  // namespace

// Letting go of a large array, as of a save's checked copy of a whole game, tells the quit
// watchdog that it goes on, a step every stretch of elements; a small one costs no step.
TEST(GxMoaVariable, ALargeArrayLetGoTellsTheQuitWatchdogItGoesOn)
{
    struct Case
    {
        int32_t elements;
        // Whether letting the array go must advance the quit step counter.
        bool steps;
    };
    for (const Case c : {Case{1000, false}, Case{200000, true}}) {
        SCOPED_TRACE(c.elements);
        {
            GxMoaVariable v;
            ASSERT_TRUE(v.MakeArray(c.elements));
            // Every seventh element gets a text, so the release has owned storage to free along
            // the way.
            for (int32_t i = 0; i < c.elements; i += 7) v.GetElement(i)->SetString(u"text");
            // The counter is read just around SetNull, so only the release is counted: 200000
            // elements must give at least 10 steps, and 1000 give none.
            const uint64_t before = GxGetQuitSteps();
            v.SetNull();
            const uint64_t steps = GxGetQuitSteps() - before;
            if (c.steps) {
                EXPECT_GE(steps, 10u);
            } else {
                EXPECT_EQ(steps, 0u);
            }
            EXPECT_EQ(v.GetValueType(), GxMoaValueType::Null);
        }
    }
}
