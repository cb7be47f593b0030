/*
 * Saves and loads a script program through the content writer and reader: global labels, variable
 * and builtin definitions, and named scripts with their label tables, variables and token lines.
 * Lists are written with a begin, a count and an end, and ReadList reads them back, giving up on
 * the first value that raises the reader's error count. Reading therefore keeps only the whole
 * elements read before a failure, and it drops duplicates by name. GxMoaScript also walks (line,
 * pos) run positions over its token lines. GxMoa resets extern variables per save class, stops on
 * the first refused definition, and counts warnings and errors.
 */
#include "moa/GxMoa.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/GxBounds.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "core/GxCrc32.h"
#include "core/GxWork.h"

namespace {

// Reads one list: its begin and count, then readItem once per element while the stream stays
// sound, then its end. The count only bounds the loop (it is never used to size anything), and
// the first failed value ends the list, so a damaged count cannot drive a long loop of failing
// reads. True when the list was read without a new error.
template <typename F>
bool ReadList(GxContentReaderBase& reader, const char* key, F&& readItem)
{
    const int errors = reader.GetErrorCount();
    uint32_t count = 0;
    if (!reader.ReadListBegin(key, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        readItem();
        if (reader.GetErrorCount() != errors) return false;
    }
    // Even after every element reads cleanly, the list is good only if its end marker reads and no
    // error was added.
    return reader.ReadListEnd() && reader.GetErrorCount() == errors;
}

template <typename Map, typename T>
const T* FindInMap(const Map& map, std::u16string_view name)
{
    // Returns a borrowed pointer; the map keeps ownership through its unique_ptr.
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second.get();
}

}  // namespace

// ---------------------------------------------------------------- name index

void GxMoaNameIndex::Forget() const
{
    // Empties the index and sets m_Indexed back to 0.
    m_Index.clear();
    m_Indexed = 0;
}

void GxMoaNameIndex::Add(const std::u16string& name, size_t at) const
{
    // Each add or lookup charges work of one script token plus the name's length, so a long name
    // costs more.
    GxChargeWork(kGxWorkPerScriptToken + name.size());
    m_Index.emplace(name, at);
}

size_t GxMoaNameIndex::Lookup(std::u16string_view name) const
{
    GxChargeWork(kGxWorkPerScriptToken + name.size());
    const auto it = m_Index.find(name);
    // kNone when the name is not indexed.
    return it == m_Index.end() ? kNone : it->second;
}

// ---------------------------------------------------------------- positions and definitions

bool GxMoaScriptPos::Write(GxContentWriterBase& writer) const
{
    // The base position is written before the script name; Read takes them back in the same order.
    GxMoaRunPos::Write(writer);
    writer.WriteGxStringStdW("m_ScriptName", m_ScriptName);
    // The writer's total error count is checked, so an error from any earlier write also makes
    // this false.
    return writer.GetErrorCount() == 0;
}

bool GxMoaScriptPos::Read(GxContentReaderBase& reader)
{
    // Cleared first, so a failed read leaves no stale entity pointer or name.
    m_pScriptEntity = nullptr;
    m_ScriptName.clear();
    GxMoaRunPos::Read(reader);
    m_ScriptName = reader.ReadGxStringWValue("m_ScriptName");
    return reader.GetErrorCount() == 0;
}

bool GxMoaLabelDefinition::Write(GxContentWriterBase& writer) const
{
    writer.WriteGxStringStdW("m_Name", m_Name);
    m_Pos.Write(writer);
    writer.WriteGxS32Alt("m_Scope", m_Scope);
    return writer.GetErrorCount() == 0;
}

bool GxMoaLabelDefinition::Read(GxContentReaderBase& reader)
{
    // Field order must match Write exactly, since values are read back in sequence.
    m_Name = reader.ReadGxStringWValue("m_Name");
    m_Pos.Read(reader);
    m_Scope = reader.ReadGxS32AltValue("m_Scope");
    return reader.GetErrorCount() == 0;
}

bool GxMoaVariableDefinition::Write(GxContentWriterBase& writer) const
{
    writer.WriteGxStringStdW("m_Name", m_Name);
    writer.WriteGxS32Alt("m_ArraySize", m_ArraySize);
    writer.WriteGxS32Alt("m_Scope", m_Scope);
    m_InitValue.Write(writer);
    writer.WriteGxStringStdW("m_ScriptName", m_ScriptName);
    writer.WriteGxS32Alt("m_Line", m_Line);
    return writer.GetErrorCount() == 0;
}

bool GxMoaVariableDefinition::Read(GxContentReaderBase& reader)
{
    // Same order as Write: name, array size, scope, initial value, script name, line.
    m_Name = reader.ReadGxStringWValue("m_Name");
    reader.ReadGxS32Alt("m_ArraySize", m_ArraySize);
    m_Scope = reader.ReadGxS32AltValue("m_Scope");
    m_InitValue.Read(reader);
    m_ScriptName = reader.ReadGxStringWValue("m_ScriptName");
    reader.ReadGxS32Alt("m_Line", m_Line);
    return reader.GetErrorCount() == 0;
}

bool GxMoaBuiltinDefinition::Write(GxContentWriterBase& writer) const
{
    writer.WriteGxStringStdW("m_Name", m_Name);
    writer.WriteGxS32Alt("m_BuiltinIndex", m_BuiltinIndex);
    writer.WriteGxS32Alt("m_RelatedIndex", m_RelatedIndex);
    writer.WriteGxS32Alt("m_BuiltinType", m_BuiltinType);
    return writer.GetErrorCount() == 0;
}

bool GxMoaBuiltinDefinition::Read(GxContentReaderBase& reader)
{
    m_Name = reader.ReadGxStringWValue("m_Name");
    reader.ReadGxS32Alt("m_BuiltinIndex", m_BuiltinIndex);
    reader.ReadGxS32Alt("m_RelatedIndex", m_RelatedIndex);
    m_BuiltinType = reader.ReadGxS32AltValue("m_BuiltinType");
    return reader.GetErrorCount() == 0;
}

bool GxMoaScriptStep::Write(GxContentWriterBase& writer) const
{
    writer.WriteListBegin("m_Tokens", "", static_cast<uint32_t>(m_Tokens.size()));
    for (const GxMoaToken& t : m_Tokens) t.Write(writer);
    writer.WriteListEnd();
    return writer.GetErrorCount() == 0;
}

bool GxMoaScriptStep::Read(GxContentReaderBase& reader)
{
    // Emptied first so tokens from an earlier read do not stay in front.
    m_Tokens.clear();
    const int errors = reader.GetErrorCount();
    ReadList(reader, "m_Tokens", [&] {
        m_Tokens.emplace_back();
        m_Tokens.back().Read(reader);
        // A token whose read raised an error is dropped, and ReadList then stops, so only whole
        // tokens are kept.
        if (reader.GetErrorCount() != errors) m_Tokens.pop_back();
    });
    return reader.GetErrorCount() == 0;
}

// ---------------------------------------------------------------- GxMoaScript

// The constructor, the destructor and Clear hold the identities' takes, whose type lives beside
// them (GxMoaIdentity.cpp).

const GxMoaLabelDefinition* GxMoaScript::FindLabelDefine(std::u16string_view name) const
{
    return FindInMap<GxMoaLabelMap, GxMoaLabelDefinition>(m_pLabelDefine, name);
}

const GxMoaVariableDefinition* GxMoaScript::FindVariableDefine(std::u16string_view name) const
{
    return m_VariableIndex.Find(m_VariableDefine, name);
}

bool GxMoaScript::AddLabelDefine(const GxMoaLabelDefinition& label)
{
    // A duplicate name is refused and the existing label is kept.
    if (m_pLabelDefine.find(label.m_Name) != m_pLabelDefine.end()) return false;
    m_pLabelDefine.emplace(label.m_Name, std::make_unique<GxMoaLabelDefinition>(label));
    return true;
}

// Writes every line; WriteRecord can write only the first lineCount lines.
bool GxMoaScript::Write(GxContentWriterBase& writer) const { return WriteRecord(writer, m_Lines.size()); }

bool GxMoaScript::WriteRecord(GxContentWriterBase& writer, size_t lineCount) const
{
    writer.WriteGxStringStdW("m_ScriptName", m_ScriptName);
    writer.WriteListBegin("m_pLabelDefine", "", static_cast<uint32_t>(m_pLabelDefine.size()));
    for (const auto& [name, label] : m_pLabelDefine) label->Write(writer);
    writer.WriteListEnd();
    writer.WriteListBegin("m_VariableDefine", "", static_cast<uint32_t>(m_VariableDefine.size()));
    for (const GxMoaVariableDefinition& d : m_VariableDefine) d.Write(writer);
    writer.WriteListEnd();
    // lineCount must not exceed m_Lines.size(), since m_Lines[i] is indexed directly.
    writer.WriteListBegin("m_Lines", "", static_cast<uint32_t>(lineCount));
    for (size_t i = 0; i < lineCount; ++i) m_Lines[i].Write(writer);
    writer.WriteListEnd();
    return writer.GetErrorCount() == 0;
}

bool GxMoaScript::Read(GxContentReaderBase& reader)
{
    // Cleared first, so a failed read returns a script holding only what was read before the
    // failure.
    Clear();
    const int errors = reader.GetErrorCount();
    m_ScriptName = reader.ReadGxStringWValue("m_ScriptName");
    // If the name fails, none of the lists are read.
    if (reader.GetErrorCount() != errors) return false;

    bool ok = ReadList(reader, "m_pLabelDefine", [&] {
        auto label = std::make_unique<GxMoaLabelDefinition>();
        label->Read(reader);
        if (reader.GetErrorCount() != errors) return;
        std::u16string name = label->m_Name;
        m_pLabelDefine.try_emplace(std::move(name), std::move(label));  // a duplicate is dropped
    });
    // The && skips each later list once an earlier one has failed; the order (labels, variables,
    // lines) matches WriteRecord.
    ok = ok && ReadList(reader, "m_VariableDefine", [&] {
        GxMoaVariableDefinition d;
        d.Read(reader);
        if (reader.GetErrorCount() == errors) m_VariableDefine.push_back(std::move(d));
    });
    ok = ok && ReadList(reader, "m_Lines", [&] {
        GxMoaScriptStep line;
        line.Read(reader);
        if (reader.GetErrorCount() == errors) m_Lines.push_back(std::move(line));
    });
    return ok && reader.GetErrorCount() == 0;
}

int32_t GxMoaScript::GetTokenCount(int32_t line) const
{
    // A line outside the script has 0 tokens.
    if (line < 0 || line >= GetLineCount()) return 0;
    return static_cast<int32_t>(m_Lines[static_cast<size_t>(line)].m_Tokens.size());
}

bool GxMoaScript::HoldsRunPos(const GxMoaRunPos& p) const
{
    // The end of a script is exactly (line count, 0); inside a line, pos may run from -1 up to the
    // token count. Example with 3 lines: (3,0) holds and (3,1) does not.
    if (p.m_Line == GetLineCount()) return p.m_Pos == 0;
    return p.m_Line >= 0 && p.m_Line < GetLineCount() && p.m_Pos >= -1 && p.m_Pos <= GetTokenCount(p.m_Line);
}

int32_t GxMoaScript::CheckPos(int32_t line, int32_t pos) const
{
    // Codes: 0 for a negative line or pos, -2 past the last line, 1 on a token, -1 past the line's
    // last token. Example for a line of 2 tokens: pos 1 gives 1 and pos 2 gives -1.
    if (line < 0 || pos < 0) return 0;
    if (line >= GetLineCount()) return -2;
    return pos < GetTokenCount(line) ? 1 : -1;
}

const GxMoaToken& GxMoaScript::GetToken(int32_t line, int32_t pos) const
{
    // Any position not on a token gets the shared end token instead of an index out of range.
    if (CheckPos(line, pos) != 1) return GxMoaGetEndToken();
    return m_Lines[static_cast<size_t>(line)].m_Tokens[static_cast<size_t>(pos)];
}

bool GxMoaScript::NextToken(GxMoaRunPos& p) const
{
    // A negative line is left as it is and gives false.
    if (p.m_Line < 0) return false;
    const int32_t lines = GetLineCount();
    if (p.m_Line >= lines) {
        p.m_Line = lines;
        p.m_Pos = 0;
        return false;
    }
    // A pos below -1 is raised to -1, so the increment lands on token 0.
    if (p.m_Pos < -1) p.m_Pos = -1;
    if (p.m_Pos < GetTokenCount(p.m_Line) - 1) {
        ++p.m_Pos;
        return true;
    }
    for (int32_t line = p.m_Line + 1; line < lines; ++line) {
        if (GetTokenCount(line) > 0) {
            p.m_Line = line;
            p.m_Pos = 0;
            return true;
        }
    }
    p.m_Line = lines;
    p.m_Pos = 0;
    return false;
}

int32_t GxMoaScript::NextLine(GxMoaRunPos& p) const
{
    // Reports CheckPos of the position before the move, and moves to the start of the next line
    // unless the position was already past the last line.
    const int32_t result = CheckPos(p);
    if (result != -2) {
        ++p.m_Line;
        p.m_Pos = 0;
    }
    return result;
}

bool GxMoaScript::NextTokenInLine(GxMoaRunPos& p) const
{
    if (p.m_Line < 0) return false;
    const int32_t lines = GetLineCount();
    if (p.m_Line >= lines) {
        p.m_Line = lines;
        p.m_Pos = 0;
        return false;
    }
    const int32_t count = GetTokenCount(p.m_Line);
    if (p.m_Pos < -1) p.m_Pos = -1;
    if (p.m_Pos < count - 1) {
        ++p.m_Pos;
        return true;
    }
    // After the last token, pos becomes the token count, one past the end, and the call returns
    // false.
    p.m_Pos = count;
    return false;
}

bool GxMoaScript::PrevTokenInLine(GxMoaRunPos& p) const
{
    if (p.m_Line < 0) {
        p.m_Line = -1;
        p.m_Pos = 0;
        return false;
    }
    const int32_t lines = GetLineCount();
    if (p.m_Line >= lines) {
        p.m_Line = lines;
        p.m_Pos = 0;
        return false;
    }
    // Stops at -1. Example: from pos 0, pos becomes -1, CheckPos gives 0 and the call returns
    // false; it returns true only when it lands on a token.
    p.m_Pos = p.m_Pos <= -1 ? -1 : p.m_Pos - 1;
    return CheckPos(p) == 1;
}

bool GxMoaScript::SkipToBlockStart(GxMoaRunPos& p, int32_t line, int32_t pos) const
{
    p.m_Line = line;
    p.m_Pos = pos;
    // Always ends: GetToken gives the end token for any position off the tokens, and NextToken
    // fails at the end of the script.
    for (;;) {
        const int32_t type = GetTokenAt(p).GetType();
        if (type == MOATOKEN_BLOCKSTART) return true;
        if (type == MOATOKEN_END) return false;
        if (!NextToken(p)) return false;
    }
}

// ---------------------------------------------------------------- GxMoa

void GxMoa::ClearAll()
{
    // Drops every definition and every script the maps own.
    m_pLabelDefine.clear();
    m_VariableDefine.clear();
    m_BuiltinDefine.clear();
    m_NamedValues.clear();
    m_pScriptDefine.clear();
}

void GxMoa::ResetRunState()
{
    m_ErrorStop = false;
    m_Breakpoint = false;
    m_ErrorCount = 0;
    m_WarningCount = 0;
}

bool GxMoa::AddLabelDefine(const GxMoaLabelDefinition& label)
{
    if (m_pLabelDefine.find(label.m_Name) != m_pLabelDefine.end()) return false;
    m_pLabelDefine.emplace(label.m_Name, std::make_unique<GxMoaLabelDefinition>(label));
    return true;
}

bool GxMoa::AddVariableDefine(const GxMoaVariableDefinition& definition)
{
    // Duplicates are found through the name index; the first definition of a name is kept.
    if (FindVariableDefine(definition.m_Name)) return false;
    m_VariableDefine.push_back(definition);
    return true;
}

bool GxMoa::AddBuiltinDefine(const GxMoaBuiltinDefinition& definition)
{
    if (FindBuiltinDefine(definition.m_Name)) return false;
    m_BuiltinDefine.push_back(definition);
    return true;
}

bool GxMoa::AddNamedValue(std::u16string_view name, const GxMoaVariable& value)
{
    if (m_NamedValues.find(name) != m_NamedValues.end()) return false;
    m_NamedValues.emplace(std::u16string(name), std::make_unique<GxMoaVariable>(value));
    return true;
}

bool GxMoa::AddScript(std::unique_ptr<GxMoaScript> script)
{
    // Refuses a null script or a name already present, and the refused script is then destroyed
    // with the argument.
    if (!script || m_pScriptDefine.find(script->m_ScriptName) != m_pScriptDefine.end()) return false;
    // The name is copied before the script is moved, because the move empties the pointer.
    std::u16string name = script->m_ScriptName;
    m_pScriptDefine.emplace(std::move(name), std::move(script));
    return true;
}

const GxMoaLabelDefinition* GxMoa::FindLabelDefine(std::u16string_view name) const
{
    return FindInMap<GxMoaLabelMap, GxMoaLabelDefinition>(m_pLabelDefine, name);
}

const GxMoaVariableDefinition* GxMoa::FindVariableDefine(std::u16string_view name) const
{
    return m_VariableIndex.Find(m_VariableDefine, name);
}

const GxMoaBuiltinDefinition* GxMoa::FindBuiltinDefine(std::u16string_view name) const
{
    return m_BuiltinIndex.Find(m_BuiltinDefine, name);
}

GxMoaVariable* GxMoa::FindNamedValue(std::u16string_view name) const
{
    auto it = m_NamedValues.find(name);
    return it == m_NamedValues.end() ? nullptr : it->second.get();
}

GxMoaScript* GxMoa::FindScript(std::u16string_view scriptName) const
{
    auto it = m_pScriptDefine.find(scriptName);
    return it == m_pScriptDefine.end() ? nullptr : it->second.get();
}

const GxMoaLabelDefinition* GxMoa::FindLabelInScript(std::u16string_view name, const GxMoaScript* script) const
{
    if (name.empty()) return nullptr;
    // Names starting with '@' are local to a script and are looked up only in the given one; all
    // other names are global.
    if (name[0] != u'@') return FindLabelDefine(name);
    return script ? script->FindLabelDefine(name) : nullptr;
}

const GxMoaLabelDefinition* GxMoa::FindLabelInEntity(std::u16string_view name, const GxMoaScriptEntity* entity) const
{
    if (name.empty()) return nullptr;
    if (name[0] != u'@') return FindLabelDefine(name);
    // A local name needs an entity with a script; otherwise there is no result.
    if (!entity || !entity->GetScript()) return nullptr;
    return entity->GetScript()->FindLabelDefine(name);
}

bool GxMoa::IsLabelInScript(std::u16string_view name, std::u16string_view scriptName) const
{
    return FindLabelInScript(name, FindScript(scriptName)) != nullptr;
}

bool GxMoa::WriteProgram(GxContentWriterBase& writer) const
{
    // Written as labels, variables, builtins, then scripts; ReadProgram reads them back in that
    // order.
    writer.WriteListBegin("m_pLabelDefine", "", static_cast<uint32_t>(m_pLabelDefine.size()));
    for (const auto& [name, label] : m_pLabelDefine) label->Write(writer);
    writer.WriteListEnd();
    writer.WriteListBegin("m_VariableDefine", "", static_cast<uint32_t>(m_VariableDefine.size()));
    for (const GxMoaVariableDefinition& d : m_VariableDefine) d.Write(writer);
    writer.WriteListEnd();
    writer.WriteListBegin("m_BuiltinDefine", "", static_cast<uint32_t>(m_BuiltinDefine.size()));
    for (const GxMoaBuiltinDefinition& d : m_BuiltinDefine) d.Write(writer);
    writer.WriteListEnd();
    writer.WriteListBegin("m_pScriptDefine", "", static_cast<uint32_t>(m_pScriptDefine.size()));
    for (const auto& [name, script] : m_pScriptDefine) script->Write(writer);
    writer.WriteListEnd();
    return writer.GetErrorCount() == 0;
}

bool GxMoa::ReadProgram(GxContentReaderBase& reader)
{
    ClearAll();
    const int errors = reader.GetErrorCount();

    bool ok = ReadList(reader, "m_pLabelDefine", [&] {
        auto label = std::make_unique<GxMoaLabelDefinition>();
        label->Read(reader);
        if (reader.GetErrorCount() != errors) return;
        std::u16string name = label->m_Name;
        m_pLabelDefine.try_emplace(std::move(name), std::move(label));  // a duplicate is dropped
    });
    ok = ok && ReadList(reader, "m_VariableDefine", [&] {
        GxMoaVariableDefinition d;
        d.Read(reader);
        if (reader.GetErrorCount() == errors) m_VariableDefine.push_back(std::move(d));
    });
    ok = ok && ReadList(reader, "m_BuiltinDefine", [&] {
        GxMoaBuiltinDefinition d;
        d.Read(reader);
        if (reader.GetErrorCount() == errors) m_BuiltinDefine.push_back(std::move(d));
    });
    ok = ok && ReadList(reader, "m_pScriptDefine", [&] {
        // Each script is built with this program as its owner before its record is read.
        auto script = std::make_unique<GxMoaScript>(this);
        script->Read(reader);
        if (reader.GetErrorCount() != errors) return;
        std::u16string name = script->m_ScriptName;
        m_pScriptDefine.try_emplace(std::move(name), std::move(script));  // a duplicate is dropped
    });
    // Duplicates dropped on the way do not make the read fail.
    return ok && reader.GetErrorCount() == 0;
}

bool GxMoa::WriteVariables(GxContentWriterBase& writer, int32_t saveClass)
{
    // Only the variables of the given save class are written; the result reflects every writer
    // error so far.
    m_Variables.Write(writer, saveClass);
    return writer.GetErrorCount() == 0;
}

bool GxMoa::ReadVariables(GxContentReaderBase& reader, int32_t saveClass)
{
    m_Variables.Read(reader, saveClass);
    return reader.GetErrorCount() == 0;
}

bool GxMoa::ReloadVariables(GxContentReaderBase& reader, int32_t saveClass)
{
    // The old values are given back before the stored ones are made; those the stream does not
    // name take their initial values after it.
    m_Variables.ReleaseValues(saveClass);
    // Collects the sets the stream assigned, so the reset below leaves them alone and gives
    // initial values to the others.
    GxMoaAssignedSets assigned;
    m_Variables.ReadAssigning(reader, saveClass, assigned);
    ResetVariablesExcept(saveClass, &assigned);
    // Extern definitions are run through the table again after the reset; each refusal is
    // reported.
    CreateExternVariables();
    return reader.GetErrorCount() == 0;
}

void GxMoa::InitExternVariables()
{
    // The whole table is emptied before the extern definitions are created afresh.
    m_Variables.Clear();
    CreateExternVariables();
}

void GxMoa::CreateExternVariables()
{
    // Only definitions of extern scope are created here; the first refusal stops the program.
    for (const GxMoaVariableDefinition& d : m_VariableDefine)
        if (GxMoaIsExternScope(d.m_Scope) && !m_Variables.CreateVariableFromDefinition(d)) ReportRefusedDefinition(d);
}

void GxMoa::ReportRefusedDefinition(const GxMoaVariableDefinition& d)
{
    // The first refusal stops the program; the declarations after it that do not fit either
    // add nothing to what the log already says.
    if (IsErrorStop()) return;
    // A definition with no script name is reported under "*".
    const std::u16string_view script = d.m_ScriptName.empty() ? std::u16string_view(u"*") : std::u16string_view(d.m_ScriptName);
    OutputError(script, d.m_Line, u"%s[$%s]", GxMoaDescribeValueRefusal(GxMoaGetLastValueRefusal()), d.m_Name);
    SetErrorStop();
}

void GxMoa::ResetVariables(int32_t saveClass) { ResetVariablesExcept(saveClass, nullptr); }

void GxMoa::ResetVariablesExcept(int32_t saveClass, const GxMoaAssignedSets* keep)
{
    for (int32_t i = 0; i < m_Variables.GetCount(); ++i) {
        GxMoaVariableSet* set = m_Variables.GetAt(i);
        // Only extern sets whose scope belongs to the save class are reset.
        if (!GxMoaIsExternScope(set->m_Scope) || !GxMoaScopeInSaveClass(set->m_Scope, saveClass)) continue;
        // Sets named by the stream being reloaded keep their read values.
        if (keep && keep->contains(set)) continue;
        const GxMoaVariableDefinition* d = FindVariableDefine(set->m_Name);
        if (!GxMoaVariableTable::ResetVariableFromDefinition(*set, d)) ReportRefusedDefinition(*d);
    }
}

bool GxMoa::ResetInGameVariables()
{
    // Resets the in-game class and then the no-save class; the result is always true.
    ResetVariables(MOASAVE_INGAME);
    ResetVariables(MOASAVE_NOSAVE);
    return true;
}

// The base trace output discards its message.
void GxMoa::OutputTraceArgs(std::u16string_view, const GxFmtArg*, size_t) {}

void GxMoa::OutputWarningArgs(std::u16string_view, int32_t, std::u16string_view, const GxFmtArg*, size_t)
{
    // The base warning and error outputs only count; the message and its arguments are dropped.
    ++m_WarningCount;
}

void GxMoa::OutputErrorArgs(std::u16string_view, int32_t, std::u16string_view, const GxFmtArg*, size_t)
{
    ++m_ErrorCount;
}
