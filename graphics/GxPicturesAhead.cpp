#include "graphics/GxPicturesAhead.h"

#include <utility>

#include "core/GxBinBuffer.h"
#include "core/GxBounds.h"
#include "core/GxFile.h"
#include "core/GxWork.h"
#include "graphics/GxImageLoader.h"
#include "graphics/GxTextureRefusals.h"
#include "platform/picture/GxPicture.h"

namespace {

struct Ahead
{
    std::vector<std::u16string> files;  // the list being decoded
    size_t next = 0;                    // its next file to decode
    std::vector<std::pair<std::u16string, GxPixelImage>> pictures;
};

// The main thread's: commands run there.
Ahead& State()
{
    static Ahead ahead;
    return ahead;
}

// What decoding the file would charge, by its header: its pixels. 0 for a file left to its load,
// which says what it says of it (none, one the texture budget refused, one past the picture
// file's bound, one whose header does not read).
uint64_t DecodeCost(const std::u16string& file)
{
    if (file.empty() || GxTextureStillRefused(file)) return 0;
    GxFileHandle handle;
    if (!GxFileOpen(handle, file)) return 0;
    const bool fits = GxFileSizeRefusal(GxFileKind::Picture, handle.GetFullSize()).empty();
    GxFileClose(handle);
    GxImageInfo info;
    if (!fits || !GetInfoFromFile(file, &info)) return 0;
    return uint64_t{info.width} * info.height * kGxWorkPerPixelDecoded;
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
        const uint64_t cost = DecodeCost(file);
        if (cost == 0) continue;
        // One decode a call at least; a later one only when it fits in the share.
        if (!first && GxGetWork() - start + cost > kGxBoundComposeWorkPerFrame) return GxPicturesAhead::Pending;
        first = false;
        GxBinBuffer bytes;
        GxPixelImage picture;
        if (GxFileLoadToBinBuffer(bytes, file, true, false, GxFileKind::Picture) &&
            GxPictureDecode(bytes.GetBuffer(), bytes.GetSize(), kGxBoundPictureSide, &picture, nullptr, nullptr))
            a.pictures.emplace_back(file, std::move(picture));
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
        return true;
    }
    return false;
}

void GxDropPicturesAhead()
{
    Ahead& a = State();
    a.files.clear();
    a.next = 0;
    a.pictures.clear();
}
