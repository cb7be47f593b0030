#include "moa/GxMoaBuiltinDefault.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/GxAtomicFile.h"
#include "core/GxBounds.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "core/GxTextSearch.h"
#include "moa/GxMoa.h"
#include "moa/GxMoaNames.h"
#include "moa/GxMoaWorker.h"
#include "platform/os/GxLocale.h"

namespace {

// The arguments of one call. Reading past the end gives Null, as if the array had been grown.
class Args
{
public:
    explicit Args(GxMoaVariable& args)
        : m_Array(args.GetValueType() == GxMoaValueType::Array ? &args : nullptr)
    {
    }
    bool Present() const { return m_Array != nullptr; }
    const GxMoaVariable& operator[](int32_t k) const
    {
        if (m_Array && k < m_Array->GetArraySize()) {
            if (const GxMoaVariable* v = m_Array->GetElement(k)) return *v;
        }
        return m_Null;
    }
    const GxMoaVariable* Ptr(int32_t k) const { return m_Array ? &(*this)[k] : nullptr; }

private:
    GxMoaVariable* m_Array;
    GxMoaVariable m_Null;
};

int64_t SignInt64(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
int64_t AbsInt64(int64_t v)
{
    // The most negative value has no positive twin; it stays as it is instead of overflowing.
    return v < 0 && v != INT64_MIN ? -v : v;
}
double SignDouble(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

int32_t Low32(const GxMoaVariable& v) { return static_cast<int32_t>(static_cast<uint64_t>(v.GetInt64())); }

std::u16string SubString(std::u16string_view text, int32_t start, int32_t length)
{
    const int32_t size = static_cast<int32_t>(text.size());
    // A start outside the text is clamped, so the result is at worst empty.
    if (start < 0) start = 0;
    if (start > size) start = size;
    const int32_t rest = size - start;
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
    if (start < 0) start = 0;
    if (start > size) start = size;
    const size_t p = GxSearchText(text, search, static_cast<size_t>(start));
    return p == std::u16string_view::npos ? -1 : static_cast<int32_t>(p);
}

void DumpTable(std::u16string& out, const GxMoaVariableTable& table, int32_t level)
{
    for (int32_t i = 0; i < table.GetCount(); ++i) {
        const GxMoaVariableSet* set = table.GetAt(i);
        out += GxFormatString(u"Scope:%s\n", GxMoaGetScopeName(set->m_Scope));
        GxMoaAppendDumpVariable(out, set->m_Value, std::u16string_view(set->m_Name), level);
    }
}

// 64 to 67: the label and the argument record; the worker jumps or calls.
bool JumpOrCall(bool call, std::u16string_view name, const std::u16string& label, const GxMoaVariable* arg,
                GxMoaWorker& worker, GxMoaScriptEntity* entity, GxMoaExecStack& execStack)
{
    const GxMoaVariableSet record(arg);
    const bool found = call ? worker.CallLabel(label, &record) : worker.JumpToLabel(label, &record);
    if (found) return true;
    if (call && worker.IsCallDepthReached()) return false;  // reported by the worker
    worker.ReportError(name, entity, &execStack, u"飛び先のラベルが見つかりません[%s]", label);
    if (GxMoa* owner = worker.GetOwner()) owner->SetErrorStop();
    return false;
}

}  // namespace

void GxMoaDumpProgram(const GxMoa& program, std::u16string& out, int32_t level)
{
    out += u"--MoaInstance:\n";
    DumpTable(out, program.GetVariableTable(), level);
}

namespace {

// The dump as written: UTF-16 little-endian with its byte-order mark, every "\n" as CR LF. One
// over its bound is cut at a whole character and ends with a line saying so.
std::string EncodeDump(std::u16string_view text)
{
    std::string bytes;
    auto put = [&bytes](char16_t c) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    };
    auto putText = [&put](std::u16string_view t) {
        for (char16_t c : t) {
            if (c == u'\n') put(u'\r');
            put(c);
        }
    };
    uint64_t whole = 2;
    for (char16_t c : text) whole += c == u'\n' ? 4 : 2;
    const std::u16string cutLine =
        GxFormatString(u"\n--Dump cut here: it passed its bound of %I64u bytes\n", kGxBoundDumpFileBytes);
    const uint64_t cutBytes = 2 * (cutLine.size() + 2);
    const uint64_t room = whole <= kGxBoundDumpFileBytes ? whole : kGxBoundDumpFileBytes - cutBytes;
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>(whole, kGxBoundDumpFileBytes)));
    put(0xFEFF);
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const uint64_t need = text[i] == u'\n' ? 4 : 2;
        if (bytes.size() + need > room) break;
        // A pair of surrogates stays whole.
        if (room < whole && text[i] >= 0xD800 && text[i] < 0xDC00 && bytes.size() + need + 2 > room) break;
        putText(text.substr(i, 1));
    }
    if (i < text.size()) putText(cutLine);
    return bytes;
}

bool WriteDump(std::u16string_view path, std::u16string_view text)
{
    const std::string bytes = EncodeDump(text);
    FILE* f = GxOpenFileForWriting(path, u"GxMoaWriteDumpFile");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Why the script may not write its dump under this name, or null. name receives the file's name.
std::u16string ScriptDumpRefusal(std::u16string_view path, std::u16string& name)
{
    const std::u16string folder = GxFileGetSaveFolder();
    if (folder.empty()) return u"there is no save folder";
    const std::u16string p = GxReplaceChar(path, u'\\', u'/');
    const std::u16string prefix = folder + u"/";
    if (p.size() <= prefix.size() || p.compare(0, prefix.size(), prefix) != 0)
        return u"a dump is written only into the save folder";
    name = p.substr(prefix.size());
    if (name.find(u'/') != std::u16string::npos || name == u"." || name == u"..")
        return u"a dump is written only into the save folder";
    if (GxFileIsEngineSaveName(name)) return u"the name is one the engine writes itself";
    // Counted on the folder as it is: a name already there may be written again.
    std::vector<std::u16string> names;
    if (!GxListFolderFiles(folder, names)) return u"the save folder cannot be read";
    size_t own = 0;
    const std::u16string folded = GxToLower(name);
    for (const std::u16string& n : names) {
        if (GxToLower(n) == folded) return {};
        if (!GxFileIsEngineSaveName(n)) ++own;
    }
    if (own >= kGxBoundScriptNamedFiles)
        return GxFormatString(u"the save folder holds %d files a script named already", static_cast<int32_t>(own));
    return {};
}

}  // namespace

bool GxMoaWriteDumpFile(std::u16string_view path, std::u16string_view text)
{
    // The engine names these files itself (in the save folder); a link is never written through.
    if (!GxFileCheckName(path, u"GxMoaWriteDumpFile")) return false;
    return WriteDump(path, text);
}

bool GxMoaWriteScriptDump(std::u16string_view path, std::u16string_view text)
{
    std::u16string name;
    const std::u16string why = ScriptDumpRefusal(path, name);
    if (!why.empty()) {
        GxPrintErrorLog(u"Error/GxMoaWriteScriptDump refused: %s(%s)\n", why, path);
        return false;
    }
    return WriteDump(path, text);
}

bool GxMoaBuiltinDefault::CallBuiltin(std::u16string_view name, int32_t index, GxMoaVariable& args,
                                      GxMoaWorker& worker, GxMoaScriptEntity* entity, GxMoaExecStack& execStack,
                                      GxMoaVariable& result)
{
    const Args a(args);
    // Every index below that needs an argument does nothing without an argument array.
    switch (index) {
    case 1: if (a.Present()) result.SetInt64(a[0].GetInt64()); return true;
    case 2: if (a.Present()) result.SetFloat(a[0].GetFloat()); return true;
    case 3: if (a.Present()) result.SetString(a[0].GetString()); return true;
    case 4: if (a.Present()) result.SetInt64(a[0].GetValueType() == GxMoaValueType::Array ? 1 : 0); return true;
    case 5: if (a.Present()) result.SetInt64(a[0].GetArraySize()); return true;
    case 6:
        if (a.Present()) {
            if (GxMoa* owner = worker.GetOwner()) owner->OutputTrace(u"%s", a[0].GetString());
        }
        return true;
    case 7: if (a.Present()) GxPrintDebugLog(u"%s\n", a[0].GetString()); return true;
    case 8: if (a.Present()) GxPrintErrorLog(u"%s\n", a[0].GetString()); return true;
    case 9: if (a.Present()) result.SetInt64(GxFileExists(a[0].GetString())); return true;
    case 10: if (a.Present()) result.SetInt64(GxFileGetSize(a[0].GetString())); return true;
    case 11: if (a.Present()) result.SetInt64(a[0].GetStringLength()); return true;
    case 12:
        if (a.Present()) result.SetString(SubString(a[0].GetString(), Low32(a[1]), Low32(a[2])));
        return true;
    case 13: if (a.Present()) result.SetString(GxToLower(a[0].GetString())); return true;
    case 14: if (a.Present()) result.SetString(GxToUpper(a[0].GetString())); return true;
    case 15:
        if (a.Present()) result.SetInt64(FindText(a[0].GetString(), a[1].GetString(), a[2].GetInt64()));
        return true;
    case 16:
        if (a.Present()) {
            const GxMoa* owner = worker.GetOwner();
            const bool found = owner && owner->IsLabelInScript(GxToLower(a[1].GetString()), a[0].GetString());
            result.SetInt64(found ? 1 : 0);
        }
        return true;
    case 17:
        if (a.Present()) {
            std::u16string text;
            if (const GxMoa* owner = worker.GetOwner()) GxMoaDumpProgram(*owner, text, 0);
            worker.Dump(text, 1);
            GxMoaWriteScriptDump(a[0].GetString(), text);   // a file that cannot be written is no error
        }
        return true;
    case 20: result.SetInt64(GxGetSystemDefaultLcid()); return true;
    case 21: result.SetString(GxGetTimeZoneStandardName()); return true;
    case 22: result.SetInt64(GxGetTimeZoneBias()); return true;
    case 23: result.SetInt64(GxGetTimeNow()); return true;
    case 24: if (a.Present()) result.SetInt64(GxGetTimeYear(a[0].GetInt64())); return true;
    case 25: if (a.Present()) result.SetInt64(GxGetTimeMonth(a[0].GetInt64())); return true;
    case 26: if (a.Present()) result.SetInt64(GxGetTimeDay(a[0].GetInt64())); return true;
    case 27: if (a.Present()) result.SetInt64(GxGetTimeHour(a[0].GetInt64())); return true;
    case 28: if (a.Present()) result.SetInt64(GxGetTimeMinute(a[0].GetInt64())); return true;
    case 29: if (a.Present()) result.SetInt64(GxGetTimeSecond(a[0].GetInt64())); return true;
    case 30: if (a.Present()) result.SetInt64(GxGetTimeWeekDay(a[0].GetInt64())); return true;
    case 31: if (a.Present()) result.SetInt64(GxGetTimeYearDay(a[0].GetInt64())); return true;
    case 32: result.SetString(GxGetCurrentDirectory()); return true;
    case 64:
    case 66:
        if (!a.Present()) return true;
        return JumpOrCall(index == 66, name, a[0].GetString(), a.Ptr(1), worker, entity, execStack);
    case 65:
    case 67: {
        if (!a.Present()) return true;
        const std::u16string label = a[0].GetInt64() != 0 ? a[1].GetString() : a[2].GetString();
        if (label.empty()) return true;
        return JumpOrCall(index == 67, name, label, a.Ptr(3), worker, entity, execStack);
    }
    case 68: worker.ReturnFromCall(a.Ptr(0)); return true;
    case 69:
        if (a.Present() && a[0].GetInt64() != 0) worker.ReturnFromCall(a.Ptr(1));
        return true;
    case 70: worker.Exit(a.Ptr(0)); return true;
    case 71: result.Assign(worker.GetResult()); return true;
    case 100: if (a.Present()) result.SetInt64(SignInt64(a[0].GetInt64())); return true;
    case 101: if (a.Present()) result.SetInt64(AbsInt64(a[0].GetInt64())); return true;
    case 102: if (a.Present()) result.SetFloat(SignDouble(a[0].GetFloat())); return true;
    case 103: if (a.Present()) result.SetFloat(std::fabs(a[0].GetFloat())); return true;
    case 104: if (a.Present()) result.SetFloat(std::fmod(a[0].GetFloat(), a[1].GetFloat())); return true;
    case 105: if (a.Present()) result.SetFloat(std::pow(a[0].GetFloat(), a[1].GetFloat())); return true;
    case 106: if (a.Present()) result.SetFloat(std::sqrt(a[0].GetFloat())); return true;
    case 107: if (a.Present()) result.SetFloat(std::exp(a[0].GetFloat())); return true;
    case 108: if (a.Present()) result.SetFloat(std::log(a[0].GetFloat())); return true;
    default: return false;
    }
}
