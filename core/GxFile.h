// File access over loose files and pack members, whole-file loads through the file cache, and
// the folder helpers.
//
// Paths are relative to the current directory (the game folder) or absolute; "/" and "\" both
// separate. Names come from the game's data, so none may lead out of the game folder: a
// relative name with a ".." component is refused always, and once the program has confined the
// layer (GxFileConfine), so is an absolute name outside the game folder and the engine's own
// folders (the save folder). Opens and loads log such a refusal (one line) and fail; the
// queries (exists, size) answer as for a missing file. Only regular files are opened. Loose files are found without regard to the case of ASCII letters, and a loose file
// always wins over a pack member of the same path.
//
// Locking: one global file-layer lock guards the pack list, opening and closing handles, the
// size query and the cache settings. Read, Seek and Tell take no lock: every handle owns its
// own OS handle (pack members included) and reads at its own position, so the sound and movie
// threads may read their handles while the main thread opens other files. One handle belongs
// to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/GxBounds.h"

class GxBinBuffer;
class GxMutex;
class GxPackFileHeaderCache;
struct GxPackIndexRecord;

class GxFileHandle
{
public:
    GxFileHandle() = default;
    virtual ~GxFileHandle();
    GxFileHandle(const GxFileHandle&) = delete;
    GxFileHandle& operator=(const GxFileHandle&) = delete;

    // Last-write time of the loose file or the member's stamp from the pack index, as a
    // FILETIME (100 ns units since 1601).
    uint64_t GetFileTime() const { return m_FileTime; }
    uint32_t GetSize() const { return m_Size; }
    bool IsOpen() const { return m_Open; }
    bool IsEnd() const { return m_End; }
    int64_t GetPosition() const { return m_Position; }
    bool IsPackMember() const { return m_Pack != nullptr; }
    // Bytes of the file that are really there: the size, or less for a member that runs past
    // the end of its pack file (an index is untrusted, so a whole-file load checks this before
    // it allocates the size).
    uint32_t GetStoredSize() const { return m_StoredSize; }
    // The size as the file system or the pack index says it, which for a loose file may pass the
    // 32-bit size (that one stands at its largest then).
    uint64_t GetFullSize() const { return m_FullSize; }

private:
    friend struct GxFileAccess;
    friend uint32_t GxFileRead(void* buffer, uint32_t count, GxFileHandle& handle);
    friend bool GxFileSeek(GxFileHandle& handle, int64_t offset, int origin);
    friend void GxFileClose(GxFileHandle& handle);

    int m_Fd = -1;                  // OS handle; -1 while closed
    uint32_t m_Size = 0;            // bytes of the file or member
    uint32_t m_StoredSize = 0;
    uint64_t m_FullSize = 0;
    bool m_Open = false;
    bool m_End = false;             // the position has reached the size
    uint64_t m_FileTime = 0;
    int64_t m_Position = 0;         // from the start of the file or member
    uint64_t m_DataStart = 0;       // file offset of the first byte (pack base + data offset)
    bool m_Scrambled = false;       // member data passes through the pack's unscramble routine
    GxPackFileHeaderCache* m_Pack = nullptr;
    const GxPackIndexRecord* m_Record = nullptr;
};

// The file-layer lock (recursive).
GxMutex& GxFileGetLock();

// True when the name may be used: relative without a ".." component, or absolute while the
// layer is not confined, or absolute inside the game folder or an own folder (no ".." below it).
bool GxFileIsAllowedName(std::u16string_view path);
// The same, logging "Error/<operation> refused a name outside the game folder(<path>)" when not.
bool GxFileCheckName(std::u16string_view path, std::u16string_view operation);
// The program confines the layer at its start to its game folder (an absolute path, the current
// folder), which the file system's one door then holds open; the absolute paths the engine builds
// itself lie in folders it adds (the save folder, once it is there). Such a folder inside the
// game folder is opened beneath it without following any link; one elsewhere (the player's
// documents) is opened as the player left it, a link they made followed this once. Returns 0, or
// the errno of the refusal (ELOOP, EXDEV: a link on the way inside the game folder). Without
// confinement (tools, tests) absolute names are the caller's own.
void GxFileConfine(std::u16string_view gameFolder);
// The program's own: the current folder is the game folder, held by its descriptor (its name may
// hold any bytes).
void GxFileConfineToCurrentFolder();
int GxFileAddOwnFolder(std::u16string_view folder);
void GxFileEndConfinement();
// The folder last added by GxFileAddOwnFolder (the save folder), "/" separators, no trailing "/";
// empty while there is none.
std::u16string GxFileGetSaveFolder();
// True for a name the engine writes itself in the save folder: saves and the quick save (".gd"),
// thumbnails, "userconf.dat", "permanent.dat" and its ".bak", the logs, the debug keys' dumps, the
// record of the files it made, and the temporary names of their writers. ASCII case does not count,
// as in every lookup.
bool GxFileIsEngineSaveName(std::u16string_view name);

// 1 when a loose file or folder exists at the path, else 2 when an open pack holds it, else 0.
int GxFileExists(std::u16string_view path);

// Closes the handle first when it is open. Fails (handle untouched) when nothing exists at the
// path or the file cannot be opened.
bool GxFileOpen(GxFileHandle& handle, std::u16string_view path);
// Reads at most the bytes left; 0 when the handle is closed or at the end.
uint32_t GxFileRead(void* buffer, uint32_t count, GxFileHandle& handle);
// origin 0 = start, 1 = current position, 2 = end; the target is clamped to [0, size]. Any
// other origin returns false and changes nothing.
bool GxFileSeek(GxFileHandle& handle, int64_t offset, int origin);
int64_t GxFileTell(const GxFileHandle& handle);
void GxFileClose(GxFileHandle& handle);

// Size of the loose file, else of the pack member, else 0.
uint32_t GxFileGetSize(std::u16string_view path);

// What a file read whole holds. Each kind has its bound: far above what a real game's file of
// that kind holds, far below the machine. A game folder is untrusted, so a larger file is refused
// by its size (the loose file's, or the pack member's) before a byte of it is read.
enum class GxFileKind : uint8_t
{
    Text,           // the settings, the key map, the data tables, effect sources
    ScriptPackage,  // "bincode/moacode.mwb"
    Picture,        // any picture format, encoded
    MotionProject,  // ".gnc"
    ImageSet,       // ".gis"
    FontMap,        // a grid font's character map
    SavedGame,      // "gamedata%03d.gd", the quick save
    PermanentData,  // "permanent.dat"
    Options,        // "userconf.dat"
    PackIndex,      // the index at the head of a pack file
    Count
};

struct GxFileBound
{
    GxFileKind kind;
    const char16_t* what;  // as the refusal names it
    uint64_t maxBytes;
};

// The one table of the bounds, in the order of the kinds; the numbers and their reasons are in
// core/GxBounds.h.
inline constexpr GxFileBound kGxFileBounds[] = {
    {GxFileKind::Text, u"Text file", kGxBoundTextFileBytes},
    {GxFileKind::ScriptPackage, u"Script package", kGxBoundScriptPackageBytes},
    {GxFileKind::Picture, u"Picture", kGxBoundPictureFileBytes},
    {GxFileKind::MotionProject, u"Motion project", kGxBoundMotionProjectBytes},
    {GxFileKind::ImageSet, u"Image set", kGxBoundImageSetBytes},
    {GxFileKind::FontMap, u"Font map", kGxBoundFontMapBytes},
    {GxFileKind::SavedGame, u"Saved game", kGxBoundSavedGameBytes},
    {GxFileKind::PermanentData, u"Permanent data", kGxBoundPermanentDataBytes},
    {GxFileKind::Options, u"Options file", kGxBoundOptionsBytes},
    {GxFileKind::PackIndex, u"Pack index", kGxBoundPackIndexBytes},
};
constexpr bool GxFileBoundsInOrder()
{
    for (size_t i = 0; i < std::size(kGxFileBounds); ++i)
        if (static_cast<size_t>(kGxFileBounds[i].kind) != i) return false;
    return std::size(kGxFileBounds) == static_cast<size_t>(GxFileKind::Count);
}
static_assert(GxFileBoundsInOrder(), "one row per kind, in the order of the kinds");

constexpr const GxFileBound& GxFileGetBound(GxFileKind kind) { return kGxFileBounds[static_cast<size_t>(kind)]; }

// The most bytes a text file that is read whole may hold.
constexpr uint32_t kGxTextFileMaxBytes = static_cast<uint32_t>(GxFileGetBound(GxFileKind::Text).maxBytes);

// Empty when a file of this kind and size may be read; else why not, for one line: "<What> too
// large(<size> bytes, at most <bound>)".
std::u16string GxFileSizeRefusal(GxFileKind kind, uint64_t size);
// False for a file over its kind's bound, with the one error line
// "Error/GxFileCheckSize <What> too large(<size> bytes, at most <bound>):<path>". A refusal is
// said even by a quiet load: it is the game's data at fault, not a probe.
bool GxFileCheckSize(GxFileKind kind, std::u16string_view path, uint64_t size);

// The whole file of the given kind into buffer, through the file cache when useCache is set.
// A file over the kind's bound is refused before it is read (GxFileCheckSize). Unless quiet,
// another failure logs one line. On failure the buffer is left empty.
bool GxFileLoadToBinBuffer(GxBinBuffer& buffer, std::u16string_view path, bool useCache, bool quiet,
                           GxFileKind kind);
// The whole text file (bounded as GxFileKind::Text) into a buffer two bytes longer than the
// file, the extra two bytes zero (a terminator for 8-bit or UTF-16 text); never through the
// cache. On failure the buffer is left empty.
bool GxFileLoadTextToBinBuffer(GxBinBuffer& buffer, std::u16string_view path, bool quiet);

// Folder helpers for the engine's own folders; packs are not searched and names are not confined.
bool GxDiskFileExists(std::u16string_view path);   // a loose file that opens for reading
bool GxCreateDirectory(std::u16string_view path);  // false when it exists or cannot be made
bool GxIsDirectory(std::u16string_view path);
std::u16string GxGetCurrentDirectory();            // "/" separators, one trailing "/"
std::u16string GxGetMyDocumentsPath();             // no trailing "/"; empty on failure
