#include "game/GxSaveStory.h"

#include <climits>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "core/GxBounds.h"
#include "core/GxContentTextReader.h"
#include "core/GxContentWriter.h"
#include "core/GxFormat.h"
#include "core/GxLog.h"
#include "core/GxWork.h"
#include "game/GxKeptData.h"
#include "moa/GxMoaScriptHost.h"
#include "moa/GxMoaWorker.h"

namespace {

// A list of identities; each entry is read before it is kept, so the count sizes nothing, and a
// count past the bound refuses the list.
template <typename Identity, typename ReadEntry>
bool ReadIdentities(GxContentReaderBase& r, const char* list, uint32_t bound, std::vector<Identity>& out,
                    ReadEntry readEntry)
{
    const int errors = r.GetErrorCount();
    uint32_t count = 0;
    if (!r.ReadListBegin(list, count) || count > bound) return false;
    for (uint32_t i = 0; i < count && r.GetErrorCount() == errors; ++i) {
        Identity id;
        r.ReadListItemBegin();
        r.ReadGxStringStdW("m_ScriptName", id.m_ScriptName);
        readEntry(id);
        r.ReadListItemEnd();
        if (r.GetErrorCount() == errors) out.push_back(std::move(id));
    }
    return r.GetErrorCount() == errors && r.ReadListEnd();
}

// A stack stands in no more scripts than it has blocks.
bool ReadScriptIdentities(GxContentReaderBase& r, std::vector<GxMoaScriptIdentity>& scripts)
{
    return ReadIdentities(r, "m_ScriptIdentity", static_cast<uint32_t>(kGxBoundScriptCallDepth), scripts,
                          [&r](GxMoaScriptIdentity& id) {
                              r.ReadGxU32("m_CodeCRC32", id.m_CodeCRC32);
                              r.ReadGxU32("m_CodeSize", id.m_CodeSize);
                          });
}

// One per block of the stack, which is never deeper than calls go: a longer list is no save's,
// and is refused before its entries are read.
bool ReadFrameIdentities(GxContentReaderBase& r, std::vector<GxMoaFrameIdentity>& frames)
{
    return ReadIdentities(r, "m_FrameIdentity", static_cast<uint32_t>(kGxBoundScriptCallDepth), frames,
                          [&r](GxMoaFrameIdentity& id) {
                              r.ReadGxS32("m_Line", id.m_Line);
                              r.ReadGxU32("m_CodeCRC32", id.m_CodeCRC32);
                              r.ReadGxU32("m_CodeSize", id.m_CodeSize);
                          });
}

// The identity of the code a save recorded of a script, and that of the running one (none when
// the script is gone), after "has changed since the save" and what the record covered.
void LogChangedCode(const std::u16string& script, const std::u16string& covered, uint32_t crc, uint32_t size,
                    const GxMoaScript* now, uint64_t code)
{
    GxPrintErrorLog(u"Error/GxUserData LoadGameData: the script \"%s\" has changed since the save%s (code %08X of %u "
                    u"bytes, loaded %s)\n",
                    script, covered, crc, size,
                    now ? GxFormatString(u"%08X of %u bytes", static_cast<uint32_t>(code >> 32), static_cast<uint32_t>(code))
                        : std::u16string(u"none"));
}

// Whether the code every block of the save stands on is in the running program as it was then.
bool SaveFitsFrames(const std::vector<GxMoaFrameIdentity>& recorded, GxMoaFrameCode kind, bool log)
{
    const GxMoa* program = GxSaveRunningProgram();
    const GxMoaFrameIdentity* changed = program ? GxMoaFindChangedFrame(recorded, *program, kind) : nullptr;
    if (!changed) return true;
    if (log) {
        const GxMoaScript* now = program->FindScript(changed->m_ScriptName);
        LogChangedCode(changed->m_ScriptName,
                       GxFormatString(u" up to its line %d", static_cast<int32_t>(static_cast<uint32_t>(changed->m_Line) + 1u)),
                       changed->m_CodeCRC32, changed->m_CodeSize, now,
                       GxMoaFrameCodeIdentity(*program, changed->m_ScriptName, changed->m_Line, kind));
    }
    return false;
}

// Whether a save made with that program may be loaded into the one that runs. A save that does
// not say, or a game without a package, falls to the check of the script positions alone.
bool SaveFitsProgram(uint64_t saved, bool log)
{
    const uint64_t running = GxGetCompiledScriptIdentity();
    if (saved == 0 || running == 0 || saved == running) return true;
    if (log)
        GxPrintErrorLog(u"Error/GxUserData LoadGameData: the save was made with other scripts (package %08X of %u bytes, "
                        u"loaded %08X of %u bytes)\n",
                        static_cast<uint32_t>(saved >> 32), static_cast<uint32_t>(saved),
                        static_cast<uint32_t>(running >> 32), static_cast<uint32_t>(running));
    return false;
}

// Whether every script the save stands in is in the running program as it was then.
bool SaveFitsScripts(const std::vector<GxMoaScriptIdentity>& recorded, bool log)
{
    const GxMoa* program = GxSaveRunningProgram();
    const GxMoaScriptIdentity* changed = program ? GxMoaFindChangedScript(recorded, *program) : nullptr;
    if (!changed) return true;
    if (log) {
        const GxMoaScript* now = program->FindScript(changed->m_ScriptName);
        LogChangedCode(changed->m_ScriptName, u"", changed->m_CodeCRC32, changed->m_CodeSize, now,
                       now ? now->GetCodeIdentity() : 0);
    }
    return false;
}

}  // namespace

void GxWriteSaveFrameIdentities(GxContentWriterBase& w, const std::vector<GxMoaFrameIdentity>& frames)
{
    w.WriteListBegin("m_FrameIdentity", "", static_cast<uint32_t>(frames.size()));
    for (const GxMoaFrameIdentity& f : frames) {
        w.WriteListItemBegin();
        w.WriteGxStringStdW("m_ScriptName", f.m_ScriptName);
        w.WriteGxS32("m_Line", f.m_Line);
        w.WriteGxU32("m_CodeCRC32", f.m_CodeCRC32);
        w.WriteGxU32("m_CodeSize", f.m_CodeSize);
        w.WriteListItemEnd();
    }
    w.WriteListEnd();
}

GxSaveReader GxOpenSaveReader(std::u16string_view path, const GxBinBuffer& buffer)
{
    GxSaveReader open;
    const char* tag = buffer.GetFirstByte() == 'T' ? "TGD" : "BGD";
    open.reader = GxMakeKeptReader(buffer);
    // A damaged save says where it went wrong once, not once for every value after it.
    open.reader->SetLogFirstErrorOnly(true);
    bool ok = open.reader->ReadHeader(tag, open.version);
    if (ok && open.version >= kFirstFramesVersion) ok = ReadFrameIdentities(*open.reader, open.frames);
    else if (ok && open.version >= kFirstScriptsVersion) ok = ReadScriptIdentities(*open.reader, open.scripts);
    else if (ok && open.version >= kFirstIdentifiedVersion)
        ok = open.reader->ReadGxU64("m_ProgramIdentity", open.programIdentity);
    if (!ok) {
        GxPrintErrorLog(u"Error/GxUserData Load: not a saved game (%s)\n", std::u16string(path));
        open.reader.reset();
    }
    return open;
}

const GxMoa* GxSaveRunningProgram() { return g_MoaWorkerEx ? g_MoaWorkerEx->GetOwner() : nullptr; }

bool GxSaveFitsStory(const GxSaveReader& open, bool log)
{
    if (open.version >= kFirstFramesVersion)
        return SaveFitsFrames(open.frames,
                              open.version >= kFirstLineRecordsVersion ? GxMoaFrameCode::LineRecords
                                                                       : GxMoaFrameCode::Prefix103,
                              log);
    if (open.version >= kFirstScriptsVersion) return SaveFitsScripts(open.scripts, log);
    return SaveFitsProgram(open.programIdentity, log);
}

GxSaveStoryRecords::GxSaveStoryRecords(const GxSaveReader& open) : m_Version(open.version), m_Program(GxSaveRunningProgram())
{
    std::unordered_set<std::u16string_view> scripts;
    if (open.version >= kFirstFramesVersion) {
        const bool lineRecords = open.version >= kFirstLineRecordsVersion;
        for (const GxMoaFrameIdentity* f :
             GxMoaFramesToCheck(open.frames, lineRecords ? GxMoaFrameCode::LineRecords : GxMoaFrameCode::Prefix103)) {
            // The line records are taken once for all the lines of a script.
            if (!lineRecords || scripts.insert(f->m_ScriptName).second) m_Needs.push_back({f->m_ScriptName, f->m_Line});
        }
    } else if (open.version >= kFirstScriptsVersion) {
        for (const GxMoaScriptIdentity& i : open.scripts)
            if (scripts.insert(i.m_ScriptName).second) m_Needs.push_back({i.m_ScriptName, 0});
    }
}

GxSaveStoryRecords::~GxSaveStoryRecords() = default;

bool GxSaveStoryRecords::Take(uint64_t work)
{
    const GxMoa* program = GxSaveRunningProgram();
    // Nothing to look up without a program; another one is taken from its start.
    if (!program) return true;
    if (program != m_Program) {
        m_Program = program;
        m_Next = 0;
        m_Prefix.reset();
    }
    const uint64_t start = GxGetWork();
    while (m_Next < m_Needs.size()) {
        const uint64_t spent = GxGetWork() - start;
        const uint64_t left = spent < work ? work - spent : 0;
        const Need& need = m_Needs[m_Next];
        // A script the program lacks has nothing to take: the check finds it changed.
        if (const GxMoaScript* script = program->FindScript(need.script)) {
            if (m_Version >= kFirstLineRecordsVersion) {
                if (!script->TakeLineIdentities(left)) return false;
            } else if (m_Version >= kFirstFramesVersion) {
                if (!m_Prefix) m_Prefix = std::make_unique<GxMoaPrefixIdentityTake>(*script, need.line);
                if (!m_Prefix->Step(left)) return false;
                m_Prefix.reset();
            } else if (!script->TakeCodeIdentity(left)) {
                return false;
            }
        }
        ++m_Next;
        if (GxGetWork() - start >= work) break;
    }
    return m_Next == m_Needs.size();
}
