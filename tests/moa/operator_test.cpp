// Operators on script values: one table of (A, op, B) -> result over every rule, then the
// in-place forms, the unary operators and element assignment.
#include <limits>

#include "tests/moa/moa_value_test_util.h"

using namespace moatest;
using VT = GxMoaValueType;

namespace {

constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
// Each NaN row expects 0 from every comparison except "!=", which gives 1.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// kEps equals DBL_EPSILON and marks the tolerance the rows expect: a Float divisor of magnitude
// kEps or less gives Null while 4 * kEps divides, and Int 0 == Float kEps is 1 while 2 * kEps
// gives 0.
constexpr double kEps = 2.220446049250313e-16;

// Comparisons give Int 1 or 0, as the executor pushes them.
GxMoaVariable Apply(const std::string& op, const GxMoaVariable& a, const GxMoaVariable& b)
{
    // An op text with no branch fails the running test and yields Null.
    if (op == "+") return a + b;
    if (op == "-") return a - b;
    if (op == "*") return a * b;
    if (op == "/") return a / b;
    if (op == "%") return a % b;
    if (op == ":") return GxMoaConcat(a, b);
    if (op == "&") return a & b;
    if (op == "|") return a | b;
    if (op == "^") return a ^ b;
    if (op == "<<") return a << b;
    if (op == ">>") return a >> b;
    if (op == "==") return I(a == b);
    if (op == "!=") return I(a != b);
    if (op == "<") return I(a < b);
    if (op == ">") return I(a > b);
    if (op == "<=") return I(a <= b);
    if (op == ">=") return I(a >= b);
    ADD_FAILURE() << "unknown operator " << op;
    return N();
}

// The in-place form of op applied to a copy of a, or false when op has none.
bool ApplyInPlace(const std::string& op, GxMoaVariable& a, const GxMoaVariable& b)
{
    // Only the arithmetic operators and ":" have a compound form; bitwise, shift and comparison
    // ops return false, and CheckRows then skips the in-place check.
    if (op == "+") a += b;
    else if (op == "-") a -= b;
    else if (op == "*") a *= b;
    else if (op == "/") a /= b;
    else if (op == "%") a %= b;
    else if (op == ":") a.ConcatAssign(b);
    else return false;
    return true;
}

struct Row
{
    GxMoaVariable a;
    std::string op;
    GxMoaVariable b;
    GxMoaVariable want;  // compared by type and exact content
};

void CheckRows(const std::vector<Row>& rows)
{
    for (const Row& r : rows) {
        const std::string what = Describe(r.a) + " " + r.op + " " + Describe(r.b);
        SCOPED_TRACE(what);
        // Snapshots of both operands taken before the call catch a binary operator that writes
        // into an operand.
        const std::string beforeA = Describe(r.a);
        const std::string beforeB = Describe(r.b);
        GxMoaVariable got = Apply(r.op, r.a, r.b);
        EXPECT_EQ(Describe(got), Describe(r.want));
        EXPECT_EQ(Describe(r.a), beforeA) << "left operand changed";
        EXPECT_EQ(Describe(r.b), beforeB) << "right operand changed";
        // The in-place form runs on a copy, since r.a is const and the same want must hold for
        // both forms.
        GxMoaVariable inPlace(r.a);
        if (ApplyInPlace(r.op, inPlace, r.b)) {
            EXPECT_EQ(Describe(inPlace), Describe(r.want)) << "in-place form";
        }
    }
}

// Operands that are not numbers are read as numbers first: Str "12" gives 12 and "abc" gives 0, an
// Array gives its size (An(3) + 1 is 4), Null and Opcode give 0. A Str reads as Int beside an Int,
// so "1.5" + 1 is 2, but as Float beside a Float, so "1.5" + 1.0 is 2.5.
TEST(GxMoaOperator, Arithmetic)
{
    // Int division truncates toward zero and "%" takes the dividend's sign (-7 / 2 is -3, 7 % -2
    // is 1); kI64Min / -1 wraps to kI64Min and kI64Min % -1 is 0. A Float divisor of magnitude up
    // to kEps counts as zero, so 1e-17 and -0.0 give Null.
    CheckRows({
        // Result type: Float when either side is Float, else Int.
        {I(7), "/", I(2), I(3)},
        {F(7.0), "/", I(2), F(3.5)},
        {I(-7), "/", I(2), I(-3)},
        {I(7), "%", I(-2), I(1)},
        {I(-7), "%", I(2), I(-1)},
        {I(2), "+", I(3), I(5)},
        {I(2), "-", I(3), I(-1)},
        {I(6), "*", I(-7), I(-42)},
        {F(1.5), "+", I(1), F(2.5)},
        {I(1), "-", F(0.25), F(0.75)},
        {F(7.5), "%", F(2.0), F(1.5)},
        {F(-7.5), "%", I(2), F(-1.5)},
        {S(u"3"), "+", S(u"4"), I(7)},
        {S(u"12"), "+", I(1), I(13)},
        {S(u"abc"), "+", I(1), I(1)},
        {S(u"1.5"), "+", I(1), I(2)},
        {S(u"1.5"), "+", F(1.0), F(2.5)},
        {An(3), "+", I(1), I(4)},
        {An(3), "*", An(2), I(6)},
        {N(), "+", I(1), I(1)},
        {N(), "*", F(2.0), F(0.0)},
        {N(), "-", N(), I(0)},
        {Op(5), "+", I(1), I(1)},
        {I(7), "+", F(kNaN), F(kNaN)},
        // Integer arithmetic wraps around.
        {I(kI64Max), "+", I(1), I(kI64Min)},
        {I(kI64Min), "-", I(1), I(kI64Max)},
        {I(kI64Max), "*", I(2), I(-2)},
        {I(kI64Min), "/", I(-1), I(kI64Min)},
        {I(kI64Min), "%", I(-1), I(0)},
        {S(u"-9223372036854775808"), "/", S(u"-1"), I(kI64Min)},
        {I(kI64Min), "/", I(1), I(kI64Min)},
        {I(7), "%", I(-1), I(0)},
        // Division by zero gives Null.
        {I(5), "/", I(0), N()},
        {I(5), "%", I(0), N()},
        {I(5), "/", N(), N()},
        {I(5), "/", S(u"abc"), N()},
        {I(5), "%", An(0), N()},
        {F(5.0), "/", I(0), N()},
        {F(5.0), "/", F(1e-17), N()},
        {F(5.0), "/", F(-1e-17), N()},
        {F(5.0), "%", F(0.0), N()},
        {F(5.0), "/", F(-0.0), N()},
        {F(1.0), "/", F(kEps), N()},
        {F(1.0), "/", F(-kEps), N()},
        {F(1.0), "/", F(4 * kEps), F(1.0 / (4 * kEps))},
        {I(5), "/", F(0.5), F(10.0)},
        {I(5), "/", F(0.4), F(5 / 0.4)},
        {I(5), "%", F(0.5), F(0.0)},
        {I(0), "/", I(5), I(0)},
    });
}

// Concatenation turns each side into text: a Float with six decimals, so 1.5 : 2 joins "1.500000"
// and "2" into "1.5000002"; Null and Opcode add nothing and an Array adds its size.
TEST(GxMoaOperator, ConcatenationAndBits)
{
    // Bit operators truncate a Float toward zero first (7.9 & 3 uses 7, -1.5 ^ 0 uses -1). For
    // shifts, 257 keeps its low 8 bits as 1, so 1 << 257 is 2; 0x1FF and -1 keep 255, past 63,
    // giving 0; -8 >> 1 shifts in a zero bit, giving kI64Max - 3.
    CheckRows({
        {S(u"3"), ":", S(u"4"), S(u"34")},
        {I(1), ":", I(2), S(u"12")},
        {F(1.5), ":", I(2), S(u"1.5000002")},
        {S(u"a"), ":", N(), S(u"a")},
        {N(), ":", N(), S(u"")},
        {An(2), ":", S(u"x"), S(u"2x")},
        {Op(9), ":", I(-1), S(u"-1")},
        {S(u"日本"), ":", S(u"語"), S(u"日本語")},
        {S(u"+"), ":", S(u"3"), S(u"+3")},
        {I(6), "&", I(3), I(2)},
        {I(6), "|", I(3), I(7)},
        {I(6), "^", I(3), I(5)},
        {F(7.9), "&", I(3), I(3)},
        {S(u"12"), "|", I(1), I(13)},
        {I(-1), "&", I(255), I(255)},
        {N(), "|", An(4), I(4)},
        {F(-1.5), "^", I(0), I(-1)},
        // Shifts: low 8 bits of the count; 64 or more gives 0; ">>" is logical.
        {I(1), "<<", I(64), I(0)},
        {I(1), "<<", I(63), I(kI64Min)},
        {I(-1), ">>", I(63), I(1)},
        {I(-8), ">>", I(1), I(kI64Max - 3)},
        {I(1), "<<", I(-1), I(0)},
        {I(1), "<<", I(256), I(1)},
        {I(1), "<<", I(257), I(2)},
        {I(1), "<<", I(0x1FF), I(0)},
        {I(5), ">>", I(64), I(0)},
        {I(5), ">>", I(256 + 1), I(2)},
        {I(-1), ">>", I(0), I(-1)},
        {I(1), "<<", F(1.9), I(2)},
        {I(1), "<<", S(u"3"), I(8)},
        {F(2.5), "<<", I(1), I(4)},
        {S(u"x"), "<<", I(1), I(0)},
    });
}

// Int against Float is equal within kEps: 1 == 1.0000000000000002 gives 1, 1.0000000000000004 does
// not, and 0 against 2 * kEps does not. Float against Float is exact, so 0.1 + 0.2 differs from
// 0.3, while 0.0 equals -0.0.
TEST(GxMoaOperator, Equality)
{
    // Beside a Str the other side compares as its text: 3 equals "3" but 1 does not equal "01",
    // and 3.0 equals "3.000000" but not "3". Null equals 0, 0.0, -0.0, "" and Null but not 1, "0",
    // An(0) or an Opcode. Arrays of one size are equal whatever their elements.
    CheckRows({
        {F(0.1 + 0.2), "==", F(0.3), I(0)},
        {I(1), "==", F(1.0000000000000002), I(1)},
        {F(1.0000000000000002), "==", I(1), I(1)},
        {I(1), "==", F(1.0000000000000004), I(0)},
        {I(0), "==", F(kEps), I(1)},
        {I(0), "==", F(-kEps), I(1)},
        {I(0), "==", F(2 * kEps), I(0)},
        {I(1), "==", F(kNaN), I(0)},
        {I(3), "==", S(u"3"), I(1)},
        {S(u"01"), "==", I(1), I(0)},
        {S(u"3.000000"), "==", F(3.0), I(1)},
        {S(u"3"), "==", F(3.0), I(0)},
        {I(5), "==", I(5), I(1)},
        {I(5), "==", I(-5), I(0)},
        {F(2.5), "==", F(2.5), I(1)},
        {F(kNaN), "==", F(kNaN), I(0)},
        {F(kNaN), "!=", F(kNaN), I(1)},
        {F(0.0), "==", F(-0.0), I(1)},
        {S(u"abc"), "==", S(u"abc"), I(1)},
        {S(u"abc"), "==", S(u"ABC"), I(0)},
        {S(u"abc"), "!=", S(u"abd"), I(1)},
        {N(), "==", I(0), I(1)},
        {N(), "==", F(0.0), I(1)},
        {N(), "==", F(-0.0), I(1)},
        {N(), "==", S(u""), I(1)},
        {N(), "==", N(), I(1)},
        {N(), "!=", N(), I(0)},
        {N(), "==", I(1), I(0)},
        {N(), "==", S(u"0"), I(0)},
        {N(), "==", An(0), I(0)},
        {N(), "==", Op(0), I(0)},
        {I(0), "==", N(), I(1)},
        {S(u""), "==", N(), I(1)},
        {An(0), "==", N(), I(0)},
        {An(2), "==", An(2), I(1)},
        {A({I(1), I(2)}), "==", A({S(u"x"), N()}), I(1)},
        {An(2), "==", I(2), I(1)},
        {An(2), "==", S(u"2"), I(1)},
        {An(2), "!=", F(2.0), I(1)},
        {Op(1), "==", Op(2), I(1)},
        {Op(1), "==", S(u""), I(1)},
    });
}

// Null sorts below 1, "x" and an empty Array but above -1 and -0.5; against Null itself "<" and
// ">" give 0 while "<=" and ">=" give 1.
TEST(GxMoaOperator, Ordering)
{
    // 2^53 + 1 becomes 9007199254740992.0 as a double, so ">" gives 0 and ">=" gives 1. Strings
    // compare by unsigned UTF-16 unit: "Z" and "B" sort before "a", a prefix sorts first, and
    // U+FF61 beats U+1D11E, whose first unit is the surrogate 0xD834. Beside a Str, 10 and 10.0
    // compare as text, so both sort below "9".
    CheckRows({
        {N(), "<", N(), I(0)},
        {N(), ">", N(), I(0)},
        {N(), "<=", N(), I(1)},
        {N(), ">=", N(), I(1)},
        {N(), "<", I(1), I(1)},
        {N(), ">", I(-1), I(1)},
        {N(), "<=", I(0), I(1)},
        {N(), "<", F(-0.5), I(0)},
        {N(), ">=", F(-0.5), I(1)},
        {N(), "<", F(kNaN), I(0)},
        {F(1.5), ">", N(), I(1)},
        {I(-3), "<", N(), I(1)},
        {N(), "<", S(u"x"), I(1)},
        {S(u"x"), "<", N(), I(0)},
        {N(), "<=", S(u""), I(1)},
        {N(), "<", An(0), I(1)},
        {I(-1), "<", I(0), I(1)},
        {I(kI64Min), "<", I(kI64Max), I(1)},
        {I(kI64Max), "<", I(kI64Max - 1), I(0)},
        {I(3), "<", F(3.5), I(1)},
        {F(3.5), "<=", I(3), I(0)},
        // Int against Float orders as doubles, without the tolerance of "==".
        {I(1), "<", F(1.0000000000000002), I(1)},
        {I(9007199254740993LL), ">", F(9007199254740992.0), I(0)},
        {I(9007199254740993LL), ">=", F(9007199254740992.0), I(1)},
        {F(kNaN), "<", I(1), I(0)},
        {F(kNaN), ">=", I(1), I(0)},
        {F(kNaN), "<=", F(kNaN), I(0)},
        {F(-0.0), "<", F(0.0), I(0)},
        {F(-0.0), "<=", F(0.0), I(1)},
        {S(u"abc"), "<", S(u"abd"), I(1)},
        {S(u"Z"), "<", S(u"a"), I(1)},
        {S(u"B"), "<", S(u"a"), I(1)},
        {S(u"ab"), "<", S(u"b"), I(1)},
        {S(u"a"), "<", S(u"ab"), I(1)},
        {S(u"ab"), ">=", S(u"ab"), I(1)},
        {S(u"Ａ"), ">", S(u"A"), I(1)},                // code units compare unsigned
        {S(u"\xFF61"), ">", S(u"\U0001D11E"), I(1)},  // by unit, not by code point
        {I(10), "<", S(u"9"), I(1)},
        {S(u"10"), "<", I(9), I(1)},
        {F(2.5), "<", S(u"2.6"), I(1)},
        {F(10.0), "<", S(u"9"), I(1)},
        {An(3), ">", An(10), I(1)},
        {An(3), "<", I(10), I(0)},
        {Op(1), "<", I(0), I(1)},
    });
}

// Each in-place form must read the right side before writing the left, even when both are one
// object: 21 += itself gives 42 and 0 /= itself gives Null.
TEST(GxMoaOperator, InPlaceFormsAcceptTheSameValueOnBothSides)
{
    GxMoaVariable v = I(21);
    v += v;
    EXPECT_EQ(Describe(v), "Int(42)");
    v = F(3.0);
    v *= v;
    EXPECT_EQ(Describe(v), Describe(F(9.0)));
    v = I(0);
    v /= v;
    EXPECT_EQ(Describe(v), "Null");
    v = S(u"ab");
    v.ConcatAssign(v);
    EXPECT_EQ(Describe(v), "Str(abab)");
    v = A({I(1), I(2)});
    // The right side lives inside v: the array counts as its size 2, so 2 - 1 gives Int(1), and
    // the element is read before v stops being an array.
    v -= *v.GetElement(0);
    EXPECT_EQ(Describe(v), "Int(1)");
    v = A({S(u"x"), I(2)});
    v.ConcatAssign(*v.GetElement(0));
    EXPECT_EQ(Describe(v), "Str(2x)");
    // The result of an in-place form is the value itself.
    GxMoaVariable w = I(1);
    EXPECT_EQ(&(w += I(1)), &w);
    EXPECT_EQ(&w.ConcatAssign(I(1)), &w);
}

TEST(GxMoaOperator, UnaryTable)
{
    // Negate keeps a Float a Float but turns Str, Null, Array and Opcode into Int, and kI64Min
    // negates to itself. BitNot truncates a Float toward zero first: 2.5 gives ~2 = -3, -2.9 gives
    // ~-2 = 1. Arrays count as 0 for all three operators, yet IsTrue holds for a non-empty one.
    struct Row
    {
        GxMoaVariable v;
        GxMoaVariable neg, bitNot, logicalNot;
        bool truth;
    };
    const Row rows[] = {
        {I(5), I(-5), I(-6), I(0), true},
        {I(0), I(0), I(-1), I(1), false},
        {I(kI64Min), I(kI64Min), I(kI64Max), I(0), true},
        {F(2.5), F(-2.5), I(-3), I(0), true},
        {F(0.5), F(-0.5), I(-1), I(1), false},
        {F(0.0), F(-0.0), I(-1), I(1), false},
        {F(-2.9), F(2.9), I(1), I(0), true},
        {S(u"12"), I(-12), I(-13), I(0), true},
        {S(u"abc"), I(0), I(-1), I(1), false},
        {S(u"-9223372036854775808"), I(kI64Min), I(kI64Max), I(0), true},
        {N(), I(0), I(-1), I(1), false},
        {A({I(1), I(2)}), I(0), I(-1), I(1), true},
        {An(0), I(0), I(-1), I(1), false},
        {Op(7), I(0), I(-1), I(1), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Describe(r.v));
        // Each operator gets its own copy of the row value, since all three change the value in
        // place.
        GxMoaVariable n(r.v), b(r.v), l(r.v);
        n.Negate();
        b.BitNot();
        l.LogicalNot();
        EXPECT_EQ(Describe(n), Describe(r.neg));
        EXPECT_EQ(Describe(b), Describe(r.bitNot));
        EXPECT_EQ(Describe(l), Describe(r.logicalNot));
        EXPECT_EQ(r.v.IsTrue(), r.truth);
    }
    // A non-empty Array is true for "&&" yet "!" of it is 1.
    GxMoaVariable arr = An(1);
    GxMoaVariable notArr(arr);
    notArr.LogicalNot();
    EXPECT_TRUE(arr.IsTrue());
    EXPECT_EQ(notArr.GetInt64(), 1);
}

TEST(GxMoaOperator, SetElementTable)
{
    struct Row
    {
        const char* name;
        GxMoaVariable start;
        int32_t index;
        GxMoaVariable value;
        bool written;
        std::string after;
    };
    // Index -1 replaces the whole value and -2 is refused. A larger index grows the array with
    // Null padding, so [1,2] at index 4 becomes five elements; a non-Array value is dropped and
    // becomes an array of index + 1 elements. Indexes from kGxBoundScriptArrayElements up are
    // refused and leave the value unchanged.
    const Row rows[] = {
        {"-1 replaces the whole value", I(5), -1, S(u"x"), true, "Str(x)"},
        {"-1 with an array", S(u"s"), -1, An(2), true, "[Int(0),Int(1)]"},
        {"-2 writes nothing", An(1), -2, I(9), false, "[Int(0)]"},
        {"inside", An(3), 1, S(u"m"), true, "[Int(0),Str(m),Int(2)]"},
        {"grows", A({I(1), I(2)}), 4, I(9), true, "[Int(1),Int(2),Null,Null,Int(9)]"},
        {"Int becomes Array", I(5), 2, S(u"a"), true, "[Null,Null,Str(a)]"},
        {"Str becomes Array", S(u"abc"), 0, I(1), true, "[Int(1)]"},
        {"Null becomes Array", N(), 1, F(0.5), true, "[Null," + Describe(F(0.5)) + "]"},
        {"Opcode becomes Array", Op(3), 0, N(), true, "[Null]"},
        {"nested copy", An(1), 0, A({An(1)}), true, "[[[Int(0)]]]"},
        {"past the limit", An(1), kGxBoundScriptArrayElements, I(1), false, "[Int(0)]"},
        {"int32 max", I(4), std::numeric_limits<int32_t>::max(), I(1), false, "Int(4)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LogCapture log;
        GxMoaVariable v(r.start);
        // The refusal counter is read before each call; it must move for every index at or past
        // the bound and stay still for -2.
        const uint32_t refusals = GxMoaGetValueRefusalCount();
        GxMoaVariable* e = v.SetElement(r.index, r.value);
        EXPECT_EQ(e != nullptr, r.written);
        EXPECT_EQ(Describe(v), r.after);
        if (e) {
            // The returned pointer is the written slot: v itself for -1, else the element at the
            // index.
            EXPECT_EQ(e, r.index == -1 ? &v : v.GetElement(r.index));
            EXPECT_EQ(Describe(*e), Describe(r.value));
        }
        // A refused index is recorded for the caller to report, not logged here.
        EXPECT_EQ(GxMoaGetValueRefusalCount() != refusals, r.index >= kGxBoundScriptArrayElements);
        EXPECT_FALSE(log.Has("GxMoaVariable"));
    }
}

TEST(GxMoaOperator, SetElementFromItselfOrItsOwnElement)
{
    GxMoaVariable a = A({I(1), I(2)});
    a.SetElement(1, a);  // the copy is taken before the array changes
    EXPECT_EQ(Describe(a), "[Int(1),[Int(1),Int(2)]]");
    a.SetElement(4, *a.GetElement(1));  // the source moves when the array grows
    EXPECT_EQ(Describe(a), "[Int(1),[Int(1),Int(2)],Null,Null,[Int(1),Int(2)]]");
    a.SetElement(0, *a.GetElement(4));
    EXPECT_EQ(Describe(*a.GetElement(0)), "[Int(1),Int(2)]");

    GxMoaVariable s = S(u"text");
    s.SetElement(1, s);  // the old content is dropped after the copy
    EXPECT_EQ(Describe(s), "[Null,Str(text)]");
    // Index -1 with its own element as the source: the element's string must survive the array
    // being replaced.
    s.SetElement(-1, *s.GetElement(1));
    EXPECT_EQ(Describe(s), "Str(text)");
}

}  // namespace
