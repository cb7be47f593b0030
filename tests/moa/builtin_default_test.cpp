/*
 * Runs the default builtin functions by index through CallBuiltin and checks their results, and
 * for some of them the side effects on the worker. The arguments are packed into an Array
 * variable, and the functions run against a small script package loaded into a capturing program
 * that records errors and traces. The tests cover conversions, string and math functions,
 * agreement between the index switch and the table of names, time parts under the process time
 * zone, locale identifiers, jumps, calls, returns and exit on the worker's exec stack, the dump
 * file's format, and trace text taken literally. Indices that the code does not answer give a null
 * result and a false call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <set>

#include "core/GxFile.h"
#include "core/GxScriptFile.h"
#include "core/GxString.h"
#include "moa/GxMoaBuiltinDefault.h"
#include "moa/GxMoaWorker.h"
#include "platform/os/GxLocale.h"
#include "tests/moa/moa_run_test_util.h"
#include "tests/support/GxMoaPackageBuilder.h"

namespace {

// Builds an Int variable; F and S build Float and Str variables the same way.
GxMoaVariable I(int64_t v) { GxMoaVariable x; x.SetInt64(v); return x; }
GxMoaVariable F(double v) { GxMoaVariable x; x.SetFloat(v); return x; }
GxMoaVariable S(const char16_t* v) { GxMoaVariable x; x.SetString(v); return x; }

// SetUp loads MAIN, the local label @local, SUB and an EXTERN INGAME variable ext = 5. The label
// test and the dump's "$ext=5(Int)" header depend on these.
class BuiltinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GxMoaPackageBuilder b;
        ASSERT_TRUE(b.AddScript(u"MAIN", "*MAIN\nint(1)\n*@local\n*SUB\nint(2)\nEXTERN INGAME ext = 5\n")) << b.GetErrors();
        ASSERT_TRUE(b.LoadInto(program));
        program.InitExternVariables();
        worker.CreateScriptEntities();
    }

    // Calls the builtin with the arguments as an Array; ok receives the call's result.
    GxMoaVariable Call(int32_t index, std::initializer_list<GxMoaVariable> list, bool* ok = nullptr)
    {
        GxMoaVariable args;
        args.MakeArray(static_cast<int32_t>(list.size()));
        int32_t k = 0;
        for (const GxMoaVariable& v : list) args.SetElement(k++, v);
        return CallWith(index, args, ok);
    }
    GxMoaVariable CallWith(int32_t index, GxMoaVariable& args, bool* ok = nullptr)
    {
        GxMoaVariable result;
        // "name" is passed as the caller's name, and error texts begin with it, as in "name:" in
        // the jump test.
        const bool r = builtins.CallBuiltin(u"name", index, args, worker, nullptr, worker.GetExecStack(), result);
        if (ok) *ok = r;
        return result;
    }

    // program is declared before worker, so it is constructed before worker's initializer takes
    // its address.
    CaptureMoa program;
    GxMoaWorker worker{&program};
    GxMoaBuiltinDefault builtins;
};

// Sets TZ for the scope of a test and restores it.
class ScopedTz
{
public:
    // Saves any earlier TZ and sets the new one. tzset makes the local-time conversions read it.
    explicit ScopedTz(const char* tz)
    {
        if (const char* old = std::getenv("TZ")) m_Old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz()
    {
        // An empty m_Old means TZ was unset before, so it is unset again rather than set to an
        // empty value.
        if (m_Old) setenv("TZ", m_Old->c_str(), 1); else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_Old;
};

}  // namespace

TEST_F(BuiltinTest, ConversionsAndTypeTests)
{
    GxMoaVariable arr;
    arr.MakeArray(4);
    // Leading digits are taken: "12abc" gives 12.
    EXPECT_EQ(Call(1, {S(u"12abc")}).GetInt64(), 12);
    // For an array, index 1 gives its element count.
    EXPECT_EQ(Call(1, {arr}).GetInt64(), 4);
    GxMoaVariable empty;
    empty.MakeArray(0);
    // An empty argument array still gives Int 0.
    GxMoaVariable r = CallWith(1, empty);
    EXPECT_EQ(r.GetValueType(), GxMoaValueType::Int);
    EXPECT_EQ(r.GetInt64(), 0);
    EXPECT_EQ(Call(2, {S(u"1.5")}).GetValueType(), GxMoaValueType::Float);
    // A float becomes a string with six decimals.
    EXPECT_EQ(Call(3, {F(0.5)}).GetString(), u"0.500000");
    EXPECT_EQ(Call(4, {arr}).GetInt64(), 1);
    EXPECT_EQ(Call(4, {I(3)}).GetInt64(), 0);
    EXPECT_EQ(Call(5, {arr}).GetInt64(), 4);
    EXPECT_EQ(Call(5, {I(3)}).GetInt64(), 0);
    // Arguments that are no Array: nothing happens, the call succeeds.
    GxMoaVariable notArray = I(5);
    bool ok = false;
    // The argument is an Int rather than an Array, so nothing is done; the result stays null and
    // the call succeeds.
    EXPECT_TRUE(CallWith(1, notArray, &ok).IsNull());
    EXPECT_TRUE(ok);
}

TEST_F(BuiltinTest, StringFunctions)
{
    // Index 12 cuts a substring. A length of -1 means to the end, but an absent length gives "". A
    // negative start counts as 0 and keeps its length (-3, 2 gives "ab"), and a start at or past
    // the end gives "".
    const struct { int32_t start; std::optional<int32_t> length; const char16_t* expect; } substr[] = {
        {2, 3, u"cde"}, {2, -1, u"cdef"}, {2, std::nullopt, u""}, {6, 1, u""}, {0, 100, u"abcdef"},
        {-3, 2, u"ab"}, {9, 2, u""}, {5, 1, u"f"},
    };
    for (const auto& c : substr) {
        GxMoaVariable r = c.length ? Call(12, {S(u"abcdef"), I(c.start), I(*c.length)}) : Call(12, {S(u"abcdef"), I(c.start)});
        EXPECT_EQ(r.GetValueType(), GxMoaValueType::Str);
        EXPECT_EQ(r.GetString(), c.expect) << c.start;
    }
    // Index 15 searches "abcabc". A start of -10 counts as 0, a start of 99 finds nothing, and an
    // empty search from 99 gives 6, the string's length.
    const struct { const char16_t* search; std::optional<int64_t> start; int64_t expect; } find[] = {
        {u"c", 3, 5}, {u"c", std::nullopt, 2}, {u"x", 0, -1}, {u"c", -10, 2}, {u"c", 99, -1}, {u"", 99, 6},
        {u"abc", 1, 3},
    };
    for (const auto& c : find) {
        GxMoaVariable r = c.start ? Call(15, {S(u"abcabc"), S(c.search), I(*c.start)}) : Call(15, {S(u"abcabc"), S(c.search)});
        EXPECT_EQ(r.GetInt64(), c.expect);
    }
    // The count is in UTF-16 units: 3 CJK characters + 2 letters = 5.
    EXPECT_EQ(Call(11, {S(u"日本語ab")}).GetInt64(), 5);
    // Only ASCII letters change case; the CJK character passes through unchanged.
    EXPECT_EQ(Call(13, {S(u"AbC日")}).GetString(), u"abc日");
    EXPECT_EQ(Call(14, {S(u"aBc日")}).GetString(), u"ABC日");
    EXPECT_EQ(Call(16, {S(u"MAIN"), S(u"@LOCAL")}).GetInt64(), 1);   // compared in lower case
    EXPECT_EQ(Call(16, {S(u"MAIN"), S(u"@none")}).GetInt64(), 0);
    EXPECT_EQ(Call(16, {S(u"NOPE"), S(u"@local")}).GetInt64(), 0);
}

TEST_F(BuiltinTest, MathAndUnknownIndices)
{
    // Index 100 gives the sign: -1, 0 or 1.
    EXPECT_EQ(Call(100, {I(-9)}).GetInt64(), -1);
    EXPECT_EQ(Call(100, {I(0)}).GetInt64(), 0);
    EXPECT_EQ(Call(101, {I(-9)}).GetInt64(), 9);
    // The absolute value of INT64_MIN comes back unchanged, since +2^63 does not fit in int64.
    EXPECT_EQ(Call(101, {I(INT64_MIN)}).GetInt64(), INT64_MIN);
    EXPECT_EQ(Call(102, {F(-0.5)}).GetFloat(), -1.0);
    EXPECT_EQ(Call(103, {F(-2.5)}).GetFloat(), 2.5);
    // The remainder takes the dividend's sign: -7 and 3 give -1.0. A divisor of 0 gives NaN.
    EXPECT_EQ(Call(104, {I(-7), I(3)}).GetFloat(), -1.0);
    const GxMoaVariable p = Call(105, {I(2), I(10)});
    EXPECT_EQ(p.GetValueType(), GxMoaValueType::Float);
    EXPECT_EQ(p.GetFloat(), 1024.0);
    EXPECT_EQ(Call(106, {I(16)}).GetFloat(), 4.0);
    EXPECT_DOUBLE_EQ(Call(107, {I(1)}).GetFloat(), std::exp(1.0));
    EXPECT_TRUE(std::isnan(Call(106, {I(-1)}).GetFloat()));
    // 0 gives minus infinity rather than a failure.
    EXPECT_EQ(Call(108, {I(0)}).GetFloat(), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(Call(104, {I(1), I(0)}).GetFloat()));
    // Indices with no builtin give null and a false call.
    for (int32_t index : {0, -1, 18, 19, 33, 50, 63, 72, 99, 109, 300}) {
        bool ok = true;
        EXPECT_TRUE(Call(index, {I(1)}, &ok).IsNull());
        EXPECT_FALSE(ok) << index;
    }
}

// The switch and the table of names agree: every named index is answered (with no argument
// array, so nothing happens), and every index the table does not name is refused.
TEST_F(BuiltinTest, EveryNamedIndexIsAnsweredAndNoOther)
{
    std::set<int32_t> named;
    for (const GxMoaBuiltinName& b : kGxMoaBuiltinNames) named.insert(GxMoaBuiltinIndex(b.id));
    // The set size equals the table size only if no two names share an index.
    EXPECT_EQ(named.size(), std::size(kGxMoaBuiltinNames));
    for (int32_t index = -2; index <= 320; ++index) {
        GxMoaVariable notArray = I(0);
        // ok starts at the opposite of the expected value, so the check passes only if the call
        // actually wrote it.
        bool ok = !named.count(index);
        CallWith(index, notArray, &ok);
        EXPECT_EQ(ok, named.count(index) == 1) << index;
    }
}

TEST_F(BuiltinTest, TimePartsFollowTheProcessTimeZone)
{
    // Tokyo is 9 hours ahead, which turns 22:13 on the 14th into 07:13 on the 15th.
    const int64_t t = 1700000000;   // 2023-11-14 22:13:20 UTC, a Tuesday
    const struct { const char* tz; const char16_t* name; int64_t bias; std::vector<int64_t> parts; } cases[] = {
        {"UTC", u"UTC", 0, {2023, 11, 14, 22, 13, 20, 2, 317}},
        {"Asia/Tokyo", u"JST", -540, {2023, 11, 15, 7, 13, 20, 3, 318}},
    };
    for (const auto& c : cases) {
        ScopedTz tz(c.tz);
        for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(Call(24 + i, {I(t)}).GetInt64(), c.parts[i]) << c.tz << " index " << 24 + i;
        EXPECT_EQ(Call(21, {}).GetString(), c.name);
        EXPECT_EQ(Call(22, {}).GetInt64(), c.bias);
        // A time the conversion rejects gives 0 for every part and no failure.
        for (int32_t i = 0; i < 8; ++i) {
            bool ok = false;
            // INT64_MAX is rejected by the conversion; every part is 0 and the call succeeds.
            EXPECT_EQ(Call(24 + i, {I(INT64_MAX)}, &ok).GetInt64(), 0);
            EXPECT_TRUE(ok);
        }
    }
    // Index 23 reads the installed time function; nullptr restores the usual one.
    GxSetTimeNowFunc([] { return int64_t{1234567890}; });
    EXPECT_EQ(Call(23, {}).GetInt64(), 1234567890);
    GxSetTimeNowFunc(nullptr);
    EXPECT_EQ(Call(32, {}).GetString(), GxGetCurrentDirectory());
}

TEST(GxLocale, PosixNamesMapToLanguageIdentifiers)
{
    const struct { const char* name; uint32_t id; } cases[] = {
        {"ja_JP.UTF-8", 0x0411}, {"ja_JP", 0x0411}, {"en_US.UTF-8", 0x0409}, {"en_GB.ISO-8859-1@euro", 0x0809},
        {"de_AT", 0x0C07}, {"fr_LU", 0x040C}, {"zh_TW.Big5", 0x0404}, {"C", 0x0409}, {"POSIX", 0x0409},
        {"", 0x0409}, {"xx_YY", 0x0409}, {"C.UTF-8", 0x0409},
    };
    // Encoding and modifier suffixes are ignored. "C", "POSIX", the empty name and an unknown name
    // all give 0x0409, the same as en_US.
    for (const auto& c : cases) EXPECT_EQ(GxLocaleNameToLcid(c.name), c.id) << c.name;
}

TEST_F(BuiltinTest, LocaleFromTheEnvironment)
{
    std::optional<std::string> old;
    if (const char* v = std::getenv("LC_ALL")) old = v;
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    // Index 20 reads LC_ALL. ko_KR maps to 0x0412 although the table test above does not list it.
    EXPECT_EQ(Call(20, {}).GetInt64(), 0x0411);
    setenv("LC_ALL", "ko_KR.UTF-8", 1);
    EXPECT_EQ(Call(20, {}).GetInt64(), 0x0412);
    if (old) setenv("LC_ALL", old->c_str(), 1); else unsetenv("LC_ALL");
}

TEST_F(BuiltinTest, JumpsCallsReturnsAndExit)
{
    ASSERT_TRUE(worker.StartAtLabel(u"MAIN", nullptr));
    bool ok = false;
    // An empty label in a conditional jump does nothing.
    Call(65, {I(0), S(u"SUB"), S(u"")}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(worker.GetExecStack().size(), 1u);
    EXPECT_EQ(worker.GetExecStack().back().m_Pos.m_Line, 0);
    // A missing label is reported and stops the script.
    Call(65, {I(1), S(u"NOWHERE"), S(u"")}, &ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(program.errors.size(), 1u);
    EXPECT_EQ(program.errors[0].text, u"name:飛び先のラベルが見つかりません[NOWHERE]");
    // The failed jump stops the program with an error; ResetRunState clears that state before the
    // next calls.
    EXPECT_TRUE(program.IsErrorStop());
    program.ResetRunState();

    // A call with an argument, a return with a value, then the result.
    EXPECT_TRUE(Call(71, {}).IsNull());
    // The call pushes a frame, and 42 is visible in that frame as the variable "_".
    Call(66, {S(u"SUB"), I(42)}, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(worker.GetExecStack().size(), 2u);
    const GxMoaVariableSet* arg = worker.GetExecStack().back().m_Variables.FindVariable(u"_");
    ASSERT_NE(arg, nullptr);
    EXPECT_EQ(arg->m_Value.GetInt64(), 42);
    Call(69, {I(0), I(1)});   // the condition is false: nothing
    EXPECT_EQ(worker.GetExecStack().size(), 2u);
    // The return pops back to one frame and leaves 7 as the result.
    Call(68, {I(7)});
    EXPECT_EQ(worker.GetExecStack().size(), 1u);
    EXPECT_EQ(Call(71, {}).GetInt64(), 7);
    Call(67, {I(1), S(u"SUB"), S(u"")}, &ok);
    EXPECT_TRUE(ok);
    Call(69, {I(1), S(u"r")});
    EXPECT_EQ(Call(71, {}).GetString(), u"r");
    // Unlike the call, this leaves the stack at one frame.
    Call(64, {S(u"SUB")}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(worker.GetExecStack().size(), 1u);
    // Exit stops the worker and keeps 3 as the result.
    Call(70, {I(3)});
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(Call(71, {}).GetInt64(), 3);
}

TEST_F(BuiltinTest, DumpWritesUtf16WithBomAndCrLf)
{
    // A script's dump goes into the save folder's "dump/".
    char tmpl[] = "/tmp/gx_builtin_save_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string folder = tmpl;
    // 0 means the folder was registered as the save folder; the dump is written beneath it.
    ASSERT_EQ(GxFileAddOwnFolder(GxUtf8ToWide(folder)), 0);
    GxForgetScriptNamedFiles();
    ASSERT_TRUE(worker.StartAtLabel(u"MAIN", nullptr));
    // Only the file name is kept: the file lands in dump/ under the save folder.
    Call(17, {S(GxUtf8ToWide(folder + "/moa_builtin_dump.txt").c_str())});
    std::ifstream in(folder + "/dump/moa_builtin_dump.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the UTF-16LE signature; the text is read after it, low byte first.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0xFE);
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    // The dump opens with the instance, the extern scope holding ext = 5 from SetUp, and then the
    // MAIN worker.
    EXPECT_EQ(text.rfind(u"--MoaInstance:\r\nScope:EXTERN_INGAME\r\n$ext=5(Int)\r\n----Worker:MAIN_WORKER\r\n", 0), 0u)
        << GxWideToUtf8(text);
    EXPECT_NE(text.find(u"------ExecStack:0\r\n"), std::u16string::npos);
    EXPECT_EQ(text.find(u"\n\n"), std::u16string::npos);   // no bare line feed
    // A dump refused is no failure of the script.
    bool ok = false;
    // A path the dump cannot be written to still leaves the script call successful.
    Call(17, {S(u"/nonexistent-folder/x/dump.txt")}, &ok);
    EXPECT_TRUE(ok);
    GxForgetScriptNamedFiles();
    // The named files and the confinement are cleared before the folder is removed, so later tests
    // start without the save folder.
    GxFileEndConfinement();
    std::filesystem::remove_all(folder);
}

TEST_F(BuiltinTest, TraceAndLogTextIsNeverAFormat)
{
    // The text is recorded as given: "%s" is not expanded and "%" stays as it is.
    Call(6, {S(u"50% %s")});
    ASSERT_EQ(program.traces.size(), 1u);
    EXPECT_EQ(program.traces[0], u"50% %s");
}
