// POSIX steps of replacing a file safely: a temporary file beside the target, fsync of a file
// and of a folder, rename over the target, removal; and telling the temporary files that an
// interrupted write left. The file layer composes them (core/GxAtomicFile.h); nothing here logs.
//
// Every file the engine writes is opened by GxPosixOpenWrite: a game folder may ship a link
// named like one of them, and a write must never follow it out of the folder it writes in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Native spelling to write the engine path to: the existing file of that name (found without
// regard to ASCII case, never a link), else the path in an existing folder of that name, else the
// path as given. Every function below resolves its native paths through the door.
std::string GxPosixWriteTarget(std::u16string_view path);
enum class GxPosixWriteMode
{
    Append,     // the file as it is, or a new one; every write goes to its end
    Replace,    // the file emptied, or a new one
    CreateNew,  // a new file only: an existing name of any kind (a link too) fails with EEXIST
};
// Opens a native path for writing through the door (platform/os/GxPosixDoor.h): beneath its root,
// never through a link anywhere on the path (ELOOP; EXDEV for a name under no root or leading out
// of it), and only a regular file (a folder, a FIFO, a device fail with EISDIR or ENXIO, without
// blocking). The descriptor is close-on-exec; new files get mode 0644 under the umask. Returns -1
// with errno set.
int GxPosixOpenWrite(const std::string& native, GxPosixWriteMode mode);
// What tells an open file from another that took its name later: its device and inode, and its
// size and time of last change (an inode number is given again once its file is removed).
struct GxPosixFileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const GxPosixFileIdentity&) const = default;
};
bool GxPosixIdentityOf(int fd, GxPosixFileIdentity& identity);
// Empties the open file (ftruncate to 0). False with errno set.
bool GxPosixEmptyFile(int fd);
// True for the errno values by which GxPosixOpenWrite refuses a link (ELOOP, EXDEV).
bool GxPosixIsLinkRefusal(int error);
// The file at the native path, or the link there, is a symbolic link (not followed).
bool GxPosixIsLink(const std::string& native);
// Cuts a file back to its newest whole lines: what follows the first line end (lineEnd, found at
// a multiple of unit bytes after the header) within the last keepBytes (at most 4 GiB - 1),
// after the file's header when it starts with one. The file is read without following a link and replaced through a new
// temporary file and a rename. A file of at most overBytes (or none) is left as it is. False with
// errno set (ELOOP for a link, which is left too).
bool GxPosixKeepFileTail(const std::string& native, std::string_view header, std::string_view lineEnd, size_t unit,
                         uint64_t overBytes, uint64_t keepBytes);
// Creates "<target>.tmpXXXXXX" (mode 0644) for writing, new (GxPosixWriteMode::CreateNew) under a
// name that did not exist. Returns the descriptor and its path, or -1
// with errno set.
int GxPosixCreateTempBeside(const std::string& target, std::string& tempPath);
// The names of those temporary files: create is given "<target>.tmp" and six random letters or
// digits and makes that file new (a descriptor, or -1 with errno); EEXIST tries another name.
// Returns the descriptor and the name made, or -1 with errno set.
int GxPosixMakeTempName(std::string_view target, const std::function<int(const std::string&)>& create,
                        std::string& made);
// Asked before each temporary file is made, with the target's native path: 0 goes on, an errno
// value fails the creation with it, as a read-only folder (EROFS) or one out of room (ENOSPC)
// would. A test installs one to stand for such a folder; null (the default) asks nothing.
// Returns the one installed before.
using GxPosixCreateCheckFunc = int (*)(const std::string& target);
GxPosixCreateCheckFunc GxPosixSetCreateCheck(GxPosixCreateCheckFunc check);
// True when the file name is one GxPosixCreateTempBeside makes: the target's name, ".tmp" and six
// letters or digits. target receives the target's name.
bool GxPosixIsTempBesideName(std::string_view name, std::string_view& target);
// fsync, retried on EINTR. False with errno set.
bool GxPosixSyncFd(int fd);
// The fsync that GxPosixSyncFd and GxPosixSyncParentFolder call: a test installs its own to make
// one fail; null restores the system's. Returns the one installed before.
using GxPosixFsyncFunc = int (*)(int fd);
GxPosixFsyncFunc GxPosixSetFsync(GxPosixFsyncFunc fsyncFunc);
// rename(from, to). False with errno set.
bool GxPosixRename(const std::string& from, const std::string& to);
// fsync of the folder holding the path, so that a rename survives a power loss. File systems that
// cannot sync a folder (EINVAL) count as success.
bool GxPosixSyncParentFolder(const std::string& path);
// Makes the missing folders on the way to the target's folder (its parents included). True when
// at least one was made; false with errno set when one could not be.
bool GxPosixCreateParentFolders(const std::string& target);
// unlink. False with errno set.
bool GxPosixRemove(const std::string& path);
// Judges a change to come of the file at the native path before anything is changed for it: 0
// when it may be written (nothing is there, the engine made it, or it tells it is the engine's,
// and is then recorded), EPERM when it is another's (GxMadeFilesLastRefused), or the errno of a
// folder that does not open. Nothing is made or recorded for a missing name.
int GxPosixJudgeChange(const std::string& native);
// True while a process (this one or another) writes the temporary file at the native path
// (GxPosixCreateTempBeside locks what it makes until it is closed).
bool GxPosixTempInUse(const std::string& native);
// The native spelling of the folder the engine path names and the names of the regular files in
// it (symbolic links are not followed). False when the folder cannot be read.
bool GxPosixListFiles(std::u16string_view folder, std::string& nativeFolder, std::vector<std::string>& names);
