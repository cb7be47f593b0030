// The one door through which the engine opens, makes, renames and removes a game's files.
//
// Every name is resolved beneath a root folder that the engine opened once and holds open: the
// game folder (the current folder at start-up) and the save folder. A name is taken relative to
// its root; an absolute name is taken only when it lies under a root (the longest one), and is
// then resolved beneath it exactly as a relative one. Resolution uses openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS; every write, creation, rename and removal adds
// RESOLVE_NO_SYMLINKS, so no link anywhere in the path is followed. A read may pass links that
// stay beneath the root; one that leads out (or is absolute) is not followed and the name reads
// as missing. Where openat2 is missing (an old kernel, a sandbox that refuses it) the path is
// walked one component at a time with openat(O_NOFOLLOW), links resolved by hand with the same
// result.
//
// Until the program confines the door (tools, tests), relative names are resolved beneath the
// current folder and absolute names are the caller's own: read as given, written without links.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A native path split at its root.
struct GxDoorTarget
{
    int rootFd = -1;        // a descriptor of the root folder, or AT_FDCWD
    bool confined = true;   // false for an absolute name while the door is not confined
    std::string rootPath;   // the root as the engine spells it, "/"-ended; empty for the current folder
    std::string rel;        // beneath the root; empty names the root itself
};

// Splits a native path ("/" separators) at its root. False (errno EXDEV) when the door is
// confined and an absolute name lies under no root, or for a name holding a NUL.
bool GxDoorSplit(std::string_view native, GxDoorTarget& target);

// Opens rel beneath the target's root with open(2) flags and mode. write: no link is followed
// anywhere in the path (ELOOP); otherwise links are followed while they stay beneath the root
// (EXDEV when one leads out). No lookup without regard to case happens here.
int GxDoorOpen(const GxDoorTarget& target, std::string_view rel, int flags, mode_t mode, bool write);
// The same on a bare descriptor (the unit tests' entry): rootFd may be AT_FDCWD.
int GxDoorOpenAt(int rootFd, std::string_view rel, int flags, mode_t mode, bool write);

// The spelling on disk of rel beneath the target's root, found without regard to the case of
// ASCII letters (the exact spelling first, then the variants byte-wise). For a read, only what
// resolves beneath the root is taken; for a write a link is never picked, and a last name that
// is missing keeps its given spelling (the folders before it are looked up). False when nothing
// is found (for a write: when the folder part is missing).
bool GxDoorSpell(const GxDoorTarget& target, const std::string& rel, bool write, std::string& spelled);

// The folder that holds rel (opened for a write: no link on the way) and rel's last name.
// -1 with errno set; the last name must be a plain name (not "." or "..").
int GxDoorOpenParent(const GxDoorTarget& target, std::string_view rel, std::string& leaf, int flags);

// Reads the folder open at folderFd (taken: closed here) through its descriptor, never by a path:
// each entry but "." and ".." with the folder's descriptor and the entry's name and type. False
// when it cannot be read.
bool GxDoorReadFolder(int folderFd, const std::function<void(int dirFd, std::string_view name, unsigned char type)>& each);

// The listings that look-ups without regard to case keep are kept until the engine writes in
// their folder: every creation, rename, removal and folder made through the door forgets the
// listing of the folder it changed (given open, or as the folder that holds rel).
void GxDoorForgetListing(int folderFd);
void GxDoorForgetParentListing(const GxDoorTarget& target, std::string_view rel);
// The lines to log about folders whose listing passed its bound, each folder once: the door
// itself never logs (the logs are written through it).
std::vector<std::string> GxDoorTakeListingNotices();

// Roots. The game root is gameFolder (absolute: the current folder at start-up), opened now.
// Each further root is a folder the engine writes (the save folder): one under another root is
// opened beneath it without following any link (ELOOP or EXDEV when a link is on the way); one
// elsewhere (the player's documents) is opened as the player left it, links followed, this once.
// Returns 0 or the errno of the failed open.
void GxDoorConfine(const std::string& gameFolder);
// The same with the current folder as the game root: held by its own descriptor (never by its
// path read back), its path as the system gives it placing the absolute names under it.
void GxDoorConfineToCurrentFolder();
int GxDoorAddRoot(const std::string& folder);
void GxDoorEndConfinement();
bool GxDoorIsConfined();
// Opens the root again after its folder was removed (the player deleted the save folder while the
// game ran), making it first. True when the target's root was removed and is there again.
bool GxDoorRemakeRoot(const GxDoorTarget& target);

// Test hook: while set, openat2 is taken as missing (ENOSYS) and the walk answers instead.
void GxDoorForceWalk(bool walk);
