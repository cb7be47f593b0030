/*
 * Builds the content streams of saves and kept data and paces the writes of the options and the
 * kept data from frame ends. One process-wide GxKeptDataWriter serves one core at a time, and
 * binding another core resets it. OnFrameEnd adds up game time and writes the options once they
 * are asked for and a second has passed. It writes the kept data once its interval has passed and
 * its read-line code has been taken. Track turns each result into a failing flag and a pending
 * report, which the hook or a message box shows. WriteAtQuit writes both files at once and shows
 * the first failure itself.
 */
#include "game/GxKeptData.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "task/GxCoreServices.h"
#include "task/GxCoreTrace.h"
#include "core/GxBounds.h"
#include "core/GxBinBuffer.h"
#include "core/GxContentReader.h"
#include "core/GxContentTextReader.h"
#include "core/GxContentWriter.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "game/GxSaveSlot.h"
#include "game/GxUserConfig.h"
#include "game/GxUserDataPerman.h"

namespace {

// Null until a hook is installed; while null, failures go to the message box.
GxKeptDataReport g_Report = nullptr;

bool ShowInMessageBox(GxCoreServices* core, const std::u16string& text)
{
    GxShowMessageBox(core ? core->GetTitle() : std::u16string(), u"%s", text);
    // Always true, so a failure shown this way is not offered again.
    return true;
}

std::u16string PermanentPath(GxCoreServices* core) { return core->GetSaveFolder() + u"permanent.dat"; }

}  // namespace

std::unique_ptr<GxContentWriterBase> GxMakeKeptWriter(bool binary, FILE* file)
{
    std::unique_ptr<GxContentWriterBase> w;
    if (binary) w = std::make_unique<GxContentBinaryWriter>(file);
    else w = std::make_unique<GxContentTextWriter>(file);
    w->SetKeepEveryUnit(true);
    return w;
}

std::unique_ptr<GxContentReaderBase> GxMakeKeptReader(const GxBinBuffer& buffer)
{
    std::unique_ptr<GxContentReaderBase> r;
    // Any first byte but 'T' selects the binary reader.
    if (buffer.GetFirstByte() == 'T') r = std::make_unique<GxContentTextReader>(buffer);
    else r = std::make_unique<GxContentBinaryReader>(buffer);
    r->SetKeepEveryUnit(true);
    return r;
}

bool GxWriteContentBytes(bool binary, const std::function<void(GxContentWriterBase&)>& fill, std::string& out)
{
    out.clear();
    char* bytes = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&bytes, &size);
    if (!memory) return false;
    int errors = 0;
    {
        // Scoped so the writer is gone before the stream is closed, since the buffer and size are
        // only final after fclose.
        const std::unique_ptr<GxContentWriterBase> w = GxMakeKeptWriter(binary, memory);
        fill(*w);
        errors = w->GetErrorCount();
    }
    const bool closed = std::fclose(memory) == 0;
    // On any error out stays empty; the buffer open_memstream allocated is freed in every case.
    if (errors == 0 && closed && bytes) out.assign(bytes, size);
    std::free(bytes);
    return errors == 0 && closed;
}

const char16_t* GxKeptDataFailureText(bool optionsFailed, bool permanentFailed)
{
    if (optionsFailed && permanentFailed) return kGxBothSaveFailedText;
    if (optionsFailed) return kGxOptionsSaveFailedText;
    if (permanentFailed) return kGxPermanentSaveFailedText;
    return nullptr;
}

void GxSetKeptDataReport(GxKeptDataReport report) { g_Report = report; }

GxKeptDataWriter& GxGetKeptDataWriter()
{
    static GxKeptDataWriter writer;
    return writer;
}

int64_t GxKeptDataWriter::PermanentInterval(uint64_t storedBytes)
{
    // Each look serialises the whole data and each write syncs it: the larger it is, the rarer.
    const uint64_t mib = (storedBytes + (1u << 20) - 1) >> 20;
    // The size is rounded up to whole MiB: 1 byte counts as 1 MiB and 0 bytes as 0, so an empty
    // store falls back to kIntervalMicros.
    const uint64_t paced = mib * static_cast<uint64_t>(kGxBoundKeptWriteMicrosPerMiB);
    return static_cast<int64_t>(std::max<uint64_t>(static_cast<uint64_t>(kIntervalMicros), paced));
}

// Restores every default, including m_SinceOptions at a full interval, so options asked for next
// are due at once.
void GxKeptDataWriter::Reset() { *this = GxKeptDataWriter(); }

void GxKeptDataWriter::Bind(GxCoreServices* core)
{
    // A different core, or the first, drops the counters and failure state kept for the previous
    // one.
    if (m_Core == core) return;
    Reset();
    m_Core = core;
}

void GxKeptDataWriter::RequestOptionsWrite(GxCoreServices* core)
{
    if (!core) return;
    Bind(core);
    m_OptionsRequested = true;
}

void GxKeptDataWriter::Track(bool options, GxKeptWrite result)
{
    // Unchanged leaves both flags alone, and a failure while already failing raises no new report.
    bool& failing = options ? m_OptionsFailing : m_PermanentFailing;
    bool& pending = options ? m_OptionsShowPending : m_PermanentShowPending;
    if (result == GxKeptWrite::Written) {
        failing = false;
        pending = false;
    } else if (result == GxKeptWrite::Failed && !failing) {
        // Once until the file is written again: a full disk must not raise a dialog a second.
        failing = true;
        pending = true;
    }
}

void GxKeptDataWriter::OnFrameEnd(GxCoreServices* core, int64_t elapsedMicros)
{
    if (!core) return;
    Bind(core);
    if (elapsedMicros > 0) {
        m_SinceOptions += elapsedMicros;
        m_SincePermanent += elapsedMicros;
    }
    if (m_OptionsRequested && m_SinceOptions >= kIntervalMicros) {
        m_OptionsRequested = false;
        m_SinceOptions = 0;
        if (GxUserConfig* uc = core->GetUserConfig()) Track(true, uc->SaveIfChanged(core));
    }
    GxUserDataPerman* perman = core->GetUserDataPerman();
    // The code the file keeps with the read marks is taken a slice a frame first: the write
    // waits for it.
    if (m_SincePermanent >= m_PermanentInterval && (!perman || perman->TakeReadLineCode(kGxWorkSlicePerFrame))) {
        // With no kept-data object the clock still restarts, so the check comes round once per
        // interval.
        m_SincePermanent = 0;
        if (perman) {
            Track(false, perman->SaveIfChanged(PermanentPath(core)));
            // The next wait follows the size just stored: a 3 MiB file waits three times the
            // per-MiB bound, never less than a second.
            m_PermanentInterval = PermanentInterval(perman->GetLastStoredBytes());
        }
    }

    if (!m_OptionsShowPending && !m_PermanentShowPending) return;
    const std::u16string text = GxKeptDataFailureText(m_OptionsShowPending, m_PermanentShowPending);
    const bool shown = g_Report ? g_Report(core, text) : ShowInMessageBox(core, text);
    // A hook returning false leaves both flags set, so the same text is offered at the next frame
    // end.
    if (shown) m_OptionsShowPending = m_PermanentShowPending = false;
}

bool GxKeptDataWriter::WriteAtQuit(GxCoreServices* core)
{
    if (!core) return true;
    Bind(core);
    // The quit write below covers any requested options write.
    m_OptionsRequested = false;
    GxUserConfig* uc = core->GetUserConfig();
    GxUserDataPerman* perman = core->GetUserDataPerman();
    // The first file that failed, why and what to do, for the box.
    std::u16string failedFile;
    GxWriteFailureKind kind = GxWriteFailureKind::None;
    const auto note = [&](bool ok, const std::u16string& file) {
        // Only the first failure is kept, with the kind read right after its own write.
        if (ok || !failedFile.empty()) return;
        failedFile = file;
        kind = GxGetAtomicWriteFailureKind();
    };
    GxCoreTrace("GxUserConfig::Save");
    // Cleared before each save so the kind note reads belongs to this write alone.
    GxClearAtomicWriteFailure();
    // A missing object counts as written.
    const bool optionsOk = !uc || uc->Save(core);
    note(optionsOk, core->GetSaveFolder() + u"userconf.dat");
    GxCoreTrace("GxUserDataPerman::Save");
    GxClearAtomicWriteFailure();
    const bool permanentOk = !perman || perman->Save(PermanentPath(core));
    note(permanentOk, PermanentPath(core));
    // No frame is left to show a dialog in: the player hears of it before the window goes.
    if (const char16_t* text = GxKeptDataFailureText(!optionsOk, !permanentOk))
        ShowInMessageBox(core, GxWriteFailureText(text, failedFile, kind, u'\n'));
    // Forgets the core too, so any later call binds afresh.
    Reset();
    return optionsOk && permanentOk;
}

void GxKeptDataWriter::NoteWritten(GxCoreServices* core, bool optionsOk, bool permanentOk)
{
    if (!core) return;
    Bind(core);
    // A failed external write counts as shown: later frame-end failures of that file raise nothing
    // until a write succeeds.
    m_OptionsFailing = !optionsOk;
    m_PermanentFailing = !permanentOk;
    m_OptionsShowPending = m_PermanentShowPending = false;
}
