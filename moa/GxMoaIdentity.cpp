// A script's identities (of its code, of each line, of each prefix of lines), which a save records
// so that its load can tell what of the story changed: taken a slice at a time under the frame's
// work, so that a long script never stalls a frame.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/GxBounds.h"
#include "core/GxContentWriter.h"
#include "core/GxCrc32.h"
#include "core/GxWork.h"
#include "moa/GxMoa.h"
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

// A line's tokens as stored but for their branch positions, charged (their texts as each token
// writes them).
void WriteLineTokens(GxContentWriterBase& writer, const std::vector<GxMoaToken>& tokens)
{
    GxChargeWork(kGxWorkPerScriptToken * (1 + tokens.size()));
    writer.WriteGxU32("m_TokenCount", static_cast<uint32_t>(tokens.size()));
    for (const GxMoaToken& t : tokens) t.WriteWithoutBranches(writer);
}

}  // namespace

// A walk that writes one of a script's records a slice at a time: each slice's values go to a
// memory record of their own, whose bytes are folded into the running CRC-32 and byte count (and,
// for a walk of lines, into an entry at the end of each line), so that no slice keeps the bytes
// of the ones before and the result is that of the whole record written at once.
struct GxMoaScript::RecordTake
{
    virtual ~RecordTake() = default;
    // Writes the next part of the record (which may write nothing, preparing the ones after it);
    // false when none is left. A part after which an entry is taken sets entry.
    virtual bool WriteNext(const GxMoaScript& s, GxContentWriterBase& w, bool& entry) = 0;

    // Parts while the work charged since the call stays under work (one at least); true once the
    // walk is over.
    bool Step(const GxMoaScript& s, uint64_t work)
    {
        if (done) return true;
        const uint64_t start = GxGetWork();
        MemoryRecord record;
        std::vector<size_t> ends;
        bool more = true;
        const bool written = record.Take([&](GxContentWriterBase& w) {
            for (bool first = true; first || GxGetWork() - start < work; first = false) {
                bool entry = false;
                if (!WriteNext(s, w, entry)) {
                    more = false;
                    break;
                }
                if (entry) ends.push_back(record.Flushed());
            }
            return true;
        });
        if (written) {
            size_t at = 0;
            for (size_t end : ends) {
                Fold(record.GetBytes() + at, end - at);
                entries.emplace_back(crc, static_cast<uint32_t>(length));
                at = end;
            }
            Fold(record.GetBytes() + at, record.GetSize() - at);
        }
        if (!written || length > UINT32_MAX) {
            failed = true;
            entries.clear();
        }
        done = failed || !more;
        return done;
    }
    void Fold(const char* bytes, size_t n)
    {
        crc = GxUpdateCRC32(crc, bytes, n);
        length += n;
    }

    bool done = false;
    bool failed = false;
    uint32_t crc = 0;
    uint64_t length = 0;
    std::vector<std::pair<uint32_t, uint32_t>> entries;
};

GxMoaScript::GxMoaScript(GxMoa* owner) : m_pOwner(owner) {}
GxMoaScript::~GxMoaScript() = default;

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
    m_CodeTake.reset();
    m_LinePrefixTake.reset();
    m_LineIdentityTake.reset();
    m_PrefixIdentities.clear();
}

namespace {

// The script's compiled record as Write stores it, its lines cut after the last one that holds a
// token (GetCodeIdentity).
struct CodeTake : GxMoaScript::RecordTake
{
    enum class Part { Head, Labels, Definitions, Lines, End, Over };

    explicit CodeTake(const GxMoaScript& s) : label(s.m_pLabelDefine.begin()), lines(s.m_Lines.size())
    {
        while (lines > 0 && s.m_Lines[lines - 1].m_Tokens.empty()) --lines;
    }
    bool WriteNext(const GxMoaScript& s, GxContentWriterBase& w, bool&) override
    {
        switch (part) {
        case Part::Head:
            w.WriteGxStringStdW("m_ScriptName", s.m_ScriptName);
            w.WriteListBegin("m_pLabelDefine", "", static_cast<uint32_t>(s.m_pLabelDefine.size()));
            part = Part::Labels;
            return true;
        case Part::Labels:
            if (label != s.m_pLabelDefine.end()) {
                GxChargeWork(kGxWorkPerScriptToken);
                (label++)->second->Write(w);
                return true;
            }
            w.WriteListEnd();
            w.WriteListBegin("m_VariableDefine", "", static_cast<uint32_t>(s.m_VariableDefine.size()));
            part = Part::Definitions;
            return true;
        case Part::Definitions:
            if (next < s.m_VariableDefine.size()) {
                GxChargeWork(kGxWorkPerScriptToken);
                s.m_VariableDefine[next++].Write(w);
                return true;
            }
            w.WriteListEnd();
            w.WriteListBegin("m_Lines", "", static_cast<uint32_t>(lines));
            next = 0;
            part = Part::Lines;
            return true;
        case Part::Lines:
            if (next < lines) {
                const GxMoaScriptStep& line = s.m_Lines[next++];
                GxChargeWork(kGxWorkPerScriptToken * (1 + line.m_Tokens.size()));
                line.Write(w);
                return true;
            }
            w.WriteListEnd();
            part = Part::Over;
            return true;
        default:
            return false;
        }
    }

    Part part = Part::Head;
    GxMoaLabelMap::const_iterator label;
    size_t next = 0;
    size_t lines;
};

// The name (entry 0), then each line (entry i + 1 for line i) as WriteLine writes it, after the
// parts Prepare wants first.
struct LineTake : GxMoaScript::RecordTake
{
    // True when it did a part of what the lines need first.
    virtual bool Prepare(const GxMoaScript&) { return false; }
    virtual void WriteLine(const GxMoaScript& s, GxContentWriterBase& w, int32_t line) = 0;

    bool WriteNext(const GxMoaScript& s, GxContentWriterBase& w, bool& entry) override
    {
        if (Prepare(s)) return true;
        if (next < 0) {
            w.WriteGxStringStdW("m_ScriptName", s.m_ScriptName);
        } else if (next < s.GetLineCount()) {
            WriteLine(s, w, next);
        } else {
            return false;
        }
        ++next;
        entry = true;
        return true;
    }

    int32_t next = -1;  // -1: the name
};

// The lines of GetPrefixIdentity: each line's tokens.
struct LinePrefixTake : LineTake
{
    void WriteLine(const GxMoaScript& s, GxContentWriterBase& w, int32_t line) override
    {
        WriteLineTokens(w, s.m_Lines[static_cast<size_t>(line)].m_Tokens);
    }
};

// The lines of GetLineIdentity: each line's tokens, then every branch, label and definition that
// belongs to the line's record: the farthest line it names (its own line, or a branch's target
// when that lies below), nearest line counted for one outside the script. Within a line they
// keep the order of a walk of the script: branches by token (those of lines above, waiting for
// this one, first), labels by name, definitions as stored.
struct LineIdentityTake : LineTake
{
    struct Branch
    {
        int32_t line, pos, index;
        GxMoaRunPos to;
    };

    explicit LineIdentityTake(const GxMoaScript& s) : label(s.m_pLabelDefine.begin()) {}
    int32_t LineOf(const GxMoaScript& s, int32_t line) const
    {
        return std::clamp(line, 0, std::max(s.GetLineCount() - 1, 0));
    }
    // Labels and definitions placed by their line, one a part: a multimap keeps those of one
    // line in the order they came.
    bool Prepare(const GxMoaScript& s) override
    {
        if (label != s.m_pLabelDefine.end()) {
            GxChargeWork(kGxWorkPerScriptToken);
            labels.emplace(LineOf(s, label->second->m_Pos.m_Line), label->second.get());
            ++label;
            return true;
        }
        if (definition < s.m_VariableDefine.size()) {
            GxChargeWork(kGxWorkPerScriptToken);
            const GxMoaVariableDefinition& d = s.m_VariableDefine[definition++];
            definitions.emplace(LineOf(s, d.m_Line), &d);
            return true;
        }
        return false;
    }
    void WriteLine(const GxMoaScript& s, GxContentWriterBase& w, int32_t i) override
    {
        const std::vector<GxMoaToken>& tokens = s.m_Lines[static_cast<size_t>(i)].m_Tokens;
        WriteLineTokens(w, tokens);
        if (auto waiting = ahead.find(i); waiting != ahead.end()) {
            for (const Branch& b : waiting->second) Write(w, b);
            ahead.erase(waiting);
        }
        for (size_t k = 0; k < tokens.size(); ++k) {
            if (!tokens[k].HasBranchPos()) continue;
            for (int b = 0; b < GxMoaToken::kBranchCount; ++b) {
                const Branch branch{i, static_cast<int32_t>(k), b, tokens[k].GetBranchPos(b)};
                const int32_t on = LineOf(s, std::max(i, branch.to.m_Line));
                if (on == i) Write(w, branch);
                else ahead[on].push_back(branch);
            }
        }
        for (; !labels.empty() && labels.begin()->first == i; labels.erase(labels.begin()))
            labels.begin()->second->Write(w);
        for (; !definitions.empty() && definitions.begin()->first == i; definitions.erase(definitions.begin()))
            definitions.begin()->second->Write(w);
    }
    static void Write(GxContentWriterBase& w, const Branch& e)
    {
        GxChargeWork(kGxWorkPerScriptToken);
        w.WriteGxS32("m_Line", e.line);
        w.WriteGxS32("m_Pos", e.pos);
        w.WriteGxS32("m_Branch", e.index);
        w.WriteGxS32("m_BranchLine", e.to.m_Line);
        w.WriteGxS32("m_BranchPos", e.to.m_Pos);
    }

    GxMoaLabelMap::const_iterator label;
    size_t definition = 0;
    std::multimap<int32_t, const GxMoaLabelDefinition*> labels;
    std::multimap<int32_t, const GxMoaVariableDefinition*> definitions;
    std::map<int32_t, std::vector<Branch>> ahead;
};

// What GetPrefixIdentity adds to the prefix of the lines up to the last one: the line, each
// branch of those lines (one leading below them recorded as leading out), then the local labels
// and definitions that lie in them.
struct PrefixTailTake : GxMoaScript::RecordTake
{
    enum class Part { Line, Branches, Labels, Definitions, Over };

    PrefixTailTake(const GxMoaScript& s, int32_t lastLine, int32_t lineCount)
        : last(lastLine), lines(lineCount), label(s.m_pLabelDefine.begin())
    {
    }
    bool WriteNext(const GxMoaScript& s, GxContentWriterBase& w, bool&) override
    {
        switch (part) {
        case Part::Line:
            w.WriteGxS32("m_Line", last);
            part = Part::Branches;
            return true;
        case Part::Branches:
            if (next < lines) {
                WriteBranches(s, w, next++);
                return true;
            }
            part = Part::Labels;
            return true;
        case Part::Labels:
            if (label != s.m_pLabelDefine.end()) {
                GxChargeWork(kGxWorkPerScriptToken);
                if (label->second->m_Pos.m_Line <= last) label->second->Write(w);
                ++label;
                return true;
            }
            next = 0;
            part = Part::Definitions;
            return true;
        case Part::Definitions:
            if (static_cast<size_t>(next) < s.m_VariableDefine.size()) {
                GxChargeWork(kGxWorkPerScriptToken);
                const GxMoaVariableDefinition& d = s.m_VariableDefine[static_cast<size_t>(next++)];
                if (d.m_Line <= last) d.Write(w);
                return true;
            }
            part = Part::Over;
            return true;
        default:
            return false;
        }
    }
    // A branch that leads below the prefix is taken when its block is entered, from the code as
    // it is then: where it leads is not part of what a position above stands on.
    void WriteBranches(const GxMoaScript& s, GxContentWriterBase& w, int32_t i) const
    {
        const std::vector<GxMoaToken>& tokens = s.m_Lines[static_cast<size_t>(i)].m_Tokens;
        GxChargeWork(kGxWorkPerScriptToken * (1 + tokens.size()));
        for (size_t k = 0; k < tokens.size(); ++k) {
            if (!tokens[k].HasBranchPos()) continue;
            w.WriteGxS32("m_Line", i);
            w.WriteGxS32("m_Pos", static_cast<int32_t>(k));
            for (int b = 0; b < GxMoaToken::kBranchCount; ++b) {
                const GxMoaRunPos to = tokens[k].GetBranchPos(b);
                const bool inside = to.m_Line <= last;
                w.WriteGxS32("m_BranchLine", inside ? to.m_Line : INT32_MAX);
                w.WriteGxS32("m_BranchPos", inside ? to.m_Pos : 0);
            }
        }
    }

    Part part = Part::Line;
    int32_t last, lines;
    int32_t next = 0;
    GxMoaLabelMap::const_iterator label;
};

}  // namespace

template <typename Make>
bool GxMoaScript::StepTake(std::unique_ptr<RecordTake>& take, uint64_t work, Make make) const
{
    if (!take) take = make();
    return take->Step(*this, work);
}

bool GxMoaScript::TakeCodeIdentity(uint64_t work) const
{
    if (m_CodeTake && m_CodeTake->done) return true;
    if (!StepTake(m_CodeTake, work, [this] { return std::make_unique<CodeTake>(*this); })) return false;
    // A record is never empty (its name's value is there), so an identity is never 0.
    if (!m_CodeTake->failed && m_CodeTake->length != 0)
        m_CodeIdentity = static_cast<uint64_t>(m_CodeTake->crc) << 32 | static_cast<uint32_t>(m_CodeTake->length);
    return true;
}

bool GxMoaScript::TakeLinePrefixes(uint64_t work) const
{
    if (m_LinePrefixTake && m_LinePrefixTake->done) return true;
    if (!StepTake(m_LinePrefixTake, work, [] { return std::make_unique<LinePrefixTake>(); })) return false;
    m_LinePrefixes = std::move(m_LinePrefixTake->entries);
    return true;
}

bool GxMoaScript::TakeLineIdentities(uint64_t work) const
{
    if (m_LineIdentityTake && m_LineIdentityTake->done) return true;
    if (!StepTake(m_LineIdentityTake, work, [this] { return std::make_unique<LineIdentityTake>(*this); })) return false;
    // The walk has used up its queues: what it keeps is its answer.
    m_LineIdentities = std::move(m_LineIdentityTake->entries);
    return true;
}

uint64_t GxMoaScript::GetCodeIdentity() const
{
    TakeCodeIdentity(UINT64_MAX);
    return m_CodeIdentity;
}

uint64_t GxMoaScript::GetLineIdentity(int32_t line) const
{
    TakeLineIdentities(UINT64_MAX);
    if (m_LineIdentities.empty()) return 0;
    const int32_t lines = GetLineCount() == 0 ? 0 : std::clamp(line, 0, GetLineCount() - 1) + 1;
    const auto [crc, length] = m_LineIdentities[static_cast<size_t>(lines)];
    return static_cast<uint64_t>(crc) << 32 | length;
}

uint64_t GxMoaScript::GetPrefixIdentity(int32_t line) const
{
    GxMoaPrefixIdentityTake take(*this, line);
    take.Step(UINT64_MAX);
    return take.Get();
}

GxMoaPrefixIdentityTake::GxMoaPrefixIdentityTake(const GxMoaScript& script, int32_t line)
    : m_Script(script), m_Last(std::clamp(line, 0, std::max(script.GetLineCount() - 1, 0)))
{
    const auto known = script.m_PrefixIdentities.find(m_Last);
    if (known == script.m_PrefixIdentities.end()) return;
    m_Done = true;
    m_Identity = known->second;
}

GxMoaPrefixIdentityTake::~GxMoaPrefixIdentityTake() = default;

bool GxMoaPrefixIdentityTake::Step(uint64_t work)
{
    if (m_Done) return true;
    const uint64_t start = GxGetWork();
    if (!m_Script.TakeLinePrefixes(work)) return false;
    const uint64_t spent = GxGetWork() - start;
    if (m_Script.m_LinePrefixes.empty()) {
        m_Done = true;
        return true;
    }
    const int32_t lines = m_Script.GetLineCount() == 0 ? 0 : m_Last + 1;
    if (!m_Tail) {
        m_Tail = std::make_unique<PrefixTailTake>(m_Script, m_Last, lines);
        const auto [crc, length] = m_Script.m_LinePrefixes[static_cast<size_t>(lines)];
        m_Tail->crc = crc;
        m_Tail->length = length;
    }
    if (!m_Tail->Step(m_Script, spent < work ? work - spent : 0)) return false;
    m_Done = true;
    if (!m_Tail->failed) m_Identity = static_cast<uint64_t>(m_Tail->crc) << 32 | static_cast<uint32_t>(m_Tail->length);
    m_Script.m_PrefixIdentities.emplace(m_Last, m_Identity);
    m_Tail.reset();
    return true;
}
