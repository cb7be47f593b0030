/*
 * Replaces files by way of a temporary beside the target, holding a kept write open so a quit
 * waits for it. Open resolves the target and makes the temporary file, the caller writes through
 * GetFile, and Commit flushes, syncs, closes, renames and syncs the folder, calling the hook
 * between stages. Any failing step goes through Fail, which records errno's reason and kind for
 * this thread, logs, and calls Abort to remove the temporary file and end the kept write. Callers
 * read the reason and kind after a false return; Open, GxMoveFileAside and GxMayReplaceFile clear
 * them first.
 */
#include "core/GxAtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/GxLog.h"
#include "core/GxString.h"
#include "platform/os/GxPosixFile.h"
#include "platform/os/GxPosixMadeFiles.h"
#include "platform/os/GxPosixSafeWrite.h"
#include "platform/os/GxTermination.h"

namespace {
// Shared by every thread: whichever thread runs Commit calls it.
GxAtomicWriteHook g_Hook = nullptr;
// Per thread, so a write failing on one thread never overwrites the reason another thread is about
// to report.
thread_local std::u16string t_Failure;

std::u16string ErrnoText(int error)
{
    // An EPERM counts as a foreign file only when the made-files record says its last answer was a
    // refusal; any other EPERM keeps the system's words.
    if (error == EPERM && GxMadeFilesLastRefused()) return u"a file of that name is there that the engine did not make";
    return GxUtf8ToWide(std::strerror(error));
}

thread_local GxWriteFailureKind t_FailureKind = GxWriteFailureKind::None;

void SetFailure(int error)
{
    t_Failure = ErrnoText(error);
    switch (error) {
    // ENOSPC gives NoSpace, EROFS gives NotWritable, and an errno not listed here, such as EIO,
    // gives Other.
    case EPERM: t_FailureKind = GxMadeFilesLastRefused() ? GxWriteFailureKind::Foreign : GxWriteFailureKind::NotWritable; break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: t_FailureKind = GxWriteFailureKind::NoSpace; break;
    case EROFS:
    case EACCES:
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
    case EXDEV:
    case ENXIO: t_FailureKind = GxWriteFailureKind::NotWritable; break;
    default: t_FailureKind = GxWriteFailureKind::Other; break;
    }
}

void ClearFailure()
{
    t_Failure.clear();
    t_FailureKind = GxWriteFailureKind::None;
}

void CallHook(GxAtomicWriteStage stage, int fd)
{
    if (g_Hook) g_Hook(stage, fd);
}
}  // namespace

void GxSetAtomicWriteHook(GxAtomicWriteHook hook) { g_Hook = hook; }

GxAtomicFileWriter::~GxAtomicFileWriter() { Abort(); }

bool GxAtomicFileWriter::Open(std::u16string_view path)
{
    // Drops any unfinished earlier write of this writer, with its temporary file and kept count,
    // before a new one begins.
    Abort();
    ClearFailure();
    // From here to the rename the quit watchdog waits for the write rather than cut it.
    GxBeginKeptWrite();
    // Pairs with GxBeginKeptWrite so that EndKept ends the kept write exactly once, whether from
    // Commit or Abort.
    m_Kept = true;
    m_Path.assign(path);
    m_Target = GxPosixWriteTarget(path);
    int fd = GxPosixCreateTempBeside(m_Target, m_Temp);
    // Retried only for ENOENT and only once the parent folders could be made; the target is
    // resolved again for the new folder.
    if (fd < 0 && errno == ENOENT && GxPosixCreateParentFolders(m_Target)) {
        // The folder went away while the game ran (the player removed the save folder): the
        // write makes it again rather than losing what it holds. The logs were in it too.
        GxReopenLogs();
        GxPrintErrorLog(u"Warning/GxAtomicFileWriter Open made the missing folder again(%s)\n", m_Path);
        m_Target = GxPosixWriteTarget(path);
        fd = GxPosixCreateTempBeside(m_Target, m_Temp);
    }
    if (fd < 0) return Fail(u"Open");
    GxNoteKeptWriteTemp(m_Temp, true);
    m_File = fdopen(fd, "wb");
    if (!m_File) {
        // Keeps fdopen's errno across the close, so Fail reports why the stream could not be made.
        const int saved = errno;
        GxPosixClose(fd);
        errno = saved;
        return Fail(u"Open");
    }
    return true;
}

bool GxAtomicFileWriter::Commit()
{
    if (!m_File) return false;
    // ferror also catches an fwrite that failed earlier, even when this flush has nothing left to
    // push.
    if (std::fflush(m_File) != 0 || std::ferror(m_File)) return Fail(u"Write");
    const int fd = fileno(m_File);
    CallHook(GxAtomicWriteStage::DataWritten, fd);
    // The data reaches the disk before any name points at it, so a power loss after the rename
    // never finds a partial file under the target's name.
    if (!GxPosixSyncFd(fd)) return Fail(u"Sync");
    // The member is cleared before fclose, so that if fclose fails, Abort does not close the
    // stream a second time.
    FILE* file = m_File;
    m_File = nullptr;
    if (std::fclose(file) != 0) return Fail(u"Close");
    CallHook(GxAtomicWriteStage::Synced, -1);
    if (!GxPosixRename(m_Temp, m_Target)) return Fail(u"Rename");
    GxNoteKeptWriteTemp(m_Temp, false);
    // After the rename the temporary name is the target, so it is cleared here; otherwise a later
    // Abort would remove the new file.
    m_Temp.clear();
    CallHook(GxAtomicWriteStage::Renamed, -1);
    // The new file is in place and reads whole: a folder that cannot be synced only leaves open
    // whether the rename survives a power loss, so the write stands, with a warning.
    if (!GxPosixSyncParentFolder(m_Target)) {
        const std::u16string reason = GxUtf8ToWide(std::strerror(errno));
        GxPrintErrorLog(u"Warning/GxAtomicFileWriter SyncFolder Failed(%s: %s)\n", m_Path, reason);
    }
    EndKept();
    return true;
}

void GxAtomicFileWriter::EndKept()
{
    if (!m_Kept) return;
    m_Kept = false;
    GxEndKeptWrite();
}

void GxAtomicFileWriter::Abort()
{
    if (m_File) {
        // A stream that failed under its writer (a full disk) leaves its reason for the
        // caller's own line; the failed write was the last call that set errno.
        if (std::ferror(m_File) && t_Failure.empty()) SetFailure(errno);
        std::fclose(m_File);
        m_File = nullptr;
    }
    if (!m_Temp.empty()) {
        GxPosixRemove(m_Temp);
        GxNoteKeptWriteTemp(m_Temp, false);
        m_Temp.clear();
    }
    EndKept();
}

bool GxAtomicFileWriter::Fail(const char16_t* step)
{
    // Reads errno before the log line and Abort can change it.
    SetFailure(errno);
    const std::u16string reason = t_Failure;
    GxPrintErrorLog(u"Error/GxAtomicFileWriter %s Failed(%s: %s)\n", step, m_Path, reason);
    Abort();
    return false;
}

bool GxAtomicWriteFile(std::u16string_view path, const void* bytes, size_t count)
{
    GxAtomicFileWriter writer;
    if (!writer.Open(path)) return false;
    // In pieces, each a step towards the end: a quit waits for a large save while it goes on.
    constexpr size_t kPiece = size_t{1} << 20;
    const char* at = static_cast<const char*>(bytes);
    // A count of zero skips the loop and commits an empty file; 2.5 MiB goes as pieces of 1, 1 and
    // 0.5 MiB, with a quit step after each.
    for (size_t left = count; left != 0;) {
        const size_t n = std::min(left, kPiece);
        if (std::fwrite(at, 1, n, writer.GetFile()) != n) {
            // Recorded before Abort, so Abort's own ferror check finds a reason already set and
            // leaves it.
            SetFailure(errno);
            writer.Abort();
            GxPrintErrorLog(u"Error/GxAtomicFileWriter Write Failed(%s: %s)\n", std::u16string(path), t_Failure);
            return false;
        }
        at += n;
        left -= n;
        GxNoteQuitStep();
    }
    return writer.Commit();
}

bool GxMoveFileAside(std::u16string_view path, std::u16string_view aside)
{
    ClearFailure();
    const std::string from = GxPosixWriteTarget(path), to = GxPosixWriteTarget(aside);
    if (!GxPosixRename(from, to)) {
        SetFailure(errno);
        GxPrintErrorLog(u"Error/GxMoveFileAside Rename Failed(%s: %s)\n", std::u16string(path), t_Failure);
        return false;
    }
    // Same rule as Commit: once the rename is done, a folder sync that fails is only a warning.
    if (!GxPosixSyncParentFolder(to)) {
        const std::u16string reason = ErrnoText(errno);
        GxPrintErrorLog(u"Warning/GxMoveFileAside SyncFolder Failed(%s: %s)\n", std::u16string(aside), reason);
    }
    return true;
}

FILE* GxOpenFileForWriting(std::u16string_view path, std::u16string_view operation)
{
    const std::string target = GxPosixWriteTarget(path);
    const int fd = GxPosixOpenWrite(target, GxPosixWriteMode::Replace);
    if (fd < 0) {
        const int saved = errno;
        // Only these two refusals are logged; every other failure is left to the caller through
        // errno.
        if (saved == EPERM && GxMadeFilesLastRefused())
            GxPrintErrorLog(u"Error/%s refused to write a file the engine did not make(%s)\n", std::u16string(operation),
                            std::u16string(path));
        else if (GxPosixIsLinkRefusal(saved))
            GxPrintErrorLog(u"Error/%s refused to write through a link(%s)\n", std::u16string(operation), std::u16string(path));
        errno = saved;
        return nullptr;
    }
    FILE* f = fdopen(fd, "wb");
    // When fdopen fails, the descriptor is closed and null is returned with fdopen's errno.
    if (!f) {
        const int saved = errno;
        GxPosixClose(fd);
        errno = saved;
    }
    return f;
}

bool GxRemoveFile(std::u16string_view path) { return GxPosixRemove(GxPosixWriteTarget(path)); }

const std::u16string& GxGetAtomicWriteFailure() { return t_Failure; }

GxWriteFailureKind GxGetAtomicWriteFailureKind() { return t_FailureKind; }

void GxClearAtomicWriteFailure() { ClearFailure(); }

bool GxMayReplaceFile(std::u16string_view path)
{
    ClearFailure();
    // Returns 0 when the replacement may go ahead, otherwise an errno value that sets the failure
    // as a write would.
    const int error = GxPosixJudgeChange(GxPosixWriteTarget(path));
    if (error == 0) return true;
    SetFailure(error);
    return false;
}
