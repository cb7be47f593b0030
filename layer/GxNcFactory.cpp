/*
 * Keeps reference-counted caches of Nc projects and crammed image sets, keyed by lower-cased name,
 * plus one shared byte budget that motion data is read and charged against. GxNcReadUnderBudget
 * refuses a file that cannot fit before reading it, meters what decoding builds and charges the
 * built bytes to the caller's charge. Get and GetCrammedImageSet add a reference to a cached entry
 * or load and insert a new one; Release and ReleaseByName drop one reference and delete at zero,
 * while ReleaseAll deletes everything whatever the counts. Each factory's constructor reaches its
 * dependency first so that static destruction runs in reverse, and the image-set and effect pools
 * each hold one factory reference per named entry.
 */
#include "layer/GxNcFactory.h"

#include <algorithm>

#include "core/GxBinBuffer.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "graphics/GxResourceFactory.h"
#include "layer/GxNcImageSet.h"
#include "layer/GxNcProject.h"

// ---- globals ----

GxNcCrammedImageSetFactory& GxGetNcCrammedImageSetFactory()
{
    // A function-local static, built on first call and destroyed at program exit in reverse order
    // of construction.
    static GxNcCrammedImageSetFactory factory;
    return factory;
}

GxNcProjectFactory& GxGetNcProjectFactory()
{
    static GxNcProjectFactory factory;
    return factory;
}

GxHeldBudget& GxNcHeldBudget()
{
    // One budget of kGxBoundMotionHeldBytes shared by every metered read and every snapshot
    // charge.
    static GxHeldBudget budget(u"motion", kGxBoundMotionHeldBytes);
    return budget;
}

namespace {

// The least a file's values take once read: in the binary form every stored value keeps at least
// three quarters of its bytes in memory (a 32-bit number is 5 bytes stored, 4 held; a list's 6
// bytes hold a 24-byte vector). The text form's numbers may be longer than they are held, so it
// promises nothing.
uint64_t LeastDecoded(std::u16string_view fileName, uint64_t fileBytes)
{
    constexpr uint64_t kHeader = 64;
    GxFileHandle file;
    // Files of 64 bytes or fewer, files that cannot be opened or read, and files whose first byte
    // is not 'B' promise nothing. A 1064-byte binary file gives (1064 - 64) / 4 * 3 = 750; the
    // division comes first, so 1065 bytes also gives 750.
    if (fileBytes <= kHeader || !GxFileOpen(file, fileName)) return 0;
    uint8_t first = 0;
    const bool read = GxFileRead(&first, 1, file) == 1;
    GxFileClose(file);
    return read && first == 'B' ? (fileBytes - kHeader) / 4 * 3 : 0;
}

}  // namespace

GxNcReadResult GxNcReadUnderBudget(GxHeldCharge& charge, const char16_t* who, std::u16string_view fileName,
                                   GxFileKind kind, bool quiet, const GxNcDecode& decode)
{
    // The old charge is dropped first, so the room seen below includes what this charge held.
    charge.Drop();
    GxHeldBudget& budget = GxNcHeldBudget();
    // The meter's limit is the room left in the budget.
    GxNcLoadMeter meter(budget.GetRoom());
    // A file past its own bound is the file layer's to refuse, with its own line. One that cannot
    // fit with the least it decodes to is refused before it is read.
    const uint64_t fileBytes = GxFileGetSize(fileName);
    if (fileBytes <= GxFileGetBound(kind).maxBytes) {
        const uint64_t least = LeastDecoded(fileName, fileBytes);
        // A 1064-byte binary file needs 1064 + 750 = 1814 bytes of room before it is even read.
        if (fileBytes + least > budget.GetRoom()) {
            budget.Refuse(who, fileName, fileBytes + least);
            return GxNcReadResult::Refused;
        }
        // The file's bytes are counted because the buffer holds them while decoding runs.
        meter.Add(fileBytes);
    }
    GxBinBuffer buffer;
    // A file that does not load returns NotLoaded with no budget line.
    if (!GxFileLoadToBinBuffer(buffer, fileName, false, quiet, kind)) return GxNcReadResult::NotLoaded;
    const bool decoded = decode(buffer, meter);
    // Going over the limit is checked before the decode result, so an over-budget file reports
    // Refused rather than Broken.
    if (meter.IsOver()) {
        budget.Refuse(who, fileName, meter.GetUsed());
        return GxNcReadResult::Refused;
    }
    if (!decoded) return GxNcReadResult::Broken;
    // The file's bytes go with the buffer; what was built stays.
    const uint64_t built = meter.GetUsed() - std::min(meter.GetUsed(), fileBytes);
    // A Take that fails also reports Refused.
    return charge.Take(built, who, fileName) ? GxNcReadResult::Read : GxNcReadResult::Refused;
}

bool GxNcProjectFactory::IsRefusedByBudget(std::u16string_view name)
{
    // The budget is asked under the name with its extension changed to ".gnc".
    return GxNcHeldBudget().IsRefused(GxChangeExtension(name, u".gnc"));
}

// ---- GxNcProjectFactory ----

GxNcProjectFactory::GxNcProjectFactory()
{
    // Constructed first, the image-set factory is destroyed last: the projects deleted by this
    // factory's destructor still give their image sets back to it.
    GxGetNcCrammedImageSetFactory();
}

GxNcProjectFactory::~GxNcProjectFactory() { ReleaseAll(); }

GxNcProjectEx* GxNcProjectFactory::Get(std::u16string_view name, std::u16string_view imageFolder, bool loadTextures)
{
    // Keys are lower-cased, so names that differ only in case share one entry, and the lower-cased
    // key is what LoadProjectFile receives.
    std::u16string key = GxToLower(name);
    auto it = m_Map.find(key);
    if (it != m_Map.end()) {
        // For a cached project, imageFolder and loadTextures are ignored.
        it->second->AddRef();
        return it->second;
    }
    auto* project = new GxNcProjectEx;
    if (!project->LoadProjectFile(key, imageFolder, loadTextures)) {
        // A project that fails to load is not cached, so the next Get tries again.
        delete project;
        return nullptr;
    }
    m_Map.emplace(std::move(key), project);
    return project;
}

GxNcProjectEx* GxNcProjectFactory::Find(std::u16string_view name)
{
    auto it = m_Map.find(GxToLower(name));
    return it == m_Map.end() ? nullptr : it->second;
}

void GxNcProjectFactory::ReleaseEntry(std::map<std::u16string, GxNcProjectEx*>::iterator it)
{
    GxNcProjectEx* project = it->second;
    // One reference is dropped; at zero the entry is erased before the project is deleted.
    project->Release();
    if (project->GetRefCount() == 0) {
        m_Map.erase(it);
        delete project;
    }
}

void GxNcProjectFactory::Release(GxNcProjectEx* project)
{
    // Found by a linear search on the pointer; a null or unknown pointer only logs a warning.
    auto it = std::find_if(m_Map.begin(), m_Map.end(), [project](const auto& e) { return e.second == project; });
    if (it == m_Map.end()) {
        GxPrintSlightErrorLog(u"Warning/GxNcProjectFactory You tried to release the object does not exist(%s)\n",
                              project ? project->m_ProjectName : std::u16string());
        return;
    }
    ReleaseEntry(it);
}

void GxNcProjectFactory::ReleaseByName(std::u16string_view name)
{
    auto it = m_Map.find(GxToLower(name));
    if (it == m_Map.end()) {
        GxPrintSlightErrorLog(u"Warning/GxNcProjectFactory You tried to release the object does not exist(%s)\n", name);
        return;
    }
    ReleaseEntry(it);
}

void GxNcProjectFactory::ReleaseAll()
{
    // Taken out of the map first: emptying a project calls into the image-set factory only,
    // but nothing here should walk a map that is being torn down.
    std::map<std::u16string, GxNcProjectEx*> map;
    // Every project is emptied and deleted whatever its count, and the factory's map is left
    // empty.
    map.swap(m_Map);
    for (auto& entry : map) {
        entry.second->ReleaseAll();
        delete entry.second;
    }
}

void GxNcProjectFactory::ReportUnreleased()
{
    // Lists each name still cached, so it must run before ReleaseAll to show anything.
    for (const auto& entry : m_Map) GxPrintErrorLog(u"Warning/GxNcProjectFactory Object Not Released(%s)\n", entry.first);
}

// ---- GxNcCrammedImageSetFactory ----

GxNcCrammedImageSetFactory::GxNcCrammedImageSetFactory()
{
    // Constructed first, the texture factory outlives this one: sets freed by this factory's
    // destructor still give their pages back to it.
    GxGetTextureFactory();
}

GxNcCrammedImageSetFactory::~GxNcCrammedImageSetFactory() { ReleaseAll(); }

GxNcCrammedImageSet* GxNcCrammedImageSetFactory::GetCrammedImageSet(std::u16string_view name, bool loadTextures)
{
    // The extension becomes ".gis" before lower-casing, so "A.png" and "a.gis" share one entry.
    std::u16string key = GxToLower(GxChangeExtension(name, u".gis"));
    auto it = m_Map.find(key);
    if (it != m_Map.end()) {
        GxNcCrammedImageSet* set = it->second;
        set->AddRef();
        // A set first loaded without its pages gets them as soon as someone asks for them.
        if (loadTextures && std::find(m_PendingTextures.begin(), m_PendingTextures.end(), set) != m_PendingTextures.end())
            LoadAttachedTexture(set);
        return set;
    }

    auto* set = new GxNcCrammedImageSet;
    set->SetName(key);
    // The set decodes itself from the buffer into the meter; on success the bytes it built stay
    // charged to the set's own charge.
    const GxNcReadResult read = GxNcReadUnderBudget(
        set->Charge(), u"GxNcCrammedImageSetFactory::GetCrammedImageSet", key, GxFileKind::ImageSet, true,
        [set](const GxBinBuffer& buffer, GxNcLoadMeter& meter) { return set->ReadFromBuffer(buffer, &meter); });
    if (read != GxNcReadResult::Read) {
        // The budget's refusal is its own line.
        if (read != GxNcReadResult::Refused) GxPrintErrorLog(u"GetCrammedImageSet:Load Failed:%s\n", key);
        delete set;
        return nullptr;
    }
    m_Map.emplace(std::move(key), set);
    // Patterns are linked only after the set is in the map.
    set->LinkPatterns();
    if (loadTextures) {
        LoadAttachedTexture(set);
    } else {
        // A set without pages waits here until a later call asks for them or the set is released.
        m_PendingTextures.push_back(set);
    }
    return set;
}

bool GxNcCrammedImageSetFactory::LoadAttachedTexture(GxNcCrammedImageSet* set)
{
    // Returns true even when pages fail to load; each failure is only logged.
    if (!set) return true;
    const GxNcGraphicsHooks& hooks = GxNcGetGraphicsHooks();
    // Economy mode loads pages as A4R4G4B4, otherwise as A8R8G8B8.
    const GxFormat format = set->m_EconomyMode ? GXFMT_A4R4G4B4 : GXFMT_A8R8G8B8;
    for (GxNcCrammedImage& page : set->m_CrammedImageArray) {
        if (page.m_pTexture) continue;  // loaded already: a second reference would never be given back
        std::u16string path = set->GetFolder() + page.m_FileName;
        // Without a loading hook, every page stays null and is logged.
        page.m_pTexture = hooks.m_LoadPageTexture ? hooks.m_LoadPageTexture(path, format) : nullptr;
        if (!page.m_pTexture) GxPrintErrorLog(u"LoadAttachedTexture:Load Failed:%s\n", path);
    }
    // The set leaves the pending list whether or not its pages loaded, so later requests do not
    // retry them.
    m_PendingTextures.erase(std::remove(m_PendingTextures.begin(), m_PendingTextures.end(), set),
                            m_PendingTextures.end());
    return true;
}

GxNcCrammedImageSet* GxNcCrammedImageSetFactory::Find(std::u16string_view name)
{
    auto it = m_Map.find(GxToLower(name));
    return it == m_Map.end() ? nullptr : it->second;
}

void GxNcCrammedImageSetFactory::ReleaseEntry(std::map<std::u16string, GxNcCrammedImageSet*>::iterator it)
{
    GxNcCrammedImageSet* set = it->second;
    set->Release();
    if (set->GetRefCount() == 0) {
        // Taken off the pending list before deletion, so the list never holds a deleted set.
        m_PendingTextures.erase(std::remove(m_PendingTextures.begin(), m_PendingTextures.end(), set),
                                m_PendingTextures.end());
        m_Map.erase(it);
        delete set;
    }
}

void GxNcCrammedImageSetFactory::Release(GxNcCrammedImageSet* set)
{
    auto it = std::find_if(m_Map.begin(), m_Map.end(), [set](const auto& e) { return e.second == set; });
    if (it == m_Map.end()) {
        GxPrintSlightErrorLog(u"Warning/GxNcCrammedImageSetFactory You tried to release the object does not exist(%s)\n",
                              set ? set->GetName() : std::u16string());
        return;
    }
    ReleaseEntry(it);
}

void GxNcCrammedImageSetFactory::ReleaseByName(std::u16string_view name)
{
    auto it = m_Map.find(GxToLower(name));
    if (it == m_Map.end()) {
        GxPrintSlightErrorLog(u"Warning/GxNcCrammedImageSetFactory You tried to release the object does not exist(%s)\n",
                              name);
        return;
    }
    ReleaseEntry(it);
}

void GxNcCrammedImageSetFactory::ReleaseAll()
{
    std::map<std::u16string, GxNcCrammedImageSet*> map;
    map.swap(m_Map);
    // The pending list is cleared because every set is about to be deleted.
    m_PendingTextures.clear();
    for (auto& entry : map) {
        entry.second->ReleaseAll();
        delete entry.second;
    }
}

void GxNcCrammedImageSetFactory::ReportUnreleased()
{
    for (const auto& entry : m_Map)
        GxPrintErrorLog(u"Warning/GxNcCrammedImageSetFactory Object Not Released(%s)\n", entry.first);
}

// ---- GxNcImageSetPool ----

namespace {

std::map<std::u16string, GxNcCrammedImageSet*>& ImageSetPool()
{
    // Maps a name to a set holding one factory reference per entry.
    static std::map<std::u16string, GxNcCrammedImageSet*> pool;
    return pool;
}

// Filled by GxNcSetEffectRowLookup; while it holds no row-count callback, LoadAllEffect loads
// nothing.
GxNcEffectRowLookup g_EffectRows;

std::map<std::u16string, GxNcEffectEntry>& EffectPool()
{
    static std::map<std::u16string, GxNcEffectEntry> pool;
    return pool;
}

}  // namespace

bool GxNcImageSetPool::Add(const std::u16string& name)
{
    auto& pool = ImageSetPool();
    // Pool names are not lower-cased, so "A" and "a" become two entries, each holding its own
    // reference to the same factory set.
    if (pool.count(name)) return true;
    GxNcCrammedImageSet* set = GxGetNcCrammedImageSetFactory().GetCrammedImageSet(name, true);
    if (!set) {
        GxPrintErrorLog(u"GxNcImageSetPool::Add イメージセット読み込み失敗[%s]\n", name);
        return false;
    }
    pool.emplace(name, set);
    return true;
}

bool GxNcImageSetPool::Release(const std::u16string& name)
{
    auto& pool = ImageSetPool();
    auto it = pool.find(name);
    if (it == pool.end()) {
        GxPrintErrorLog(u"GxNcImageSetPool::Release 解放するイメージセットが見つからない[%s]\n", name);
        return false;
    }
    GxNcCrammedImageSet* set = it->second;
    // Erased from the pool before its reference is given back.
    pool.erase(it);
    GxGetNcCrammedImageSetFactory().Release(set);
    return true;
}

GxNcCrammedImageSet* GxNcImageSetPool::Find(const std::u16string& name)
{
    auto& pool = ImageSetPool();
    auto it = pool.find(name);
    return it == pool.end() ? nullptr : it->second;
}

void GxNcImageSetPool::ReleaseAll()
{
    std::map<std::u16string, GxNcCrammedImageSet*> pool;
    pool.swap(ImageSetPool());
    // Each entry gives back exactly the one reference Add took.
    for (auto& entry : pool) GxGetNcCrammedImageSetFactory().Release(entry.second);
}

size_t GxNcImageSetPool::GetCount() { return ImageSetPool().size(); }

// ---- GxNcEffectPool ----

void GxNcSetEffectRowLookup(const GxNcEffectRowLookup& lookup) { g_EffectRows = lookup; }

bool GxNcEffectPool::LoadAllEffect(const std::u16string& projectFolder, const std::u16string& imageFolder)
{
    auto& pool = EffectPool();
    GxNcProjectFactory& factory = GxGetNcProjectFactory();
    bool allLoaded = true;
    const int32_t rowCapacity = g_EffectRows.rowCapacity ? g_EffectRows.rowCapacity() : 0;
    for (int32_t i = 0; i < rowCapacity; ++i) {
        const GxNcEffectRow row = g_EffectRows.row(i);
        // Rows missing any of the three names are skipped without a message or a failure.
        if (row.GNCName.empty() || row.MotionGroup.empty() || row.Motion.empty()) continue;

        const std::u16string projectName = projectFolder + row.GNCName;
        // Each kept effect holds one project reference until ReleaseAll.
        GxNcProjectEx* project = factory.Get(projectName, imageFolder, true);
        if (!project) {
            // The budget's refusal was said for the file already.
            if (!GxNcProjectFactory::IsRefusedByBudget(projectName))
                GxPrintErrorLog(u"GxNcEffectPool::LoadAllEffect プロジェクト読み込み失敗[%s]\n", row.GNCName);
            allLoaded = false;
            continue;
        }
        GxNcMotion* motion = GxNcFindMotion(GxNcFindMotionGroup(project, row.MotionGroup), row.Motion);
        if (!motion) {
            GxPrintErrorLog(u"GxNcEffectPool::LoadAllEffect モーション読み込み失敗[%s:%s]\n", row.GNCName, row.Motion);
            factory.Release(project);  // the reference just taken would otherwise never be given back
            allLoaded = false;
            continue;
        }
        // On a duplicate name the first entry is kept and the new reference is given back; a
        // second call reports every already-loaded name this way.
        if (!pool.emplace(row.Name, GxNcEffectEntry{project, motion}).second) {
            factory.Release(project);
            GxPrintErrorLog(u"GxNcEffectPool::LoadAllEffect エフェクト名が重複してます[%s]\n", row.Name);
            allLoaded = false;
        }
    }
    // False when any row failed, though the other rows were still loaded.
    return allLoaded;
}

void GxNcEffectPool::ReleaseAll()
{
    std::map<std::u16string, GxNcEffectEntry> pool;
    pool.swap(EffectPool());
    for (auto& entry : pool) GxGetNcProjectFactory().Release(entry.second.m_pProject);
}

const GxNcEffectEntry* GxNcEffectPool::Find(const std::u16string& name)
{
    auto& pool = EffectPool();
    auto it = pool.find(name);
    // Points into the map node, which stays valid until ReleaseAll removes it.
    return it == pool.end() ? nullptr : &it->second;
}

size_t GxNcEffectPool::GetCount() { return EffectPool().size(); }
