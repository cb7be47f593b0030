/*
 * Reads a motion project from a text or binary content stream into motion groups, motions, layers,
 * time-ordered key tracks and layer trees, and charges every list, object and text to a load
 * meter, so a damaged or oversized file fails rather than growing without bound. LoadProjectFile
 * drives this: it empties the project, reads the file under the held-motion budget, takes a
 * reference on each listed image set, then links image keys to source images and motion keys to
 * motions by name. Warnings about missing layers, images or motions, or a motion that names
 * itself, are said only at a file's first load in a run. A process-wide set of lower-cased file
 * names records which files were warned, and a thread-local flag silences layer-tree linking while
 * such a file is read again. The lookup functions at the end find groups, motions and layers by
 * exact name and return the first match.
 */
#include "layer/GxNcProject.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/GxContentReader.h"
#include "core/GxContentTextReader.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "layer/GxNcImageSet.h"

namespace {

// The project files whose warnings were said: a project the budget gives back is read again at
// its next use, and what it warns of is said once per file in a run. Past this many the memory
// starts afresh, so that a script naming endless files cannot grow it.
constexpr size_t kWarnedProjectsKept = 4096;
// WasWarned, MarkWarned and GxNcForgetProjectWarnings each hold this lock while they touch the
// set.
std::mutex g_WarnedMutex;
// Keys are lower-cased file names, so names that differ only in case count as one file.
std::unordered_set<std::u16string> g_WarnedProjects;

bool WasWarned(std::u16string_view fileName)
{
    const std::lock_guard<std::mutex> lock(g_WarnedMutex);
    return g_WarnedProjects.count(GxToLower(std::u16string(fileName))) != 0;
}

void MarkWarned(std::u16string_view fileName)
{
    const std::lock_guard<std::mutex> lock(g_WarnedMutex);
    // At the cap the whole set is cleared rather than one entry being dropped, so a file warned
    // before the cap may warn once more at its next load.
    if (g_WarnedProjects.size() >= kWarnedProjectsKept) g_WarnedProjects.clear();
    g_WarnedProjects.insert(GxToLower(std::u16string(fileName)));
}

// Set while a project whose warnings were said is read again: its layer trees link quietly.
thread_local bool t_QuietLinks = false;
// Saves the thread's previous flag and restores it on destruction, so the flag is put back on
// every return path of the load.
struct QuietLinks
{
    explicit QuietLinks(bool quiet) : m_Was(t_QuietLinks) { t_QuietLinks = quiet; }
    ~QuietLinks() { t_QuietLinks = m_Was; }
    bool m_Was;
};

// Every reader below stops at the first error: a damaged file must not turn into a record per
// garbage element. The reader has counted and logged the error itself.
bool Clean(GxContentReaderBase& r) { return r.GetErrorCount() == 0; }

// Reads every field in stored order and checks the error count once at the end; the key is usable
// only when that check passes.
bool ReadKey(GxContentReaderBase& r, GxNcImageKey& k)
{
    r.ReadGxS32("m_Time", k.m_Time);
    r.ReadGxStringStdW("m_ImageSetName", k.m_ImageSetName);
    r.ReadGxStringStdW("m_ImageFileName", k.m_ImageFileName);
    r.ReadGxStringStdW("m_MotionGroupName", k.m_MotionGroupName);
    r.ReadGxStringStdW("m_MotionName", k.m_MotionName);
    r.ReadGxS32("m_PatternIndex", k.m_PatternIndex);
    r.ReadGxS32("m_Width", k.m_Width);
    r.ReadGxS32("m_Height", k.m_Height);
    r.ReadGxS32("m_OffsetFrame", k.m_OffsetFrame);
    r.ReadGxU32("m_LoopMode", k.m_LoopMode);
    r.ReadGxU32("m_InterMode", k.m_InterMode);
    r.ReadGxF32("m_InterParam0", k.m_InterParam0);
    r.ReadGxF32("m_InterParam1", k.m_InterParam1);
    r.ReadGxU32("m_Selected", k.m_Selected);
    return Clean(r);
}

// The four fields that close the Vector4, Vector2, Float, UInt, Vertex and Event keys.
template <typename Key>
bool ReadInterTail(GxContentReaderBase& r, Key& k)
{
    r.ReadGxU32("m_InterMode", k.m_InterMode);
    r.ReadGxF32("m_InterParam0", k.m_InterParam0);
    r.ReadGxF32("m_InterParam1", k.m_InterParam1);
    r.ReadGxU32("m_Selected", k.m_Selected);
    return Clean(r);
}

bool ReadKey(GxContentReaderBase& r, GxNcVector4Key& k)
{
    r.ReadGxS32("m_Time", k.m_Time);
    r.ReadGxVector4("m_Value", k.m_Value);
    return ReadInterTail(r, k);
}

bool ReadKey(GxContentReaderBase& r, GxNcVector2Key& k)
{
    r.ReadGxS32("m_Time", k.m_Time);
    r.ReadGxVector2("m_Value", k.m_Value);
    return ReadInterTail(r, k);
}

bool ReadKey(GxContentReaderBase& r, GxNcFloatKey& k)
{
    r.ReadGxS32("m_Time", k.m_Time);
    r.ReadGxF32("m_Value", k.m_Value);
    return ReadInterTail(r, k);
}

bool ReadKey(GxContentReaderBase& r, GxNcUIntKey& k)
{
    r.ReadGxS32("m_Time", k.m_Time);
    r.ReadGxU32("m_Value", k.m_Value);
    return ReadInterTail(r, k);
}

bool ReadKey(GxContentReaderBase& r, GxNcVertexKey& k)
{
    r.ReadGxS32("m_Time", k.m_Time);
    for (GxVector4& v : k.m_Value) r.ReadGxVector4("m_Value", v);
    // Its result can be dropped because m_SelectedLocalFlags follows and the final Clean check
    // sees an error from either read.
    ReadInterTail(r, k);
    r.ReadGxU32("m_SelectedLocalFlags", k.m_SelectedLocalFlags);
    return Clean(r);
}

bool ReadKey(GxContentReaderBase& r, GxNcSoundKey& k)
{
    r.ReadGxS32("m_Time", k.m_Time);
    r.ReadGxStringStdW("m_SoundName", k.m_SoundName);
    // Sound keys store m_InterMode and m_Selected but no interpolation parameters, so they cannot
    // use ReadInterTail.
    r.ReadGxU32("m_InterMode", k.m_InterMode);
    r.ReadGxU32("m_Selected", k.m_Selected);
    return Clean(r);
}

bool ReadKey(GxContentReaderBase& r, GxNcEventKey& k)
{
    r.ReadGxS32("m_Time", k.m_Time);
    r.ReadGxS32("m_EventID", k.m_EventID);
    r.ReadGxU32("m_AfterCallFlag", k.m_AfterCallFlag);
    r.ReadGxStringStdW("m_Param", k.m_Param);
    return ReadInterTail(r, k);
}

// Evaluation searches tracks by bisection, so keys must be in time order; an editor or a hand
// edit that left them out of order would give wrong values. Equal times keep their order.
template <typename Key>
void SortTrack(GxNcKeyTrack<Key>& track)
{
    auto earlier = [](const Key& a, const Key& b) { return a.m_Time < b.m_Time; };
    // A track already in order skips the sort; the stable sort keeps equal times in file order,
    // e.g. times 10, 5a, 5b become 5a, 5b, 10.
    if (!std::is_sorted(track.begin(), track.end(), earlier))
        std::stable_sort(track.begin(), track.end(), earlier);
}

// The texts a key holds beside its own bytes.
bool AddKeyTexts(GxNcLoadMeter& m, const GxNcImageKey& k)
{
    return m.AddText(k.m_ImageSetName) && m.AddText(k.m_ImageFileName) && m.AddText(k.m_MotionGroupName) &&
           m.AddText(k.m_MotionName);
}
bool AddKeyTexts(GxNcLoadMeter& m, const GxNcSoundKey& k) { return m.AddText(k.m_SoundName); }
bool AddKeyTexts(GxNcLoadMeter& m, const GxNcEventKey& k) { return m.AddText(k.m_Param); }
// Key types without texts add nothing; the exact non-template overloads above are chosen over this
// template for image, sound and event keys.
template <typename Key>
bool AddKeyTexts(GxNcLoadMeter&, const Key&)
{
    return true;
}

template <typename Key>
bool ReadTrack(GxContentReaderBase& r, GxNcLoadMeter& m, GxNcKeyTrack<Key>& track)
{
    uint32_t count = 0;
    if (!r.ReadListBegin("", count)) return false;
    // The whole declared count is charged before any key is made, so an absurd count fails here
    // before anything is allocated.
    if (!m.AddList(count, sizeof(Key))) return false;
    for (uint32_t i = 0; i < count; ++i) {
        Key key;
        if (!ReadKey(r, key)) return false;
        track.push_back(std::move(key));
        // Texts are charged after the key is read, because their lengths are known only then.
        if (!AddKeyTexts(m, track.back())) return false;
    }
    if (!m.AddSlack(track)) return false;
    if (!r.ReadListEnd()) return false;
    // Sorted only after the list end has been read, so a track that fails part-way is left as
    // read.
    SortTrack(track);
    return true;
}

bool ReadLayer(GxContentReaderBase& r, GxNcLoadMeter& m, GxNcLayer& l)
{
    r.ReadGxStringStdW("m_LayerName", l.m_LayerName);
    r.ReadGxStringStdW("m_EnumName", l.m_EnumName);
    r.ReadGxU32("m_LayerID", l.m_LayerID);
    r.ReadGxS32("m_LastTime", l.m_LastTime);
    r.ReadGxU32("m_LoopMode", l.m_LoopMode);
    r.ReadGxU32("m_LayerType", l.m_LayerType);
    r.ReadGxS32("m_AttachIndex", l.m_AttachIndex);
    r.ReadGxU32("m_VertexCount", l.m_VertexCount);
    r.ReadGxU32("m_EditLock", l.m_EditLock);
    r.ReadGxU32("m_EditVisible", l.m_EditVisible);
    r.ReadGxU32("m_LightEnable", l.m_LightEnable);
    r.ReadGxU32("m_AlphaTestEnable", l.m_AlphaTestEnable);
    r.ReadGxU32("m_ZWriteEnable", l.m_ZWriteEnable);
    r.ReadGxU32("m_ZTestEnable", l.m_ZTestEnable);
    // The stencil pair comes before m_ViewMode in the file.
    r.ReadGxU32("m_StencilMode", l.m_StencilMode);
    r.ReadGxU32("m_StencilTestEnable", l.m_StencilTestEnable);
    r.ReadGxU32("m_ViewMode", l.m_ViewMode);
    r.ReadGxU32("m_BlendMode", l.m_BlendMode);
    r.ReadGxU32("m_FilterMode", l.m_FilterMode);
    r.ReadGxU32("m_Selected", l.m_Selected);
    r.ReadGxU32("m_Expanded", l.m_Expanded);
    // Names are charged only after the reads are known to be clean. The eleven tracks below must
    // be read in exactly this order, and the chain stops at the first failure.
    if (!Clean(r) || !m.AddText(l.m_LayerName) || !m.AddText(l.m_EnumName)) return false;
    return ReadTrack(r, m, l.m_ImageTrack) && ReadTrack(r, m, l.m_PositionTrack) && ReadTrack(r, m, l.m_ScaleTrack) &&
           ReadTrack(r, m, l.m_RotationTrack) && ReadTrack(r, m, l.m_CenterTrack) &&
           ReadTrack(r, m, l.m_Scale2DTrack) && ReadTrack(r, m, l.m_AlphaTrack) && ReadTrack(r, m, l.m_VisibleTrack) &&
           ReadTrack(r, m, l.m_VertexOffsetTrack) && ReadTrack(r, m, l.m_VertexColorTrack) &&
           ReadTrack(r, m, l.m_UVOffsetTrack);
}

// The layer tree keeps the file's order. Read without recursion: a node's children follow its
// values, and after each stratum end the next code says whether a sibling follows or the chain
// is complete (and its parent's stratum end comes next).
bool ReadLayerTree(GxContentReaderBase& r, GxNcLoadMeter& m, GxSimpleTree& tree)
{
    if (!r.ReadTreeBegin("m_LayerTree")) return false;
    GxSimpleNode* parent = nullptr;
    GxSimpleNode* prev = nullptr;
    // A tree with no strata skips the loop and goes straight to its end.
    bool more = r.GetNextValueType() == VALTYPE_TreeStratumBegin;
    while (more) {
        auto* node = new GxNcLayerNode;
        // The new node goes after the previous sibling, else as the first child of the open
        // parent, else at the top. It is inserted before its values are read, so on a failed read
        // it is already in the tree.
        if (prev) {
            tree.InsertNext(prev, node, GXTREE_INSERT);
        } else if (parent) {
            tree.InsertChild(parent, node, GXTREE_INSERT);
        } else {
            tree.InsertTop(node, GXTREE_INSERT);
        }
        if (!r.ReadTreeStratumBegin()) return false;
        r.ReadGxStringStdW("m_LayerName", node->m_LayerName);
        r.ReadGxS32("m_LayerIndex", node->m_LayerIndex);
        if (!Clean(r) || !m.AddObject(sizeof(GxNcLayerNode)) || !m.AddText(node->m_LayerName)) return false;
        // Children follow: this node becomes the parent and prev is cleared, so the next node is
        // inserted as its first child.
        if (r.GetNextValueType() == VALTYPE_TreeStratumBegin) {
            parent = node;
            prev = nullptr;
            continue;
        }
        GxSimpleNode* done = node;
        // Closes finished strata until a sibling begins. Example A{B, C}, D: after B's end a begin
        // follows, so C goes after B; after C's end A's end follows, so the loop climbs to A, and
        // after A's end D's begin sets prev A and parent null.
        for (;;) {
            if (!r.ReadTreeStratumEnd()) return false;
            if (r.GetNextValueType() == VALTYPE_TreeStratumBegin) {
                prev = done;
                parent = done->m_pParent;
                break;
            }
            // A finished top-level node with nothing after it ends the tree; ReadTreeEnd then
            // consumes the tree end.
            if (!done->m_pParent) {
                more = false;
                break;
            }
            done = done->m_pParent;
        }
    }
    return r.ReadTreeEnd();
}

// A list of owned objects: each is counted as it is made, the list's pointers by its declared count.
template <typename Object, typename ReadOne>
bool ReadObjectList(GxContentReaderBase& r, GxNcLoadMeter& m, const char* name,
                    std::vector<std::unique_ptr<Object>>& list, ReadOne readOne)
{
    uint32_t count = 0;
    // sizeof(list[0]) is not evaluated, so it is valid on the still-empty vector. The pointers are
    // charged by the declared count first, then each object as it is made.
    if (!r.ReadListBegin(name, count) || !m.AddList(count, sizeof(list[0]))) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!m.AddObject(sizeof(Object))) return false;
        // The object is owned by the list before it is read, so a failed read leaves it there
        // rather than losing it.
        list.push_back(std::make_unique<Object>());
        if (!readOne(r, m, *list.back())) return false;
    }
    return m.AddSlack(list) && r.ReadListEnd();
}

bool ReadMotion(GxContentReaderBase& r, GxNcLoadMeter& meter, GxNcMotion& m)
{
    r.ReadGxStringStdW("m_MotionName", m.m_MotionName);
    r.ReadGxStringStdW("m_EnumName", m.m_EnumName);
    r.ReadGxU32("m_MotionID", m.m_MotionID);
    r.ReadGxS32("m_TotalDuration", m.m_TotalDuration);
    r.ReadGxS32("m_StartTime", m.m_StartTime);
    r.ReadGxS32("m_PlayTime", m.m_PlayTime);
    r.ReadGxS32("m_EndTime", m.m_EndTime);
    if (!Clean(r) || !meter.AddText(m.m_MotionName) || !meter.AddText(m.m_EnumName)) return false;
    if (!ReadObjectList(r, meter, "m_LayerList", m.m_LayerList, ReadLayer)) return false;
    if (!ReadTrack(r, meter, m.m_SoundTrack)) return false;
    for (auto& track : m.m_EventTracks)
        if (!ReadTrack(r, meter, track)) return false;
    if (!ReadLayerTree(r, meter, m.m_LayerTree)) return false;
    // Needs the whole layer list, which the file stores before the tree. During a reload it runs
    // inside LoadProjectFile's quiet scope.
    GxNcLinkLayerTree(m);
    return Clean(r);
}

bool ReadMotionGroup(GxContentReaderBase& r, GxNcLoadMeter& m, GxNcMotionGroup& g)
{
    r.ReadGxStringStdW("m_MotionGroupName", g.m_MotionGroupName);
    r.ReadGxStringStdW("m_EnumName", g.m_EnumName);
    r.ReadGxU32("m_MotionGroupID", g.m_MotionGroupID);
    if (!Clean(r) || !m.AddText(g.m_MotionGroupName) || !m.AddText(g.m_EnumName)) return false;
    return ReadObjectList(r, m, "m_MotionList", g.m_MotionList, ReadMotion);
}

}  // namespace

// ---- GxNcProject ----

void GxNcProject::ClearProject()
{
    m_ProjectName.clear();
    m_IssuableMotionID = 200000000;
    m_IssuableLayerID = 100000000;
    m_IssuableMotionGroupID = 400000000;
    m_IssuableActorID = 500000000;
    m_IssuableStageID = 600000000;
    m_IssuableReserveID0 = 700000000;
    m_IssuableReserveID1 = 800000000;
    m_IssuableReserveID2 = 900000000;
    m_IssuableReserveID3 = 1000000000;
    m_MotionGroupList.clear();
    m_StageList.clear();
    m_ImageSetFileNameList.clear();
}

// ---- GxNcProjectEx ----

GxNcProjectEx::~GxNcProjectEx()
{
    ReleaseAll();
    // When Release has already reached 0 the held list is empty and this returns at once.
    ReleaseImageSets();
}

uint32_t GxNcProjectEx::Release()
{
    // The base only counts. At 0 nothing is deleted here; the project is emptied, and its decoded
    // size leaves the held-motion budget through Drop.
    uint32_t count = GxObjectRefCountNotAutoDelete::Release();
    if (count == 0) {
        ReleaseImageSets();
        ClearProject();
        m_Charge.Drop();
        m_ProjectFolder.clear();
        m_ImageFolder.clear();
    }
    return count;
}

void GxNcProjectEx::ReleaseImageSets()
{
    if (m_HeldImageSets.empty()) return;
    GxNcCrammedImageSetFactory& factory = GxGetNcCrammedImageSetFactory();
    // One release per name, matching the single reference taken for each set the factory returned.
    for (const std::u16string& name : m_HeldImageSets) factory.ReleaseByName(name);
    m_HeldImageSets.clear();
}

bool GxNcProjectEx::ReadFromBuffer(const GxBinBuffer& buffer, GxNcLoadMeter* meter)
{
    uint32_t version = 0;
    // The first byte selects the text reader, anything else the binary one; the header version is
    // read but not checked.
    if (buffer.GetFirstByte() == 'T') {
        GxContentTextReader reader(buffer);
        return reader.ReadHeader("TNCPROJ", version) && Read(reader, meter);
    }
    GxContentBinaryReader reader(buffer);
    return reader.ReadHeader("BNCPROJ", version) && Read(reader, meter);
}

bool GxNcProjectEx::Read(GxContentReaderBase& r, GxNcLoadMeter* meter)
{
    // Starts empty so a second read cannot append. Without a caller's meter a local one is used,
    // which lives only for this call.
    ClearProject();
    GxNcLoadMeter unbounded;
    GxNcLoadMeter& m = meter ? *meter : unbounded;
    // A reader that already has errors fails before anything is read.
    if (!Clean(r)) return false;
    r.ReadGxStringStdW("m_ProjectName", m_ProjectName);
    r.ReadGxU32("m_IssuableMotionID", m_IssuableMotionID);
    r.ReadGxU32("m_IssuableLayerID", m_IssuableLayerID);
    r.ReadGxU32("m_IssuableMotionGroupID", m_IssuableMotionGroupID);
    r.ReadGxU32("m_IssuableActorID", m_IssuableActorID);
    r.ReadGxU32("m_IssuableStageID", m_IssuableStageID);
    r.ReadGxU32("m_IssuableReserveID0", m_IssuableReserveID0);
    r.ReadGxU32("m_IssuableReserveID1", m_IssuableReserveID1);
    r.ReadGxU32("m_IssuableReserveID2", m_IssuableReserveID2);
    r.ReadGxU32("m_IssuableReserveID3", m_IssuableReserveID3);
    if (!Clean(r) || !m.AddText(m_ProjectName)) return false;
    if (!ReadObjectList(r, m, "m_MotionGroupList", m_MotionGroupList, ReadMotionGroup)) return false;

    uint32_t count = 0;

    // Stages carry no values: the count alone makes them, so the bytes that remain do not bound
    // it usefully. No editor makes more than a few; a huge count is damage.
    if (!r.ReadListBegin("m_StageList", count)) return false;
    // Checked before any charge or resize. A count within the bound makes that many default
    // stages, e.g. 3 gives three empty GxNcStage.
    if (count > kGxBoundMotionStages) {
        GxPrintErrorLog(u"GxNcProjectEx::Read StageCount Too Large(%u)\n", count);
        return false;
    }
    if (!m.AddList(count, sizeof(GxNcStage))) return false;
    m_StageList.resize(count);
    if (!r.ReadListEnd()) return false;

    // Charged as a list of string objects, then each name's text as it is read.
    if (!r.ReadListBegin("m_ImageSetFileNameList", count) || !m.AddList(count, sizeof(std::u16string))) return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::u16string name;
        if (!r.ReadGxStringStdW("m_FileName", name) || !m.AddText(name)) return false;
        m_ImageSetFileNameList.push_back(std::move(name));
    }
    if (!m.AddSlack(m_ImageSetFileNameList)) return false;
    if (!r.ReadListEnd()) return false;
    return Clean(r);
}

bool GxNcProjectEx::LoadProjectFile(std::u16string_view name, std::u16string_view imageFolder, bool loadTextures)
{
    // With the count at 1, this takes it to 0, emptying the project and giving back held sets; the
    // AddRef below brings it back to 1 whether the read succeeds or not.
    Release();
    // An empty folder stays empty (the game folder), rather than becoming the root "/".
    m_ProjectFolder = GxToLower(GxAddPathSeparator(GxGetDirectory(name)));
    m_ImageFolder = GxToLower(GxAddPathSeparator(imageFolder));

    // The name's extension is replaced by .gnc, and that name is both the file read and the key of
    // the warned set.
    std::u16string fileName = GxChangeExtension(name, u".gnc");
    const bool warned = WasWarned(fileName);
    // Lasts for the rest of this call, so the layer-tree linking done during the read is quiet on
    // a reload.
    const QuietLinks quiet(warned);
    const GxNcReadResult read = GxNcReadUnderBudget(
        m_Charge, u"GxNcProjectEx::LoadProjectFile", fileName, GxFileKind::MotionProject, false,
        [this](const GxBinBuffer& buffer, GxNcLoadMeter& meter) { return ReadFromBuffer(buffer, &meter); });
    // Only a Broken result is logged here; other failures just return false after the project is
    // emptied.
    if (read == GxNcReadResult::Broken) GxPrintErrorLog(u"GxNcProjectEx::LoadProjectFile Broken File(%s)\n", fileName);
    const bool ok = read == GxNcReadResult::Read;
    AddRef();
    if (!ok) {
        ClearProject();
        return false;
    }

    GxNcCrammedImageSetFactory& factory = GxGetNcCrammedImageSetFactory();
    for (std::u16string& setName : m_ImageSetFileNameList) {
        // Names are rewritten in place to full names, e.g. image folder "img/" and "a.gis" give
        // "img/a.gis", the same form the linking below looks up.
        setName = m_ImageFolder + setName;
        if (factory.GetCrammedImageSet(setName, loadTextures)) m_HeldImageSets.push_back(setName);
    }
    // Runs after the sets are fetched so factory.Find can see them; warnings go only with the
    // first load of this file.
    LinkProjectReferences(!warned);
    if (!warned) {
        ReportMotionCycle(fileName);
        MarkWarned(fileName);
    }
    return true;
}

// Takes the same lock as WasWarned and MarkWarned.
void GxNcForgetProjectWarnings()
{
    const std::lock_guard<std::mutex> lock(g_WarnedMutex);
    g_WarnedProjects.clear();
}

// Relies on m_pMotion set by LinkProjectReferences. A key counts as a motion reference only when
// it has a group name and no image-set name. The walk stops after the first cycle, so at most one
// line is logged.
void GxNcProjectEx::ReportMotionCycle(std::u16string_view fileName) const
{
    // Depth first over the motions, each followed once through the distinct motions its layers
    // nest, without recursion: a motion reached again while it is still being followed closes a
    // cycle.
    enum : uint8_t { kNew, kOpen, kDone };
    struct Visit
    {
        const GxNcMotion* motion;
        size_t layer = 0, key = 0;
    };
    std::unordered_map<const GxNcMotion*, uint8_t> state;
    for (const auto& group : m_MotionGroupList) {
        for (const auto& start : group->m_MotionList) {
            // Indexing inserts unseen motions as kNew (0).
            if (state[start.get()] != kNew) continue;
            std::vector<Visit> stack{{start.get()}};
            state[start.get()] = kOpen;
            while (!stack.empty()) {
                // v is used only before the push_back below, which may move the stack's storage.
                // The layer and key cursors let a motion resume where it stopped after a nested
                // motion is done.
                Visit& v = stack.back();
                const GxNcMotion* next = nullptr;
                while (!next && v.layer < v.motion->m_LayerList.size()) {
                    const GxNcLayer* layer = v.motion->m_LayerList[v.layer].get();
                    if (!layer || v.key >= layer->m_ImageTrack.size()) {
                        ++v.layer;
                        v.key = 0;
                        continue;
                    }
                    const GxNcImageKey& key = layer->m_ImageTrack[v.key++];
                    if (key.m_ImageSetName.empty() && !key.m_MotionGroupName.empty()) next = key.m_pMotion;
                }
                if (!next) {
                    state[v.motion] = kDone;
                    stack.pop_back();
                    continue;
                }
                uint8_t& seen = state[next];
                // kOpen means the motion is still on the stack. Example: A names B and B names A;
                // while B is scanned, A is open, so the line reports A through B.
                if (seen == kOpen) {
                    GxPrintErrorLog(u"Warning/GxNcProjectEx::LoadProjectFile motion %s names itself(through %s): shown, "
                                    u"it nests itself %d deep(%s)\n",
                                    next->m_MotionName, v.motion->m_MotionName, int32_t(kGxNcShownNestingDepth),
                                    std::u16string(fileName));
                    return;
                }
                // kDone motions are skipped; they were fully followed before.
                if (seen == kNew) {
                    seen = kOpen;
                    stack.push_back({next});
                }
            }
        }
    }
}

void GxNcProjectEx::LinkProjectReferences(bool warn)
{
    GxNcCrammedImageSetFactory& factory = GxGetNcCrammedImageSetFactory();
    for (const auto& group : m_MotionGroupList) {
        for (const auto& motion : group->m_MotionList) {
            for (const auto& layer : motion->m_LayerList) {
                for (GxNcImageKey& key : layer->m_ImageTrack) {
                    // Both links are reset on every key, so relinking clears pointers to images or
                    // motions that are no longer found.
                    key.m_pOriginImage = nullptr;
                    // Needs both names; a key with only one of them stays unlinked and is not
                    // reported.
                    if (!key.m_ImageSetName.empty() && !key.m_ImageFileName.empty()) {
                        GxNcCrammedImageSet* set = factory.Find(m_ImageFolder + key.m_ImageSetName);
                        if (set) key.m_pOriginImage = set->FindOriginImage(key.m_ImageFileName);
                        if (!key.m_pOriginImage && warn) {
                            GxPrintSlightErrorLog(
                                u"画像が存在しません MotionGroup:%s Motion:%s Layer:%s Time:%d -> ImageSet:%s File:%s\n",
                                group->m_MotionGroupName, motion->m_MotionName, layer->m_LayerName, key.m_Time,
                                key.m_ImageSetName, key.m_ImageFileName);
                        }
                    }
                    key.m_pMotion = nullptr;
                    if (!key.m_MotionGroupName.empty()) {
                        // Looked up only within this project, by exact group and motion name.
                        key.m_pMotion = GxNcFindMotionByName(this, key.m_MotionGroupName, key.m_MotionName);
                        if (!key.m_pMotion && warn) {
                            GxPrintSlightErrorLog(u"KeyFrameが存在しないモーションを参照しています MotionGroup:%s "
                                                  u"Motion:%s Layer:%s Time:%d -> MotionGroup:%s Motion:%s\n",
                                                  group->m_MotionGroupName, motion->m_MotionName, layer->m_LayerName,
                                                  key.m_Time, key.m_MotionGroupName, key.m_MotionName);
                        }
                    }
                }
            }
        }
    }
}

// ---- lookups ----

GxNcMotionGroup* GxNcFindMotionGroup(const GxNcProject* project, std::u16string_view groupName)
{
    if (!project) return nullptr;
    for (const auto& group : project->m_MotionGroupList)
        if (group->m_MotionGroupName == groupName) return group.get();
    return nullptr;
}

GxNcMotion* GxNcFindMotion(const GxNcMotionGroup* group, std::u16string_view motionName)
{
    if (!group) return nullptr;
    for (const auto& motion : group->m_MotionList)
        if (motion->m_MotionName == motionName) return motion.get();
    return nullptr;
}

GxNcMotion* GxNcFindMotionByName(const GxNcProject* project, std::u16string_view groupName,
                                 std::u16string_view motionName)
{
    // A missing group gives a null group, and GxNcFindMotion returns null for it.
    return GxNcFindMotion(GxNcFindMotionGroup(project, groupName), motionName);
}

int32_t GxNcFindLayerIndexByName(std::u16string_view name, const GxNcMotion* motion, GxNcLayer** layer)
{
    // Cleared first so the caller sees null whenever -1 is returned.
    if (layer) *layer = nullptr;
    if (!motion) return -1;
    for (size_t i = 0; i < motion->m_LayerList.size(); ++i) {
        if (motion->m_LayerList[i]->m_LayerName == name) {
            if (layer) *layer = motion->m_LayerList[i].get();
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void GxNcLinkLayerTree(GxNcMotion& motion)
{
    // Depth first (node, its children, its next sibling), walking the links without recursion.
    GxNcLayerNode* node = motion.GetTreeTop();
    while (node) {
        node->m_LayerIndex = GxNcFindLayerIndexByName(node->m_LayerName, &motion, &node->m_pLayer);
        // Logged only when the thread is not inside a quiet reload; the node keeps index -1 and a
        // null layer.
        if (node->m_LayerIndex < 0 && !t_QuietLinks) GxPrintErrorLog(u"LayerNotFound:%s\n", node->m_LayerName);
        if (node->Child()) {
            node = node->Child();
            continue;
        }
        while (node && !node->Next()) node = node->Parent();
        // Reached after the climb above. A node with a next sibling moves there; a null node means
        // the climb passed the top and the walk ends. Example with A{B}, C: after B the climb
        // stops at A and moves to C; after C it passes the top.
        if (node) node = node->Next();
    }
}
