#include "core/GxFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/GxBinBuffer.h"
#include "core/GxFileCache.h"
#include "core/GxFormat.h"
#include "core/GxLog.h"
#include "core/GxMutex.h"
#include "core/GxPackFile.h"
#include "core/GxString.h"
#include "core/GxWork.h"
#include "platform/os/GxPosixDoor.h"
#include "platform/os/GxPosixFile.h"
#include "platform/os/GxPosixMadeFiles.h"
#include "platform/os/GxPosixSafeWrite.h"

GxMutex& GxFileGetLock()
{
    static GxMutex lock;
    return lock;
}

namespace {

// Where names may lead once the program has confined the file layer: the game folder, and the
// engine's own folders (the save folder) for the absolute paths the engine builds itself.
struct Confinement
{
    std::mutex lock;
    bool armed = false;
    std::vector<std::vector<std::u16string>> roots;  // each an absolute path's components
    std::u16string saveFolder;
};

Confinement& GetConfinement()
{
    static Confinement c;
    return c;
}

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

std::vector<std::u16string> SplitComponents(std::u16string_view path)
{
    std::vector<std::u16string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = i;
        while (j < path.size() && !IsSeparator(path[j])) ++j;
        if (j > i) parts.emplace_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

bool HasParentStep(const std::vector<std::u16string>& parts, size_t from)
{
    for (size_t i = from; i < parts.size(); ++i) {
        if (parts[i] == u"..") return true;
    }
    return false;
}

}  // namespace

bool GxFileIsAllowedName(std::u16string_view path)
{
    if (path.size() >= kGxBoundFileNameUnits) return false;
    const std::vector<std::u16string> parts = SplitComponents(path);
    const bool absolute = !path.empty() && IsSeparator(path[0]);
    if (!absolute) return !HasParentStep(parts, 0);
    Confinement& c = GetConfinement();
    std::lock_guard<std::mutex> g(c.lock);
    // Tools and tests that never confine the layer name their own files freely.
    if (!c.armed) return true;
    for (const std::vector<std::u16string>& root : c.roots) {
        if (root.size() > parts.size() || !std::equal(root.begin(), root.end(), parts.begin())) continue;
        if (!HasParentStep(parts, root.size())) return true;
    }
    return false;
}

bool GxFileCheckName(std::u16string_view path, std::u16string_view operation)
{
    if (GxFileIsAllowedName(path)) return true;
    // A name past the system's bound is told by its length: the log takes no such line.
    if (path.size() >= kGxBoundFileNameUnits) {
        GxPrintErrorLog(u"Error/%s refused a name of %I64d units, too long for any file system\n", operation,
                        static_cast<int64_t>(path.size()));
        return false;
    }
    GxPrintErrorLog(u"Error/%s refused a name outside the game folder(%s)\n", operation, path);
    return false;
}

void GxFileConfine(std::u16string_view gameFolder)
{
    Confinement& c = GetConfinement();
    std::lock_guard<std::mutex> g(c.lock);
    c.armed = true;
    c.roots.clear();
    if (!gameFolder.empty()) c.roots.push_back(SplitComponents(gameFolder));
    // The door holds the game folder open from here on: every name is resolved beneath it. No
    // save folder is watched until one is taken.
    GxMadeFilesStop();
    GxDoorConfine(GxPathToNative(GxReplaceChar(gameFolder, u'\\', u'/')));
}

void GxFileConfineToCurrentFolder()
{
    Confinement& c = GetConfinement();
    std::lock_guard<std::mutex> g(c.lock);
    c.armed = true;
    c.roots.clear();
    const std::u16string gameFolder = GxGetCurrentDirectory();
    if (!gameFolder.empty()) c.roots.push_back(SplitComponents(gameFolder));
    GxMadeFilesStop();
    GxDoorConfineToCurrentFolder();
}

int GxFileAddOwnFolder(std::u16string_view folder)
{
    if (folder.empty()) return ENOENT;
    std::u16string spelled = GxReplaceChar(folder, u'\\', u'/');
    while (spelled.size() > 1 && spelled.back() == u'/') spelled.pop_back();
    const int error = GxDoorAddRoot(GxPathToNative(spelled));
    if (error) return error;
    Confinement& c = GetConfinement();
    std::lock_guard<std::mutex> g(c.lock);
    c.roots.push_back(SplitComponents(folder));
    c.saveFolder = std::move(spelled);
    return 0;
}

std::u16string GxFileGetSaveFolder()
{
    Confinement& c = GetConfinement();
    std::lock_guard<std::mutex> g(c.lock);
    return c.saveFolder;
}

bool GxFileIsEngineSaveName(std::u16string_view name)
{
    const std::string folded = GxWideToUtf8(GxToLower(name));
    std::string_view n = folded;
    std::string_view target;
    // A writer's temporary file is named after its target.
    if (GxPosixIsTempBesideName(n, target)) n = target;
    static constexpr std::string_view kOwn[] = {"userconf.dat", "permanent.dat",      "permanent.dat.bak",
                                                "error.log",    "debug.log",          "device.log",
                                                "vardump.txt",  "vardump_extern.txt", kGxMadeFilesRecordName};
    for (std::string_view own : kOwn) {
        if (n == own) return true;
    }
    auto endsWith = [&](std::string_view tail) { return n.size() >= tail.size() && n.substr(n.size() - tail.size()) == tail; };
    return endsWith(".gd") || (n.substr(0, 5) == "thumb" && (endsWith(".png") || endsWith(".png.part")));
}

void GxFileEndConfinement()
{
    Confinement& c = GetConfinement();
    std::lock_guard<std::mutex> g(c.lock);
    c.armed = false;
    c.roots.clear();
    c.saveFolder.clear();
    // The save folder's record goes with the folder's root.
    GxMadeFilesStop();
    GxDoorEndConfinement();
}

GxFileHandle::~GxFileHandle()
{
    if (m_Open || m_Fd >= 0) GxFileClose(*this);
}

namespace {

// A folder whose listing passed its bound is told once, here: the door itself never logs, since
// the logs are written through it.
void TellListingNotices()
{
    for (const std::string& line : GxDoorTakeListingNotices()) GxPrintErrorLog(u"%s\n", GxPathFromNative(line));
}

// A look-up by name costs its opens and stats on the way besides the listings it reads.
int LookUp(std::u16string_view path)
{
    GxChargeWork(kGxWorkPerFileLookup + path.size());
    std::string native;
    const bool loose = GxPosixResolvePath(path, native);
    TellListingNotices();
    if (loose) return 1;
    if (GxFileFindPackMember(nullptr, nullptr, path)) return 2;
    return 0;
}

}  // namespace

int GxFileExists(std::u16string_view path)
{
    // A query: a name that may not be used is simply not there.
    if (!GxFileIsAllowedName(path)) return 0;
    return LookUp(path);
}

enum class GxFileOpenRefusal { None, Name, NotRegular };

struct GxFileAccess
{
    static bool Open(GxFileHandle& handle, std::u16string_view path, GxFileOpenRefusal& refusal);
};

static bool OpenFile(GxFileHandle& handle, std::u16string_view path, GxFileOpenRefusal& refusal)
{
    GxChargeWork(kGxWorkPerFileLookup + path.size());
    const bool opened = GxFileAccess::Open(handle, path, refusal);
    TellListingNotices();
    return opened;
}

// The one place a name of the game becomes an open file: names that lead out of the game
// folder and entries that are not regular files (a FIFO, a device) are refused here.
bool GxFileAccess::Open(GxFileHandle& handle, std::u16string_view path, GxFileOpenRefusal& refusal)
{
    refusal = GxFileOpenRefusal::None;
    if (!GxFileIsAllowedName(path)) {
        refusal = GxFileOpenRefusal::Name;
        return false;
    }
    GxMutexScopedLock lock(&GxFileGetLock());
    GxPosixFileInfo info;
    bool exists = false;
    const int fd = GxPosixOpenRead(path, &info, &exists);
    if (exists) {
        if (handle.m_Open || handle.m_Fd >= 0) GxFileClose(handle);
        if (fd < 0) {
            if (!info.isRegular && !info.isDirectory && info.kindKnown) refusal = GxFileOpenRefusal::NotRegular;
            return false;
        }
        handle.m_Fd = fd;
        handle.m_Open = true;
        handle.m_End = false;
        handle.m_Position = 0;
        // A loose file of 4 GiB or more does not fit the 32-bit size: read it as its first
        // 4 GiB - 1 bytes rather than as a wrapped, smaller size.
        handle.m_Size = info.size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(info.size);
        handle.m_StoredSize = handle.m_Size;
        handle.m_FullSize = info.size;
        handle.m_FileTime = info.fileTime;
        handle.m_DataStart = 0;
        handle.m_Scrambled = false;
        handle.m_Pack = nullptr;
        handle.m_Record = nullptr;
        return true;
    }

    GxPackFileHeaderCache* pack = nullptr;
    const GxPackIndexRecord* record = nullptr;
    if (!GxFileFindPackMember(&pack, &record, path)) return false;
    if (handle.m_Open || handle.m_Fd >= 0) GxFileClose(handle);
    // The member's first byte must be addressable as a file offset.
    const uint64_t base = pack->GetBaseOffset();
    const uint64_t start = base + record->m_DataOffset;
    if (start < base || start > static_cast<uint64_t>(INT64_MAX) - UINT32_MAX) return false;
    // Every member handle opens the pack file again, so its reads never share state with
    // another handle's.
    const int packFd = GxPosixOpenNative(pack->GetNativePath());
    if (packFd < 0) return false;
    handle.m_Fd = packFd;
    handle.m_Open = true;
    handle.m_End = false;
    handle.m_Position = 0;
    handle.m_Size = record->m_Size;
    const uint64_t packSize = pack->GetFileSize();
    const uint64_t stored = packSize > start ? packSize - start : 0;
    handle.m_StoredSize = stored < record->m_Size ? static_cast<uint32_t>(stored) : record->m_Size;
    handle.m_FullSize = record->m_Size;
    handle.m_FileTime = record->m_FileTime;
    handle.m_DataStart = start;
    handle.m_Scrambled = pack->IsScrambled();
    handle.m_Pack = pack;
    handle.m_Record = record;
    return true;
}

static void LogRefusal(std::u16string_view operation, std::u16string_view path, GxFileOpenRefusal refusal)
{
    if (refusal == GxFileOpenRefusal::Name) {
        GxPrintErrorLog(u"Error/%s refused a name outside the game folder(%s)\n", operation, path);
    } else if (refusal == GxFileOpenRefusal::NotRegular) {
        GxPrintErrorLog(u"Error/%s refused what is not a regular file(%s)\n", operation, path);
    }
}

bool GxFileOpen(GxFileHandle& handle, std::u16string_view path)
{
    GxFileOpenRefusal refusal;
    if (OpenFile(handle, path, refusal)) return true;
    LogRefusal(u"GxFileOpen", path, refusal);
    return false;
}

uint32_t GxFileRead(void* buffer, uint32_t count, GxFileHandle& handle)
{
    if (!handle.m_Open || handle.m_End || handle.m_Fd < 0 || !buffer) return 0;
    if (handle.m_Position >= static_cast<int64_t>(handle.m_Size)) {
        handle.m_End = true;
        return 0;
    }
    const uint64_t left = handle.m_Size - static_cast<uint64_t>(handle.m_Position);
    if (count > left) count = static_cast<uint32_t>(left);
    const uint64_t at = handle.m_DataStart + static_cast<uint64_t>(handle.m_Position);
    const uint32_t got = GxPosixReadAt(handle.m_Fd, buffer, count, at);
    if (handle.m_Scrambled && got) {
        GxPackFileUnscramble(static_cast<uint8_t*>(buffer), got, static_cast<uint32_t>(handle.m_Position));
    }
    handle.m_Position += got;
    handle.m_End = handle.m_Position >= static_cast<int64_t>(handle.m_Size);
    return got;
}

bool GxFileSeek(GxFileHandle& handle, int64_t offset, int origin)
{
    if (!handle.m_Open || handle.m_Fd < 0) return false;
    int64_t from;
    switch (origin) {
    case 0: from = 0; break;
    case 1: from = handle.m_Position; break;
    case 2: from = handle.m_Size; break;
    default: return false;
    }
    int64_t target;
    if (__builtin_add_overflow(from, offset, &target)) target = offset < 0 ? INT64_MIN : INT64_MAX;
    if (target < 0) target = 0;
    if (target > static_cast<int64_t>(handle.m_Size)) target = handle.m_Size;
    // Reads are positioned (pread), so moving is only a matter of the handle's own position.
    handle.m_Position = target;
    handle.m_End = handle.m_Position >= static_cast<int64_t>(handle.m_Size);
    return true;
}

int64_t GxFileTell(const GxFileHandle& handle) { return handle.GetPosition(); }

void GxFileClose(GxFileHandle& handle)
{
    GxMutexScopedLock lock(&GxFileGetLock());
    GxPosixClose(handle.m_Fd);
    handle.m_Fd = -1;
    handle.m_Size = 0;
    handle.m_StoredSize = 0;
    handle.m_FullSize = 0;
    handle.m_Open = false;
    handle.m_End = false;
    handle.m_FileTime = 0;
    handle.m_Position = 0;
    handle.m_DataStart = 0;
    handle.m_Scrambled = false;
    handle.m_Pack = nullptr;
    handle.m_Record = nullptr;
}

uint32_t GxFileGetSize(std::u16string_view path)
{
    if (!GxFileIsAllowedName(path)) return 0;
    GxChargeWork(kGxWorkPerFileLookup + path.size());
    GxMutexScopedLock lock(&GxFileGetLock());
    GxPosixFileInfo info;
    const bool loose = GxPosixStatPath(path, info);
    TellListingNotices();
    if (loose) {
        if (!info.isRegular) return 0;
        return info.size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(info.size);
    }
    const GxPackIndexRecord* record = GxFileFindPackMember(nullptr, nullptr, path);
    return record ? record->m_Size : 0;
}

namespace {

// Reads the whole open file into buffer (size + extra bytes, the extra ones zero). On a short
// read the buffer is emptied.
bool ReadWhole(GxBinBuffer& buffer, GxFileHandle& handle, uint32_t extra)
{
    const uint32_t size = handle.GetSize();
    if (handle.GetStoredSize() < size || static_cast<uint64_t>(size) + extra > UINT32_MAX) {
        buffer.Clear();
        return false;
    }
    // Every byte is read or zeroed here; a short read drops the block.
    uint8_t* dst = buffer.CreateUninitialized(size + extra);
    if (!dst) return false;
    // A read its caller's bounds keep (a picture, a table): the frame's work, not the statement's.
    GxChargeFrameWork(size / 8);
    std::memset(dst + size, 0, extra);
    if (size == 0) return true;
    if (GxFileRead(dst, size, handle) != size) {
        buffer.Clear();
        return false;
    }
    return true;
}

}  // namespace

namespace {

// The time stamp that GxFileOpen would report for path, without opening it: the loose file's
// last write from its attributes, else the member's stamp from the pack index.
bool PeekFileTime(std::u16string_view path, uint64_t& fileTime)
{
    if (!GxFileIsAllowedName(path)) return false;
    GxPosixFileInfo info;
    if (GxPosixStatPath(path, info)) {
        fileTime = info.fileTime;
        return info.isRegular;
    }
    const GxPackIndexRecord* record = GxFileFindPackMember(nullptr, nullptr, path);
    if (!record) return false;
    fileTime = record->m_FileTime;
    return true;
}

}  // namespace

std::u16string GxFileSizeRefusal(GxFileKind kind, uint64_t size)
{
    const GxFileBound& bound = GxFileGetBound(kind);
    if (size <= bound.maxBytes) return {};
    return GxFormatString(u"%s too large(%I64u bytes, at most %I64u)", bound.what, size, bound.maxBytes);
}

bool GxFileCheckSize(GxFileKind kind, std::u16string_view path, uint64_t size)
{
    const std::u16string refusal = GxFileSizeRefusal(kind, size);
    if (refusal.empty()) return true;
    GxPrintErrorLog(u"Error/GxFileCheckSize %s:%s\n", refusal, path);
    return false;
}

namespace {

// Opens the file and checks its size against its kind before anything is read; logs as the
// loads do. False with the buffer emptied on any failure.
bool OpenBounded(GxFileHandle& handle, GxBinBuffer& buffer, std::u16string_view path, bool quiet, GxFileKind kind,
                 std::u16string_view operation, const char16_t* openError)
{
    GxFileOpenRefusal refusal;
    if (!OpenFile(handle, path, refusal)) {
        buffer.Clear();
        // A refusal is said even by a quiet load: it is the game's data at fault, not a probe.
        if (refusal != GxFileOpenRefusal::None) LogRefusal(operation, path, refusal);
        else if (!quiet) GxPrintErrorLog(openError, path);
        return false;
    }
    if (!GxFileCheckSize(kind, path, handle.GetFullSize())) {
        buffer.Clear();
        return false;
    }
    return true;
}

}  // namespace

bool GxFileLoadToBinBuffer(GxBinBuffer& buffer, std::u16string_view path, bool useCache, bool quiet, GxFileKind kind)
{
    std::u16string key;
    if (useCache) {
        key = GxToLower(path);
        // A hit is validated by the time stamp alone, so it needs no open handle; the bytes kept
        // may have come in as another kind.
        uint64_t fileTime = 0;
        if (GxGetFileCache().IsEnabled() && PeekFileTime(path, fileTime) &&
            GxGetFileCache().Find(key, fileTime, buffer)) {
            if (GxFileCheckSize(kind, path, buffer.GetSize())) return true;
            buffer.Clear();
            return false;
        }
    }
    GxFileHandle handle;
    if (!OpenBounded(handle, buffer, path, quiet, kind, u"GxFileLoadToBinBuffer",
                     u"File open error or not exist:%s\n")) return false;
    if (!ReadWhole(buffer, handle, 0)) {
        if (!quiet) GxPrintErrorLog(u"File read error:%s\n", path);
        return false;
    }
    // Offered even while the cache is off: Add then drops any older image of the file.
    if (useCache && buffer.GetSize()) GxGetFileCache().Add(key, buffer, handle.GetFileTime());
    return true;
}

bool GxFileLoadTextToBinBuffer(GxBinBuffer& buffer, std::u16string_view path, bool quiet)
{
    GxFileHandle handle;
    if (!OpenBounded(handle, buffer, path, quiet, GxFileKind::Text, u"GxFileLoadTextToBinBuffer",
                     u"File open error:%s\n")) return false;
    if (!ReadWhole(buffer, handle, 2)) {
        if (!quiet) GxPrintErrorLog(u"File read error:%s\n", path);
        return false;
    }
    return true;
}

bool GxDiskFileExists(std::u16string_view path)
{
    const int fd = GxPosixOpenRead(path, nullptr, nullptr);
    if (fd < 0) return false;
    GxPosixClose(fd);
    return true;
}

bool GxCreateDirectory(std::u16string_view path) { return GxPosixCreateDirectory(path); }

bool GxIsDirectory(std::u16string_view path) { return GxPosixIsDirectory(path); }

std::u16string GxGetCurrentDirectory()
{
    std::u16string dir = GxPosixGetCurrentDirectory();
    if (dir.empty()) return dir;
    if (dir.back() != u'/') dir.push_back(u'/');
    return dir;
}

std::u16string GxGetMyDocumentsPath() { return GxPosixGetDocumentsPath(); }
