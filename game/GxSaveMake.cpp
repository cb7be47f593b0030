// A saved game's making: the whole file built in memory, checked as its load will check it, then
// written through the atomic writer, so that a refused save leaves the old file and a quit waits
// only for finished bytes to reach the disk.
#include <time.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/GxAtomicFile.h"
#include "core/GxBinBuffer.h"
#include "core/GxBoundedMemoryStream.h"
#include "core/GxBounds.h"
#include "core/GxContentWriter.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "game/GxKeptData.h"
#include "game/GxSaveStory.h"
#include "game/GxUserData.h"
#include "moa/GxMoaExec.h"
#include "moa/GxMoaScriptHost.h"
#include "moa/GxMoaWorker.h"
#include "platform/os/GxTermination.h"

namespace {

std::u16string LocalTimeText()
{
    const time_t now = time(nullptr);
    struct tm t = {};
    localtime_r(&now, &t);
    char text[64];
    std::snprintf(text, sizeof(text), "%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return GxUtf8ToWide(text);
}

}  // namespace

std::u16string GxUserData::WriteGameData(bool binary, GxBinBuffer& made)
{
    // Refused as it is made once it passes its bound: a save too large is never made whole. A quit
    // asked for while a large save is made waits for it: every MiB made is a step towards the end
    // (the quit watchdog's), so the save the player asked for before the quit is finished, and
    // only a stuck one is cut.
    GxBoundedMemoryStream memory(kGxBoundSavedGameBytes, &GxNoteQuitStep);
    if (!memory.GetFile()) return u"no memory for it";
    bool complete = false;
    int errors = 1;
    {
        const std::unique_ptr<GxContentWriterBase> writer = GxMakeKeptWriter(binary, memory.GetFile());
        GxContentWriterBase& w = *writer;

        GxMoa host;
        GxMoaWorker noWorker(&host);
        const GxMoaWorker& worker = g_MoaWorkerEx ? static_cast<const GxMoaWorker&>(*g_MoaWorkerEx) : noWorker;
        const GxMoa* program = GxSaveRunningProgram();

        w.WriteHeader(binary ? "BGD" : "TGD", kSaveVersion);
        // Before the values, so that the save lists read them with the head.
        GxWriteSaveFrameIdentities(w, program ? GxMoaStackFrameIdentities(worker.GetExecStack(), *program)
                                              : std::vector<GxMoaFrameIdentity>());
        w.WriteGxStringStdW("m_SaveTime", LocalTimeText());
        WriteGameStateRows(w);
        if (g_MoaEx) {
            g_MoaEx->WriteVariables(w, MOASAVE_INGAME);
        } else {
            GxMoa none;  // no script: empty blocks keep the file readable
            none.WriteVariables(w, MOASAVE_INGAME);
        }
        worker.WriteScriptVariables(w, MOASAVE_INGAME);
        worker.WriteRunState(w);
        WriteSoundRecords(w);
        // A screen part whose task is missing writes no error into the stream, yet the file
        // would lack its record: the save fails as a failed write does.
        complete = WriteLayers(w);
        complete = WriteMessageWindows(w) && complete;
        complete = WriteSelectButtons(w) && complete;
        errors = w.GetErrorCount();
    }
    const bool closed = memory.Close();
    const std::string& bytes = memory.GetBytes();
    std::u16string refusal;
    if (memory.Passed())
        refusal = GxFormatString(u"%s too large(more than %I64u bytes made, at most %I64u)",
                                 GxFileGetBound(GxFileKind::SavedGame).what, kGxBoundSavedGameBytes, kGxBoundSavedGameBytes);
    else if (!complete || errors != 0 || !closed) refusal = u"a part could not be written";
    if (refusal.empty() && made.CreateUninitialized(static_cast<uint32_t>(bytes.size())))
        std::memcpy(made.GetBuffer(), bytes.data(), bytes.size());
    else if (refusal.empty()) refusal = u"no memory for it";
    return refusal;
}

bool GxUserData::SaveGameData(std::u16string_view path, bool binary, std::u16string* why)
{
    // The steps below (the atomic writer, the check) each say why they fail: gathered, the
    // save's failure is one line naming the file and the first reason.
    std::u16string refusal;
    {
        GxLogGather gather;
        refusal = SaveGameDataSteps(path, binary);
        if (refusal.empty()) gather.Write();  // a warning of a save that was written
        else if (!gather.First().empty()) refusal += u": " + gather.First();
    }
    if (!refusal.empty()) GxPrintErrorLog(u"Error/GxUserData SaveGameData Failed(%s): %s\n", std::u16string(path), refusal);
    if (why) *why = refusal;
    return refusal.empty();
}

std::u16string GxUserData::SaveGameDataSteps(std::u16string_view path, bool binary)
{
    // Made whole in memory and checked as its load will check it before its kept write begins:
    // a save that its load would refuse (too large, or values that would not fit once the load
    // has reset what it resets) is not written, and the old file stays; and the kept write, which
    // a quit waits for, only puts finished bytes on the disk.
    GxBinBuffer made;
    if (std::u16string refusal = WriteGameData(binary, made); !refusal.empty()) return refusal;
    GxNoteQuitStep();
    if (CheckSave(path, made, true) != GxLoadRefusal::None) return u"its load would be refused";
    GxNoteQuitStep();
    return GxAtomicWriteFile(path, made.GetBuffer(), made.GetSize()) ? std::u16string() : u"not written";
}
