// The builtins that belong to the script language itself, by index: conversions and type
// tests (1-5), trace and log output (6-8), file tests (9, 10), strings (11-15), label test (16),
// the debug dump file (17), locale, time zone, clock and date parts (20-31), the current
// directory (32), jumps, calls, returns and exit (64-71) and math (100-108).
//
// The game's command set derives from this class and hands these indices down. An argument
// the script did not write reads as Null (0, 0.0 or empty text); no builtin fails for a bad
// argument type. Only an unknown index, or a jump or call to a label that does not exist,
// returns false.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "moa/GxMoaBuiltin.h"

class GxMoa;
class GxMoaDumpSink;

// The generic builtins' indices, as a package calls them; a package's own names map to these
// numbers, so a value here never changes.
enum class GxMoaBuiltinId : int32_t {
    Int = 1,
    Float = 2,
    Str = 3,
    IsArray = 4,
    ArraySize = 5,
    Trace = 6,
    DebugLog = 7,
    ErrorLog = 8,
    FileExists = 9,
    FileSize = 10,
    StrLen = 11,
    SubStr = 12,
    ToLower = 13,
    ToUpper = 14,
    StrFind = 15,
    IsLabel = 16,
    Dump = 17,
    Locale = 20,
    TimeZoneName = 21,
    TimeZoneBias = 22,
    Time = 23,
    Year = 24,
    Month = 25,
    Day = 26,
    Hour = 27,
    Minute = 28,
    Second = 29,
    WeekDay = 30,
    YearDay = 31,
    CurrentDir = 32,
    Jump = 64,
    JumpIf = 65,
    Call = 66,
    CallIf = 67,
    Return = 68,
    ReturnIf = 69,
    Exit = 70,
    Result = 71,
    Sign = 100,
    Abs = 101,
    FSign = 102,
    FAbs = 103,
    FMod = 104,
    Pow = 105,
    Sqrt = 106,
    Exp = 107,
    Log = 108,
};

struct GxMoaBuiltinName
{
    std::u16string_view name;
    GxMoaBuiltinId id;
};

// Every generic builtin once, by index, with the name the author's tool (gxpack) and the tests
// write for it; a game may name them otherwise in its own package.
inline constexpr GxMoaBuiltinName kGxMoaBuiltinNames[] = {
    {u"int", GxMoaBuiltinId::Int},
    {u"float", GxMoaBuiltinId::Float},
    {u"str", GxMoaBuiltinId::Str},
    {u"isarray", GxMoaBuiltinId::IsArray},
    {u"arraysize", GxMoaBuiltinId::ArraySize},
    {u"trace", GxMoaBuiltinId::Trace},
    {u"debuglog", GxMoaBuiltinId::DebugLog},
    {u"errorlog", GxMoaBuiltinId::ErrorLog},
    {u"fileexists", GxMoaBuiltinId::FileExists},
    {u"filesize", GxMoaBuiltinId::FileSize},
    {u"strlen", GxMoaBuiltinId::StrLen},
    {u"substr", GxMoaBuiltinId::SubStr},
    {u"tolower", GxMoaBuiltinId::ToLower},
    {u"toupper", GxMoaBuiltinId::ToUpper},
    {u"strfind", GxMoaBuiltinId::StrFind},
    {u"islabel", GxMoaBuiltinId::IsLabel},
    {u"dump", GxMoaBuiltinId::Dump},
    {u"locale", GxMoaBuiltinId::Locale},
    {u"timezonename", GxMoaBuiltinId::TimeZoneName},
    {u"timezonebias", GxMoaBuiltinId::TimeZoneBias},
    {u"time", GxMoaBuiltinId::Time},
    {u"year", GxMoaBuiltinId::Year},
    {u"month", GxMoaBuiltinId::Month},
    {u"day", GxMoaBuiltinId::Day},
    {u"hour", GxMoaBuiltinId::Hour},
    {u"minute", GxMoaBuiltinId::Minute},
    {u"second", GxMoaBuiltinId::Second},
    {u"weekday", GxMoaBuiltinId::WeekDay},
    {u"yearday", GxMoaBuiltinId::YearDay},
    {u"currentdir", GxMoaBuiltinId::CurrentDir},
    {u"jump", GxMoaBuiltinId::Jump},
    {u"jumpif", GxMoaBuiltinId::JumpIf},
    {u"call", GxMoaBuiltinId::Call},
    {u"callif", GxMoaBuiltinId::CallIf},
    {u"return", GxMoaBuiltinId::Return},
    {u"returnif", GxMoaBuiltinId::ReturnIf},
    {u"exit", GxMoaBuiltinId::Exit},
    {u"result", GxMoaBuiltinId::Result},
    {u"sign", GxMoaBuiltinId::Sign},
    {u"abs", GxMoaBuiltinId::Abs},
    {u"fsign", GxMoaBuiltinId::FSign},
    {u"fabs", GxMoaBuiltinId::FAbs},
    {u"fmod", GxMoaBuiltinId::FMod},
    {u"pow", GxMoaBuiltinId::Pow},
    {u"sqrt", GxMoaBuiltinId::Sqrt},
    {u"exp", GxMoaBuiltinId::Exp},
    {u"log", GxMoaBuiltinId::Log},
};

constexpr int32_t GxMoaBuiltinIndex(GxMoaBuiltinId id) { return static_cast<int32_t>(id); }

// What a generic builtin does, for the command reference: what it does, its result (null: none)
// and its arguments in order.
inline constexpr int32_t kGxMoaBuiltinDocArgs = 4;
struct GxMoaBuiltinDoc
{
    GxMoaBuiltinId id;
    const char* summary;
    const char* result;
    GxMoaArgDoc args[kGxMoaBuiltinDocArgs];
};
// The description of a generic builtin; null for an index that has none.
const GxMoaBuiltinDoc* GxFindMoaBuiltinDoc(GxMoaBuiltinId id);

class GxMoaBuiltinDefault : public GxMoaBuiltin
{
public:
    bool CallBuiltin(std::u16string_view name, int32_t index, GxMoaVariable& args, GxMoaWorker& worker,
                     GxMoaScriptEntity* entity, GxMoaExecStack& execStack, GxMoaVariable& result) override;
};

// The program instance's dump: "--MoaInstance:" and its EXTERN variables at the level, put into
// out as they are made; false when out stopped it.
bool GxMoaDumpProgram(const GxMoa& program, GxMoaDumpSink& out, int32_t level);
