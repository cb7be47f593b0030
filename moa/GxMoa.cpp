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
    return reader.ReadListEnd() && reader.GetErrorCount() == errors;
}

template <typename Map, typename T>
const T* FindInMap(const Map& map, std::u16string_view name)
{
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second.get();
}

}  // namespace

// ---------------------------------------------------------------- name index

void GxMoaNameIndex::Forget() const
{
    m_Index.clear();
    m_Indexed = 0;
}

void GxMoaNameIndex::Add(const std::u16string& name, size_t at) const
{
    GxChargeWork(kGxWorkPerScriptToken + name.size());
    m_Index.emplace(name, at);
}

size_t GxMoaNameIndex::Lookup(std::u16string_view name) const
{
    GxChargeWork(kGxWorkPerScriptToken + name.size());
    const auto it = m_Index.find(name);
    return it == m_Index.end() ? kNone : it->second;
}

// ---------------------------------------------------------------- positions and definitions

bool GxMoaScriptPos::Write(GxContentWriterBase& writer) const
{
    GxMoaRunPos::Write(writer);
    writer.WriteGxStringStdW("m_ScriptName", m_ScriptName);
    return writer.GetErrorCount() == 0;
}

bool GxMoaScriptPos::Read(GxContentReaderBase& reader)
{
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
    m_Tokens.clear();
    const int errors = reader.GetErrorCount();
    ReadList(reader, "m_Tokens", [&] {
        m_Tokens.emplace_back();
        m_Tokens.back().Read(reader);
        if (reader.GetErrorCount() != errors) m_Tokens.pop_back();
    });
    return reader.GetErrorCount() == 0;
}

// ---------------------------------------------------------------- GxMoaScript

void GxMoaScript::Clear()
{
    m_ScriptName.clear();
    m_pLabelDefine.clear();
    m_VariableDefine.clear();
    m_Lines.clear();
    m_Source.Clear();
    m_CodeIdentity = 0;
    m_LinePrefixes.clear();
    m_LineIdentities.clear();
}

namespace {

// Bytes a binary content writer put into memory. The writer puts them straight into the stream,
// so a flush tells how far a part of it reaches.
class MemoryRecord
{
public:
    MemoryRecord() : m_File(open_memstream(&m_Bytes, &m_Size)) {}
    ~MemoryRecord()
    {
        if (m_File) std::fclose(m_File);
        std::free(m_Bytes);
    }
    MemoryRecord(const MemoryRecord&) = delete;
    MemoryRecord& operator=(const MemoryRecord&) = delete;

    // write(writer) into memory; false when the stream did not open or a write failed. Once it
    // is true the bytes stay until destruction.
    template <typename Write>
    bool Take(Write write)
    {
        if (!m_File) return false;
        bool written = false;
        {
            GxContentBinaryWriter writer(m_File);
            written = write(writer) && writer.GetErrorCount() == 0;
        }
        std::fclose(m_File);
        m_File = nullptr;
        return written && m_Size <= UINT32_MAX;
    }
    // While Take runs: the bytes so far.
    size_t Flushed()
    {
        std::fflush(m_File);
        return m_Size;
    }
    const char* GetBytes() const { return m_Bytes; }
    size_t GetSize() const { return m_Size; }

private:
    char* m_Bytes = nullptr;
    size_t m_Size = 0;
    FILE* m_File;
};

}  // namespace

uint64_t GxMoaScript::GetCodeIdentity() const
{
    if (m_CodeIdentity != 0) return m_CodeIdentity;
    size_t lines = m_Lines.size();
    while (lines > 0 && m_Lines[lines - 1].m_Tokens.empty()) --lines;
    MemoryRecord record;
    // A record is never empty (its name's value is there), so an identity is never 0.
    if (record.Take([&](GxContentWriterBase& writer) { return WriteRecord(writer, lines); }) && record.GetSize() != 0)
        m_CodeIdentity = static_cast<uint64_t>(GxCalcCRC32(record.GetBytes(), record.GetSize())) << 32 |
                         static_cast<uint32_t>(record.GetSize());
    return m_CodeIdentity;
}

namespace {

// The running CRC-32 and byte count of a record of the script's name (entry 0) and of each line
// after it (entry i + 1 for line i), as writeLine writes line i.
template <typename WriteLine>
bool TakeRunningPrefixes(const std::u16string& name, int32_t lines, WriteLine writeLine,
                         std::vector<std::pair<uint32_t, uint32_t>>& out)
{
    MemoryRecord record;
    std::vector<size_t> ends;
    ends.reserve(static_cast<size_t>(lines) + 1);
    const bool written = record.Take([&](GxContentWriterBase& writer) {
        writer.WriteGxStringStdW("m_ScriptName", name);
        ends.push_back(record.Flushed());
        for (int32_t i = 0; i < lines; ++i) {
            writeLine(writer, i);
            ends.push_back(record.Flushed());
        }
        return true;
    });
    if (!written) return false;
    uint32_t crc = 0;
    size_t at = 0;
    out.reserve(ends.size());
    for (size_t end : ends) {
        crc = GxUpdateCRC32(crc, record.GetBytes() + at, end - at);
        at = end;
        out.emplace_back(crc, static_cast<uint32_t>(end));
    }
    return true;
}

// A line's tokens as stored but for their branch positions, charged (their texts as each token
// writes them).
void WriteLineTokens(GxContentWriterBase& writer, const std::vector<GxMoaToken>& tokens)
{
    GxChargeWork(kGxWorkPerScriptToken * (1 + tokens.size()));
    writer.WriteGxU32("m_TokenCount", static_cast<uint32_t>(tokens.size()));
    for (const GxMoaToken& t : tokens) t.WriteWithoutBranches(writer);
}

}  // namespace

bool GxMoaScript::TakeLinePrefixes() const
{
    if (!m_LinePrefixes.empty()) return true;
    return TakeRunningPrefixes(
        m_ScriptName, GetLineCount(),
        [&](GxContentWriterBase& writer, int32_t i) { WriteLineTokens(writer, m_Lines[static_cast<size_t>(i)].m_Tokens); },
        m_LinePrefixes);
}

bool GxMoaScript::TakeLineIdentities() const
{
    if (!m_LineIdentities.empty()) return true;
    const int32_t count = GetLineCount();
    auto lineOf = [count](int32_t line) { return std::clamp(line, 0, std::max(count - 1, 0)); };
    // Each branch, label and definition goes to the record of the farthest line it names, so
    // that no record depends on a line below its own; a stable sort keeps their order within a
    // line (branches by token, labels by name, definitions as stored).
    struct Branch
    {
        int32_t on, line, pos, index;
        GxMoaRunPos to;
    };
    std::vector<Branch> branches;
    for (int32_t i = 0; i < count; ++i) {
        const std::vector<GxMoaToken>& tokens = m_Lines[static_cast<size_t>(i)].m_Tokens;
        for (size_t k = 0; k < tokens.size(); ++k) {
            if (!tokens[k].HasBranchPos()) continue;
            for (int b = 0; b < GxMoaToken::kBranchCount; ++b) {
                const GxMoaRunPos to = tokens[k].GetBranchPos(b);
                branches.push_back(Branch{lineOf(std::max(i, to.m_Line)), i, static_cast<int32_t>(k), b, to});
            }
        }
    }
    std::stable_sort(branches.begin(), branches.end(), [](const Branch& a, const Branch& b) { return a.on < b.on; });
    std::vector<std::pair<int32_t, const GxMoaLabelDefinition*>> labels;
    for (const auto& [name, label] : m_pLabelDefine) labels.emplace_back(lineOf(label->m_Pos.m_Line), label.get());
    std::stable_sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<int32_t, const GxMoaVariableDefinition*>> definitions;
    for (const GxMoaVariableDefinition& d : m_VariableDefine) definitions.emplace_back(lineOf(d.m_Line), &d);
    std::stable_sort(definitions.begin(), definitions.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    size_t b = 0, l = 0, d = 0;
    return TakeRunningPrefixes(
        m_ScriptName, count,
        [&](GxContentWriterBase& writer, int32_t i) {
            WriteLineTokens(writer, m_Lines[static_cast<size_t>(i)].m_Tokens);
            for (; b < branches.size() && branches[b].on == i; ++b) {
                const Branch& e = branches[b];
                GxChargeWork(kGxWorkPerScriptToken);
                writer.WriteGxS32("m_Line", e.line);
                writer.WriteGxS32("m_Pos", e.pos);
                writer.WriteGxS32("m_Branch", e.index);
                writer.WriteGxS32("m_BranchLine", e.to.m_Line);
                writer.WriteGxS32("m_BranchPos", e.to.m_Pos);
            }
            for (; l < labels.size() && labels[l].first == i; ++l) labels[l].second->Write(writer);
            for (; d < definitions.size() && definitions[d].first == i; ++d) definitions[d].second->Write(writer);
        },
        m_LineIdentities);
}

uint64_t GxMoaScript::GetLineIdentity(int32_t line) const
{
    if (!TakeLineIdentities()) return 0;
    const int32_t lines = GetLineCount() == 0 ? 0 : std::clamp(line, 0, GetLineCount() - 1) + 1;
    const auto [crc, length] = m_LineIdentities[static_cast<size_t>(lines)];
    return static_cast<uint64_t>(crc) << 32 | length;
}

uint64_t GxMoaScript::GetPrefixIdentity(int32_t line) const
{
    if (!TakeLinePrefixes()) return 0;
    const int32_t last = std::clamp(line, 0, std::max(GetLineCount() - 1, 0));
    const int32_t lines = GetLineCount() == 0 ? 0 : last + 1;
    MemoryRecord tail;
    const bool written = tail.Take([&](GxContentWriterBase& writer) {
        writer.WriteGxS32("m_Line", last);
        // A branch that leads below the prefix is taken when its block is entered, from the
        // code as it is then: where it leads is not part of what a position above stands on.
        for (int32_t i = 0; i < lines; ++i) {
            const std::vector<GxMoaToken>& tokens = m_Lines[static_cast<size_t>(i)].m_Tokens;
            GxChargeWork(kGxWorkPerScriptToken * (1 + tokens.size()));
            for (size_t k = 0; k < tokens.size(); ++k) {
                if (!tokens[k].HasBranchPos()) continue;
                writer.WriteGxS32("m_Line", i);
                writer.WriteGxS32("m_Pos", static_cast<int32_t>(k));
                for (int b = 0; b < GxMoaToken::kBranchCount; ++b) {
                    const GxMoaRunPos to = tokens[k].GetBranchPos(b);
                    const bool inside = to.m_Line <= last;
                    writer.WriteGxS32("m_BranchLine", inside ? to.m_Line : INT32_MAX);
                    writer.WriteGxS32("m_BranchPos", inside ? to.m_Pos : 0);
                }
            }
        }
        GxChargeWork(kGxWorkPerScriptToken * (m_pLabelDefine.size() + m_VariableDefine.size()));
        for (const auto& [name, label] : m_pLabelDefine)
            if (label->m_Pos.m_Line <= last) label->Write(writer);
        for (const GxMoaVariableDefinition& d : m_VariableDefine)
            if (d.m_Line <= last) d.Write(writer);
        return true;
    });
    const auto [crc, length] = m_LinePrefixes[static_cast<size_t>(lines)];
    if (!written || static_cast<uint64_t>(length) + tail.GetSize() > UINT32_MAX) return 0;
    return static_cast<uint64_t>(GxUpdateCRC32(crc, tail.GetBytes(), tail.GetSize())) << 32 |
           (length + static_cast<uint32_t>(tail.GetSize()));
}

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
    if (m_pLabelDefine.find(label.m_Name) != m_pLabelDefine.end()) return false;
    m_pLabelDefine.emplace(label.m_Name, std::make_unique<GxMoaLabelDefinition>(label));
    return true;
}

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
    writer.WriteListBegin("m_Lines", "", static_cast<uint32_t>(lineCount));
    for (size_t i = 0; i < lineCount; ++i) m_Lines[i].Write(writer);
    writer.WriteListEnd();
    return writer.GetErrorCount() == 0;
}

bool GxMoaScript::Read(GxContentReaderBase& reader)
{
    Clear();
    const int errors = reader.GetErrorCount();
    m_ScriptName = reader.ReadGxStringWValue("m_ScriptName");
    if (reader.GetErrorCount() != errors) return false;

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
    ok = ok && ReadList(reader, "m_Lines", [&] {
        GxMoaScriptStep line;
        line.Read(reader);
        if (reader.GetErrorCount() == errors) m_Lines.push_back(std::move(line));
    });
    return ok && reader.GetErrorCount() == 0;
}

int32_t GxMoaScript::GetTokenCount(int32_t line) const
{
    if (line < 0 || line >= GetLineCount()) return 0;
    return static_cast<int32_t>(m_Lines[static_cast<size_t>(line)].m_Tokens.size());
}

bool GxMoaScript::HoldsRunPos(const GxMoaRunPos& p) const
{
    if (p.m_Line == GetLineCount()) return p.m_Pos == 0;
    return p.m_Line >= 0 && p.m_Line < GetLineCount() && p.m_Pos >= -1 && p.m_Pos <= GetTokenCount(p.m_Line);
}

int32_t GxMoaScript::CheckPos(int32_t line, int32_t pos) const
{
    if (line < 0 || pos < 0) return 0;
    if (line >= GetLineCount()) return -2;
    return pos < GetTokenCount(line) ? 1 : -1;
}

const GxMoaToken& GxMoaScript::GetToken(int32_t line, int32_t pos) const
{
    if (CheckPos(line, pos) != 1) return GxMoaGetEndToken();
    return m_Lines[static_cast<size_t>(line)].m_Tokens[static_cast<size_t>(pos)];
}

bool GxMoaScript::NextToken(GxMoaRunPos& p) const
{
    if (p.m_Line < 0) return false;
    const int32_t lines = GetLineCount();
    if (p.m_Line >= lines) {
        p.m_Line = lines;
        p.m_Pos = 0;
        return false;
    }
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
    p.m_Pos = p.m_Pos <= -1 ? -1 : p.m_Pos - 1;
    return CheckPos(p) == 1;
}

bool GxMoaScript::SkipToBlockStart(GxMoaRunPos& p, int32_t line, int32_t pos) const
{
    p.m_Line = line;
    p.m_Pos = pos;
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
    if (!script || m_pScriptDefine.find(script->m_ScriptName) != m_pScriptDefine.end()) return false;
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
    if (name[0] != u'@') return FindLabelDefine(name);
    return script ? script->FindLabelDefine(name) : nullptr;
}

const GxMoaLabelDefinition* GxMoa::FindLabelInEntity(std::u16string_view name, const GxMoaScriptEntity* entity) const
{
    if (name.empty()) return nullptr;
    if (name[0] != u'@') return FindLabelDefine(name);
    if (!entity || !entity->GetScript()) return nullptr;
    return entity->GetScript()->FindLabelDefine(name);
}

bool GxMoa::IsLabelInScript(std::u16string_view name, std::u16string_view scriptName) const
{
    return FindLabelInScript(name, FindScript(scriptName)) != nullptr;
}

bool GxMoa::WriteProgram(GxContentWriterBase& writer) const
{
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
        auto script = std::make_unique<GxMoaScript>(this);
        script->Read(reader);
        if (reader.GetErrorCount() != errors) return;
        std::u16string name = script->m_ScriptName;
        m_pScriptDefine.try_emplace(std::move(name), std::move(script));  // a duplicate is dropped
    });
    return ok && reader.GetErrorCount() == 0;
}

bool GxMoa::WriteVariables(GxContentWriterBase& writer, int32_t saveClass)
{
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
    GxMoaAssignedSets assigned;
    m_Variables.ReadAssigning(reader, saveClass, assigned);
    ResetVariablesExcept(saveClass, &assigned);
    CreateExternVariables();
    return reader.GetErrorCount() == 0;
}

void GxMoa::InitExternVariables()
{
    m_Variables.Clear();
    CreateExternVariables();
}

void GxMoa::CreateExternVariables()
{
    for (const GxMoaVariableDefinition& d : m_VariableDefine)
        if (GxMoaIsExternScope(d.m_Scope) && !m_Variables.CreateVariableFromDefinition(d)) ReportRefusedDefinition(d);
}

void GxMoa::ReportRefusedDefinition(const GxMoaVariableDefinition& d)
{
    // The first refusal stops the program; the declarations after it that do not fit either
    // add nothing to what the log already says.
    if (IsErrorStop()) return;
    const std::u16string_view script = d.m_ScriptName.empty() ? std::u16string_view(u"*") : std::u16string_view(d.m_ScriptName);
    OutputError(script, d.m_Line, u"%s[$%s]", GxMoaDescribeValueRefusal(GxMoaGetLastValueRefusal()), d.m_Name);
    SetErrorStop();
}

void GxMoa::ResetVariables(int32_t saveClass) { ResetVariablesExcept(saveClass, nullptr); }

void GxMoa::ResetVariablesExcept(int32_t saveClass, const GxMoaAssignedSets* keep)
{
    for (int32_t i = 0; i < m_Variables.GetCount(); ++i) {
        GxMoaVariableSet* set = m_Variables.GetAt(i);
        if (!GxMoaIsExternScope(set->m_Scope) || !GxMoaScopeInSaveClass(set->m_Scope, saveClass)) continue;
        if (keep && keep->contains(set)) continue;
        const GxMoaVariableDefinition* d = FindVariableDefine(set->m_Name);
        if (!GxMoaVariableTable::ResetVariableFromDefinition(*set, d)) ReportRefusedDefinition(*d);
    }
}

bool GxMoa::ResetInGameVariables()
{
    ResetVariables(MOASAVE_INGAME);
    ResetVariables(MOASAVE_NOSAVE);
    return true;
}

void GxMoa::OutputTraceArgs(std::u16string_view, const GxFmtArg*, size_t) {}

void GxMoa::OutputWarningArgs(std::u16string_view, int32_t, std::u16string_view, const GxFmtArg*, size_t)
{
    ++m_WarningCount;
}

void GxMoa::OutputErrorArgs(std::u16string_view, int32_t, std::u16string_view, const GxFmtArg*, size_t)
{
    ++m_ErrorCount;
}
