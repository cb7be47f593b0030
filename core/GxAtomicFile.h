// Replacing a data file so that a crash, a power loss or a full disk never leaves it half
// written: the new content goes to a temporary file in the same folder, which is flushed and
// synced, then renamed over the old file, and the folder is synced. Until the rename the old
// file stays as it was; after it the new one is there whole. Every data file the game writes
// (options, permanent data, saved games) goes through here. In the save folder a file is replaced,
// moved or removed only when the engine made it (platform/os/GxPosixMadeFiles.h); another's is
// refused, and the failure's reason says so.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Points at which a test may stop the process to show that nothing is ever half replaced.
enum class GxAtomicWriteStage
{
    DataWritten,  // every byte handed to the temporary file, before its fsync
    Synced,       // the temporary file synced and closed, before the rename
    Renamed,      // the rename done, before the folder's fsync
};
// fd: the temporary file's descriptor at DataWritten, -1 afterwards.
using GxAtomicWriteHook = void (*)(GxAtomicWriteStage stage, int fd);
// For tests only; null (the default) calls nothing.
void GxSetAtomicWriteHook(GxAtomicWriteHook hook);

class GxAtomicFileWriter
{
public:
    GxAtomicFileWriter() = default;
    GxAtomicFileWriter(const GxAtomicFileWriter&) = delete;
    GxAtomicFileWriter& operator=(const GxAtomicFileWriter&) = delete;
    // Removes the temporary file when Commit was not reached.
    ~GxAtomicFileWriter();

    // Creates the temporary file beside the path (an engine path; an existing file is matched
    // without regard to ASCII case). A missing folder is made again, with its parents (logged as
    // a warning; the logs are opened anew). False, logged, when the folder cannot take it.
    bool Open(std::u16string_view path);
    // The binary stream to write into; null unless open.
    FILE* GetFile() const { return m_File; }
    // Flush, fsync, close, rename over the target, fsync of the folder, every result checked.
    // False, logged, on any failure before the rename: the old file is then untouched and the
    // temporary file removed. A folder fsync that fails after the rename logs a warning and
    // counts as written (the new file is in place).
    bool Commit();
    // Drops what was written; the old file stays.
    void Abort();

private:
    bool Fail(const char16_t* step);
    void EndKept();

    FILE* m_File = nullptr;
    bool m_Kept = false;  // counted as a kept write under way (GxTermination.h)
    std::u16string m_Path;
    std::string m_Target;
    std::string m_Temp;
};

// The whole file in one call, through GxAtomicFileWriter.
bool GxAtomicWriteFile(std::u16string_view path, const void* bytes, size_t count);

// Moves the file at path to aside (an existing file there is replaced), by a rename in its folder:
// whatever its size, without reading it, and a link there is moved as the link (never followed).
// The folder is synced. False, logged, when the rename fails; the file then stays where it was.
bool GxMoveFileAside(std::u16string_view path, std::u16string_view aside);

// Opens a file that is written in place, emptied first (a variable dump), for binary writing: the
// path's existing file is matched without regard to ASCII case, and a link there is never
// followed: refused with "Error/<operation> refused to write through a link(<path>)"; nor is a
// file the engine did not make in its save folder ("... refused to write a file the engine did
// not make(<path>)"). Null on any failure, with errno set; only those refusals are logged here.
FILE* GxOpenFileForWriting(std::u16string_view path, std::u16string_view operation);
// Removes the file (a link there goes, not what it leads to), through the door as every write.
// False with errno set.
bool GxRemoveFile(std::u16string_view path);

// The system's reason of the last write on this thread that failed ("No space left on device",
// "Read-only file system"), for the callers' own failure lines; empty while none has failed
// since the last Open.
const std::u16string& GxGetAtomicWriteFailure();

// What kind of failure the last one on this thread was, for the player's words of what to do.
enum class GxWriteFailureKind
{
    None,
    Foreign,      // a file of that name is there that the engine did not make
    NoSpace,      // the disk (or the player's quota) is full
    NotWritable,  // the folder cannot be written (read-only, no permission, not a folder)
    Other,
};
GxWriteFailureKind GxGetAtomicWriteFailureKind();
// Forgets the last failure (before a write whose own refusal, such as a size, sets none).
void GxClearAtomicWriteFailure();

// Judges a replacement to come of the file at path before anything is written for it: true when
// it may be written (nothing there, or the engine's, by its record or by what it holds); false,
// with the failure's reason and kind set, when it is another's. A missing name is not recorded.
bool GxMayReplaceFile(std::u16string_view path);
