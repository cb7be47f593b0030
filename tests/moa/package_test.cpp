// The compiled package: reading a hand-written golden package, round trips through the test
// builder, damaged files, label look-up, EXTERN variables, reports, and the builder's syntax.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "core/GxContentReader.h"
#include "core/GxCrc32.h"
#include "core/GxLog.h"
#include "core/GxWork.h"
#include "moa/GxMoa.h"
#include "moa/GxMoaEx.h"
#include "moa/GxMoaExec.h"
#include "tests/moa/moa_stream_bytes.h"
#include "tests/moa/moa_value_test_util.h"
#include "tests/support/GxContentFixture.h"
#include "tests/support/GxMoaPackageBuilder.h"

using moabytes::Bytes;
using moatest::Describe;
using moatest::I;
using moatest::S;

namespace {

// Serializes the program in the binary content form and returns the bytes. The EXPECT inside the
// writer callback records a failed WriteProgram as a test failure, but whatever bytes were
// produced are still returned, so a later byte comparison reports the difference too.
std::string WriteProgram(const GxMoa& program)
{
    return GxContentWriteToString(GxContentForm::Binary, [&](GxContentWriterBase& w) { EXPECT_TRUE(program.WriteProgram(w)); });
}

// Wraps the bytes in a binary reader that lives only for this call and returns ReadProgram's own
// verdict. Nothing here clears the program first, so reading into a used GxMoa shows whatever
// ReadProgram does with earlier contents.
bool ReadProgram(GxMoa& program, const std::string& bytes)
{
    GxContentBinaryReader reader = moabytes::Reader(bytes);
    return program.ReadProgram(reader);
}

// Reduces tokens to their type codes, so a whole line can be compared with one vector literal and
// a mismatch prints as two lists.
std::vector<int32_t> Types(const std::vector<GxMoaToken>& tokens)
{
    std::vector<int32_t> v;
    for (const GxMoaToken& t : tokens) v.push_back(t.GetType());
    return v;
}

// Indexes m_Lines directly after the cast, with no range check, so the caller must pass a line
// that exists in the script.
std::vector<int32_t> LineTypes(const GxMoaScript& s, int32_t line) { return Types(s.m_Lines[static_cast<size_t>(line)].m_Tokens); }

// The golden package: one global label, two program variable definitions, one builtin, one
// script with a local label, a static and four lines.
std::string GoldenPackage()
{
    Bytes b;
    b.List(1).Str("MAIN").S32(1).S32(0).Str("S").S32(0).End();
    b.List(2);
    b.Str("flag").S32(-1).S32(5).IntValue(0).Str("S").S32(2);
    b.Str("ext").S32(3).S32(9).NullValue().Str("S").S32(3);
    b.End();
    // A builtin record is name, builtin index, related index and builtin type: here 64, -1 and 1,
    // the values GoldenPackageReadsAndWritesBack expects.
    b.List(1).Str("jump").S32(64).S32(-1).S32(1).End();
    b.List(1).Str("S");
    b.List(1).Str("@loop").S32(3).S32(0).Str("S").S32(0).End();
    b.List(1).Str("st").S32(-1).S32(3).IntValue(7).Str("S").S32(0).End();
    b.List(4);
    b.List(0).End();
    // In each token the Bit32 before the U32 type governs what follows. In this package 5 comes
    // before an S64 and a string, 4 before a string only, and 0 before nothing.
    b.List(1).Bit32(4).U32(7).Str("MAIN").End();
    b.List(4);
    b.Bit32(5).U32(1).S64(64).Str("jump");
    b.Bit32(0).U32(40);
    b.Bit32(4).U32(5).Str("@loop");
    b.Bit32(0).U32(41);
    b.End();
    b.List(1).Bit32(4).U32(7).Str("@loop").End();
    b.End();
    b.End();
    return b.str();
}

}  // namespace

// Reads the hand-built package and checks each part. The final write must reproduce it byte for
// byte, so the writer has to emit the same order and encoding the reader accepts.
TEST(GxMoaPackage, GoldenPackageReadsAndWritesBack)
{
    const std::string golden = GoldenPackage();
    GxMoa program;
    ASSERT_TRUE(ReadProgram(program, golden));

    const GxMoaLabelDefinition* main = program.FindLabelDefine(u"MAIN");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->m_Pos.m_Line, 1);
    EXPECT_EQ(main->m_Pos.m_Pos, 0);
    EXPECT_EQ(main->m_Pos.m_ScriptName, u"S");
    // A position read from a package carries only the script name; no script entity is attached to
    // it.
    EXPECT_EQ(main->m_Pos.m_pScriptEntity, nullptr);

    ASSERT_EQ(program.m_VariableDefine.size(), 2u);
    const GxMoaVariableDefinition* ext = program.FindVariableDefine(u"ext");
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->m_ArraySize, 3);
    EXPECT_EQ(ext->m_Scope, MOASCOPE_EXTERN_INGAME);
    EXPECT_TRUE(ext->m_InitValue.IsNull());
    EXPECT_EQ(ext->m_Line, 3);
    EXPECT_EQ(Describe(program.FindVariableDefine(u"flag")->m_InitValue), "Int(0)");

    const GxMoaBuiltinDefinition* jump = program.FindBuiltinDefine(u"jump");
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->m_BuiltinIndex, 64);
    EXPECT_EQ(jump->m_RelatedIndex, -1);
    EXPECT_EQ(jump->m_BuiltinType, 1);

    GxMoaScript* s = program.FindScript(u"S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetOwner(), &program);
    ASSERT_EQ(s->GetLineCount(), 4);
    EXPECT_EQ(s->GetTokenCount(0), 0);
    EXPECT_EQ(LineTypes(*s, 2), (std::vector<int32_t>{1, 40, 5, 41}));
    EXPECT_EQ(s->GetToken(2, 0).GetInt(), 64);
    EXPECT_EQ(s->GetToken(2, 2).GetString(), u"@loop");
    EXPECT_EQ(s->FindLabelDefine(u"@loop")->m_Pos.m_Line, 3);
    // "@loop" is held only in the script's own label table, so the program-wide table does not
    // return it.
    EXPECT_EQ(program.FindLabelDefine(u"@loop"), nullptr);
    EXPECT_EQ(Describe(s->FindVariableDefine(u"st")->m_InitValue), "Int(7)");

    // Written back, the package is byte for byte the golden one.
    EXPECT_EQ(WriteProgram(program), golden);
}

// Two global labels named L and two scripts named S are fed to the reader. The read still
// succeeds, so a repeated name is not treated as damage; only the first of each survives.
TEST(GxMoaPackage, DuplicatesKeepTheFirst)
{
    Bytes b;
    b.List(2);
    b.Str("L").S32(1).S32(0).Str("A").S32(0);
    b.Str("L").S32(9).S32(0).Str("B").S32(0);
    b.End();
    // Empty variable and builtin lists, so the two scripts follow at once.
    b.List(0).End().List(0).End();
    b.List(2);
    for (int line = 1; line <= 2; ++line) {
        b.Str("S");
        b.List(0).End().List(0).End();
        // The first S gets one line and the second gets two, each an empty token list.
        // GetLineCount then shows which of the two was kept.
        b.List(static_cast<uint32_t>(line));
        for (int i = 0; i < line; ++i) b.List(0).End();
        b.End();
    }
    b.End();
    GxMoa program;
    ASSERT_TRUE(ReadProgram(program, b.str()));
    EXPECT_EQ(program.m_pLabelDefine.size(), 1u);
    EXPECT_EQ(program.FindLabelDefine(u"L")->m_Pos.m_Line, 1);
    EXPECT_EQ(program.FindLabelDefine(u"L")->m_Pos.m_ScriptName, u"A");
    EXPECT_EQ(program.m_pScriptDefine.size(), 1u);
    EXPECT_EQ(program.FindScript(u"S")->GetLineCount(), 1);

    // Adding keeps the first as well.
    GxMoaLabelDefinition l;
    l.m_Name = u"L";
    l.m_Pos.m_Line = 5;
    EXPECT_FALSE(program.AddLabelDefine(l));
    EXPECT_EQ(program.FindLabelDefine(u"L")->m_Pos.m_Line, 1);
}

TEST(GxMoaPackage, DamagedFilesGiveFalse)
{
    GxContentLogCapture quiet;
    const std::string golden = GoldenPackage();
    // One GxMoa is reused for every failing read. The cut loop covers n = 0, the empty input, up
    // to one byte short of the whole package.
    GxMoa program;
    // Every cut of the golden package fails, and none reads past its end.
    for (size_t n = 0; n < golden.size(); ++n)
        EXPECT_FALSE(ReadProgram(program, golden.substr(0, n))) << "cut at " << n;

    // Each row is well formed up to one point. They are: a bare S32 where the first list should
    // be, a label count far above the one label present, 70000 declared lines with none following,
    // a token list whose second entry is an S32 where a token should start, and a builtin whose
    // index is a string.
    const struct { const char* name; std::string bytes; } rows[] = {
        {"first value is no list", Bytes().S32(0).str()},
        {"label count beyond the data", Bytes().List(0xFFFFFFFF).Str("L").str()},
        {"line count beyond the data",
         Bytes().List(0).End().List(0).End().List(0).End().List(1).Str("S").List(0).End().List(0).End().List(70000).str()},
        {"token list with a wrong value type", Bytes().List(0).End().List(0).End().List(0).End().List(1).Str("S").List(0).End().List(0).End()
                                                   .List(1).List(3).Bit32(0).U32(17).S32(0).str()},
        {"builtin with a string for its index", Bytes().List(0).End().List(0).End().List(1).Str("f").Str("1").S32(-1).S32(1).End().List(0).End().str()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(ReadProgram(program, r.bytes));
    }

    // What was read before the damage stays in memory.
    std::string cut = golden.substr(0, golden.find("jump"));
    // The cut ends inside the builtin's name, since "jump" first occurs there, after the labels
    // and variables are complete. The asserts show that the finished lists remain while the
    // half-read builtin is not added.
    EXPECT_FALSE(ReadProgram(program, cut));
    EXPECT_NE(program.FindLabelDefine(u"MAIN"), nullptr);
    EXPECT_EQ(program.m_VariableDefine.size(), 2u);
    EXPECT_TRUE(program.m_BuiltinDefine.empty());
}

// Compiles two scripts, writes the package, loads it, and writes again. Then it reads that output
// into a fresh program and writes a third time. All three byte strings must match, so the package
// is a fixed point of write and read.
TEST(GxMoaPackage, BuilderWriteReadWriteIsStable)
{
    GxMoaPackageBuilder b;
    // The arguments are name, builtin index, related index and builtin type; the asserts below
    // read back 7 and 2 as the related index and type.
    b.AddBuiltin(u"wa.click", 310, 7, 2);
    ASSERT_TRUE(b.AddScript(u"MAIN", R"(
*MAIN
GLOBAL PERMAN cleared = 0
EXTERN NOSAVE names[3]
STATIC count = -5
IF (cleared == 0) {
    > Hello.
    wa.click()
} ELSE IF (cleared == 1) {
    jump("@again")
} ELSE {
    x = ARRAY(1, 2.5, "three", NULL) : 0x10
}
*@again
ルコ「こんにちは」
)")) << b.GetErrors();
    ASSERT_TRUE(b.AddScript(u"SUB", "*SUB\nreturn(1)\n")) << b.GetErrors();

    // `first` is the reference for every comparison below, including the file written to disk.
    const std::string first = b.WritePackage();
    GxMoa program;
    ASSERT_TRUE(b.LoadInto(program));
    EXPECT_EQ(WriteProgram(program), first);
    GxMoa again;
    ASSERT_TRUE(ReadProgram(again, WriteProgram(program)));
    EXPECT_EQ(WriteProgram(again), first);

    // The file form holds the same bytes.
    const std::string path = ::testing::TempDir() + "moa_package_test/bincode/moacode.mwb";
    // WriteFile must succeed for a path under fresh subdirectories of the test temp dir, and the
    // file must hold exactly the WritePackage bytes.
    ASSERT_TRUE(b.WriteFile(path));
    std::ifstream in(path, std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_EQ(file.str(), first);

    const GxMoaBuiltinDefinition* click = program.FindBuiltinDefine(u"wa.click");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->m_RelatedIndex, 7);
    EXPECT_EQ(click->m_BuiltinType, 2);
    // "*SUB" has no "@", so the builder registers it as a global label of the program.
    EXPECT_NE(program.FindLabelDefine(u"SUB"), nullptr);
}

// Lookup rule as the rows show: a name with "@" is searched only in the given script's table, and
// a name without "@" only in the program's table. So a global "@g" and a local "X" are never
// found. A null script or entity leaves only the global table.
TEST(GxMoaPackage, LabelLookupTable)
{
    GxMoa program;
    auto label = [](const char16_t* name, int32_t line) {
        GxMoaLabelDefinition l;
        l.m_Name = name;
        l.m_Pos.m_Line = line;
        return l;
    };
    program.AddLabelDefine(label(u"MAIN", 1));
    program.AddLabelDefine(label(u"@g", 2));  // a global of an "@" name is never found
    // The script is built with its owner pointer, and its ownership passes to the program through
    // AddScript. The raw pointers sp and tp are taken before the move and stay valid because the
    // objects themselves do not move.
    auto s = std::make_unique<GxMoaScript>(&program);
    s->m_ScriptName = u"S";
    s->AddLabelDefine(label(u"@loop", 3));
    s->AddLabelDefine(label(u"X", 4));       // a local without "@" is never found
    s->AddLabelDefine(label(u"@g", 5));
    auto t = std::make_unique<GxMoaScript>(&program);
    t->m_ScriptName = u"T";
    GxMoaScript* sp = s.get();
    GxMoaScript* tp = t.get();
    ASSERT_TRUE(program.AddScript(std::move(s)));
    ASSERT_TRUE(program.AddScript(std::move(t)));
    auto dup = std::make_unique<GxMoaScript>(&program);
    dup->m_ScriptName = u"T";
    // A second script named "T" is refused, and the first "T" remains registered.
    EXPECT_FALSE(program.AddScript(std::move(dup)));

    // Only the fourth argument, the script, matters for label lookup here. An entity with no
    // script behaves like a null script, which is why the "@loop" row through tp/noScript gives
    // -1.
    GxMoaScriptEntity entityS(&program, nullptr, nullptr, sp);
    GxMoaScriptEntity noScript(&program, nullptr, nullptr, nullptr);
    // Each row is checked through both FindLabelInScript and FindLabelInEntity, and the two must
    // agree. "main" against "MAIN" shows the lookup is case-sensitive, and the empty name is never
    // found.
    const struct { const char16_t* name; const GxMoaScript* script; const GxMoaScriptEntity* entity; int32_t line; } rows[] = {
        {u"MAIN", sp, &entityS, 1},
        {u"MAIN", nullptr, nullptr, 1},
        {u"@loop", sp, &entityS, 3},
        {u"@loop", tp, &noScript, -1},
        {u"@loop", nullptr, nullptr, -1},
        {u"@g", nullptr, nullptr, -1},
        {u"@g", sp, &entityS, 5},
        {u"X", sp, &entityS, -1},
        {u"", sp, &entityS, -1},
        {u"main", sp, &entityS, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(GxWideToUtf8(r.name));
        const GxMoaLabelDefinition* a = program.FindLabelInScript(r.name, r.script);
        const GxMoaLabelDefinition* b = program.FindLabelInEntity(r.name, r.entity);
        EXPECT_EQ(a ? a->m_Pos.m_Line : -1, r.line);
        EXPECT_EQ(b ? b->m_Pos.m_Line : -1, r.line);
    }
    EXPECT_TRUE(program.IsLabelInScript(u"@loop", u"S"));
    EXPECT_FALSE(program.IsLabelInScript(u"@loop", u"T"));
    EXPECT_FALSE(program.IsLabelInScript(u"@loop", u"none"));
    // A global label counts as being in any script, even one named "none" that the program lacks.
    EXPECT_TRUE(program.IsLabelInScript(u"MAIN", u"none"));
}

// Checks the constructor defaults: array size -1 and scope 0 for variables, index -1 and type 1
// for builtins. Every Add* refuses a name already present and leaves the first entry in place.
TEST(GxMoaPackage, DefinitionsAndNamedValues)
{
    GxMoa program;
    GxMoaVariableDefinition d;
    EXPECT_EQ(d.m_ArraySize, -1);
    EXPECT_EQ(d.m_Scope, 0);
    d.m_Name = u"v";
    d.m_Line = 1;
    EXPECT_TRUE(program.AddVariableDefine(d));
    d.m_Line = 2;
    EXPECT_FALSE(program.AddVariableDefine(d));
    program.m_VariableDefine.push_back(d);  // a package may hold the name twice
    EXPECT_EQ(program.FindVariableDefine(u"v")->m_Line, 1);

    GxMoaBuiltinDefinition b;
    EXPECT_EQ(b.m_BuiltinIndex, -1);
    EXPECT_EQ(b.m_BuiltinType, 1);
    b.m_Name = u"f";
    EXPECT_TRUE(program.AddBuiltinDefine(b));
    EXPECT_FALSE(program.AddBuiltinDefine(b));

    EXPECT_TRUE(program.AddNamedValue(u"n", I(1)));
    EXPECT_FALSE(program.AddNamedValue(u"n", I(2)));
    EXPECT_EQ(Describe(*program.FindNamedValue(u"n")), "Int(1)");
    EXPECT_EQ(program.FindNamedValue(u"m"), nullptr);

    // Named values are never stored; ClearAll empties everything.
    GxMoa back;
    // Both variable entries survive the round trip, the duplicate included, so the writer does not
    // deduplicate. The named value is absent after reading because it is not part of the package.
    ASSERT_TRUE(ReadProgram(back, WriteProgram(program)));
    EXPECT_EQ(back.FindNamedValue(u"n"), nullptr);
    EXPECT_EQ(back.m_VariableDefine.size(), 2u);
    program.ClearAll();
    EXPECT_EQ(program.FindNamedValue(u"n"), nullptr);
    EXPECT_TRUE(program.m_VariableDefine.empty());
    EXPECT_TRUE(program.m_BuiltinDefine.empty());
}

TEST(GxMoaPackage, DefinitionsReadDefaultsForMissingValues)
{
    GxContentLogCapture quiet;
    // A script position without "m_Pos" keeps pos -1.
    {
        // Only a line (4) and a string follow, where the reader expects line and position first.
        // Read returns false, yet m_Line becomes 4 and m_Pos becomes -1 rather than keeping the
        // constructor's 9, so Read resets fields before it fills them.
        const std::string bytes = Bytes().S32(4).Str("S").str();
        GxContentBinaryReader reader = moabytes::Reader(bytes);
        GxMoaScriptPos p(9, 9, u"old");
        EXPECT_FALSE(p.Read(reader));
        EXPECT_EQ(p.m_Line, 4);
        EXPECT_EQ(p.m_Pos, -1);
    }
    // A builtin whose numbers are missing: index and related index keep -1, the type reads 0.
    {
        // Only the name is present. The reader leaves index and related index at -1, but the type
        // comes out 0 and not the constructor's 1, so a failed read does not keep every default.
        const std::string bytes = Bytes().Str("f").str();
        GxContentBinaryReader reader = moabytes::Reader(bytes);
        GxMoaBuiltinDefinition b;
        EXPECT_FALSE(b.Read(reader));
        EXPECT_EQ(b.m_Name, u"f");
        EXPECT_EQ(b.m_BuiltinIndex, -1);
        EXPECT_EQ(b.m_RelatedIndex, -1);
        EXPECT_EQ(b.m_BuiltinType, 0);
    }
}

// Only EXTERN definitions become table entries (e8, e9, e10; GLOBAL g does not), in source order,
// so e8 is at index 0. An EXTERN array with no initial value starts as one Null per element.
TEST(GxMoaPackage, ExternVariablesBySaveClass)
{
    GxMoaPackageBuilder b;
    ASSERT_TRUE(b.AddScript(u"MAIN", R"(GLOBAL PERMAN g = 5
EXTERN PERMAN e8 = 1
EXTERN e9[2]
EXTERN NOSAVE e10 = "n"
)")) << b.GetErrors();
    GxMoa program;
    ASSERT_TRUE(b.LoadInto(program));
    GxMoaVariableTable& t = program.GetVariableTable();
    EXPECT_EQ(t.GetKind(), MOATABLE_EXTERN);
    program.InitExternVariables();
    ASSERT_EQ(t.GetCount(), 3);
    EXPECT_EQ(t.GetAt(0)->m_Name, u"e8");
    EXPECT_EQ(Describe(t.FindVariable(u"e9")->m_Value), "[Null,Null]");
    EXPECT_EQ(t.FindVariable(u"g"), nullptr);

    auto setAll = [&] {
        t.FindVariable(u"e8")->m_Value = I(80);
        t.FindVariable(u"e9")->m_Value = I(90);
        t.FindVariable(u"e10")->m_Value = I(100);
    };
    auto values = [&] {
        return Describe(t.FindVariable(u"e8")->m_Value) + " " + Describe(t.FindVariable(u"e9")->m_Value) + " " +
               Describe(t.FindVariable(u"e10")->m_Value);
    };
    // Each reset is checked against values set just before it. ResetVariables(2) restores only the
    // PERMAN variable e8 to its initial 1. ResetInGameVariables then restores e9 and e10 and
    // leaves e8 at 80.
    setAll();
    program.ResetVariables(2);
    EXPECT_EQ(values(), "Int(1) Int(90) Int(100)");
    setAll();
    EXPECT_TRUE(program.ResetInGameVariables());
    EXPECT_EQ(values(), "Int(80) [Null,Null] Str(n)");

    // Only scopes 8 to 10 are the instance's to reset; a name without a definition becomes Null.
    GxMoaVariableDefinition g6;
    // g6 is added with a GLOBAL scope directly into the extern table; "loose" has no definition at
    // all. ResetVariables(0) leaves g6 at 6 and turns "loose" into Null.
    g6.m_Name = u"g6";
    g6.m_Scope = MOASCOPE_GLOBAL_INGAME;
    t.CreateVariableFromDefinition(g6);
    t.FindVariable(u"g6")->m_Value = I(6);
    const GxMoaVariable loose = I(3);
    t.SetVariable(u"loose", &loose);
    program.ResetVariables(0);
    EXPECT_EQ(Describe(t.FindVariable(u"g6")->m_Value), "Int(6)");
    EXPECT_EQ(Describe(t.FindVariable(u"loose")->m_Value), "Null");

    // A saved game: the in-game class is written, and reloading resets that class, reads the
    // stream, and recreates what the stream lacks from the definitions.
    setAll();
    // The save is taken while every variable holds 80, 90 and 100. Reloading after setting e9 to
    // -1 returns 90 for it, while e8 (PERMAN) and e10 (NOSAVE) keep their current values.
    const std::string saved =
        GxContentWriteToString(GxContentForm::Binary, [&](GxContentWriterBase& w) { EXPECT_TRUE(program.WriteVariables(w, 3)); });
    setAll();
    t.FindVariable(u"e9")->m_Value = I(-1);
    {
        GxContentBinaryReader reader = moabytes::Reader(saved);
        ASSERT_TRUE(program.ReloadVariables(reader, 3));
    }
    EXPECT_EQ(values(), "Int(80) Int(90) Int(100)");
    program.InitExternVariables();
    // After Clear the table is empty, so reloading must recreate entries. e9 comes from the stream
    // with 90, while e8 and e10, not in the saved class, are rebuilt from their definitions as 1
    // and "n".
    t.Clear();
    {
        GxContentBinaryReader reader = moabytes::Reader(saved);
        ASSERT_TRUE(program.ReloadVariables(reader, 3));
    }
    EXPECT_EQ(values(), "Int(1) Int(90) Str(n)");
    // The permanent data: only class 2 is written and read.
    const std::string perm =
        GxContentWriteToString(GxContentForm::Binary, [&](GxContentWriterBase& w) { EXPECT_TRUE(program.WriteVariables(w, 2)); });
    // Class 2 is written while e8 holds 1. e8 is then zeroed so the read has to restore 1 from the
    // stream.
    t.FindVariable(u"e8")->m_Value = I(0);
    GxContentBinaryReader reader = moabytes::Reader(perm);
    ASSERT_TRUE(program.ReadVariables(reader, 2));
    EXPECT_EQ(Describe(t.FindVariable(u"e8")->m_Value), "Int(1)");
}

// ---------------------------------------------------------------- reports

namespace {

// Redirects reports for the lifetime of one test. The error log goes to a fresh temp file, the
// debug log to /dev/null, and every debug-listener call is recorded in `lines` as level and text.
// The destructor puts back the previous listener and both log paths.
class ReportCapture : public GxDebugListenerBase
{
public:
    ReportCapture() : m_Previous(GxGetDebugListener())
    {
        m_ErrorPath = GxGetLogPath(GxLogFile::Error);
        m_DebugPath = GxGetLogPath(GxLogFile::Debug);
        m_File = ::testing::TempDir() + "moa_report_error.log";
        // The file is removed first, so ErrorFile returns only what this capture's lifetime wrote.
        std::filesystem::remove(m_File);
        GxSetErrorLogPath(GxUtf8ToWide(m_File));
        GxSetDebugLogPath(u"/dev/null");
        GxSetDebugListener(this);
    }
    ~ReportCapture() override
    {
        GxSetDebugListener(m_Previous);
        GxSetErrorLogPath(m_ErrorPath);
        GxSetDebugLogPath(m_DebugPath);
    }
    // Receives each report as the listener sees it: the text with its "\n" and the level, which
    // the test below shows as 1 for errors, 0 for warnings and 2 for traces.
    void OnDebugOutput(const std::u16string& text, int level) override { lines.push_back({level, text}); }
    // Decodes the log file as little-endian UTF-16, two bytes per unit. A trailing odd byte is
    // dropped, and a byte-order mark, if present, stays as a character, which does not affect the
    // find calls.
    std::u16string ErrorFile() const
    {
        std::ifstream in(m_File, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::u16string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
        return text;
    }
    std::vector<std::pair<int, std::u16string>> lines;

private:
    GxDebugListenerBase* m_Previous;
    std::u16string m_ErrorPath, m_DebugPath;
    std::string m_File;
};

}  // namespace

// The plain GxMoa counts one error and one warning, and a trace counts as neither. ResetRunState
// zeroes both counts and also clears the error-stop and breakpoint flags.
TEST(GxMoaReports, BaseCountsAndTheGameInstanceLogs)
{
    GxMoa base;
    base.OutputError(u"S", 1, u"%s", u"x");
    base.OutputWarning(u"S", 1, u"w");
    base.OutputTrace(u"t");
    base.SetErrorStop();
    base.SetBreakpoint();
    EXPECT_EQ(base.GetErrorCount(), 1u);
    EXPECT_EQ(base.GetWarningCount(), 1u);
    base.ResetRunState();
    EXPECT_EQ(base.GetErrorCount(), 0u);
    EXPECT_EQ(base.GetWarningCount(), 0u);
    EXPECT_FALSE(base.IsErrorStop());
    EXPECT_FALSE(base.IsBreakpoint());

    ReportCapture capture;
    // The skip-slight-error switch is global, so the test saves it, turns it off for its reports
    // and restores it before any assertion can return early.
    const bool skip = GxGetSkipSlightError();
    GxSetSkipSlightError(false);
    GxMoaEx game;
    GxMoa& program = game;
    // The script line passed is 0-based and printed 1-based: 3 becomes line=4 and 0 becomes
    // line=1. The message is formatted from the printf-style arguments, %s taking a UTF-16 string.
    program.OutputError(u"MAIN", 3, u"%s[pc=%d]", u"条件式が評価できません", 7);
    program.OutputWarning(u"MAIN", 0, u"不明な単語を発見。スキップされます[%s]", u"zz");
    program.OutputTrace(u"100% text");               // a text line: printed as it stands
    program.OutputTrace(u"%d%%", 5);                 // a format with arguments
    program.OutputError(u"S", 0, u"%s", std::u16string(3000, u'a'));
    GxSetSkipSlightError(skip);

    // Two OutputError calls plus one OutputWarning give 3 for GxMoaEx, and its warning count stays
    // 0.
    EXPECT_EQ(game.GetErrorCount(), 3u) << "the game counts a warning with the errors";
    EXPECT_EQ(game.GetWarningCount(), 0u);
    ASSERT_EQ(capture.lines.size(), 5u);
    EXPECT_EQ(capture.lines[0].first, 1);
    EXPECT_EQ(capture.lines[0].second, u"err:[Script=\"MAIN\"/line=4] 条件式が評価できません[pc=7]\n");
    EXPECT_EQ(capture.lines[1].first, 0);
    EXPECT_EQ(capture.lines[1].second, u"warn:[Script=\"MAIN\"/line=1] 不明な単語を発見。スキップされます[zz]\n");
    EXPECT_EQ(capture.lines[2].first, 2);
    EXPECT_EQ(capture.lines[2].second, u"100% text\n");
    EXPECT_EQ(capture.lines[3].second, u"5%\n");
    // The file holds every line; a message is cut to its limit before the prefix is added.
    const std::u16string file = capture.ErrorFile();
    // The listener text ends in "\n" while the file line ends in "\r\n". The 3000-character
    // message appears as exactly kMessageLimit characters after the full prefix, so the cut
    // happens before the prefix is added.
    EXPECT_NE(file.find(u"err:[Script=\"MAIN\"/line=4] 条件式が評価できません[pc=7]\r\n"), std::u16string::npos);
    EXPECT_NE(file.find(u"warn:[Script=\"MAIN\"/line=1] "), std::u16string::npos);
    const std::u16string longLine = u"err:[Script=\"S\"/line=1] " + std::u16string(GxMoaEx::kMessageLimit, u'a') + u"\r\n";
    EXPECT_NE(file.find(longLine), std::u16string::npos);
}

// ---------------------------------------------------------------- the test builder

namespace {

// Follows the run loop's IF chain from the IF at p, as the worker does, with condition
// evaluation replaced by truth (keyed by the condition's first position); returns where the
// next statement starts. After a body has run, finish() follows its closing "}".
struct IfWalker
{
    // The script being walked; positions passed in must belong to it.
    const GxMoaScript& s;
    // Lines whose condition counts as true. A condition is keyed by the line its first token is
    // on, so both conditions on one line would share a single answer.
    std::set<int32_t> trueLines;

    // Evaluation leaves the position on the ")" that closes the condition.
    bool Eval(GxMoaRunPos& n) const
    {
        // Scans from the condition's first token to the bracket that closes it. An opening bracket
        // raises depth, and a closing bracket ends the scan only when depth was 0 before the
        // post-decrement; the scan also stops at the end of the line. For "((x) == 2)", starting
        // inside the outer bracket, the inner pair moves depth 1 then 0, and the final bracket
        // ends the scan.
        const bool value = trueLines.count(n.m_Line) > 0;
        int depth = 0;
        for (;;) {
            const int32_t t = s.GetTokenAt(n).GetType();
            if (t == MOATOKEN_BRACKETOPEN) ++depth;
            if (t == MOATOKEN_BRACKETCLOSE && depth-- == 0) break;
            if (!s.NextTokenInLine(n)) break;
        }
        return value;
    }

    GxMoaRunPos Enter(GxMoaRunPos p) const
    {
        GxMoaRunPos n = s.GetTokenAt(p).GetBranchPos(1);
        bool r = Eval(n);
        s.NextToken(n);
        // SkipToBlockStart is needed because the "{" may sit on a later line, as with "} ELSE"
        // followed by "{" alone on the next line.
        s.SkipToBlockStart(n, n.m_Line, n.m_Pos);
        if (r) {
            s.NextToken(n);
            return n;
        }
        n = s.GetTokenAt(n).GetBranchPos(0);
        s.NextToken(n);
        p = n;
        while (s.GetTokenAt(p).GetType() == MOATOKEN_ELSE) {
            const GxMoaToken& e = s.GetTokenAt(p);
            if (e.GetBranchLine(1) == -1) {
                s.SkipToBlockStart(n, p.m_Line, p.m_Pos);
                s.NextToken(n);
                return n;
            }
            n = e.GetBranchPos(1);
            r = Eval(n);
            s.NextToken(n);
            s.SkipToBlockStart(n, n.m_Line, n.m_Pos);
            if (r) {
                s.NextToken(n);
                return n;
            }
            n = s.GetTokenAt(n).GetBranchPos(0);
            s.NextToken(n);
            p = n;
        }
        return p;
    }

    // At a "}" of value 3 or 4: pass over the following ELSE parts.
    GxMoaRunPos Finish(GxMoaRunPos p) const
    {
        // As IfElseChainPositions asserts, the builder stores 3 on the "}" that ends an IF body
        // and 4 on one that ends an ELSE IF or ELSE body; a plain block's "}" holds 0. From the
        // token after the "}", each following ELSE is skipped whole by finding its "{" and jumping
        // through branch 0 to its "}".
        EXPECT_EQ(s.GetTokenAt(p).GetType(), MOATOKEN_BLOCKEND);
        const int64_t type = s.GetTokenAt(p).GetInt();
        EXPECT_TRUE(type == 3 || type == 4) << type;
        GxMoaRunPos q = p;
        s.NextToken(q);
        while (s.GetTokenAt(q).GetType() == MOATOKEN_ELSE) {
            GxMoaRunPos b;
            s.SkipToBlockStart(b, q.m_Line, q.m_Pos);
            q = s.GetTokenAt(b).GetBranchPos(0);
            s.NextToken(q);
        }
        return q;
    }
};

}  // namespace

TEST(GxMoaPackageBuilder, IfElseChainPositions)
{
    GxMoaPackageBuilder b;
    ASSERT_TRUE(b.AddScript(u"MAIN", R"(
IF (x == 1) {
    > one
} ELSE IF ((x) == 2) {
    > two
} ELSE
{
    > three
}
> after
)")) << b.GetErrors();
    const GxMoaScript& s = *b.FindScript(u"MAIN");
    ASSERT_EQ(s.GetLineCount(), 11);
    EXPECT_EQ(LineTypes(s, 1), (std::vector<int32_t>{27, 40, 9, 42, 3, 41, 36}));
    EXPECT_EQ(LineTypes(s, 3), (std::vector<int32_t>{37, 28, 40, 40, 9, 41, 42, 3, 41, 36}));
    EXPECT_EQ(LineTypes(s, 5), (std::vector<int32_t>{37, 28}));
    const GxMoaToken& ifTok = s.GetToken(1, 0);
    EXPECT_EQ(ifTok.GetBranchPos(1).m_Line, 1);
    EXPECT_EQ(ifTok.GetBranchPos(1).m_Pos, 2);
    EXPECT_EQ(s.GetToken(1, 6).GetBranchPos(0).m_Line, 3);
    EXPECT_EQ(s.GetToken(1, 6).GetBranchPos(0).m_Pos, 0);
    EXPECT_EQ(s.GetToken(3, 0).GetInt(), 3);
    EXPECT_EQ(s.GetToken(3, 1).GetBranchPos(1).m_Pos, 3);
    EXPECT_EQ(s.GetToken(5, 0).GetInt(), 4);
    EXPECT_EQ(s.GetToken(5, 1).GetBranchLine(1), -1);
    EXPECT_EQ(s.GetToken(6, 0).GetBranchPos(0).m_Line, 8);
    EXPECT_EQ(s.GetToken(8, 0).GetInt(), 4);

    // The run loop's walk reaches exactly one body, and each body's end passes the rest.
    const struct { std::set<int32_t> trueLines; int32_t bodyLine; } rows[] = {
        {{1}, 2}, {{1, 3}, 2}, {{3}, 4}, {{}, 7},
    };
    for (const auto& r : rows) {
        IfWalker w{s, r.trueLines};
        GxMoaRunPos body = w.Enter(GxMoaRunPos(1, 0));
        EXPECT_EQ(body.m_Line, r.bodyLine);
        EXPECT_EQ(body.m_Pos, 0);
        EXPECT_EQ(s.GetTokenAt(body).GetType(), MOATOKEN_TEXT);
        GxMoaRunPos end(r.bodyLine + 1, 0);
        GxMoaRunPos after = w.Finish(end);
        EXPECT_EQ(after.m_Line, 9);
        EXPECT_EQ(s.GetTokenAt(after).GetString(), u"after");
    }

    // An IF without ELSE: a false condition continues after the body.
    GxMoaPackageBuilder c;
    ASSERT_TRUE(c.AddScript(u"M", "IF (a) {\n{\n}\n}\n> next\n")) << c.GetErrors();
    const GxMoaScript& m = *c.FindScript(u"M");
    EXPECT_EQ(m.GetToken(2, 0).GetInt(), 0);  // a plain block
    EXPECT_EQ(m.GetToken(3, 0).GetInt(), 3);
    IfWalker w{m, {}};
    EXPECT_EQ(w.Enter(GxMoaRunPos(0, 0)).m_Line, 4);
}

TEST(GxMoaPackageBuilder, LexTable)
{
    GxMoaPackageBuilder b;
    // Registering "foo" as builtin 301 is what makes "foo(...)" and "foo - 1" start with the
    // builtin type; the token then carries 301 as its int and "foo" as its string.
    b.AddBuiltin(u"foo", 301);
    // The expected type codes are taken as the lexer numbers them. Rows show that a minus before a
    // number and a minus between operands get different codes, as do i++ and ++i. A trailing "//"
    // comment yields no tokens, a non-ASCII name lexes like x, and "ruko.color ( 1 )" lexes like
    // "ruko(1)".
    const struct { const char16_t* line; std::vector<int32_t> types; } rows[] = {
        {u"x = a + b * 2", {9, 69, 9, 48, 9, 51, 3}},
        {u"x = -1 - -2", {9, 69, 55, 3, 50, 55, 3}},
        {u"x=+y", {9, 69, 54, 9}},
        {u"i++", {9, 67}},
        {u"++i", {65, 9}},
        {u"a[i]--", {10, 38, 9, 39, 68}},
        {u"a[2] = 5", {10, 38, 3, 39, 69, 3}},
        {u"foo(1, s)", {1, 40, 3, 35, 9, 41}},
        {u"foo - 1", {1, 50, 3}},
        {u"ruko(1)", {2, 40, 3, 41}},
        {u"ruko.color ( 1 )", {2, 40, 3, 41}},
        {u"x := 1.5 : \"s\"", {9, 71, 4, 49, 5}},
        {u"x = ARRAY(NULL,)", {9, 69, 13, 40, 6, 35, 41}},
        {u"y = 0x10 << 2 >= 3 && !z || ~w", {9, 69, 3, 60, 3, 45, 3, 63, 62, 9, 64, 59, 9}},
        {u"a += 1; b ? c", {9, 70, 3, 34, 9, 79, 9}},
        {u"x = y // the rest is a comment", {9, 69, 9}},
        {u"x != y == z > w < v <= u >> t", {9, 43, 9, 42, 9, 44, 9, 46, 9, 47, 9, 61, 9}},
        {u"x %= 1 & 2 | 3 ^ 4", {9, 75, 3, 56, 3, 57, 3, 58, 3}},
        {u"x -= 1 *= 2 /= 3 &= 4 |= 5 ^= 6", {9, 72, 3, 73, 3, 74, 3, 76, 3, 77, 3, 78, 3}},
        {u"BREAKPOINT", {15}},
        {u"WHILE FOR DO CONTINUE BREAK DEFINE BUILTIN", {29, 30, 31, 32, 33, 18, 19}},
        {u"名前 = 1", {9, 69, 3}},
        {u"", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(GxWideToUtf8(r.line));
        std::vector<GxMoaToken> tokens;
        ASSERT_TRUE(b.LexLine(r.line, tokens)) << b.GetErrors();
        EXPECT_EQ(Types(tokens), r.types);
    }
    std::vector<GxMoaToken> t;
    // One line covers literal decoding: 1.5e1 reads as 15.0, the escapes \" and \n are decoded,
    // and the 64-bit all-ones hex literal becomes -1 instead of an error. A dotted name with no
    // "(" after it stays MOATOKEN_UNKNOWN, keeping its spelling.
    ASSERT_TRUE(b.LexLine(u"foo(1.5e1, \"a\\\"b\\n\", 0xFFFFFFFFFFFFFFFF, ruko.color)", t));
    EXPECT_EQ(t[0].GetInt(), 301);
    EXPECT_EQ(t[0].GetString(), u"foo");
    EXPECT_EQ(t[2].GetFloat(), 15.0);
    EXPECT_EQ(t[4].GetString(), u"a\"b\n");
    EXPECT_EQ(t[6].GetInt(), -1);
    EXPECT_EQ(t[8].GetType(), MOATOKEN_UNKNOWN);
    EXPECT_EQ(t[8].GetString(), u"ruko.color");
}

TEST(GxMoaPackageBuilder, LinesLabelsTextAndDeclarations)
{
    GxMoaPackageBuilder b;
    ASSERT_TRUE(b.AddScript(u"MAIN", u"*MAIN\n  *@local  \n>  spaced\nルコ「こんにちは」  \n// comment\n\n"
                                      u"STATIC NOSAVE s[2] = \"t\"\nGLOBAL f = -1.5\nEXTERN PERMAN e = NULL\nGLOBAL big = -0x8000000000000000\n"))
        << b.GetErrors();
    const GxMoaScript& s = *b.FindScript(u"MAIN");
    ASSERT_EQ(s.GetLineCount(), 11);
    EXPECT_EQ(s.GetToken(0, 0).GetType(), MOATOKEN_LABEL);
    EXPECT_EQ(s.GetToken(0, 0).GetString(), u"MAIN");
    EXPECT_EQ(s.GetToken(1, 0).GetString(), u"@local");
    // From ">  spaced" only the ">" and one space are dropped, and the second space is kept.
    // Trailing spaces after the Japanese text line, and around "*@local", are trimmed.
    EXPECT_EQ(s.GetToken(2, 0).GetString(), u" spaced");
    EXPECT_EQ(s.GetToken(3, 0).GetType(), MOATOKEN_TEXT);
    EXPECT_EQ(s.GetToken(3, 0).GetString(), u"ルコ「こんにちは」");
    EXPECT_EQ(s.GetTokenCount(4), 0);
    EXPECT_EQ(s.GetTokenCount(10), 0);
    // A declaration stays on its line as tokens and is also registered as a definition: a STATIC
    // goes to the script, while GLOBAL and EXTERN go to the program.
    EXPECT_EQ(LineTypes(s, 6), (std::vector<int32_t>{21, 24, 10, 38, 3, 39, 69, 5}));

    const GxMoa& p = b.GetProgram();
    const GxMoaLabelDefinition* main = p.FindLabelDefine(u"MAIN");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->m_Pos.m_Line, 0);
    EXPECT_EQ(main->m_Pos.m_Pos, 0);
    EXPECT_EQ(main->m_Pos.m_ScriptName, u"MAIN");
    EXPECT_EQ(p.FindLabelDefine(u"@local"), nullptr);
    EXPECT_EQ(s.FindLabelDefine(u"@local")->m_Pos.m_Line, 1);

    const GxMoaVariableDefinition* st = s.FindVariableDefine(u"s");
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->m_Scope, MOASCOPE_STATIC_NOSAVE);
    EXPECT_EQ(st->m_ArraySize, 2);
    EXPECT_EQ(Describe(st->m_InitValue), "Str(t)");
    EXPECT_EQ(st->m_Line, 6);
    EXPECT_EQ(st->m_ScriptName, u"MAIN");
    EXPECT_EQ(p.FindVariableDefine(u"s"), nullptr);
    EXPECT_EQ(p.FindVariableDefine(u"f")->m_Scope, MOASCOPE_GLOBAL_INGAME);
    EXPECT_EQ(Describe(p.FindVariableDefine(u"f")->m_InitValue), Describe(moatest::F(-1.5)));
    EXPECT_EQ(p.FindVariableDefine(u"e")->m_Scope, MOASCOPE_EXTERN_PERMAN);
    EXPECT_TRUE(p.FindVariableDefine(u"e")->m_InitValue.IsNull());
    // -0x8000000000000000 must give INT64_MIN exactly, so the sign is applied to the full 64-bit
    // pattern without overflowing.
    EXPECT_EQ(p.FindVariableDefine(u"big")->m_InitValue.GetInt64(), INT64_MIN);
}

TEST(GxMoaPackageBuilder, ErrorsNameTheLineAndAddNothing)
{
    // Every row compiles a script named BAD after a good script OTHER that already declares *TAKEN
    // and GLOBAL taken. The error must name the 0-based line as "BAD:<line>: " and contain the
    // message. The failed script must add no script, label or variable, even when its first lines
    // were valid, as with "*L\n*L".
    const struct { const char* source; int line; const char* message; } rows[] = {
        {"\nIF x == 1 {\n}", 1, "IF needs a bracketed condition"},
        {"IF (x == 1)\n", 0, "must be followed by \"{\""},
        {"IF (x == 1) y {\n}", 0, "must be followed by \"{\""},
        {"IF (x == 1 {\n}", 0, "has no \")\""},
        {"IF () {\n}", 0, "empty condition"},
        {"ELSE x", 0, "must be followed by \"{\""},
        {"x = 1\n}", 1, "\"}\" without \"{\""},
        {"{\n\n", 0, "never closed"},
        {"x = \"abc", 0, "unterminated string"},
        {"x = \"a\\q\"", 0, "unknown escape"},
        {"x = 12abc", 0, "runs into a name"},
        {"x = 99999999999999999999", 0, "out of range"},
        {"x = #", 0, "unexpected character '#'"},
        {"*", 0, "a label needs one name"},
        {"*a b", 0, "a label needs one name"},
        {"*L\n*L", 1, "global label L is declared twice"},
        {"*@l\n*@l", 1, "local label @l is declared twice"},
        {"*TAKEN", 0, "global label TAKEN is declared twice"},
        {"GLOBAL x = y", 0, "must be a literal"},
        {"GLOBAL", 0, "needs a variable name"},
        {"GLOBAL x[n]", 0, "[size]"},
        {"GLOBAL x = 1 2", 0, "unexpected tokens"},
        {"GLOBAL x + 1", 0, "= literal"},
        {"GLOBAL taken", 0, "variable taken is declared twice"},
        {"STATIC s\nSTATIC s", 1, "static s is declared twice"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.source);
        GxMoaPackageBuilder b;
        ASSERT_TRUE(b.AddScript(u"OTHER", "*TAKEN\nGLOBAL taken\n"));
        EXPECT_FALSE(b.AddScript(u"BAD", std::string_view(r.source)));
        const std::string expected = "BAD:" + std::to_string(r.line) + ": ";
        EXPECT_NE(b.GetErrors().find(expected), std::string::npos) << b.GetErrors();
        EXPECT_NE(b.GetErrors().find(r.message), std::string::npos) << b.GetErrors();
        EXPECT_EQ(b.FindScript(u"BAD"), nullptr);
        EXPECT_EQ(b.GetProgram().m_pLabelDefine.size(), 1u);
        EXPECT_EQ(b.GetProgram().m_VariableDefine.size(), 1u);
    }
    GxMoaPackageBuilder b;
    ASSERT_TRUE(b.AddScript(u"A", ""));
    // A second script with an existing name is refused with "exists already", even though an empty
    // script was accepted first.
    EXPECT_FALSE(b.AddScript(u"A", "x = 1"));
    EXPECT_NE(b.GetErrors().find("exists already"), std::string::npos);
    // Built with false, the builder has no builtin definitions, so "jump" lexes as
    // MOATOKEN_UNKNOWN instead of a builtin token.
    GxMoaPackageBuilder none(false);
    std::vector<GxMoaToken> t;
    ASSERT_TRUE(none.LexLine(u"jump(1)", t));
    EXPECT_EQ(t[0].GetType(), MOATOKEN_UNKNOWN);
    EXPECT_TRUE(none.GetProgram().m_BuiltinDefine.empty());
}

// ---- what a saved position stands on ----

namespace scriptidentity {

const char* const kMain = "*MAIN\nx = 1\n> A line.\nwait(1)\n> The next line.\n";
const char* const kOther = "*OTHER\n> Somewhere else.\n";

// A program of the two scripts, read back from its package as the game reads it.
std::unique_ptr<GxMoa> Program(const std::string& main, const std::string& other)
{
    // An empty `other` leaves other.txt out of the program entirely. EXPECT is used here because
    // an ASSERT cannot return a value from a helper; a failed build still yields a program.
    GxMoaPackageBuilder b;
    b.AddBuiltin(u"wait", 300);
    EXPECT_TRUE(b.AddScript(u"main.txt", main)) << b.GetErrors();
    if (!other.empty()) {
        EXPECT_TRUE(b.AddScript(u"other.txt", other)) << b.GetErrors();
    }
    auto program = std::make_unique<GxMoa>();
    EXPECT_TRUE(b.LoadInto(*program));
    return program;
}

// Only the script name and line matter for the identity functions, so the position within the line
// is fixed at 0.
GxMoaExecStackElement At(const char16_t* script, int32_t line)
{
    GxMoaExecStackElement e;
    e.m_Pos = GxMoaScriptPos(line, 0, script);
    return e;
}

}  // namespace scriptidentity

// The identity is the CRC-32 and the size of the script's record as the package stores it, up
// to its last line that holds a token.
TEST(GxMoaScriptIdentity, IsTheChecksumAndSizeOfTheScriptsRecord)
{
    using namespace scriptidentity;
    // Dropping the final newline makes the last line hold tokens, so the record written by Write
    // covers the whole script. The upper 32 bits must equal its CRC-32 and the lower 32 its byte
    // size. The last check shows a trailing empty line leaves the identity unchanged.
    std::string main_ = kMain;
    main_.pop_back();  // no empty line after the last statement
    const auto program = Program(main_, kOther);
    const GxMoaScript* main = program->FindScript(u"main.txt");
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(main->m_Lines.back().m_Tokens.empty());
    const std::string record =
        GxContentWriteToString(GxContentForm::Binary, [&](GxContentWriterBase& w) { EXPECT_TRUE(main->Write(w)); });
    const uint64_t identity = main->GetCodeIdentity();
    EXPECT_EQ(identity >> 32, GxCalcCRC32(record.data(), record.size()));
    EXPECT_EQ(static_cast<uint32_t>(identity), record.size());
    EXPECT_NE(identity, program->FindScript(u"other.txt")->GetCodeIdentity());
    EXPECT_EQ(identity, Program(kMain, "")->FindScript(u"main.txt")->GetCodeIdentity()) << "an empty last line";
}

// A save records the scripts its stack stands in and is refused only when one of them changed:
// a table of changes to the game, each with the scripts it leaves standing.
TEST(GxMoaScriptIdentity, ASaveIsRefusedExactlyWhenAScriptItStandsInChanged)
{
    using namespace scriptidentity;
    // Each case rebuilds both scripts and asks whether the saves taken from `before` are refused.
    // A comment above the first label shifts every line and changes main. Appended comments or
    // blank lines add only tokenless lines at the end and keep it.
    const std::string main = kMain, other = kOther;
    struct Case
    {
        const char* name;
        std::string main, other;
        bool mainKept, otherKept;
    };
    const Case cases[] = {
        {"unchanged", main, other, true, true},
        {"a comment appended to main", main + "// A note.\n", other, true, true},
        {"blank lines and comments appended", main + "\n\n// one\n   // two\n", other, true, true},
        {"the other script changed", main, "*OTHER\n> Somewhere new.\n> And on.\n", true, false},
        {"the other script gone", main, "", true, false},
        {"a comment above the first label", "// A note.\n" + main, other, false, true},
        {"a word changed below the saved line", "*MAIN\nx = 1\n> A line.\nwait(1)\n> The next word.\n", other, false, true},
        {"a statement appended", main + "wait(2)\n", other, false, true},
    };
    const auto before = Program(main, other);
    const GxMoaExecStack inMain = {At(u"main.txt", 2)};
    const GxMoaExecStack inBoth = {At(u"main.txt", 3), At(u"other.txt", 1), At(u"main.txt", 4)};
    // inBoth names main.txt twice, yet it yields two identities, one per script, in first-seen
    // order. That is why index 0 is main and matches the single identity saved in inMain.
    const std::vector<GxMoaScriptIdentity> savedInMain = GxMoaStackScriptIdentities(inMain, *before);
    const std::vector<GxMoaScriptIdentity> savedInBoth = GxMoaStackScriptIdentities(inBoth, *before);
    ASSERT_EQ(savedInMain.size(), 1u);
    ASSERT_EQ(savedInBoth.size(), 2u) << "each script once";
    EXPECT_EQ(savedInBoth[0].m_ScriptName, u"main.txt");
    EXPECT_EQ(savedInBoth[1].m_ScriptName, u"other.txt");
    EXPECT_EQ(savedInBoth[0].m_CodeCRC32, savedInMain[0].m_CodeCRC32);
    EXPECT_NE(savedInMain[0].m_CodeSize, 0u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto after = Program(c.main, c.other);
        const GxMoaScriptIdentity* changed = GxMoaFindChangedScript(savedInMain, *after);
        EXPECT_EQ(changed == nullptr, c.mainKept);
        // GxMoaFindChangedScript returns the first changed entry. main is listed before other, so
        // when main changed it is the one reported, and other is reported only when main is kept.
        changed = GxMoaFindChangedScript(savedInBoth, *after);
        if (c.mainKept && c.otherKept) {
            EXPECT_EQ(changed, nullptr);
        } else {
            ASSERT_NE(changed, nullptr);
            EXPECT_EQ(changed->m_ScriptName, c.mainKept ? u"other.txt" : u"main.txt");
        }
    }
}

// From version 103 a save records, per block, the script's code up to the block's line (from 104 as
// the script's line records, taken once): a
// change below every saved line keeps it, one on or above a saved line refuses it. A block's
// "{" leads to its "}" by offset, but only when the block is entered: a saved line inside the
// block stands on its "{" and not on where its end has moved. Jumps and calls find their labels
// by name when they run, so a label moved below the saved lines keeps the save.
TEST(GxMoaScriptIdentity, ASavedBlockStandsOnItsScriptUpToItsLine)
{
    using namespace scriptidentity;
    // Lines: 0 *MAIN, 1 x = 1, 2 IF, 3 > A line., 4 wait(1), 5 }, 6 > After., 7 jump, 8 *END,
    // 9 > The end., 10 *ELSEWHERE, 11 > Away.
    const std::string main = "*MAIN\nx = 1\nIF (x == 1) {\n> A line.\nwait(1)\n}\n> After.\njump(\"END\")\n*END\n"
                             "> The end.\n*ELSEWHERE\n> Away.\n";
    struct Case
    {
        const char* name;
        std::string main, other;
        bool keptAt4, keptAt6;
    };
    // Replaces the first occurrence of `from` in the base script; every `from` used below occurs
    // in it.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = main;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const Case cases[] = {
        {"unchanged", main, kOther, true, true},
        {"the other script changed", main, "*OTHER\n> Somewhere new.\n", true, true},
        {"a comment appended", main + "// A note.\n", kOther, true, true},
        {"the last line changed", replaced("> Away.", "> Far away."), kOther, true, true},
        {"a line inside the block below the saved one", replaced("wait(1)\n", "wait(1)\n> More.\n"), kOther, true,
         false},
        {"a line between the saved ones", replaced("> After.", "> Then."), kOther, true, false},
        {"the saved line itself", replaced("wait(1)", "wait(2)"), kOther, false, false},
        {"a line above every saved one", replaced("x = 1", "x = 2"), kOther, false, false},
        {"a comment above every saved one", "// A note.\n" + main, kOther, false, false},
        {"a jump target moved below the saved lines",
         replaced("*END\n> The end.\n*ELSEWHERE\n> Away.\n", "*ELSEWHERE\n> Away.\n*END\n> The end.\n"), kOther, true,
         true},
    };
    const auto before = Program(main, kOther);
    const GxMoaExecStack inBlock = {At(u"main.txt", 1), At(u"main.txt", 4)};
    const GxMoaExecStack after = {At(u"main.txt", 6)};
    const std::vector<GxMoaFrameIdentity> savedInBlock = GxMoaStackFrameIdentities(inBlock, *before);
    const std::vector<GxMoaFrameIdentity> savedAfter = GxMoaStackFrameIdentities(after, *before);
    ASSERT_EQ(savedInBlock.size(), 2u);
    EXPECT_TRUE(GxMoaFramesMatchStack(savedInBlock, inBlock));
    EXPECT_FALSE(GxMoaFramesMatchStack(savedInBlock, after));
    EXPECT_FALSE(GxMoaFramesMatchStack(savedAfter, GxMoaExecStack{At(u"main.txt", 5)})) << "another line";
    EXPECT_NE(savedInBlock[1].m_CodeCRC32, savedAfter[0].m_CodeCRC32);
    // The same records as the saves of 103 took them: each kind keeps its own answers.
    auto framesOf = [](const GxMoaExecStack& stack, const GxMoa& program, GxMoaFrameCode kind) {
        // Recomputes each frame's record with the requested kind, splitting the 64-bit code into
        // CRC (upper half) and size (lower half). The first check shows GxMoaStackFrameIdentities
        // records the LineRecords kind.
        std::vector<GxMoaFrameIdentity> frames;
        for (const GxMoaExecStackElement& e : stack) {
            const uint64_t code = GxMoaFrameCodeIdentity(program, e.m_Pos.m_ScriptName, e.m_Pos.m_Line, kind);
            frames.push_back({e.m_Pos.m_ScriptName, e.m_Pos.m_Line, uint32_t(code >> 32), uint32_t(code)});
        }
        return frames;
    };
    EXPECT_EQ(framesOf(inBlock, *before, GxMoaFrameCode::LineRecords)[1].m_CodeCRC32, savedInBlock[1].m_CodeCRC32);
    // Both kinds must give the same verdict on every case, and a changed frame is always reported
    // with the main.txt name, since main is the only script the saves stand in.
    for (const GxMoaFrameCode kind : {GxMoaFrameCode::LineRecords, GxMoaFrameCode::Prefix103}) {
        SCOPED_TRACE(kind == GxMoaFrameCode::LineRecords ? "line records" : "103");
        const std::vector<GxMoaFrameIdentity> inBlockKind = framesOf(inBlock, *before, kind);
        const std::vector<GxMoaFrameIdentity> afterKind = framesOf(after, *before, kind);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const auto changed = Program(c.main, c.other);
            const GxMoaFrameIdentity* found = GxMoaFindChangedFrame(inBlockKind, *changed, kind);
            EXPECT_EQ(found == nullptr, c.keptAt4);
            if (found) {
                EXPECT_EQ(found->m_ScriptName, u"main.txt");
            }
            EXPECT_EQ(GxMoaFindChangedFrame(afterKind, *changed, kind) == nullptr, c.keptAt6);
        }
    }
    // The prefix is what the identity says: the whole script's record changes with any line.
    const auto longer = Program(replaced("> Away.", "> Far away."), kOther);
    const GxMoaScript& was = *before->FindScript(u"main.txt");
    const GxMoaScript& now = *longer->FindScript(u"main.txt");
    EXPECT_NE(now.GetCodeIdentity(), was.GetCodeIdentity());
    EXPECT_EQ(now.GetPrefixIdentity(9), was.GetPrefixIdentity(9));
    EXPECT_NE(now.GetPrefixIdentity(11), was.GetPrefixIdentity(11));
    EXPECT_EQ(now.GetLineIdentity(9), was.GetLineIdentity(9));
    EXPECT_NE(now.GetLineIdentity(11), was.GetLineIdentity(11));
    // Every line's identity is another, and a line outside the script counts as its nearest.
    for (int32_t line = 1; line < was.GetLineCount(); ++line)
        EXPECT_NE(was.GetLineIdentity(line), was.GetLineIdentity(line - 1)) << line;
    EXPECT_EQ(was.GetLineIdentity(-5), was.GetLineIdentity(0));
    EXPECT_EQ(was.GetLineIdentity(1000), was.GetLineIdentity(was.GetLineCount() - 1));
    // A forged record and a script that is gone count as changed.
    std::vector<GxMoaFrameIdentity> forged = savedAfter;
    // One byte added to the recorded size is enough to refuse the frame. The same save checked
    // with Prefix103 is refused as well, since identities of different kinds are never equal.
    forged[0].m_CodeSize += 1;
    EXPECT_NE(GxMoaFindChangedFrame(forged, *before, GxMoaFrameCode::LineRecords), nullptr);
    EXPECT_EQ(GxMoaFindChangedFrame(savedAfter, *before, GxMoaFrameCode::LineRecords), nullptr);
    EXPECT_NE(GxMoaFindChangedFrame(savedAfter, *before, GxMoaFrameCode::Prefix103), nullptr) << "another identity";
    // A block standing in the other script is refused by a change there.
    const std::vector<GxMoaFrameIdentity> inOther =
        GxMoaStackFrameIdentities(GxMoaExecStack{At(u"main.txt", 1), At(u"other.txt", 1)}, *before);
    // A frame in other.txt is refused when that script changes, and also when it is absent from
    // the program.
    const GxMoaFrameIdentity* changedOther =
        GxMoaFindChangedFrame(inOther, *Program(main, "*OTHER\n> Somewhere new.\n"), GxMoaFrameCode::LineRecords);
    ASSERT_NE(changedOther, nullptr);
    EXPECT_EQ(changedOther->m_ScriptName, u"other.txt");
    EXPECT_NE(GxMoaFindChangedFrame(inOther, *Program(main, ""), GxMoaFrameCode::LineRecords), nullptr);
}

// The records behind the identities taken a slice at a time (a step of no work does one part:
// the name, a label or definition placed, a line) are those taken at once, with labels,
// definitions and branches that lead up, down and out of their lines. The script keeps an
// identity of 103 once walked for: the next look-up of that line walks nothing. A check of 103
// compares the deepest block of each script, whose identity covers the lines above it.
TEST(GxMoaScriptIdentity, RecordsTakenASliceAtATimeAreThoseTakenAtOnce)
{
    using namespace scriptidentity;
    // Two programs are built from the same source, so the stepped takes on `sliced` cannot reuse
    // anything `once` has already computed. The script holds two local labels, two statics, nested
    // blocks and a WHILE, so branches point up, down and across lines.
    const std::string main = "STATIC s1 = 0\n*MAIN\n*@loop\nx = 1\nWHILE (x < 3) {\nx = x + 1\nIF (x == 2) {\n"
                             "> two\n} ELSE {\n> other\n}\n}\nSTATIC s2 = 5\nwait(1)\n*@later\n> x\n";
    const auto once = Program(main, kOther);
    const auto sliced = Program(main, kOther);
    const GxMoaScript& a = *once->FindScript(u"main.txt");
    const GxMoaScript& b = *sliced->FindScript(u"main.txt");
    ASSERT_EQ(a.m_pLabelDefine.size(), 2u);
    ASSERT_EQ(a.m_VariableDefine.size(), 2u);
    // Calls the step until it returns true and counts every call, including the final one. A take
    // that finishes on its first call therefore counts 1.
    auto steps = [](const std::function<bool()>& step) {
        int n = 1;
        while (!step()) ++n;
        return n;
    };
    const int lines = a.GetLineCount();
    // The counts are: one step for the name, one per label (2), one per definition (2), one per
    // line, then one that reports the end. Prefixes take one step for the name, one per line and
    // the final step.
    EXPECT_EQ(steps([&] { return b.TakeLineIdentities(0); }), 1 + 2 + 2 + lines + 1) << "one part a step, then the end";
    EXPECT_EQ(steps([&] { return b.TakeLinePrefixes(0); }), 1 + lines + 1);
    EXPECT_GT(steps([&] { return b.TakeCodeIdentity(0); }), lines);
    // Once all parts are taken, a further call returns true on the first step.
    EXPECT_TRUE(b.TakeLineIdentities(0)) << "taken";
    EXPECT_EQ(b.GetCodeIdentity(), a.GetCodeIdentity());
    // Runs from -1 to one past the last line, so the stepped prefix take must also agree with the
    // direct getter for out-of-range lines, which are clamped.
    for (int32_t line = -1; line <= lines; ++line) {
        SCOPED_TRACE(line);
        EXPECT_EQ(b.GetLineIdentity(line), a.GetLineIdentity(line));
        GxMoaPrefixIdentityTake take(b, line);
        steps([&] { return take.Step(0); });
        EXPECT_EQ(take.Get(), a.GetPrefixIdentity(line));
        EXPECT_NE(take.Get(), 0u);
        const uint64_t work = GxGetWork();
        EXPECT_EQ(b.GetPrefixIdentity(line), take.Get());
        // The stepped take leaves the result stored in the script, so the direct look-up that
        // follows adds no work to GxGetWork's counter.
        EXPECT_EQ(GxGetWork(), work) << "a look-up";
    }

    // For Prefix103, one frame per script is kept: the one with the greatest line (main 9, other
    // 1), ordered by each script's first appearance. LineRecords checks all five frames.
    const std::vector<GxMoaFrameIdentity> frames = {
        {u"main.txt", 3}, {u"other.txt", 1}, {u"main.txt", 9}, {u"main.txt", 5}, {u"other.txt", 0}};
    const std::vector<const GxMoaFrameIdentity*> checked = GxMoaFramesToCheck(frames, GxMoaFrameCode::Prefix103);
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_EQ(checked[0], &frames[2]);
    EXPECT_EQ(checked[1], &frames[1]);
    EXPECT_EQ(GxMoaFramesToCheck(frames, GxMoaFrameCode::LineRecords).size(), frames.size());
}

// A stack element in a script the save does not record is found, whatever the scripts hold;
// elements the program has no script for are not recorded at all.
TEST(GxMoaScriptIdentity, UnrecordedScriptsOfAStackAreFound)
{
    using namespace scriptidentity;
    // gone.txt has no script in the program, so only main.txt and other.txt are recorded, and the
    // stack element in gone.txt is the one reported as unrecorded.
    const auto program = Program(kMain, kOther);
    const GxMoaExecStack stack = {At(u"main.txt", 1), At(u"gone.txt", 0), At(u"other.txt", 1)};
    const std::vector<GxMoaScriptIdentity> recorded = GxMoaStackScriptIdentities(stack, *program);
    ASSERT_EQ(recorded.size(), 2u) << "no identity for a script the program lacks";
    const GxMoaExecStackElement* unrecorded = GxMoaFindUnrecordedElement(stack, recorded);
    ASSERT_NE(unrecorded, nullptr);
    EXPECT_EQ(unrecorded->m_Pos.m_ScriptName, u"gone.txt");
    // Recording is by script name alone, so elements on other lines of recorded scripts are found,
    // while a stack in other.txt is unrecorded when only main's identity is passed.
    EXPECT_EQ(GxMoaFindUnrecordedElement(GxMoaExecStack{At(u"other.txt", 0), At(u"main.txt", 3)}, recorded), nullptr);
    EXPECT_NE(GxMoaFindUnrecordedElement(GxMoaExecStack{At(u"other.txt", 0)}, {recorded[0]}), nullptr);
    // A recorded script with a forged identity counts as changed.
    std::vector<GxMoaScriptIdentity> forged = recorded;
    // The forged size makes other.txt the changed script, and an empty identity list reports no
    // change.
    forged[1].m_CodeSize += 1;
    ASSERT_NE(GxMoaFindChangedScript(forged, *program), nullptr);
    EXPECT_EQ(GxMoaFindChangedScript(forged, *program)->m_ScriptName, u"other.txt");
    EXPECT_EQ(GxMoaFindChangedScript({}, *program), nullptr);
}
