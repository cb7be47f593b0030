/*
 * Implements the language's own builtins. CallBuiltin casts the executor's index to a
 * GxMoaBuiltinId, and each case reads its arguments through Args, which turns a missing array or
 * element into Null, then writes into result. Jumps and calls go through JumpOrCall to the worker,
 * which moves the exec stack; returns and exit go to the worker directly. kDocs holds the
 * reference text that GxFindMoaBuiltinDoc looks up by id. A compile-time check keeps
 * kGxMoaBuiltinNames in strictly rising index order with no name twice.
 */
#include "moa/GxMoaBuiltinDefault.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/GxBounds.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "core/GxTextSearch.h"
#include "moa/GxMoa.h"
#include "moa/GxMoaDumpFile.h"
#include "moa/GxMoaNames.h"
#include "moa/GxMoaWorker.h"
#include "platform/os/GxLocale.h"

namespace {

// The arguments of one call. Reading past the end gives Null, as if the array had been grown.
class Args
{
public:
    // Any value that is not an Array, a scalar included, counts as no argument list at all, so
    // Present is false and every index reads Null.
    explicit Args(GxMoaVariable& args)
        : m_Array(args.GetValueType() == GxMoaValueType::Array ? &args : nullptr)
    {
    }
    bool Present() const { return m_Array != nullptr; }
    // Returns a reference either into the caller's array or to this object's own m_Null, so the
    // reference must not outlive the Args it came from.
    const GxMoaVariable& operator[](int32_t k) const
    {
        // An element the array reports as missing (null pointer) also falls through to Null, the
        // same as an index past the end.
        if (m_Array && k < m_Array->GetArraySize()) {
            if (const GxMoaVariable* v = m_Array->GetElement(k)) return *v;
        }
        return m_Null;
    }
    // Null only when there is no argument array; past the end it points at m_Null. Return and Exit
    // use this difference: without an array they pass null, meaning no value at all.
    const GxMoaVariable* Ptr(int32_t k) const { return m_Array ? &(*this)[k] : nullptr; }

private:
    GxMoaVariable* m_Array;
    // Default-constructed and never written, so every absent argument reads as the same Null
    // value.
    GxMoaVariable m_Null;
};

// Three-way sign: 7 gives 1, 0 gives 0 and -3 gives -1.
int64_t SignInt64(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
int64_t AbsInt64(int64_t v)
{
    // The most negative value has no positive twin; it stays as it is instead of overflowing.
    return v < 0 && v != INT64_MIN ? -v : v;
}
// Keeps -0.0 and NaN as 0.0, because neither compares above or below zero.
double SignDouble(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

// Keeps only the low 32 bits of the 64-bit value rather than saturating. 4294967301 (2^32 + 5)
// becomes 5, and -1 stays -1.
int32_t Low32(const GxMoaVariable& v) { return static_cast<int32_t>(static_cast<uint64_t>(v.GetInt64())); }

// Takes a start and a length in UTF-16 units, from Low32.
std::u16string SubString(std::u16string_view text, int32_t start, int32_t length)
{
    const int32_t size = static_cast<int32_t>(text.size());
    // A start outside the text is clamped, so the result is at worst empty.
    if (start < 0) start = 0;
    if (start > size) start = size;
    const int32_t rest = size - start;
    // A negative or too long length takes everything after start. For "abcdef" with start 4 and
    // length 10, rest is 2, so the result is "ef"; with start -3 the start becomes 0.
    if (length < 0 || length > rest) length = rest;
    return std::u16string(text.substr(static_cast<size_t>(start), static_cast<size_t>(length)));
}

// The first place of search in text at or after start (clamped into the text), or -1. The
// search is linear in what it looks at and charges it as script work as it goes, so that a
// search of a long text for a long near-match spends its frame by its size and is abandoned
// (-1, the statement stopped) within moments of a quit.
int32_t FindText(std::u16string_view text, std::u16string_view search, int64_t start)
{
    const int64_t size = static_cast<int64_t>(text.size());
    // Clamps into 0..size, so a start of 99 on a five-unit text searches from 5, and a negative
    // start searches from the beginning.
    if (start < 0) start = 0;
    if (start > size) start = size;
    const size_t p = GxSearchText(text, search, static_cast<size_t>(start));
    // The found position is narrowed to int32_t for the script's integer result; npos becomes -1.
    return p == std::u16string_view::npos ? -1 : static_cast<int32_t>(p);
}

// 64 to 67: the label and the argument record; the worker jumps or calls.
bool JumpOrCall(bool call, std::u16string_view name, const std::u16string& label, const GxMoaVariable* arg,
                GxMoaWorker& worker, GxMoaScriptEntity* entity, GxMoaExecStack& execStack)
{
    // The record wraps the optional argument (null when the script gave none) and becomes the
    // label code's local `_`.
    const GxMoaVariableSet record(arg);
    const bool found = call ? worker.CallLabel(label, &record) : worker.JumpToLabel(label, &record);
    if (found) return true;
    // When a call fails because the call depth limit is reached, the worker has already reported
    // it. Skipping the report here avoids a second, misleading "label not found" line.
    if (call && worker.IsCallDepthReached()) return false;  // reported by the worker
    worker.ReportError(name, entity, &execStack, u"飛び先のラベルが見つかりません[%s]", label);
    // Besides the report, the owning program is marked to stop on error, which ends the story
    // rather than just this statement.
    if (GxMoa* owner = worker.GetOwner()) owner->SetErrorStop();
    return false;
}

// Each index is named once, in order of its index.
constexpr bool NamesAscendByIndex()
{
    // Starts at 1 and compares each entry with the one before it, so a table of one or zero
    // entries passes trivially.
    for (size_t k = 1; k < std::size(kGxMoaBuiltinNames); ++k) {
        if (GxMoaBuiltinIndex(kGxMoaBuiltinNames[k - 1].id) >= GxMoaBuiltinIndex(kGxMoaBuiltinNames[k].id)) return false;
        for (size_t j = 0; j < k; ++j) {
            // Quadratic, but it runs only at compile time, over a table of a few dozen entries.
            if (kGxMoaBuiltinNames[j].name == kGxMoaBuiltinNames[k].name) return false;
        }
    }
    return true;
}
// Editing kGxMoaBuiltinNames out of index order, or naming two indices alike, breaks the build
// here rather than at run time.
static_assert(NamesAscendByIndex());

using namespace gxargkind;

using B = GxMoaBuiltinId;

// Order here does not matter, because lookup is a linear scan by id. Each entry has at most
// kGxMoaBuiltinDocArgs arguments; unused argument slots keep a null name. An id without an entry
// yields null from the lookup.
const GxMoaBuiltinDoc kDocs[] = {
    {B::Int, "The value as a whole number.", "integer", {{"value", kAny, "0", ""}}},
    {B::Float, "The value as a number with a fraction.", "number", {{"value", kAny, "0.0", ""}}},
    {B::Str, "The value as a text.", "text", {{"value", kAny, "empty", ""}}},
    {B::IsArray, "Whether the value is an array.", "integer: 1 for an array, else 0", {{"value", kAny, "0", ""}}},
    {B::ArraySize, "The number of elements of an array.", "integer: 0 for a value that is no array",
     {{"value", kAny, "0", ""}}},
    {B::Trace, "With `DebugModeFlag=1` in \"setting.ini\", writes the text as a line of \"debug.log\"; else nothing.",
     nullptr, {{"text", kText, "empty", "written as it stands (a \"%\" converts nothing)"}}},
    {B::DebugLog, "The same as `trace`.", nullptr, {{"text", kText, "empty", ""}}},
    {B::ErrorLog, "Writes the text as a line of \"error.log\".", nullptr, {{"text", kText, "empty", ""}}},
    {B::FileExists, "Whether a file of the game folder exists.",
     "integer: 1 a file of the folder, 2 a file of one of its packs, 0 neither",
     {{"path", kText, "empty", "a path below the game folder, such as \"cg/bg/sky.png\""}}},
    {B::FileSize, "The size of a file of the game folder or its packs.", "integer: bytes; 0 when there is none",
     {{"path", kText, "empty", "as for `fileexists`"}}},
    {B::StrLen, "The length of a text.", "integer: UTF-16 units (a kana or kanji is one)", {{"text", kText, "empty", ""}}},
    {B::SubStr, "A part of a text.", "text",
     {{"text", kText, "empty", ""},
      {"start", kInt, "0", "the index of its first character, from 0 (kept within the text)"},
      {"length", kInt, "0 (the result is empty)", "how many characters; a negative length, or one past the end, takes the rest"}}},
    {B::ToLower, "The text with the ASCII letters A to Z in lower case.", "text", {{"text", kText, "empty", ""}}},
    {B::ToUpper, "The text with the ASCII letters a to z in upper case.", "text", {{"text", kText, "empty", ""}}},
    {B::StrFind, "Where a text occurs in another.", "integer: the index of the first occurrence at or after the start, -1 when none",
     {{"text", kText, "empty", "the text searched"},
      {"search", kText, "empty", "the text looked for"},
      {"start", kInt, "0", "where the search starts (kept within the text)"}}},
    {B::IsLabel, "Whether a script declares a label.",
     "integer: 1 when it does, else 0. The label is looked up in lower case, so a label written with capitals "
     "(`*MAIN`) is never found",
     {{"script", kText, "empty", "the script's name, its path below \"scripts/\" (\"main.txt\")"},
      {"label", kText, "empty", "the label's name without \"*\"; \"@name\" for a label local to that script"}}},
    {B::Dump, "Writes every variable into a file of the save folder's \"dump/\" (see [the script syntax](authoring.md#the-script-syntax)).",
     nullptr, {{"file", kText, "empty: refused, with a line in \"error.log\"", "the file's name, bare or after `getsavedir()`"}}},
    {B::Locale, "The system's locale, from `LC_ALL`, `LC_MESSAGES` or `LANG`.",
     "integer: its Windows locale number (1041 Japanese, 1033 US English)", {}},
    {B::TimeZoneName, "The name of the local time zone's standard time.", "text", {}},
    {B::TimeZoneBias, "The local time zone's offset.", "integer: minutes, UTC = local time + the offset", {}},
    {B::Time, "The time now.", "integer: seconds since 1970-01-01 00:00 UTC", {}},
    {B::Year, "The year of a time, in the local calendar.", "integer, such as 2026", {{"time", kSeconds, "0", ""}}},
    {B::Month, "The month of a time.", "integer, 1 to 12", {{"time", kSeconds, "0", ""}}},
    {B::Day, "The day of the month of a time.", "integer, 1 to 31", {{"time", kSeconds, "0", ""}}},
    {B::Hour, "The hour of a time.", "integer, 0 to 23", {{"time", kSeconds, "0", ""}}},
    {B::Minute, "The minute of a time.", "integer, 0 to 59", {{"time", kSeconds, "0", ""}}},
    {B::Second, "The second of a time.", "integer, 0 to 59", {{"time", kSeconds, "0", ""}}},
    {B::WeekDay, "The day of the week of a time.", "integer, 0 (Sunday) to 6", {{"time", kSeconds, "0", ""}}},
    {B::YearDay, "The day of the year of a time.", "integer, 0 to 365", {{"time", kSeconds, "0", ""}}},
    {B::CurrentDir, "The current directory (the game folder).", "text, with \"/\" between folders and at the end", {}},
    {B::Jump, "Goes on at a label. Play stops the story when no script declares it "
              "(\"飛び先のラベルが見つかりません[...]\").", nullptr,
     {{"label", kLabel, nullptr, ""},
      {"argument", kAny, "none", "a value the label's code reads as its local variable `_`"}}},
    {B::JumpIf, "Goes on at one of two labels.", nullptr,
     {{"condition", kInt, "0", "not 0: the first label; 0: the second"},
      {"label_true", kLabel, "empty", "an empty label goes on with the next line"},
      {"label_false", kLabel, "empty", "the same"},
      {"argument", kAny, "none", "as for `jump`"}}},
    {B::Call, "Calls a label: its code runs until `return()`, then the line after the call. A missing label stops "
              "the story as for `jump`.", nullptr,
     {{"label", kLabel, nullptr, ""}, {"argument", kAny, "none", "as for `jump`"}}},
    {B::CallIf, "Calls one of two labels.", nullptr,
     {{"condition", kInt, "0", "not 0: the first label; 0: the second"},
      {"label_true", kLabel, "empty", "an empty label goes on with the next line"},
      {"label_false", kLabel, "empty", "the same"},
      {"argument", kAny, "none", "as for `jump`"}}},
    {B::Return, "Returns from a `call` to the line after it. With no call to return to, play stops the story there.",
     nullptr, {{"value", kAny, "none", "what `result()` reads afterwards"}}},
    {B::ReturnIf, "Returns from a `call` when the condition holds.", nullptr,
     {{"condition", kInt, "0", "not 0: return"}, {"value", kAny, "none", "as for `return`"}}},
    {B::Exit, "Ends the script. In the main play screen the story stops there (a script error).", nullptr,
     {{"value", kAny, "none", "what `result()` reads afterwards"}}},
    {B::Result, "The value given to the last `return` or `exit`.", "any (none when they were given none)", {}},
    {B::Sign, "The sign of a whole number.", "integer: -1, 0 or 1", {{"value", kInt, "0", ""}}},
    {B::Abs, "The absolute value of a whole number.", "integer", {{"value", kInt, "0", ""}}},
    {B::FSign, "The sign of a number.", "number: -1.0, 0.0 or 1.0", {{"value", kNumber, "0.0", ""}}},
    {B::FAbs, "The absolute value of a number.", "number", {{"value", kNumber, "0.0", ""}}},
    {B::FMod, "The remainder of a division, with the sign of the dividend.", "number",
     {{"dividend", kNumber, "0.0", ""}, {"divisor", kNumber, "0.0", ""}}},
    {B::Pow, "A power.", "number", {{"base", kNumber, "0.0", ""}, {"exponent", kNumber, "0.0", ""}}},
    {B::Sqrt, "The square root.", "number", {{"value", kNumber, "0.0", ""}}},
    {B::Exp, "e raised to the value.", "number", {{"value", kNumber, "0.0", ""}}},
    {B::Log, "The natural logarithm.", "number", {{"value", kNumber, "0.0", ""}}},
};

}  // namespace

// Linear search of kDocs; the first entry with the id wins.
const GxMoaBuiltinDoc* GxFindMoaBuiltinDoc(GxMoaBuiltinId id)
{
    for (const GxMoaBuiltinDoc& d : kDocs)
        if (d.id == id) return &d;
    return nullptr;
}

bool GxMoaDumpProgram(const GxMoa& program, GxMoaDumpSink& out, int32_t level)
{
    // The && short-circuits, so the variable table is dumped only if the header line was accepted
    // by the sink; either failure gives false.
    return out.Put(u"--MoaInstance:\n") && GxMoaDumpVariableTableTo(out, program.GetVariableTable(), level);
}

bool GxMoaBuiltinDefault::CallBuiltin(std::u16string_view name, int32_t index, GxMoaVariable& args,
                                      GxMoaWorker& worker, GxMoaScriptEntity* entity, GxMoaExecStack& execStack,
                                      GxMoaVariable& result)
{
    // Built once per call. It borrows args without copying it, so args must stay alive for the
    // whole switch.
    const Args a(args);
    // Every index below that needs an argument does nothing without an argument array.
    switch (static_cast<GxMoaBuiltinId>(index)) {
    // Without an argument array result is left untouched, which by the interface's contract means
    // it stays Null.
    case B::Int: if (a.Present()) result.SetInt64(a[0].GetInt64()); return true;
    case B::Float: if (a.Present()) result.SetFloat(a[0].GetFloat()); return true;
    case B::Str: if (a.Present()) result.SetString(a[0].GetString()); return true;
    case B::IsArray: if (a.Present()) result.SetInt64(a[0].GetValueType() == GxMoaValueType::Array ? 1 : 0); return true;
    case B::ArraySize: if (a.Present()) result.SetInt64(a[0].GetArraySize()); return true;
    case B::Trace:
        if (a.Present()) {
            // The text goes as a "%s" argument rather than as the format, so a "%" in the script's
            // text is printed literally. No owner means the trace is silently dropped.
            if (GxMoa* owner = worker.GetOwner()) owner->OutputTrace(u"%s", a[0].GetString());
        }
        return true;
    case B::DebugLog: if (a.Present()) GxPrintDebugLog(u"%s\n", a[0].GetString()); return true;
    case B::ErrorLog: if (a.Present()) GxPrintErrorLog(u"%s\n", a[0].GetString()); return true;
    // GxFileExists's return is stored as is; the reference lists 1 for a loose file, 2 for a
    // packed one and 0 for neither.
    case B::FileExists: if (a.Present()) result.SetInt64(GxFileExists(a[0].GetString())); return true;
    case B::FileSize: if (a.Present()) result.SetInt64(GxFileGetSize(a[0].GetString())); return true;
    case B::StrLen: if (a.Present()) result.SetInt64(a[0].GetStringLength()); return true;
    case B::SubStr:
        // Arguments 1 and 2 go through Low32, so huge values wrap rather than clamp before
        // SubString clamps them to the text.
        if (a.Present()) result.SetString(SubString(a[0].GetString(), Low32(a[1]), Low32(a[2])));
        return true;
    case B::ToLower: if (a.Present()) result.SetString(GxToLower(a[0].GetString())); return true;
    case B::ToUpper: if (a.Present()) result.SetString(GxToUpper(a[0].GetString())); return true;
    case B::StrFind:
        if (a.Present()) result.SetInt64(FindText(a[0].GetString(), a[1].GetString(), a[2].GetInt64()));
        return true;
    case B::IsLabel:
        if (a.Present()) {
            const GxMoa* owner = worker.GetOwner();
            // Only the label is lowercased, not the script name. No owner gives 0 rather than a
            // failure.
            const bool found = owner && owner->IsLabelInScript(GxToLower(a[1].GetString()), a[0].GetString());
            result.SetInt64(found ? 1 : 0);
        }
        return true;
    case B::Dump:
        if (a.Present()) {
            const GxMoa* owner = worker.GetOwner();
            // A dump refused or not written is logged, and no error of the script.
            GxMoaWriteScriptDump(a[0].GetString(), [&](GxMoaDumpSink& out) {
                // The program's part is written at level 0, then the worker's part at level 1.
                // Without an owner the program part is skipped, and the worker still dumps.
                return (!owner || GxMoaDumpProgram(*owner, out, 0)) && worker.Dump(out, 1);
            });
        }
        return true;
    // Cases 313 to 316 and 325 take no arguments, so they run even without an argument array.
    case B::Locale: result.SetInt64(GxGetSystemDefaultLcid()); return true;
    case B::TimeZoneName: result.SetString(GxGetTimeZoneStandardName()); return true;
    case B::TimeZoneBias: result.SetInt64(GxGetTimeZoneBias()); return true;
    case B::Time: result.SetInt64(GxGetTimeNow()); return true;
    // Each date part takes the argument's full 64-bit value as seconds since 1970; a missing
    // argument means 0.
    case B::Year: if (a.Present()) result.SetInt64(GxGetTimeYear(a[0].GetInt64())); return true;
    case B::Month: if (a.Present()) result.SetInt64(GxGetTimeMonth(a[0].GetInt64())); return true;
    case B::Day: if (a.Present()) result.SetInt64(GxGetTimeDay(a[0].GetInt64())); return true;
    case B::Hour: if (a.Present()) result.SetInt64(GxGetTimeHour(a[0].GetInt64())); return true;
    case B::Minute: if (a.Present()) result.SetInt64(GxGetTimeMinute(a[0].GetInt64())); return true;
    case B::Second: if (a.Present()) result.SetInt64(GxGetTimeSecond(a[0].GetInt64())); return true;
    case B::WeekDay: if (a.Present()) result.SetInt64(GxGetTimeWeekDay(a[0].GetInt64())); return true;
    case B::YearDay: if (a.Present()) result.SetInt64(GxGetTimeYearDay(a[0].GetInt64())); return true;
    case B::CurrentDir: result.SetString(GxGetCurrentDirectory()); return true;
    case B::Jump:
    case B::Call:
        if (!a.Present()) return true;
        // The shared case picks call mode by comparing the raw index with Call's value, 66; any
        // other index here jumps.
        return JumpOrCall(index == 66, name, a[0].GetString(), a.Ptr(1), worker, entity, execStack);
    case B::JumpIf:
    case B::CallIf: {
        if (!a.Present()) return true;
        // The condition is read as a whole number, so 0.5 or a non-numeric text selects
        // label_false if either converts to 0.
        const std::u16string label = a[0].GetInt64() != 0 ? a[1].GetString() : a[2].GetString();
        // An empty chosen label is a no-op that returns true, not a missing-label error, so the
        // script goes on with the next line.
        if (label.empty()) return true;
        // 67 is CallIf; the argument record comes from argument 3.
        return JumpOrCall(index == 67, name, label, a.Ptr(3), worker, entity, execStack);
    }
    // Runs with or without an argument array. Ptr(0) is null only when there is none, so
    // `return()` and `return(x)` differ to the worker.
    case B::Return: worker.ReturnFromCall(a.Ptr(0)); return true;
    case B::ReturnIf:
        // The return value comes from argument 1, since argument 0 is the condition.
        if (a.Present() && a[0].GetInt64() != 0) worker.ReturnFromCall(a.Ptr(1));
        return true;
    case B::Exit: worker.Exit(a.Ptr(0)); return true;
    // Copies the worker's stored value into result; nothing else is read.
    case B::Result: result.Assign(worker.GetResult()); return true;
    case B::Sign: if (a.Present()) result.SetInt64(SignInt64(a[0].GetInt64())); return true;
    case B::Abs: if (a.Present()) result.SetInt64(AbsInt64(a[0].GetInt64())); return true;
    case B::FSign: if (a.Present()) result.SetFloat(SignDouble(a[0].GetFloat())); return true;
    // std::fmod keeps the dividend's sign: fmod(-7.0, 3.0) gives -1.0. A zero divisor follows the
    // library's rule for fmod.
    case B::FAbs: if (a.Present()) result.SetFloat(std::fabs(a[0].GetFloat())); return true;
    case B::FMod: if (a.Present()) result.SetFloat(std::fmod(a[0].GetFloat(), a[1].GetFloat())); return true;
    case B::Pow: if (a.Present()) result.SetFloat(std::pow(a[0].GetFloat(), a[1].GetFloat())); return true;
    case B::Sqrt: if (a.Present()) result.SetFloat(std::sqrt(a[0].GetFloat())); return true;
    case B::Exp: if (a.Present()) result.SetFloat(std::exp(a[0].GetFloat())); return true;
    case B::Log: if (a.Present()) result.SetFloat(std::log(a[0].GetFloat())); return true;
    // Any index not handled above, including 18, 19 and 33 to 63, fails so the executor reports
    // it. Derived classes handle their own indices before delegating here.
    default: return false;
    }
}
