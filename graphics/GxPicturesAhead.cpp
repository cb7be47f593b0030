#include "graphics/GxPicturesAhead.h"

#include <algorithm>
#include <utility>

#include "core/GxBinBuffer.h"
#include "core/GxBounds.h"
#include "core/GxFile.h"
#include "core/GxWork.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxTextureFlex.h"
#include "graphics/GxTextureRefusals.h"
#include "platform/picture/GxPicture.h"

namespace {

struct Ahead
{
    std::vector<std::u16string> files;  // the list being decoded
    size_t next = 0;                    // its next file to decode
    // The next file's bytes and header, read and probed when a call found no room for its decode.
    GxBinBuffer nextBytes;
    GxPictureInfo nextInfo;
    bool nextRead = false;
    std::vector<std::pair<std::u16string, GxPixelImage>> pictures;
    // What the textures of the pictures kept will ask of the budget.
    uint64_t textureBytes = 0;
};

// The main thread's: commands run there.
Ahead& State()
{
    static Ahead ahead;
    return ahead;
}

// Whether the budget has room for the texture a layer makes of the picture (its largest
// charge), on top of the pictures kept: a picture decoded ahead costs its pixels as well as its
// texture, so one the budget would refuse is left to its load, which is refused before it
// decodes anything.
bool BudgetHasRoom(const Ahead& a, const GxPictureInfo& info)
{
    GxDevice* device = GxGraphics::GetDevice();
    if (!device) return true;
    const uint64_t held = device->GetTextureBytes(), budget = device->GetTextureBudget();
    const uint64_t asks = GxTextureFlex::BudgetBytes(info.width, info.height, GXFMT_UNKNOWN);
    return held <= budget && a.textureBytes <= budget - held && asks <= budget - held - a.textureBytes;
}

// The file's bytes and header, read quietly: false for a file left to its load, which says what
// it says of it (none, one the texture budget refused or will refuse, one past the picture
// file's bound, one whose header does not read).
bool ReadAhead(const Ahead& a, const std::u16string& file, GxBinBuffer& bytes, GxPictureInfo& info)
{
    if (file.empty() || GxTextureStillRefused(file)) return false;
    GxFileHandle handle;
    if (!GxFileOpen(handle, file)) return false;
    const bool fits = GxFileSizeRefusal(GxFileKind::Picture, handle.GetFullSize()).empty();
    GxFileClose(handle);
    return fits && GxFileLoadToBinBuffer(bytes, file, true, true, GxFileKind::Picture) &&
           GxPictureProbe(bytes.GetBuffer(), bytes.GetSize(), &info, nullptr) && BudgetHasRoom(a, info);
}

}  // namespace

GxPicturesAhead GxDecodePicturesAhead(const std::vector<std::u16string>& files)
{
    Ahead& a = State();
    if (a.files != files) {
        GxDropPicturesAhead();
        a.files = files;
    }
    const uint64_t start = GxGetWork();
    // The pacing below is this work's bound.
    const GxWorkPaced paced;
    for (bool first = true; a.next < a.files.size(); ++a.next) {
        const std::u16string& file = a.files[a.next];
        if (!a.nextRead && !ReadAhead(a, file, a.nextBytes, a.nextInfo)) {
            a.nextBytes.Clear();
            continue;
        }
        a.nextRead = true;
        // One decode a call at least; a later one only when its pixels fit in the share.
        const uint64_t cost = uint64_t{a.nextInfo.width} * a.nextInfo.height * kGxWorkPerPixelDecoded;
        if (!first && GxGetWork() - start + cost > kGxBoundComposeWorkPerFrame) return GxPicturesAhead::Pending;
        first = false;
        // The budget asked again: textures made while this file waited may have taken its room.
        GxPixelImage picture;
        if (BudgetHasRoom(a, a.nextInfo) &&
            GxPictureDecode(a.nextBytes.GetBuffer(), a.nextBytes.GetSize(), kGxBoundPictureSide, &picture, nullptr,
                            nullptr)) {
            a.textureBytes += GxTextureFlex::BudgetBytes(picture.width, picture.height, GXFMT_UNKNOWN);
            a.pictures.emplace_back(file, std::move(picture));
        }
        a.nextBytes.Clear();
        a.nextRead = false;
        if (GxIsWorkAbandoned()) {
            GxDropPicturesAhead();
            return GxPicturesAhead::Pending;
        }
    }
    return GxPicturesAhead::Ready;
}

bool GxTakePictureAhead(std::u16string_view file, GxPixelImage& picture)
{
    auto& pictures = State().pictures;
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
        if (it->first != file) continue;
        picture = std::move(it->second);
        pictures.erase(it);
        // Its load asks the budget for itself now.
        uint64_t& kept = State().textureBytes;
        kept -= std::min(kept, GxTextureFlex::BudgetBytes(picture.width, picture.height, GXFMT_UNKNOWN));
        return true;
    }
    return false;
}

void GxDropPicturesAhead()
{
    Ahead& a = State();
    a.files.clear();
    a.next = 0;
    a.nextBytes.Clear();
    a.nextRead = false;
    a.pictures.clear();
    a.textureBytes = 0;
}
