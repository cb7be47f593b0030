#include "graphics/GxPicturesAhead.h"

#include <algorithm>
#include <utility>

#include "core/GxBinBuffer.h"
#include "core/GxBounds.h"
#include "core/GxFile.h"
#include "core/GxWork.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxTexture.h"
#include "graphics/GxTextureFlex.h"
#include "graphics/GxTextureMultiBlend.h"
#include "graphics/GxTextureRefusals.h"
#include "platform/picture/GxPicture.h"

namespace {

enum class Stage
{
    Waiting,  // not decoded yet
    Decoded,  // its picture (or its blend, made or failed) is kept
    Left,     // left to its load
    Taken,    // its load took the picture
};

struct Entry
{
    std::u16string file;
    GxPictureUse use = GxPictureUse::Texture;
    Stage stage = Stage::Waiting;
    GxPixelImage picture;
    uint64_t charge = 0;  // what its texture or surface will ask of the budget
    // A stand's blend: the layer it is for and its parts; its texture (on the budget from its
    // start) outlives the blend that fills it.
    bool isBlend = false;
    const void* layer = nullptr;
    std::vector<std::u16string> parts;
    std::unique_ptr<GxTexture> texture;
    std::unique_ptr<GxTextureMultiBlend> blend;
};

struct Ahead
{
    const void* owner = nullptr;  // the worker whose statement gathers the list
    uint64_t run = 0;             // the statement run of the last call
    int32_t runs = 0;             // the runs of the statement so far
    bool ready = false;           // decided by the run's first call
    uint64_t shareStart = 0;      // the work when the run began
    bool decodedInRun = false;    // the run's unconditional decode is spent
    std::vector<Entry> entries;   // the statement's list, in the order asked
    size_t next = 0;              // its next entry to decode
    // The next entry's bytes and header, read and probed when a call found no room for its decode.
    GxBinBuffer nextBytes;
    GxPictureInfo nextInfo;
    bool nextRead = false;
    uint64_t keptBytes = 0;     // what the kept pictures will ask of the budget
    uint64_t leavingBytes = 0;  // what the commands' loads let go first (the largest asked)
};

// The main thread's: commands run there.
Ahead& State()
{
    static Ahead ahead;
    return ahead;
}

uint64_t Charge(GxPictureUse use, uint32_t width, uint32_t height)
{
    if (use == GxPictureUse::Surface) return uint64_t{width} * height * 4;
    return GxTextureFlex::BudgetBytes(width, height, GXFMT_UNKNOWN);
}

// Whether the budget has room for what its load makes of the picture, on top of the pictures
// kept, with what the commands replace counted as gone: a picture decoded ahead costs its pixels
// as well as its texture, so one the budget would refuse is left to its load, which is refused
// before it decodes anything.
bool BudgetHasRoom(const Ahead& a, uint64_t asks)
{
    GxDevice* device = GxGraphics::GetDevice();
    if (!device) return true;
    const uint64_t held = device->GetTextureBytes() - std::min(device->GetTextureBytes(), a.leavingBytes);
    const uint64_t budget = device->GetTextureBudget();
    return held <= budget && a.keptBytes <= budget - held && asks <= budget - held - a.keptBytes;
}

// The file's bytes and header, read quietly: false for a file left to its load, which says what
// it says of it (none, one the texture budget refused or will refuse, one past the picture
// file's bound, one whose header does not read).
bool ReadAhead(const Ahead& a, const Entry& e, GxBinBuffer& bytes, GxPictureInfo& info)
{
    if (e.file.empty() || GxTextureStillRefused(e.file)) return false;
    GxFileHandle handle;
    if (!GxFileOpen(handle, e.file)) return false;
    const bool fits = GxFileSizeRefusal(GxFileKind::Picture, handle.GetFullSize()).empty();
    GxFileClose(handle);
    return fits && GxFileLoadToBinBuffer(bytes, e.file, true, true, GxFileKind::Picture) &&
           GxPictureProbe(bytes.GetBuffer(), bytes.GetSize(), &info, nullptr) &&
           BudgetHasRoom(a, Charge(e.use, info.width, info.height));
}

// Whether the run's share leaves room for a step of the blend: one step a run at least; a part's
// decode (which cannot be split) only when one as costly as the blend's last fits in the share.
bool BlendStepFits(const Ahead& a, const GxTextureMultiBlend* blend)
{
    if (!a.decodedInRun) return true;
    const uint64_t done = GxGetWork() - a.shareStart;
    if (done >= kGxBoundComposeWorkPerFrame) return false;
    return !blend || !blend->NextStepDecodes() || done + blend->GetLastDecodeWork() <= kGxBoundComposeWorkPerFrame;
}

// Composes the blend entry for what is left of the run's share; false while it goes on.
bool BlendShare(Ahead& a, Entry& e)
{
    if (!BlendStepFits(a, e.blend.get())) return false;
    if (!e.blend) {
        e.texture = std::make_unique<GxTexture>();
        e.blend = std::make_unique<GxTextureMultiBlend>();
        e.blend->Begin(*e.texture, e.parts.front(), e.parts, GXFMT_UNKNOWN, 1);
    }
    while (e.blend->GetState() == GxTextureMultiBlend::State::Going) {
        if (!BlendStepFits(a, e.blend.get())) return false;
        a.decodedInRun = true;
        e.blend->Step();
        if (GxIsWorkAbandoned()) return false;
    }
    // Made or failed (said by the blend), it is kept for its command.
    if (e.blend->GetState() != GxTextureMultiBlend::State::Done) e.texture.reset();
    e.blend.reset();
    e.stage = Stage::Decoded;
    return true;
}

// Decodes the list's waiting entries for what is left of the run's share.
void DecodeShare(Ahead& a)
{
    // The pacing below is this work's bound.
    const GxWorkPaced paced;
    for (; a.next < a.entries.size(); ++a.next) {
        Entry& e = a.entries[a.next];
        if (e.stage != Stage::Waiting) continue;
        if (e.isBlend) {
            if (!BlendShare(a, e)) return;
            continue;
        }
        if (!a.nextRead && !ReadAhead(a, e, a.nextBytes, a.nextInfo)) {
            a.nextBytes.Clear();
            e.stage = Stage::Left;
            continue;
        }
        a.nextRead = true;
        // One decode a run at least; a later one only when its pixels fit in the share.
        const uint64_t cost = uint64_t{a.nextInfo.width} * a.nextInfo.height * kGxWorkPerPixelDecoded;
        if (a.decodedInRun && GxGetWork() - a.shareStart + cost > kGxBoundComposeWorkPerFrame) return;
        a.decodedInRun = true;
        // The budget asked again: textures made while this file waited may have taken its room.
        const uint64_t charge = Charge(e.use, a.nextInfo.width, a.nextInfo.height);
        e.stage = Stage::Left;
        if (BudgetHasRoom(a, charge) && GxPictureDecode(a.nextBytes.GetBuffer(), a.nextBytes.GetSize(),
                                                        kGxBoundPictureSide, &e.picture, nullptr, nullptr)) {
            e.charge = Charge(e.use, e.picture.width, e.picture.height);
            a.keptBytes += e.charge;
            e.stage = Stage::Decoded;
        }
        a.nextBytes.Clear();
        a.nextRead = false;
        if (GxIsWorkAbandoned()) return;
    }
}

Entry* FindBlend(Ahead& a, const void* layer, const std::vector<std::u16string>& files)
{
    for (Entry& e : a.entries)
        if (e.isBlend && e.layer == layer && e.parts == files) return &e;
    return nullptr;
}

}  // namespace

void GxDropPicturesAheadOf(const void* owner)
{
    if (State().owner == owner) GxDropPicturesAhead();
}

GxPicturesAhead GxDecodePicturesAhead(const GxPicturesAsk& ask, const void* owner)
{
    Ahead& a = State();
    if (a.owner != owner) {
        GxDropPicturesAhead();
        a.owner = owner;
    }
    const uint64_t run = GxGetStatementRun();
    const bool firstCall = a.runs == 0 || a.run != run;
    if (firstCall) {
        a.run = run;
        ++a.runs;
        a.shareStart = GxGetWork();
        a.decodedInRun = false;
    }
    a.leavingBytes = std::max(a.leavingBytes, ask.leavingBytes);
    // A ready run takes no new file: its commands before this one have run.
    if (!a.ready || firstCall) {
        for (const GxPicturesAsk::Picture& p : ask.pictures) {
            const auto same = [&p](const Entry& e) { return !e.isBlend && e.file == p.file && e.use == p.use; };
            if (std::find_if(a.entries.begin(), a.entries.end(), same) != a.entries.end()) continue;
            if (a.entries.size() >= kGxBoundStatementPictures) return GxPicturesAhead::TooMany;
            Entry& e = a.entries.emplace_back();
            e.file = p.file;
            e.use = p.use;
        }
        for (const GxPicturesAsk::Blend& b : ask.blends) {
            if (b.files.empty() || FindBlend(a, b.layer, b.files)) continue;
            if (a.entries.size() >= kGxBoundStatementPictures) return GxPicturesAhead::TooMany;
            Entry& e = a.entries.emplace_back();
            e.isBlend = true;
            e.layer = b.layer;
            e.parts = b.files;
        }
    }
    DecodeShare(a);
    if (GxIsWorkAbandoned()) {
        GxDropPicturesAhead();
        return GxPicturesAhead::Pending;
    }
    if (firstCall) {
        // The first run gathers every command's list; a later one is ready once all are decoded.
        a.ready = a.runs > 1 && a.next == a.entries.size();
        if (a.ready) GxCloseStatementFrameCredit();
    }
    return a.ready ? GxPicturesAhead::Ready : GxPicturesAhead::Pending;
}

bool GxTakePictureAhead(std::u16string_view file, GxPixelImage& picture)
{
    Ahead& a = State();
    for (Entry& e : a.entries) {
        if (e.isBlend || e.stage != Stage::Decoded || e.file != file) continue;
        picture = std::move(e.picture);
        e.picture = GxPixelImage();
        e.stage = Stage::Taken;
        // Its load asks the budget for itself now.
        a.keptBytes -= std::min(a.keptBytes, e.charge);
        return true;
    }
    return false;
}

bool GxTakeBlendAhead(const void* layer, const std::vector<std::u16string>& files, std::unique_ptr<GxTexture>& texture)
{
    Entry* e = FindBlend(State(), layer, files);
    if (!e || e->stage != Stage::Decoded) return false;
    texture = std::move(e->texture);
    e->stage = Stage::Taken;
    return true;
}

void GxDropPicturesAhead()
{
    Ahead& a = State();
    a.owner = nullptr;
    a.runs = 0;
    a.ready = false;
    a.decodedInRun = false;
    a.entries.clear();
    a.next = 0;
    a.nextBytes.Clear();
    a.nextRead = false;
    a.keptBytes = 0;
    a.leavingBytes = 0;
}
