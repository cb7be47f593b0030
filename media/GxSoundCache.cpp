/*
 * Keeps decoded sounds by name in one process-wide cache. Acquire looks a name up (ASCII letters
 * folded, first match wins) and, when it is missing, decodes a new GxWavData, purges once and
 * retries if the held-sound budget refused it, then appends it. Release only drops a reference;
 * entries leave only through Purge, which drops unreferenced, unkept ones, or Clear. m_TotalBytes
 * must always equal the sum of the cached entries' data sizes, so every add and removal adjusts
 * it.
 */
#include "media/GxSoundCache.h"

#include "core/GxString.h"
#include "media/GxWavData.h"

namespace {

// The single instance: Create sets it, Destroy deletes and nulls it.
GxSoundCache* g_Instance = nullptr;

}  // namespace

GxSoundCache* GxSoundCache::Create()
{
    // A second Create returns the existing instance rather than making another.
    if (!g_Instance) g_Instance = new GxSoundCache();
    return g_Instance;
}

GxSoundCache* GxSoundCache::Get() { return g_Instance; }

void GxSoundCache::Destroy()
{
    // Deleting a null pointer does nothing, so Destroy before Create or twice in a row is
    // harmless.
    delete g_Instance;
    g_Instance = nullptr;
}

GxSoundCache::~GxSoundCache() { Clear(); }

GxWavData* GxSoundCache::Find(std::u16string_view fileName) const
{
    for (const auto& entry : m_Entries) {
        // Linear scan; callers hold m_Mutex.
        if (GxCompareNoCase(entry->GetName(), fileName) == 0) return entry.get();
    }
    return nullptr;
}

GxWavData* GxSoundCache::Acquire(std::u16string_view fileName)
{
    GxMutexScopedLock lock(&m_Mutex);
    if (GxWavData* found = Find(fileName)) {
        found->AddRef();
        // The touch moves the entry's last-use time, which GetLastUseTime reports.
        found->Touch();
        return found;
    }
    auto entry = std::make_unique<GxWavData>();
    bool made = entry->Create(fileName);
    // Sounds no one plays any more make room for one that is asked for.
    if (!made && entry->IsRefusedByBudget() && Purge()) made = entry->Create(fileName);
    if (!made) {
        // Only a budget refusal is reported here; a file that fails to decode returns null without
        // a line from the cache.
        if (entry->IsRefusedByBudget())
            GxSoundHeldBudget().Refuse(u"GxSoundCache::Acquire", fileName, entry->GetRefusedBytes());
        return nullptr;
    }
    // Tells the budget the name was taken, so a later refusal of it logs again.
    GxSoundHeldBudget().Taken(fileName);
    // The purge runs before the push, so it cannot remove the new entry: 19 MiB held plus a 2 MiB
    // sound exceeds 0x1400000 (20 MiB) and purges, and the sound is added even if nothing was
    // freed.
    if (entry->GetDataSize() + m_TotalBytes > kGxSoundCacheMaxBytes || m_Entries.size() >= kGxSoundCacheMaxEntries) {
        Trim(entry->GetDataSize());
    }
    m_TotalBytes += entry->GetDataSize();
    m_Entries.push_back(std::move(entry));
    return m_Entries.back().get();
}

bool GxSoundCache::Release(std::u16string_view fileName)
{
    GxMutexScopedLock lock(&m_Mutex);
    GxWavData* entry = Find(fileName);
    if (!entry) return false;
    // Only the count drops; the entry stays cached until a purge or Clear.
    entry->Release();
    return true;
}

bool GxSoundCache::Preload(std::u16string_view fileName, bool keep)
{
    GxMutexScopedLock lock(&m_Mutex);
    GxWavData* entry = Acquire(fileName);
    if (!entry) return false;
    // The reference Acquire gave is dropped at once, so a preloaded entry has no holder and only
    // the keep flag protects it from the next purge.
    if (keep) entry->SetKeep(true);
    entry->Release();
    return true;
}

bool GxSoundCache::SetKeep(std::u16string_view fileName, bool keep)
{
    GxMutexScopedLock lock(&m_Mutex);
    GxWavData* entry = Find(fileName);
    if (!entry) return false;
    entry->SetKeep(keep);
    return true;
}

bool GxSoundCache::Contains(std::u16string_view fileName)
{
    GxMutexScopedLock lock(&m_Mutex);
    return Find(fileName) != nullptr;
}

bool GxSoundCache::Trim(uint64_t bytes)
{
    (void)bytes;
    return Purge();
}

bool GxSoundCache::Purge()
{
    GxMutexScopedLock lock(&m_Mutex);
    const size_t before = m_Entries.size();
    // Subtracting inside the predicate keeps m_TotalBytes equal to the sizes of the entries that
    // remain.
    std::erase_if(m_Entries, [this](const std::unique_ptr<GxWavData>& entry) {
        if (entry->GetRefCount() != 0 || entry->IsKept()) return false;
        m_TotalBytes -= entry->GetDataSize();
        return true;
    });
    return m_Entries.size() != before;
}

bool GxSoundCache::Clear()
{
    GxMutexScopedLock lock(&m_Mutex);
    m_Entries.clear();
    m_TotalBytes = 0;
    return true;
}

uint64_t GxSoundCache::GetTotalSize()
{
    GxMutexScopedLock lock(&m_Mutex);
    return m_TotalBytes;
}

uint32_t GxSoundCache::GetCount()
{
    GxMutexScopedLock lock(&m_Mutex);
    return static_cast<uint32_t>(m_Entries.size());
}

uint64_t GxSoundCache::GetLastUseTime(std::u16string_view fileName)
{
    GxMutexScopedLock lock(&m_Mutex);
    const GxWavData* entry = Find(fileName);
    return entry ? entry->GetLastUseTime() : 0;
}

// The narrow name is widened and looked up the same way.
uint64_t GxSoundCache::GetLastUseTimeA(std::string_view fileName) { return GetLastUseTime(GxAnsiToWide(fileName)); }
