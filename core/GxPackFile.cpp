#include "core/GxPackFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/GxBounds.h"
#include "core/GxFile.h"
#include "core/GxFormat.h"
#include "core/GxLog.h"
#include "core/GxMutex.h"
#include "core/GxString.h"
#include "platform/os/GxPosixFile.h"

namespace {

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t ReadU64(const uint8_t* p) { return static_cast<uint64_t>(ReadU32(p)) | static_cast<uint64_t>(ReadU32(p + 4)) << 32; }

std::atomic<GxPackUnscrambleFunc>& UnscrambleRoutine()
{
    static std::atomic<GxPackUnscrambleFunc> routine{nullptr};
    return routine;
}

std::vector<std::unique_ptr<GxPackFileHeaderCache>>& PackList()
{
    static std::vector<std::unique_ptr<GxPackFileHeaderCache>> list;
    return list;
}

char16_t LowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// What every open pack object holds together, registered or not: the keys may name one pack
// many times over, so a bound that held for each pack alone would not hold for the game.
std::atomic<uint64_t>& OpenIndexBytes()
{
    static std::atomic<uint64_t> total{0};
    return total;
}
std::atomic<uint64_t>& OpenIndexMemory()
{
    static std::atomic<uint64_t> total{0};
    return total;
}

// Adds bytes to a total unless that would pass bound; false (nothing added) then.
bool Charge(std::atomic<uint64_t>& total, uint64_t bytes, uint64_t bound)
{
    uint64_t held = total.load();
    do {
        if (bytes > bound || held > bound - bytes) return false;
    } while (!total.compare_exchange_weak(held, held + bytes));
    return true;
}

void Uncharge(std::atomic<uint64_t>& total, uint64_t& bytes)
{
    if (bytes) total.fetch_sub(bytes);
    bytes = 0;
}

// A member in memory beside its bytes in the block: its record, its name-map node and key; a
// name longer than what a string keeps inline takes heap twice (the record's and the key).
constexpr uint64_t kMemberBytes = sizeof(GxPackIndexRecord) + sizeof(std::u16string) + sizeof(void*) + 40;
// A record's name length in units at most (a CP932 byte pair makes one), up to its terminator;
// padding after it is not name.
uint64_t NameUnits(const uint8_t* rec, uint32_t len, bool wide)
{
    if (!wide) {
        const void* end = std::memchr(rec + kGxPackRecordNameOffset, 0, len - kGxPackRecordNameOffset);
        return end ? static_cast<const uint8_t*>(end) - rec - kGxPackRecordNameOffset : len - kGxPackRecordNameOffset;
    }
    uint64_t units = 0;
    for (uint32_t k = kGxPackRecordNameOffset; k + 1 < len && (rec[k] | rec[k + 1]); k += 2) ++units;
    return units;
}

uint64_t NameHeapBytes(uint64_t units) { return units > 7 ? 2 * (2 * units + 32) : 0; }

std::u16string PackMemoryRefusal(uint64_t bytes)
{
    return GxFormatString(u"the index would take %I64u bytes in memory beside the %I64u the open packs' indexes take, "
                          u"over their bound of %I64u",
                          bytes, OpenIndexMemory().load(), kGxBoundPackMemoryBytes);
}

}  // namespace

uint64_t GxPackFileOpenIndexBytes() { return OpenIndexBytes().load(); }
uint64_t GxPackFileOpenIndexMemory() { return OpenIndexMemory().load(); }

void GxPackFileSetUnscrambleRoutine(GxPackUnscrambleFunc routine) { UnscrambleRoutine().store(routine); }

bool GxPackFileHasUnscrambleRoutine() { return UnscrambleRoutine().load() != nullptr; }

void GxPackFileUnscramble(uint8_t* bytes, uint32_t count, uint32_t position)
{
    GxPackUnscrambleFunc routine = UnscrambleRoutine().load();
    if (routine && bytes && count) routine(bytes, count, position);
}

uint32_t GxPackFileHeaderCache::GetNameWidth() const { return ReadU32(m_Header + 12); }
bool GxPackFileHeaderCache::IsScrambled() const { return ReadU32(m_Header + 20) != 0; }
uint32_t GxPackFileHeaderCache::GetRecordCount() const { return ReadU32(m_Header + 24); }
uint32_t GxPackFileHeaderCache::GetIndexSize() const { return ReadU32(m_Header + 28); }
uint64_t GxPackFileHeaderCache::GetBaseOffset() const { return ReadU64(m_Header + 40); }

bool GxPackFileHeaderCache::Open(std::u16string_view path, std::u16string* why)
{
    if (m_Open || !m_Index.empty()) Close();

    // Every refusal says why: a game whose pack is refused shows black where its pictures were.
    auto refuse = [&](const std::u16string& reason) {
        if (why) *why = reason;
        else GxPrintErrorLog(u"Error/GxPackFileHeaderCache::Open %s(%s)\n", reason, path);
        return false;
    };
    if (!GxFileIsAllowedName(path)) return refuse(u"refused a name outside the game folder");
    GxPosixFileInfo info;
    bool exists = false;
    const int fd = GxPosixOpenRead(path, &info, &exists);
    if (fd < 0) return refuse(exists ? u"not a readable regular file" : u"not found");
    std::string native;
    GxPosixResolvePath(path, native);

    uint8_t header[kGxPackHeaderSize];
    if (GxPosixReadAt(fd, header, kGxPackHeaderSize, 0) != kGxPackHeaderSize) {
        GxPosixClose(fd);
        return refuse(GxFormatString(u"%I64u bytes do not hold the %u-byte header", info.size, kGxPackHeaderSize));
    }
    const uint32_t indexSize = ReadU32(header + 28);
    // The index size is untrusted: never allocate more than the file can hold.
    if (info.size < kGxPackHeaderSize || indexSize > info.size - kGxPackHeaderSize) {
        GxPosixClose(fd);
        const uint64_t after = info.size < kGxPackHeaderSize ? 0 : info.size - kGxPackHeaderSize;
        return refuse(GxFormatString(u"the index claims %u bytes but the file holds %I64u after the header", indexSize,
                                     after));
    }
    const std::u16string tooLarge = GxFileSizeRefusal(GxFileKind::PackIndex, indexSize);
    if (!tooLarge.empty()) {
        GxPosixClose(fd);
        return refuse(tooLarge);
    }
    // Every member costs memory beyond its record: the header's count (as far as the block can
    // hold that many records) says before the block is read whether the parsed index can fit.
    const uint32_t leastRecord = kGxPackRecordNameOffset + (ReadU32(header + 12) == 0 ? 1 : 2);
    const uint64_t leastMemory =
        indexSize + std::min<uint64_t>(ReadU32(header + 24), indexSize / leastRecord) * kMemberBytes;
    if (leastMemory > kGxBoundPackMemoryBytes - std::min(kGxBoundPackMemoryBytes, OpenIndexMemory().load())) {
        GxPosixClose(fd);
        return refuse(PackMemoryRefusal(leastMemory));
    }
    if (!Charge(OpenIndexBytes(), indexSize, kGxBoundPackIndexBytes)) {
        GxPosixClose(fd);
        return refuse(GxFormatString(u"the index of %u bytes would bring the open packs' indexes to %I64u bytes, over "
                                     u"their bound of %I64u",
                                     indexSize, OpenIndexBytes().load() + indexSize, kGxBoundPackIndexBytes));
    }
    m_IndexCharge = indexSize;
    std::vector<uint8_t> index(indexSize);
    if (indexSize && GxPosixReadAt(fd, index.data(), indexSize, kGxPackHeaderSize) != indexSize) {
        GxPosixClose(fd);
        Uncharge(OpenIndexBytes(), m_IndexCharge);
        return refuse(GxFormatString(u"the index of %u bytes does not read", indexSize));
    }
    GxPosixClose(fd);

    const bool scrambled = ReadU32(header + 20) != 0;
    if (scrambled && !GxPackFileHasUnscrambleRoutine()) {
        Uncharge(OpenIndexBytes(), m_IndexCharge);
        return refuse(u"scrambled pack without an unscramble routine");
    }
    const uint32_t nameWidth = ReadU32(header + 12);
    const uint32_t minRecord = kGxPackRecordNameOffset + (nameWidth == 0 ? 1 : 2);
    if (scrambled) {
        // Each record's length is only known once its first four bytes are plain.
        const uint32_t count = ReadU32(header + 24);
        uint32_t at = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (indexSize - at < minRecord) break;  // reported by the walk below
            GxPackFileUnscramble(index.data() + at, 4, 0);
            const uint32_t len = ReadU32(index.data() + at);
            if (len < minRecord || len > indexSize - at) break;
            GxPackFileUnscramble(index.data() + at + 4, len - 4, 4);
            at += len;
        }
    }

    std::memcpy(m_Header, header, kGxPackHeaderSize);
    m_Index = std::move(index);
    m_Path = std::u16string(path);
    m_NativePath = std::move(native);
    m_FileSize = info.size;
    m_Open = true;
    if (!BuildNameMap()) {
        const bool overMemory = m_MemoryRefused;
        Close();
        if (overMemory) return refuse(PackMemoryRefusal(m_MemoryAsked));
        // The map's own line has said what in the index does not hold together.
        if (why) *why = u"its index does not hold together";
        return false;
    }
    return true;
}

bool GxPackFileHeaderCache::BuildNameMap()
{
    m_NameMap.clear();
    m_Records.clear();
    m_MemoryRefused = false;
    const uint32_t count = GetRecordCount();
    const bool wide = GetNameWidth() != 0;
    const uint32_t minRecord = kGxPackRecordNameOffset + (wide ? 2 : 1);
    const size_t indexSize = m_Index.size();
    // Every record takes at least minRecord bytes, so the count is bounded by the block.
    if (count > indexSize / minRecord) {
        GxPrintErrorLog(u"Error/GxPackFileHeaderCache::BuildNameMap %u records do not fit in an index of %u bytes(%s)\n",
                        count, static_cast<uint32_t>(indexSize), m_Path);
        return false;
    }
    // What the parsed index will take, from the records' names, charged before it is made. A
    // walk that stops early leaves the broken record to the loop below.
    Uncharge(OpenIndexMemory(), m_MemoryCharge);
    uint64_t memory = indexSize + uint64_t{count} * kMemberBytes;
    for (size_t at = 0, i = 0; i < count && indexSize - at >= 4; ++i) {
        const uint32_t len = ReadU32(m_Index.data() + at);
        if (len < minRecord || len > indexSize - at) break;
        memory += NameHeapBytes(NameUnits(m_Index.data() + at, len, wide));
        at += len;
    }
    if (!Charge(OpenIndexMemory(), memory, kGxBoundPackMemoryBytes)) {
        m_MemoryRefused = true;
        m_MemoryAsked = memory;
        return false;
    }
    m_MemoryCharge = memory;
    m_Records.reserve(count);
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* rec = m_Index.data() + at;
        const uint32_t len = indexSize - at >= 4 ? ReadU32(rec) : 0;
        bool ok = len >= minRecord && len <= indexSize - at;
        std::u16string name;
        if (ok) {
            ok = false;
            if (wide) {
                for (uint32_t k = kGxPackRecordNameOffset; k + 1 < len; k += 2) {
                    const char16_t c = static_cast<char16_t>(rec[k] | rec[k + 1] << 8);
                    if (c == 0) {
                        ok = true;
                        break;
                    }
                    name.push_back(c);
                }
            } else {
                const void* end = std::memchr(rec + kGxPackRecordNameOffset, 0, len - kGxPackRecordNameOffset);
                if (end) {
                    ok = true;
                    name = GxAnsiToWide(std::string_view(reinterpret_cast<const char*>(rec + kGxPackRecordNameOffset),
                                                         static_cast<const uint8_t*>(end) - rec - kGxPackRecordNameOffset));
                }
            }
        }
        if (!ok) {
            GxPrintErrorLog(u"Error/GxPackFileHeaderCache::BuildNameMap broken index record %u at %u (length %u)(%s)\n", i,
                            static_cast<uint32_t>(at), len, m_Path);
            m_Records.clear();
            Uncharge(OpenIndexMemory(), m_MemoryCharge);
            return false;
        }
        GxPackIndexRecord r;
        r.m_RecordLength = len;
        r.m_Size = ReadU32(rec + 4);
        r.m_FileTime = ReadU64(rec + 16);
        r.m_DataOffset = ReadU64(rec + 24);
        r.m_Path = std::move(name);
        m_Records.push_back(std::move(r));
        at += len;
    }
    // The records vector is complete: pointers into it stay valid from here on.
    for (const GxPackIndexRecord& r : m_Records) {
        m_NameMap.emplace(GxToLower(r.m_Path), &r);  // the first record of a path stays
    }
    return true;
}

const GxPackIndexRecord* GxPackFileHeaderCache::Find(std::u16string_view path) const
{
    if (path.empty() || path.size() > kGxPackMaxPathLength) return nullptr;
    char16_t key[kGxPackMaxPathLength];
    for (size_t i = 0; i < path.size(); ++i) {
        const char16_t c = path[i];
        key[i] = c == u'\\' ? u'/' : LowerAscii(c);
    }
    auto it = m_NameMap.find(std::u16string_view(key, path.size()));
    return it == m_NameMap.end() ? nullptr : it->second;
}

void GxPackFileHeaderCache::Close()
{
    Uncharge(OpenIndexBytes(), m_IndexCharge);
    Uncharge(OpenIndexMemory(), m_MemoryCharge);
    std::memset(m_Header, 0, sizeof m_Header);
    m_Index.clear();
    m_Index.shrink_to_fit();
    m_NameMap.clear();
    m_Records.clear();
    m_Path.clear();
    m_NativePath.clear();
    m_FileSize = 0;
    m_Open = false;
}

bool GxFileOpenPack(std::u16string_view path, std::u16string* why)
{
    GxMutexScopedLock lock(&GxFileGetLock());
    auto pack = std::make_unique<GxPackFileHeaderCache>();
    if (!pack->Open(path, why)) return false;
    PackList().push_back(std::move(pack));
    return true;
}

const GxPackIndexRecord* GxFileFindPackMember(GxPackFileHeaderCache** pack, const GxPackIndexRecord** record,
                                              std::u16string_view path)
{
    GxMutexScopedLock lock(&GxFileGetLock());
    for (const auto& p : PackList()) {
        if (const GxPackIndexRecord* r = p->Find(path)) {
            if (pack) *pack = p.get();
            if (record) *record = r;
            return r;
        }
    }
    return nullptr;
}

void GxFileCloseAllPacks()
{
    GxMutexScopedLock lock(&GxFileGetLock());
    PackList().clear();
}

size_t GxFileGetPackCount()
{
    GxMutexScopedLock lock(&GxFileGetLock());
    return PackList().size();
}
