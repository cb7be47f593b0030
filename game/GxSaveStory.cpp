#include "game/GxSaveStory.h"

#include <cstdint>
#include <string>

#include "core/GxBounds.h"
#include "core/GxContentTextReader.h"
#include "core/GxContentWriter.h"
#include "core/GxFormat.h"
#include "core/GxLog.h"
#include "moa/GxMoaScriptHost.h"
#include "moa/GxMoaWorker.h"

namespace {

bool ReadScriptIdentities(GxContentReaderBase& r, std::vector<GxMoaScriptIdentity>& scripts)
{
    const int errors = r.GetErrorCount();
    uint32_t count = 0;
    if (!r.ReadListBegin("m_ScriptIdentity", count)) return false;
    // A stack stands in no more scripts than it has blocks; each entry is read before it is
    // kept, so the count sizes nothing.
    if (count > kGxBoundScriptCallDepth) return false;
    for (uint32_t i = 0; i < count && r.GetErrorCount() == errors; ++i) {
        GxMoaScriptIdentity id;
        r.ReadListItemBegin();
        r.ReadGxStringStdW("m_ScriptName", id.m_ScriptName);
        r.ReadGxU32("m_CodeCRC32", id.m_CodeCRC32);
        r.ReadGxU32("m_CodeSize", id.m_CodeSize);
        r.ReadListItemEnd();
        if (r.GetErrorCount() == errors) scripts.push_back(std::move(id));
    }
    return r.GetErrorCount() == errors && r.ReadListEnd();
}

bool ReadFrameIdentities(GxContentReaderBase& r, std::vector<GxMoaFrameIdentity>& frames)
{
    const int errors = r.GetErrorCount();
    uint32_t count = 0;
    if (!r.ReadListBegin("m_FrameIdentity", count)) return false;
    // One per block, and a stack holds no more blocks than calls may nest; each entry is read
    // before it is kept, so the count sizes nothing.
    if (count > kGxBoundScriptCallDepth + 1) return false;
    for (uint32_t i = 0; i < count && r.GetErrorCount() == errors; ++i) {
        GxMoaFrameIdentity id;
        r.ReadListItemBegin();
        r.ReadGxStringStdW("m_ScriptName", id.m_ScriptName);
        r.ReadGxS32("m_Line", id.m_Line);
        r.ReadGxU32("m_CodeCRC32", id.m_CodeCRC32);
        r.ReadGxU32("m_CodeSize", id.m_CodeSize);
        r.ReadListItemEnd();
        if (r.GetErrorCount() == errors) frames.push_back(std::move(id));
    }
    return r.GetErrorCount() == errors && r.ReadListEnd();
}

// Whether the code every block of the save stands on is in the running program as it was then.
bool SaveFitsFrames(const std::vector<GxMoaFrameIdentity>& recorded, bool log)
{
    const GxMoa* program = GxSaveRunningProgram();
    if (!program) return true;
    const GxMoaFrameIdentity* changed = GxMoaFindChangedFrame(recorded, *program);
    if (!changed) return true;
    if (log) {
        const GxMoaScript* now = program->FindScript(changed->m_ScriptName);
        const uint64_t code = now ? now->GetPrefixIdentity(changed->m_Line) : 0;
        GxPrintErrorLog(u"Error/GxUserData LoadGameData: the script \"%s\" has changed since the save up to its line %d "
                        u"(code %08X of %u bytes, loaded %s)\n",
                        changed->m_ScriptName, static_cast<int32_t>(static_cast<uint32_t>(changed->m_Line) + 1u),
                        changed->m_CodeCRC32, changed->m_CodeSize,
                        now ? GxFormatString(u"%08X of %u bytes", static_cast<uint32_t>(code >> 32),
                                             static_cast<uint32_t>(code))
                            : std::u16string(u"none"));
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
    if (!program) return true;
    const GxMoaScriptIdentity* changed = GxMoaFindChangedScript(recorded, *program);
    if (!changed) return true;
    if (log) {
        const GxMoaScript* now = program->FindScript(changed->m_ScriptName);
        const uint64_t code = now ? now->GetCodeIdentity() : 0;
        GxPrintErrorLog(u"Error/GxUserData LoadGameData: the script \"%s\" has changed since the save (code %08X of %u "
                        u"bytes, loaded %s)\n",
                        changed->m_ScriptName, changed->m_CodeCRC32, changed->m_CodeSize,
                        now ? GxFormatString(u"%08X of %u bytes", static_cast<uint32_t>(code >> 32),
                                             static_cast<uint32_t>(code))
                            : std::u16string(u"none"));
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
    const char* tag = nullptr;
    if (buffer.GetFirstByte() == 'T') {
        open.reader = std::make_unique<GxContentTextReader>(buffer);
        tag = "TGD";
    } else {
        open.reader = std::make_unique<GxContentBinaryReader>(buffer);
        tag = "BGD";
    }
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
    if (open.version >= kFirstFramesVersion) return SaveFitsFrames(open.frames, log);
    if (open.version >= kFirstScriptsVersion) return SaveFitsScripts(open.scripts, log);
    return SaveFitsProgram(open.programIdentity, log);
}