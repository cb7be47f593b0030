// The record of the files the engine made in its save folder: the one check every change there
// goes through, so that the engine writes over, empties, renames or removes only what it made.
//
// The save folder may be one the player already had (a game names "Photos"), or one a game ships:
// whatever stands in it under a name the engine also writes (a thumbnail, a log, a save) may be
// another program's. The record, a small file of its own in the folder (kGxMadeFilesRecordName),
// names every file the engine made there. A name is written to it, and synced, before the file
// is made, so a run killed at any point leaves no file of the engine's that the record does not
// name (at worst a name whose file never came, dropped at the next start); a name whose file is
// gone (removed, renamed away) is struck from it. The record is appended to, one line a change,
// and rewritten whole (a new file renamed over it) at the start and when it has grown: it never
// reads half written.
//
// While a folder is watched, every creation, write, rename and removal of GxPosixSafeWrite.h in
// that folder asks GxMadeFilesCheck first: an entry that is there and that the record does not
// name is refused (EPERM, GxMadeFilesLastRefused) unless the judge takes it by its content (a
// save of the engine's tag); a name that is not there is recorded, then made. Two processes of
// the engine on one folder lock it while they change the record, and each takes in the other's
// names before it rewrites the record or refuses a file. Folders below it (a script's "dump/") are not the record's:
// their writers make only new files. Nothing here logs (the logs are written through it); the
// callers say what was refused.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The record's name in the save folder.
inline constexpr std::string_view kGxMadeFilesRecordName = ".gxengine-files";

enum class GxMadeFilesRecord
{
    Missing,     // nothing of the record's name
    Own,         // the engine's record, read whole
    Damaged,     // the engine's, but cut short at its making, holding a line the engine never
                 // writes, CR LF line ends or a UTF-8 signature, or larger than its bound
                 // (kGxBoundMadeFilesRecordBytes): its whole good lines are read, the rest dropped
    Unreadable,  // something of that name that does not read as the record: a file that cannot be
                 // read or whose head is not the record's, a link, a folder, a pipe
};

// Reads the record of the folder at the native path (a root of the door: nothing beneath it is
// followed). names: the names it holds (Own and Damaged), whether or not their files are there.
GxMadeFilesRecord GxMadeFilesRead(const std::string& nativeFolder, std::vector<std::string>& names);

// Watches the folder at the native path from now on. names: the files the engine made there,
// which the caller took from the record or found to be the engine's by what they hold (a folder
// without a record); those no longer there are left out. The record is written anew, whole, with
// what another process of the engine recorded meanwhile; the record's own temporary files that a
// killed run left are removed. 0, or the errno of a record that cannot be written (a read-only
// folder, a full disk): the folder is watched all the same, and only the files named can be
// written (nothing new can be recorded, so nothing is made). EEXIST for a record that is
// Unreadable: the folder is watched, nothing is written at the record's name, and the files the
// engine makes are known for this run only.
int GxMadeFilesWatch(const std::string& nativeFolder, const std::vector<std::string>& names);
// Watches nothing (the end of the program, tests).
void GxMadeFilesStop();
bool GxMadeFilesWatching();
// The names the record holds now, sorted; empty while nothing is watched.
std::vector<std::string> GxMadeFilesNames();

enum class GxMadeChange
{
    Create,  // a new file only (the open fails by itself on an existing name)
    Write,   // a file written in place or replaced (a rename onto it), made when missing
    Remove,  // removed, or renamed away
    Judge,   // nothing changed yet: a change to come is judged before it begins (an entry there is
             // taken or refused as a Write would; a missing name is not recorded)
};
// The check of one change of leaf, an entry of the folder open at folderFd. 0 when it may go on:
// the folder is not the watched one, or the record names leaf, or nothing is there (a Create or
// Write then records leaf first, on disk, and sets claimed). EPERM when an entry of that name is
// there that the record does not name (or leaf is the record itself); the errno of the record's
// write when a new name cannot be recorded.
int GxMadeFilesCheck(int folderFd, std::string_view leaf, GxMadeChange change, bool& claimed);
// leaf has left the folder (removed, renamed away) or a claimed one was not made: struck from
// the record.
void GxMadeFilesForget(int folderFd, std::string_view leaf);
// True when this thread's last check refused an entry the record does not name: tells that
// EPERM from the system's own.
bool GxMadeFilesLastRefused();

// What tells that an entry the record does not name is the engine's all the same, by what it holds
// (a save of its own tag copied in by the player): asked, with the folder open at folderFd, before
// such an entry is refused; one it takes is recorded. named tells whether the record names another
// entry of the folder (a thumbnail is the engine's only beside a save the record does not name
// either, copied in with it). Null: none is. Set by the layer that knows the engine's files; it
// must not call the functions above.
using GxMadeFilesJudge = std::function<bool(int folderFd, std::string_view leaf,
                                            const std::function<bool(std::string_view)>& named)>;
void GxMadeFilesSetJudge(GxMadeFilesJudge judge);
// The first bytes (at most that many) of a regular file of the folder open at folderFd; empty for
// anything else (a link is not followed, a pipe not waited on).
std::string GxMadeFilesReadHead(int folderFd, std::string_view leaf, size_t bytes);
// After the door made a removed root again (GxDoorRemakeRoot): when it is the watched folder,
// the new one is the engine's, empty, with a record of its own.
void GxMadeFilesFolderRemade();
