// Sharing of motion projects (".gnc") and image sets (".gis") by name: the reference-counted
// object base, the two global factories, and the pools that keep image sets and the effect
// motions of the effect table loaded for a whole run.
//
// Every project and image set loaded counts in one budget (GxNcHeldBudget) for as long as it is
// held, as what its decoded form takes: a load that would pass it is refused with one line (once
// per file until it loads) and the caller sees a file that did not load. A load needs room for
// its file while it reads it and for what it builds: a file whose size (with the least its form
// decodes to) passes the room left is refused before it is read, and the reading stops as soon
// as what it built (lists by their declared counts) passes the room.
//
// Everything here runs on the main thread and takes no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/GxHeldBudget.h"

class GxNcProjectEx;
class GxNcCrammedImageSet;
class GxNcMotion;

// Counts references but never deletes itself: an object whose count reaches 0 is emptied by
// its own Release and stays allocated until the factory that holds it deletes it.
class GxObjectRefCountNotAutoDelete
{
public:
    GxObjectRefCountNotAutoDelete() = default;
    // Derived classes call ReleaseAll in their own destructors: here their Release is no
    // longer reachable.
    virtual ~GxObjectRefCountNotAutoDelete() { ReleaseAll(); }
    GxObjectRefCountNotAutoDelete(const GxObjectRefCountNotAutoDelete&) = delete;
    GxObjectRefCountNotAutoDelete& operator=(const GxObjectRefCountNotAutoDelete&) = delete;

    virtual void AddRef() { ++m_RefCount; }
    virtual uint32_t GetRefCount() const { return m_RefCount; }
    // One reference less (none below 0); the count afterwards.
    virtual uint32_t Release()
    {
        if (m_RefCount > 0) --m_RefCount;
        return m_RefCount;
    }
    virtual void ReleaseAll()
    {
        while (m_RefCount != 0) Release();
    }

protected:
    uint32_t m_RefCount = 0;
};

// Every motion project and image set held at once (kGxBoundMotionHeldBytes).
GxHeldBudget& GxNcHeldBudget();

// What a project or image set being read takes in memory, counted as it is built: each object
// by its size and a heap block, texts by their heap blocks, lists by their declared counts
// before their elements are read. Past the room it was given, Add fails and the reading stops.
class GxNcLoadMeter
{
public:
    explicit GxNcLoadMeter(uint64_t room = UINT64_MAX) : m_Room(room) {}
    // False once the sum passes the room (and from then on).
    bool Add(uint64_t bytes)
    {
        m_Used = bytes > UINT64_MAX - m_Used ? UINT64_MAX : m_Used + bytes;
        return !IsOver();
    }
    // One object allocated on its own (a layer, a motion, a tree node).
    bool AddObject(uint64_t size) { return Add(size + kHeapBlock); }
    // The heap block of a text too long to be kept inside its string.
    bool AddText(const std::u16string& text)
    {
        return Add(text.capacity() > kLocalUnits ? (text.capacity() + 1) * sizeof(char16_t) + kHeapBlock : 0);
    }
    // A list of `count` elements of `size` bytes, as its header declares it (before a count
    // that may be damage sizes anything).
    bool AddList(uint32_t count, uint64_t size) { return Add(uint64_t(count) * size + (count ? kHeapBlock : 0)); }
    // Once the list is read: the room its growth left beyond its elements.
    template <typename Vector>
    bool AddSlack(const Vector& list)
    {
        return Add(uint64_t(list.capacity() - list.size()) * sizeof(typename Vector::value_type));
    }
    bool IsOver() const { return m_Used > m_Room; }
    uint64_t GetUsed() const { return m_Used; }

private:
    // What the allocator keeps beside each block; the units a string holds without one.
    static constexpr uint64_t kHeapBlock = 16;
    static constexpr size_t kLocalUnits = 15 / sizeof(char16_t);

    uint64_t m_Room;
    uint64_t m_Used = 0;
};

// What reading one ".gnc" or ".gis" file under the budget came to.
enum class GxNcReadResult
{
    Read,      // decoded, and its bytes held by the charge
    NotLoaded, // missing, or refused by its size (the file layer said why, unless quiet)
    Refused,   // no room in the budget (said once per file until it loads)
    Broken,    // the decoder refused it: the caller says so
};
class GxBinBuffer;
enum class GxFileKind : uint8_t;
// Reads the whole file and decodes it with decode (given the bytes and the meter with the room
// the budget has), then holds what it decoded in charge. The file counts while it is read, so a
// file that cannot fit is refused before it is read.
using GxNcDecode = std::function<bool(const GxBinBuffer& bytes, GxNcLoadMeter& meter)>;
GxNcReadResult GxNcReadUnderBudget(GxHeldCharge& charge, const char16_t* who, std::u16string_view fileName,
                                   GxFileKind kind, bool quiet, const GxNcDecode& decode);

// Motion projects by lower-cased name.
class GxNcProjectFactory
{
public:
    GxNcProjectFactory();
    virtual ~GxNcProjectFactory();
    GxNcProjectFactory(const GxNcProjectFactory&) = delete;
    GxNcProjectFactory& operator=(const GxNcProjectFactory&) = delete;

    // The held project with one more reference, or the project loaded from the file (count 1);
    // null when the load fails, and nothing is kept, so a later Get reads the file again.
    virtual GxNcProjectEx* Get(std::u16string_view name, std::u16string_view imageFolder, bool loadTextures);
    // No load, no reference.
    virtual GxNcProjectEx* Find(std::u16string_view name);
    virtual void Release(GxNcProjectEx* project);
    virtual void ReleaseByName(std::u16string_view name);
    // Empties and deletes every project, whatever its count.
    virtual void ReleaseAll();
    // One warning per project still held.
    virtual void ReportUnreleased();

    size_t GetCount() const { return m_Map.size(); }
    // Whether the project's last load was refused by the budget (which said so in the log):
    // the caller shows it as missing without a line of its own.
    static bool IsRefusedByBudget(std::u16string_view name);

private:
    void ReleaseEntry(std::map<std::u16string, GxNcProjectEx*>::iterator it);

    std::map<std::u16string, GxNcProjectEx*> m_Map;
};

// Image sets by lower-cased file name (".gis").
class GxNcCrammedImageSetFactory
{
public:
    GxNcCrammedImageSetFactory();
    virtual ~GxNcCrammedImageSetFactory();
    GxNcCrammedImageSetFactory(const GxNcCrammedImageSetFactory&) = delete;
    GxNcCrammedImageSetFactory& operator=(const GxNcCrammedImageSetFactory&) = delete;

    // The held set with one more reference, or the set loaded from the file (count 1) with its
    // page textures when loadTextures is set; otherwise the set waits on the pending-texture
    // list. Null when the file cannot be read.
    virtual GxNcCrammedImageSet* GetCrammedImageSet(std::u16string_view name, bool loadTextures);
    virtual GxNcCrammedImageSet* Find(std::u16string_view name);
    virtual void Release(GxNcCrammedImageSet* set);
    virtual void ReleaseByName(std::u16string_view name);
    virtual void ReleaseAll();
    virtual void ReportUnreleased();

    // Loads every page texture of the set (missing pictures are reported and left without a
    // texture); always true.
    bool LoadAttachedTexture(GxNcCrammedImageSet* set);

    size_t GetCount() const { return m_Map.size(); }
    // Sets loaded without their page textures, in load order.
    const std::vector<GxNcCrammedImageSet*>& GetPendingTextureList() const { return m_PendingTextures; }

private:
    void ReleaseEntry(std::map<std::u16string, GxNcCrammedImageSet*>::iterator it);

    std::map<std::u16string, GxNcCrammedImageSet*> m_Map;
    std::vector<GxNcCrammedImageSet*> m_PendingTextures;
};

// The global factories. The project factory makes sure the image-set factory outlives it,
// since projects release their image sets when they are deleted.
GxNcProjectFactory& GxGetNcProjectFactory();
GxNcCrammedImageSetFactory& GxGetNcCrammedImageSetFactory();

// Image sets that screens and widgets share, keyed by the name exactly as given; each entry
// holds one factory reference.
namespace GxNcImageSetPool {
// True when held already (no second reference) or loaded now (with page textures).
bool Add(const std::u16string& name);
// Gives the entry's reference back; false (logged) for a name that is not held.
bool Release(const std::u16string& name);
// The held set or null; loads nothing, adds no reference.
GxNcCrammedImageSet* Find(const std::u16string& name);
void ReleaseAll();
size_t GetCount();
}  // namespace GxNcImageSetPool

struct GxNcEffectEntry
{
    GxNcProjectEx* m_pProject = nullptr;  // one project-factory reference
    GxNcMotion* m_pMotion = nullptr;
};

// One row of the effect table as the effect pool reads it; the names refer into the table.
struct GxNcEffectRow
{
    const std::u16string& GNCName;  // motion project file
    const std::u16string& MotionGroup;
    const std::u16string& Motion;
    const std::u16string& Name;     // the script's name of the effect
};

// The effect table as the pool reaches it. The table is the game's: it fills this when it is
// created, and until then the pool reads no rows, as it would from an empty table.
struct GxNcEffectRowLookup
{
    int32_t (*rowCapacity)() = nullptr;
    GxNcEffectRow (*row)(int32_t index) = nullptr;  // index below rowCapacity()
};
void GxNcSetEffectRowLookup(const GxNcEffectRowLookup& lookup);

// The effect motions of the effect table, keyed by effect name.
namespace GxNcEffectPool {
// Loads the project and motion of every complete row of the effect table; true when no row
// failed. Every row is tried.
bool LoadAllEffect(const std::u16string& projectFolder, const std::u16string& imageFolder);
void ReleaseAll();
// The entry held under the effect name, or null.
const GxNcEffectEntry* Find(const std::u16string& name);
size_t GetCount();
}  // namespace GxNcEffectPool
